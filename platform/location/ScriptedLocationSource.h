#pragma once

#include "platform/location/LocationSource.h"

namespace platform {

// A location source driven by a test: it tells whether it runs, and delivers what the test says.
class ScriptedLocationSource final : public LocationSource {
public:
    explicit ScriptedLocationSource(bool enabled = true)
        : m_enabled(enabled)
    {
    }

    bool servicesEnabled() const override { return m_enabled; }
    void start(Client& client) override
    {
        m_client = &client;
        ++m_startCount;
    }
    void stop() override { m_client = nullptr; }

    void setServicesEnabled(bool enabled) { m_enabled = enabled; }
    bool isRunning() const { return m_client != nullptr; }
    int startCount() const { return m_startCount; }

    // Delivers to the running client; does nothing while stopped.
    void deliver(const Location& location)
    {
        if (m_client)
            m_client->sourceDidUpdate(location);
    }
    void fail(int code)
    {
        if (m_client)
            m_client->sourceDidFail(Error {std::string(kLocationErrorDomain), code, {}});
    }

private:
    bool m_enabled {true};
    Client* m_client {nullptr};
    int m_startCount {0};
};

} // namespace platform
