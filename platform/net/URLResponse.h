#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The head of an HTTP response, delivered before any of its body.
class URLResponse {
public:
    using Header = std::pair<std::string, std::string>;

    URLResponse() = default;
    URLResponse(std::string url, int statusCode, std::vector<Header> headers)
        : m_url(std::move(url))
        , m_statusCode(statusCode)
        , m_headers(std::move(headers))
    {
    }

    // The address that answered, after any redirects.
    const std::string& url() const { return m_url; }
    int statusCode() const { return m_statusCode; }
    const std::vector<Header>& allHeaderFields() const { return m_headers; }
    // The first value of a header (names compare without case).
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    // From Content-Length; none when the server did not say.
    std::optional<std::int64_t> expectedContentLength() const;

private:
    std::string m_url;
    int m_statusCode {0};
    std::vector<Header> m_headers;
};

} // namespace platform
