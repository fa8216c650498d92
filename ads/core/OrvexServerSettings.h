#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The base addresses of the ad network's servers ("http://host[:port]", no trailing slash). Each
// comes from, in order: a value set by the host app, the environment (ORVEX_AD_SERVER,
// ORVEX_MEDIA_SERVER), the built-in default. The app and the tests point the client at a local ad
// network this way. The defaults are reserved names that never resolve, so a client that nobody
// pointed at a network fails its first ad at once instead of sending the device's id, location
// and targeting to whoever might hold a real domain of that name.
class OrvexServerSettings {
public:
    static constexpr std::string_view kDefaultAdServerBaseURL = "http://ads.orvex.invalid";
    static constexpr std::string_view kDefaultMediaServerBaseURL = "http://media.orvex.invalid";
    static constexpr const char* kAdServerEnvironmentVariable = "ORVEX_AD_SERVER";
    static constexpr const char* kMediaServerEnvironmentVariable = "ORVEX_MEDIA_SERVER";

    // The ad server, answering "/ad_source.php".
    static std::string adServerBaseURL();
    // The media server: string tables, icons, pictures, the canvas page.
    static std::string mediaServerBaseURL();

    // Set by the host app; none returns to the environment or the default.
    static void setAdServerBaseURL(std::optional<std::string> baseURL);
    static void setMediaServerBaseURL(std::optional<std::string> baseURL);

    // The application store's hosts, the primary one first, and the affiliate host that redirects
    // clicks to the store; the store link cleaner recognises links by them (exact names). Set by the
    // host app, or from ORVEX_STORE_HOSTS (names separated by commas, the primary first) and
    // ORVEX_AFFILIATE_HOST. The defaults are names under the reserved ".test" domain, so nothing
    // real answers for them unless a proxy plays them (below).
    static constexpr std::array<std::string_view, 4> kDefaultStoreHosts {
        "store.orvex.test", "www.store.orvex.test", "apps.store.orvex.test", "buy.store.orvex.test"};
    static constexpr std::string_view kDefaultAffiliateHost = "click.affiliate.orvex.test";
    static constexpr const char* kStoreHostsEnvironmentVariable = "ORVEX_STORE_HOSTS";
    static constexpr const char* kAffiliateHostEnvironmentVariable = "ORVEX_AFFILIATE_HOST";

    static std::vector<std::string> storeHosts();
    static std::string primaryStoreHost() { return storeHosts().front(); }
    static std::string affiliateHost();
    static void setStoreHosts(std::optional<std::vector<std::string>> hosts);
    static void setAffiliateHost(std::optional<std::string> host);

    // An HTTP proxy ("http://host:port") that plays the store and affiliate hosts, so that a local
    // ad network can answer for them; none (the default) reaches them directly. Set by the host
    // app or from ORVEX_STORE_PROXY; only an explicit choice routes anything through a proxy.
    static constexpr const char* kStoreProxyEnvironmentVariable = "ORVEX_STORE_PROXY";
    static std::optional<std::string> storeProxyURL();
    static void setStoreProxyURL(std::optional<std::string> proxyURL);

private:
    static std::string resolve(const std::optional<std::string>& set, const char* variable, std::string_view fallback);
};

} // namespace orvex
