#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What came back for one request.
struct HttpReply {
    int status {0}; // 0 when no status line came
    std::string reason;
    HeaderList headers;
    std::string body;
    // Empty when the whole answer arrived; otherwise what went wrong (refused, closed early, timed out).
    std::string error;

    bool complete() const { return status != 0 && error.empty(); }
    // First header of that name, ignoring case.
    std::optional<std::string> header(std::string_view name) const;
};

// A blocking HTTP/1.1 client for tests: one request per connection ("Connection: close"), no
// redirects followed, bodies of any size. It uses plain sockets and no main loop, so it never runs
// the test's own loop behind its back.
class SimpleHttpClient {
public:
    static constexpr std::chrono::seconds kDefaultTimeout {30};

    // Sends `method target` to host:port (an IPv4 address) and reads the answer until the server
    // closes the connection. Host and Content-Length are added unless `headers` gives them.
    static HttpReply request(const std::string& host, std::uint16_t port, std::string_view method,
                             std::string_view target, std::string_view body = {}, const HeaderList& headers = {},
                             std::chrono::milliseconds timeout = kDefaultTimeout);

    // Sends raw bytes and returns whatever the server answers before it closes (or the timeout).
    static std::string exchangeRaw(const std::string& host, std::uint16_t port, std::string_view bytes,
                                   std::chrono::milliseconds timeout = kDefaultTimeout);

    // Parses a raw HTTP/1.1 answer (status line, headers, a body by length, chunks or close).
    static HttpReply parse(std::string_view raw);
};

} // namespace testsupport
