/*
 * Keeps one process-wide default source behind a mutex, built on first use as a GeoClue source for
 * the app's id unless one was set before. Each manager is its source's client: m_updating makes
 * start and stop idempotent and drops fixes and errors that arrive while stopped. Each fix
 * replaces the stored last fix and reaches the delegate with the fix it replaced.
 */
#include "platform/location/LocationManager.h"

#include "platform/base/ApplicationId.h"
#include "platform/location/GeoClueLocationSource.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex& defaultSourceMutex()
{
    // Allocated once and never freed, so it is never destroyed at process exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<LocationSource>& defaultSourceSlot()
{
    static auto* slot = new std::shared_ptr<LocationSource>;
    return *slot;
}

} // namespace

std::shared_ptr<LocationSource> LocationManager::defaultSource()
{
    std::lock_guard lock(defaultSourceMutex());
    auto& slot = defaultSourceSlot();
    // Setting a null default empties the slot, so the next call builds a fresh GeoClue source.
    if (!slot)
        slot = std::make_shared<GeoClueLocationSource>(applicationId());
    return slot;
}

void LocationManager::setDefaultSource(std::shared_ptr<LocationSource> source)
{
    std::lock_guard lock(defaultSourceMutex());
    defaultSourceSlot() = std::move(source);
}

LocationManager::LocationManager()
    : LocationManager(defaultSource())
{
}

// A null source falls back to one that is always off, so m_source is never null and no method
// checks it.
LocationManager::LocationManager(std::shared_ptr<LocationSource> source)
    : m_source(source ? std::move(source) : std::make_shared<DisabledLocationSource>())
{
}

LocationManager::~LocationManager()
{
    if (m_updating)
        m_source->stop();
}

void LocationManager::startUpdatingLocation()
{
    if (m_updating)
        return;
    m_updating = true;
    m_source->start(*this);
}

void LocationManager::stopUpdatingLocation()
{
    if (!m_updating)
        return;
    m_updating = false;
    m_source->stop();
}

void LocationManager::sourceDidUpdate(const Location& location)
{
    if (!m_updating)
        return;
    // std::exchange stores the new fix and returns the previous one, empty for the first fix, as
    // the delegate's old location.
    auto old = std::exchange(m_location, location);
    if (m_delegate)
        m_delegate->didUpdateToLocation(*this, location, old);
}

void LocationManager::sourceDidFail(const Error& error)
{
    if (!m_updating)
        return;
    if (m_delegate)
        m_delegate->didFailWithError(*this, error);
}

} // namespace platform
