#pragma once

#include "platform/location/LocationSource.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

// Fixes from GeoClue 2 over the system bus. Without a system bus, or without GeoClue on it,
// services are off.
class GeoClueLocationSource final : public LocationSource {
public:
    // Longest wait for the system bus to say whether GeoClue is there, once per source.
    static constexpr int kProbeTimeoutMilliseconds = 500;

    // `desktopId` is the app's id as GeoClue's permission store knows it.
    explicit GeoClueLocationSource(std::string desktopId);
    ~GeoClueLocationSource() override;

    bool servicesEnabled() const override;
    void start(Client& client) override;
    void stop() override;

    // The path of the system bus socket, or none when there is no system bus to reach.
    static std::optional<std::string> systemBusSocketPath();

    struct State;

private:
    std::string m_desktopId;
    mutable std::optional<bool> m_available;
    std::shared_ptr<State> m_state;
};

} // namespace platform
