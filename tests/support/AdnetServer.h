#pragma once

#include "tests/support/SimpleHttpClient.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the ad network received it (a record of its request log).
struct LoggedRequest {
    std::uint64_t seq {0};
    double time {0};
    std::string method;
    std::string path;
    std::string rawQuery; // exactly as sent, still escaped
    HeaderList query; // pairs in arrival order, percent escapes replaced ("+" kept)
    HeaderList headers; // as the server's HTTP library reports them
    std::string body;

    // First value of a query key (case-sensitive), or none.
    std::optional<std::string> queryValue(std::string_view key) const;
    std::vector<std::string> queryKeys() const;
    // First header of that name, ignoring case.
    std::optional<std::string> header(std::string_view name) const;
};

// Misbehaviour for one path of the network (see the README's "The local ad network"):
// server.setFault("/ad_source.php", AdnetFault().withStatus(500).withTimes(1)).
struct AdnetFault {
    std::optional<int> status; // answer with this status; the body stays
    std::optional<double> delay; // seconds before answering
    std::optional<std::size_t> truncate; // cut the body to this many bytes
    std::optional<std::uint64_t> oversize; // a body of this many bytes, streamed
    bool notJSON {false}; // bytes that are not JSON
    bool redirectLoop {false}; // redirect to itself forever
    std::optional<std::size_t> closeAfter; // hang up after this many body bytes
    std::optional<int> times; // only for the next N requests

    AdnetFault& withStatus(int code)
    {
        status = code;
        return *this;
    }
    AdnetFault& withDelay(double seconds)
    {
        delay = seconds;
        return *this;
    }
    AdnetFault& withTruncate(std::size_t bytes)
    {
        truncate = bytes;
        return *this;
    }
    AdnetFault& withOversize(std::uint64_t bytes)
    {
        oversize = bytes;
        return *this;
    }
    AdnetFault& withNotJSON()
    {
        notJSON = true;
        return *this;
    }
    AdnetFault& withRedirectLoop()
    {
        redirectLoop = true;
        return *this;
    }
    AdnetFault& withCloseAfter(std::size_t bytes)
    {
        closeAfter = bytes;
        return *this;
    }
    AdnetFault& withTimes(int count)
    {
        times = count;
        return *this;
    }

    std::string toJSON() const;
};

// What a run of the program to its end gave (for tests of its command line).
struct ProcessResult {
    int exitStatus {-1}; // exit code, or 128 + signal
    std::string standardOutput;
    std::string standardError;
};

// Runs orvex-adnet for one test: starts it on a free loopback port, waits for its first line
// ("listening on http://127.0.0.1:PORT") and stops it with SIGTERM when destroyed. A server that
// fails to start, or that does not exit cleanly (status 0) at the end, fails the running test.
class AdnetServer {
public:
    struct Options {
        std::string catalogPath; // empty: the built-in catalog
        std::string logPath; // empty: no log file
        std::vector<std::string> extraArguments;
    };

    static constexpr std::chrono::seconds kStartTimeout {30};
    static constexpr std::chrono::seconds kStopTimeout {15};

    AdnetServer();
    explicit AdnetServer(Options options);
    ~AdnetServer();
    AdnetServer(const AdnetServer&) = delete;
    AdnetServer& operator=(const AdnetServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // "http://127.0.0.1:PORT", the base address of the ad server and the media server.
    const std::string& baseURL() const { return m_baseURL; }
    std::uint16_t port() const { return m_port; }
    // baseURL() followed by `pathAndQuery` ("/ad_source.php?s=x").
    std::string url(std::string_view pathAndQuery) const { return m_baseURL + std::string(pathAndQuery); }
    // The ad request address a client should be pointed at.
    std::string adServerEndpoint() const { return url("/ad_source.php"); }

    // Every request received so far (or after `since`), oldest first. The network's own control
    // requests are not in it.
    std::vector<LoggedRequest> requests(std::uint64_t since = 0) const;
    // Only those for one path.
    std::vector<LoggedRequest> requestsTo(std::string_view path) const;
    void clearLog() const;

    // Sets misbehaviour for `path` (a trailing "*" matches every path with that beginning).
    void setFault(std::string_view path, const AdnetFault& fault) const;
    void clearFaults() const;

    // Blocking requests to the server ("Connection: close", no redirects followed).
    HttpReply get(std::string_view pathAndQuery, const HeaderList& headers = {}) const;
    HttpReply post(std::string_view pathAndQuery, std::string_view body, const HeaderList& headers = {}) const;
    HttpReply send(std::string_view method, std::string_view pathAndQuery, std::string_view body = {},
                   const HeaderList& headers = {}) const;

    // Stops the server now (SIGTERM, then SIGKILL after kStopTimeout) and returns its exit status
    // (the code, or 128 + signal); -1 when it was not running. The destructor does not check a
    // server stopped this way.
    int stop();
    // Sends a signal without waiting.
    void signal(int number) const;

    // The orvex-adnet program and the catalog it is built with.
    static std::string binaryPath();
    static std::string builtInCatalogPath();
    // Runs orvex-adnet with `arguments` to its end (for command-line tests).
    static ProcessResult run(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    void start(const Options& options);

    pid_t m_pid {-1};
    int m_stdout {-1};
    std::string m_baseURL;
    std::uint16_t m_port {0};
    bool m_stoppedByTest {false};
};

} // namespace testsupport
