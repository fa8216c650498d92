#pragma once

#include "platform/base/Error.h"
#include "platform/location/Location.h"

namespace platform {

// Where fixes come from: GeoClue on a desktop, a script in tests.
class LocationSource {
public:
    class Client {
    public:
        virtual ~Client() = default;
        virtual void sourceDidUpdate(const Location& location) = 0;
        virtual void sourceDidFail(const Error& error) = 0;
    };

    virtual ~LocationSource() = default;

    // Whether the system offers locations at all. Answers at once, never waits on a service.
    virtual bool servicesEnabled() const = 0;
    // Starts delivering fixes and errors to `client` on the main run loop until stop().
    virtual void start(Client& client) = 0;
    virtual void stop() = 0;
};

// A source for a system without location services.
class DisabledLocationSource final : public LocationSource {
public:
    bool servicesEnabled() const override { return false; }
    void start(Client&) override {}
    void stop() override {}
};

} // namespace platform
