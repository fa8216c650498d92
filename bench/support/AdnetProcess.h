#pragma once

#include <cstdint>
#include <glib.h>
#include <string>

namespace benchsupport {

// The local ad network as a child process of a benchmark, on a free loopback port. Stopped by
// stop() or, at the latest, when the object goes.
class AdnetProcess {
public:
    AdnetProcess() = default;
    AdnetProcess(const AdnetProcess&) = delete;
    AdnetProcess& operator=(const AdnetProcess&) = delete;
    ~AdnetProcess() { stop(); }

    // Starts the program and waits for its first line; says why on standard error when it fails.
    bool start();
    // Ends the program and waits for it; does nothing when it does not run.
    void stop();

    // "http://127.0.0.1:PORT", once started.
    const std::string& baseURL() const { return m_baseURL; }
    std::uint16_t port() const { return m_port; }

private:
    GPid m_pid {0};
    std::string m_baseURL;
    std::uint16_t m_port {0};
};

} // namespace benchsupport
