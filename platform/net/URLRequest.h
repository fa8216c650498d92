#pragma once

#include "platform/base/Data.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One HTTP request: what a URLConnection sends.
class URLRequest {
public:
    enum class CachePolicy {
        UseProtocolCachePolicy = 0, // the HTTP cache rules of the response decide
        ReloadIgnoringCacheData = 1,
    };
    using Header = std::pair<std::string, std::string>;

    // Seconds a transfer may stay without progress before it fails as timed out.
    static constexpr double kDefaultTimeoutInterval = 60.0;
    // Most body bytes a transfer keeps; beyond it the transfer fails, so that a server sending an
    // endless body cannot exhaust memory.
    static constexpr std::size_t kDefaultMaximumBodySize = 16 * 1024 * 1024;

    URLRequest() = default;
    explicit URLRequest(std::string url)
        : m_url(std::move(url))
    {
    }

    const std::string& url() const { return m_url; }
    void setURL(std::string url) { m_url = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return m_method; }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }

    // Sent as given, in order; setting a header again replaces it (names compare without case).
    const std::vector<Header>& allHTTPHeaderFields() const { return m_headers; }
    void setValueForHTTPHeaderField(std::string_view value, std::string_view field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;

    // Sent exactly as given, with no content type added.
    const std::optional<Data>& httpBody() const { return m_body; }
    void setHTTPBody(std::optional<Data> body) { m_body = std::move(body); }

    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    CachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(CachePolicy policy) { m_cachePolicy = policy; }

    std::size_t maximumBodySize() const { return m_maximumBodySize; }
    void setMaximumBodySize(std::size_t bytes) { m_maximumBodySize = bytes; }

private:
    std::string m_url;
    std::string m_method {"GET"};
    std::vector<Header> m_headers;
    std::optional<Data> m_body;
    double m_timeoutInterval {kDefaultTimeoutInterval};
    CachePolicy m_cachePolicy {CachePolicy::UseProtocolCachePolicy};
    std::size_t m_maximumBodySize {kDefaultMaximumBodySize};
};

} // namespace platform
