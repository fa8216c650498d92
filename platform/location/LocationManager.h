#pragma once

#include "platform/base/Error.h"
#include "platform/location/Location.h"
#include "platform/location/LocationSource.h"

#include <memory>
#include <optional>

namespace platform {

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // A new fix; `oldLocation` is the fix before it, if any.
    virtual void didUpdateToLocation(LocationManager&, const Location& newLocation,
                                     const std::optional<Location>& oldLocation)
        = 0;
    // Errors in kLocationErrorDomain; kLocationErrorDenied when the user refused access.
    virtual void didFailWithError(LocationManager&, const Error& error) = 0;
};

// The location service: start and stop updates, and whether the system offers locations at all.
// The delegate is not owned. Used on the main run loop.
class LocationManager final : private LocationSource::Client {
public:
    // A manager on the process's default source.
    LocationManager();
    explicit LocationManager(std::shared_ptr<LocationSource> source);
    ~LocationManager() override;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // GeoClue when the build has it, else a source that is always off, unless replaced.
    static std::shared_ptr<LocationSource> defaultSource();
    // Replaces the default source for managers created later (the app's choice, or a test's).
    static void setDefaultSource(std::shared_ptr<LocationSource> source);

    bool locationServicesEnabled() const { return m_source->servicesEnabled(); }

    LocationManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(LocationManagerDelegate* delegate) { m_delegate = delegate; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return m_updating; }

    // The last fix delivered, if any.
    const std::optional<Location>& location() const { return m_location; }

private:
    void sourceDidUpdate(const Location& location) override;
    void sourceDidFail(const Error& error) override;

    std::shared_ptr<LocationSource> m_source;
    LocationManagerDelegate* m_delegate {nullptr};
    bool m_updating {false};
    std::optional<Location> m_location;
};

} // namespace platform
