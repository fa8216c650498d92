/*
 * Starts a private dbus-daemon for one test on a socket in the object's temporary folder. readLine
 * waits for the address the daemon prints to the pipe on its standard output. The destructor
 * terminates the daemon and reaps it. Each failure is kept in m_error for isRunning to report, and
 * the object never throws.
 */
#include "tests/support/PrivateBus.h"

#include "platform/base/GLibPtr.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <glib.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Real time for dbus-daemon to come up and print its address.
constexpr int kStartTimeoutMilliseconds = 10'000;

// Reads the daemon's first line; empty on time-out or end of output.
std::string readLine(int fd)
{
    std::string line;
    for (;;) {
        pollfd ready {fd, POLLIN, 0};
        // The time-out bounds each wait for one more byte, not the whole line.
        const int polled = ::poll(&ready, 1, kStartTimeoutMilliseconds);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};
        char byte = 0;
        // Reading a single byte at a time makes the line end exactly at the newline.
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        if (byte == '\n')
            return line;
        line += byte;
    }
}

} // namespace

PrivateBus::PrivateBus()
{
    if (m_directory.path().empty()) {
        m_error = "cannot make a temporary folder for the bus socket";
        return;
    }
    const std::string listen = "--address=unix:path=" + m_directory.path() + "/bus";
    const char* argv[]
        = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", listen.c_str(), nullptr};
    GPid pid = 0;
    int out = -1;
    platform::GPtr<GError> error;
    // DO_NOT_REAP leaves the child for the destructor's waitpid to collect. The child-setup hook
    // asks the kernel to send the daemon SIGTERM when the thread that spawned it exits, so a
    // crashed test leaves no daemon behind.
    const bool spawned = g_spawn_async_with_pipes(
        nullptr, const_cast<gchar**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
        [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, &pid, nullptr, &out, nullptr,
        platform::outPtr(error));
    if (!spawned) {
        m_error = std::string("cannot start dbus-daemon (") + error->message
            + "); it comes with the Debian package 'dbus-daemon', which scripts/setup installs";
        return;
    }
    // Stored before the address is read so the destructor still stops a daemon that printed
    // nothing.
    m_pid = pid;
    m_address = readLine(out);
    ::close(out);
    if (m_address.empty())
        m_error = "dbus-daemon did not print its address";
}

PrivateBus::~PrivateBus()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Retries on EINTR until the daemon is reaped.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
}

::testing::AssertionResult PrivateBus::isRunning() const
{
    if (m_error.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << m_error;
}

} // namespace testsupport
