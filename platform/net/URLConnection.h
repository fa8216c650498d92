#pragma once

#include "platform/base/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class URLConnection;
class URLSession;

// Receives the events of a connection on the main run loop, in this order: any number of
// redirects, the response head, its body in pieces, then exactly one of finished or failed. The
// delegate may cancel or destroy the connection inside any of these calls; nothing follows then.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // The server at `fromURL` redirected to `toURL`, which is fetched next.
    virtual void willRedirect(URLConnection&, const std::string& fromURL, const std::string& toURL)
    {
        (void)fromURL;
        (void)toURL;
    }
    virtual void didReceiveResponse(URLConnection&, const URLResponse&) {}
    virtual void didReceiveData(URLConnection&, std::span<const std::uint8_t>) {}
    virtual void didFinishLoading(URLConnection&) {}
    // Errors are in kURLErrorDomain (URLError.h).
    virtual void didFailWithError(URLConnection&, const Error&) {}
};

// One asynchronous HTTP transfer on libsoup, reporting on the main run loop. The transfer fails
// with URLErrorTimedOut when it makes no progress for the request's time-out interval, measured on
// the run loop's clock, and with URLErrorDataLengthExceedsMaximum when the body grows past the
// request's maximum. Destroying the connection cancels it.
class URLConnection {
public:
    static bool isReservedInvalidHost(std::string_view host);

    // Starts the transfer at once. None when the request cannot be sent at all (an address that is
    // not an absolute http or https address).
    // A host under the reserved top-level name "invalid" fails as an unknown host, without a lookup.
    static std::unique_ptr<URLConnection> start(URLRequest request, URLConnectionDelegate& delegate);
    static std::unique_ptr<URLConnection> start(URLRequest request, URLConnectionDelegate& delegate,
                                                URLSession& session);

    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the transfer; the delegate hears nothing more.
    void cancel();
    // Started and neither finished, failed nor cancelled.
    bool isLoading() const;

    const URLRequest& originalRequest() const { return m_request; }
    // The address being fetched: the request's, or the target of the last redirect.
    const std::string& currentURL() const;

    struct State;

private:
    explicit URLConnection(URLRequest request);

    URLRequest m_request;
    std::shared_ptr<State> m_state;
};

} // namespace platform
