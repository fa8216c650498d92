#include "platform/base/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Leaked: observers may still be removed by objects destroyed during exit.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string_view name, Observer observer)
{
    auto registration = std::make_shared<Registration>();
    registration->token = m_nextToken++;
    registration->name = std::string(name);
    registration->observer = std::move(observer);
    m_registrations.push_back(registration);
    return registration->token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                           [token](const auto& registration) { return registration->token == token; });
    if (it == m_registrations.end())
        return;
    (*it)->active = false;
    m_registrations.erase(it);
}

void NotificationCenter::post(std::string_view name, UserInfo userInfo)
{
    const Notification notification {std::string(name), std::move(userInfo)};
    // A snapshot, so observers may add or remove registrations while they run; the shared
    // registration keeps a running observer's function alive even if it removes itself.
    const auto snapshot = m_registrations;
    for (const auto& registration : snapshot) {
        if (!registration->active)
            continue;
        if (!registration->name.empty() && registration->name != notification.name)
            continue;
        registration->observer(notification);
    }
}

std::size_t NotificationCenter::observerCount() const
{
    return m_registrations.size();
}

} // namespace platform
