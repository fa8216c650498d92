#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Broadcasts named notifications with user information to the observers of that name. Used on the
// main thread; observers run synchronously inside post().
class NotificationCenter {
public:
    using UserInfo = std::map<std::string, std::any>;

    struct Notification {
        std::string name;
        UserInfo userInfo;
        // The entry of `key` when it holds a T, else nullptr.
        template <class T> const T* value(const std::string& key) const
        {
            auto it = userInfo.find(key);
            return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
        }
    };

    using Observer = std::function<void(const Notification&)>;
    // Identifies one registration; 0 is never handed out.
    using ObserverToken = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes notifications of `name`; an empty name observes all of them.
    ObserverToken addObserver(std::string_view name, Observer observer);
    // Stops the registration at once, also while a notification is being delivered (the observer is
    // not called again, not even by the post in progress). Unknown tokens are ignored.
    void removeObserver(ObserverToken token);

    // Calls the observers of `name` registered at the time of the call, in registration order.
    void post(std::string_view name, UserInfo userInfo = {});

    std::size_t observerCount() const;

private:
    struct Registration {
        ObserverToken token {0};
        std::string name;
        Observer observer;
        bool active {true};
    };

    std::vector<std::shared_ptr<Registration>> m_registrations;
    ObserverToken m_nextToken {1};
};

} // namespace platform
