#pragma once

#include "platform/location/LocationSource.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

// Fixes from GeoClue 2 over the system bus. Nothing here waits on the bus: a stuck bus must not
// freeze the app.
//
// Whether services are on is found out by a probe in the background, which connects to the system
// bus and asks whether GeoClue runs there or can be started. Until a probe has answered, services
// are off; a probe that has no answer within kProbeTimeout on the run loop's clock gives up, and
// services are off. An "off" stands for kProbeRetryInterval: the first question after that probes
// again, so that a system bus or a GeoClue that comes up after start is noticed. A GeoClue session
// that fails other than by a denial turns services off the same way, and a client that is still
// started is served again as soon as a later probe finds GeoClue.
class GeoClueLocationSource final : public LocationSource {
public:
    // Seconds for the bus to connect, authenticate and say whether GeoClue is there.
    static constexpr double kProbeTimeout = 2.0;
    // Seconds an "off" answer stands before a question probes again.
    static constexpr double kProbeRetryInterval = 60.0;

    // `desktopId` is the app's id as GeoClue's permission store knows it.
    explicit GeoClueLocationSource(std::string desktopId);
    ~GeoClueLocationSource() override;
    GeoClueLocationSource(const GeoClueLocationSource&) = delete;
    GeoClueLocationSource& operator=(const GeoClueLocationSource&) = delete;

    // The last probe's answer; the first question, and the first after an "off" has stood its
    // time, start a probe.
    bool servicesEnabled() const override;
    // Fixes flow once services are found on, now or after a later probe.
    void start(Client& client) override;
    void stop() override;

    bool isProbing() const;

    // $DBUS_SYSTEM_BUS_ADDRESS, or the standard socket; none when the address is a socket file that
    // is not there (no system bus at all, as in most containers).
    static std::optional<std::string> systemBusAddress();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
