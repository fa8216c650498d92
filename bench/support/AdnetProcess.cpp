/*
 * Runs the ad network binary as a child process on a system-chosen loopback port and learns its
 * base URL and port from the first line the child prints. start() must succeed before baseURL()
 * and port() have values. stop() sends SIGTERM, waits for the child, then clears the pid, so a
 * repeated stop() returns at once.
 */
#include "bench/support/AdnetProcess.h"
#include "platform/base/GLibPtr.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsupport {

namespace {

constexpr std::string_view kListeningPrefix = "listening on ";
constexpr std::string_view kURLScheme = "http://";

} // namespace

bool AdnetProcess::start()
{
    // Port 0 lets the system pick a free port, which the child then reports.
    const char* argv[] = {ORVEX_ADNET_BINARY, "--port", "0", "--host", "127.0.0.1", nullptr};
    gint out = -1;
    platform::GPtr<GError> error;
    // DO_NOT_REAP_CHILD leaves reaping to stop(), whose waitpid needs the child unreaped.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &m_pid, nullptr, &out, nullptr, platform::outPtr(error))) {
        std::fprintf(stderr, "cannot start %s: %s\n", ORVEX_ADNET_BINARY, error->message);
        m_pid = 0;
        return false;
    }
    // The first line is "listening on http://HOST:PORT".
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the first newline or end of output; a child that exits early
    // leaves a short line.
    while (::read(out, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(out);

    const std::string_view url = std::string_view(line).substr(std::min(line.size(), kListeningPrefix.size()));
    const auto colon = url.rfind(':');
    unsigned port = 0;
    // Requiring the colon to lie past the scheme rejects the colon in "http:" itself, and the port
    // must parse to a value from 1 to 65535.
    const bool listening = line.starts_with(kListeningPrefix) && url.starts_with(kURLScheme)
        && colon != std::string_view::npos && colon > kURLScheme.size()
        && std::from_chars(url.data() + colon + 1, url.data() + url.size(), port).ec == std::errc() && port > 0
        && port <= std::numeric_limits<std::uint16_t>::max();
    if (!listening) {
        std::fprintf(stderr, "orvex-adnet did not start: '%s'\n", line.c_str());
        // A child that printed an unexpected line is still running, so it is ended here.
        stop();
        return false;
    }
    m_baseURL = std::string(url);
    m_port = static_cast<std::uint16_t>(port);
    return true;
}

void AdnetProcess::stop()
{
    // A pid of 0 means there is no child: it was never started, failed to start, or was already
    // stopped.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    g_spawn_close_pid(m_pid);
    m_pid = 0;
}

} // namespace benchsupport
