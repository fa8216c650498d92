/*
 * A minimal HTTP/1.1 client for tests that connects to a numeric IPv4 address. request builds the
 * request text, adding Host and Content-Length when the caller did not and always asking for
 * Connection: close. roundTrip sends it on a fresh socket and reads until the server closes, an
 * error, or the deadline. parse splits the raw bytes into status, reason, headers and body,
 * decoding chunked or Content-Length bodies. Transport and parse errors are joined in
 * HttpReply::error while whatever arrived is still kept; exchangeRaw skips both building and
 * parsing.
 */
#include "tests/support/SimpleHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <strings.h>

namespace testsupport {

namespace {

// Closes the descriptor on every return path of roundTrip.
class Socket {
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd {-1};
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first, so "host" matches "Host" but not "Hosts".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Connects, sends `bytes` and reads until the peer closes, an error, or the deadline.
std::string roundTrip(const std::string& host, std::uint16_t port, std::string_view bytes,
                      std::chrono::milliseconds timeout, std::string& error)
{
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only numeric IPv4 text is accepted; a name such as "localhost" is rejected.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + host;
        return {};
    }
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("connect: ") + std::strerror(errno);
        return {};
    }

    // The deadline is fixed before sending, so time spent in send counts against the reads;
    // connect and send themselves have no time limit.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto remainingMs = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Clamped at 0, so once the deadline has passed poll returns at once and the loop reports
        // "timed out".
        return static_cast<int>(std::max<long long>(0, left.count()));
    };

    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of a SIGPIPE that
        // would end the test process.
        ssize_t n = ::send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The server may answer (413, 400) and close before taking all of a request.
            break;
        }
        sent += static_cast<std::size_t>(n);
    }

    std::string received;
    char buffer[64 * 1024];
    for (;;) {
        pollfd poller {socket.fd(), POLLIN, 0};
        int ready = ::poll(&poller, 1, remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            error = "timed out";
            break;
        }
        ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A reset after some bytes arrived counts as the end of the answer, so parse still
            // gets those bytes.
            if (errno == ECONNRESET && !received.empty())
                break;
            error = std::string("recv: ") + std::strerror(errno);
            break;
        }
        // Because every request asks for Connection: close, the server's orderly close marks the
        // end of the answer.
        if (n == 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

bool parseHex(std::string_view text, std::size_t& value)
{
    // from_chars stops at the first non-hex character, so "1a;ext" gives 26; end != data requires
    // at least one digit.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end != text.data();
}

} // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

HttpReply SimpleHttpClient::parse(std::string_view raw)
{
    HttpReply reply;
    std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        reply.error = raw.empty() ? "no answer" : "incomplete answer head";
        return reply;
    }
    std::string_view head = raw.substr(0, headEnd);
    std::string_view rest = raw.substr(headEnd + 4);

    std::size_t lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    // Needs at least "HTTP/1.x NNN" (12 characters); "HTTP/1.1 404 Not Found" gives status 404
    // from offsets 9–11 and reason "Not Found" from offset 13.
    if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12) {
        reply.error = "bad status line: " + std::string(statusLine);
        return reply;
    }
    std::from_chars(statusLine.data() + 9, statusLine.data() + 12, reply.status);
    if (statusLine.size() > 13)
        reply.reason = statusLine.substr(13);

    // lineEnd is where the previous line ended, and the loop stops after the last header line.
    // Lines without a colon are skipped, and only leading spaces are stripped from values.
    while (lineEnd != std::string_view::npos) {
        std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }

    if (auto encoding = reply.header("Transfer-Encoding"); encoding && equalsIgnoringCase(*encoding, "chunked")) {
        std::string_view cursor = rest;
        for (;;) {
            std::size_t sizeEnd = cursor.find("\r\n");
            std::size_t size = 0;
            // For example "5\r\nhello\r\n0\r\n\r\n" yields "hello"; anything after the zero-size
            // chunk is ignored.
            if (sizeEnd == std::string_view::npos || !parseHex(cursor.substr(0, sizeEnd), size)) {
                reply.error = "connection closed inside a chunked body";
                return reply;
            }
            cursor.remove_prefix(sizeEnd + 2);
            if (size == 0)
                break;
            // size + 2 includes the CRLF after the chunk data; a short chunk keeps the bytes that
            // did arrive.
            if (cursor.size() < size + 2) {
                reply.body.append(cursor.substr(0, std::min(size, cursor.size())));
                reply.error = "connection closed inside a chunk";
                return reply;
            }
            reply.body.append(cursor.substr(0, size));
            cursor.remove_prefix(size + 2);
        }
        return reply;
    }

    if (auto length = reply.header("Content-Length")) {
        std::size_t expected = 0;
        // An unparsable value leaves expected at 0 and so an empty body; bytes beyond the length
        // are dropped.
        std::from_chars(length->data(), length->data() + length->size(), expected);
        reply.body = rest.substr(0, std::min(expected, rest.size()));
        if (rest.size() < expected)
            reply.error = "connection closed after " + std::to_string(rest.size()) + " of " + std::to_string(expected)
                + " body bytes";
        return reply;
    }
    // With neither header, the body is everything up to the close.
    reply.body = rest;
    return reply;
}

HttpReply SimpleHttpClient::request(const std::string& host, std::uint16_t port, std::string_view method,
                                    std::string_view target, std::string_view body, const HeaderList& headers,
                                    std::chrono::milliseconds timeout)
{
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    bool hasHost = false;
    bool hasLength = false;
    for (const auto& [name, value] : headers) {
        hasHost = hasHost || equalsIgnoringCase(name, "Host");
        hasLength = hasLength || equalsIgnoringCase(name, "Content-Length");
        text += name + ": " + value + "\r\n";
    }
    if (!hasHost)
        text += "Host: " + host + ":" + std::to_string(port) + "\r\n";
    // Content-Length is added for any non-empty body, and as 0 for an empty POST or PUT.
    if (!hasLength && (!body.empty() || method == "POST" || method == "PUT"))
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    text += body;

    std::string error;
    std::string raw = roundTrip(host, port, text, timeout, error);
    HttpReply reply = parse(raw);
    // A transport error follows a parse error in parentheses, e.g. "incomplete answer head (timed
    // out)".
    if (!error.empty())
        reply.error = reply.error.empty() ? error : reply.error + " (" + error + ")";
    return reply;
}

std::string SimpleHttpClient::exchangeRaw(const std::string& host, std::uint16_t port, std::string_view bytes,
                                          std::chrono::milliseconds timeout)
{
    std::string error;
    // The error text is discarded, so a failed connection just returns whatever was received,
    // possibly nothing.
    return roundTrip(host, port, bytes, timeout, error);
}

} // namespace testsupport
