#pragma once

#include "ads/core/OrvexITunesURLCleanerDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/base/URL.h"
#include "platform/net/URLConnection.h"

#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class URLSession;
}

namespace orvex {

// Turns an application store link into a direct link to the store's primary host, so that opening
// it does not go through a web browser first. A link that may redirect (an affiliate click link,
// anything not on a store host) is fetched and its redirects followed; the delegate then gets the
// cleaned form of the last address that redirected, or of the user's own link when none did. When
// the fetch fails the delegate gets the user's link unchanged, so the user still gets somewhere. A
// link already on a store host is cleaned and opened at once, and the delegate hears nothing.
// Store and affiliate hosts come from OrvexServerSettings; hosts and schemes compare exactly.
class OrvexITunesURLCleaner final : public platform::URLConnectionDelegate,
                                    public std::enable_shared_from_this<OrvexITunesURLCleaner> {
public:
    static constexpr std::string_view kStoreScheme = "itms";
    // The scheme of every cleaned link.
    static constexpr std::string_view kCleanedScheme = "http";

    // On a store or affiliate host, or of the store's own scheme.
    static bool isITunesURL(const platform::URL& url);
    // Anything not on a store host: affiliate links, "itms" links of other hosts, the rest.
    static bool iTunesURLMightHaveRedirects(const platform::URL& url);
    // "http://" + primary store host + path + "?" + query: scheme, host, port, user and fragment
    // are dropped. The question mark is always there; without a query nothing follows it. None when
    // the parts do not make an address (a primary host set to something that is no host name).
    static std::optional<platform::URL> cleanITunesURLWithURL(const platform::URL& url);

    // Starts at once. `url` may be none (a click that named no address): the delegate then gets
    // none back, as for any link that cannot be fetched.
    static std::shared_ptr<OrvexITunesURLCleaner> create(std::optional<platform::URL> url,
                                                         OrvexITunesURLCleanerDelegate* delegate);
    ~OrvexITunesURLCleaner() override;
    OrvexITunesURLCleaner(const OrvexITunesURLCleaner&) = delete;
    OrvexITunesURLCleaner& operator=(const OrvexITunesURLCleaner&) = delete;

    // Stops the fetch; the delegate hears nothing more.
    void cancel();

    const std::optional<platform::URL>& userProvidedURL() const { return m_userProvidedURL; }
    // The address that redirected last, while following.
    const std::optional<platform::URL>& redirectFreeITunesURL() const { return m_redirectFreeITunesURL; }
    // Still fetching, or about to report a link it could not fetch.
    bool isWorking() const;

private:
    OrvexITunesURLCleaner(std::optional<platform::URL> url, OrvexITunesURLCleanerDelegate* delegate);
    void start();
    void reportURL(const std::optional<platform::URL>& url);

    // URLConnectionDelegate
    void willRedirect(platform::URLConnection&, const std::string& fromURL, const std::string& toURL) override;
    void didFinishLoading(platform::URLConnection&) override;
    void didFailWithError(platform::URLConnection&, const platform::Error&) override;

    std::optional<platform::URL> m_userProvidedURL;
    std::optional<platform::URL> m_redirectFreeITunesURL;
    OrvexITunesURLCleanerDelegate* m_delegate {nullptr};
    // A session of its own when a proxy plays the store hosts; declared before the connection,
    // which must go first.
    std::unique_ptr<platform::URLSession> m_proxiedSession;
    std::unique_ptr<platform::URLConnection> m_connection;
    // A link that cannot be fetched is reported on the next turn, once the creator holds the cleaner.
    platform::TimerHandle m_failureReport;
    bool m_reported {false};
};

} // namespace orvex
