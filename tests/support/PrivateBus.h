#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>

namespace testsupport {

// A message bus of the test's own: dbus-daemon with the session bus's rules, listening on a socket
// in a temporary folder, stopped at the end of the test. Tests put it where the code looks for the
// system bus (DBUS_SYSTEM_BUS_ADDRESS), since no test may touch the machine's real one.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Fails with the reason when the bus did not start (dbus-daemon missing, say).
    ::testing::AssertionResult isRunning() const;
    // The address to connect to, "unix:path=...".
    const std::string& address() const { return m_address; }

private:
    TemporaryDirectory m_directory {"orvex-bus"};
    pid_t m_pid {-1};
    std::string m_address;
    std::string m_error;
};

} // namespace testsupport
