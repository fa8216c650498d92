#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The base addresses of the ad network's servers ("http://host[:port]", no trailing slash). Each
// comes from, in order: a value set by the host app, the environment (ORVEX_AD_SERVER,
// ORVEX_MEDIA_SERVER), the ad network's own host. The app and the tests point the client at a
// local ad network this way.
class OrvexServerSettings {
public:
    static constexpr std::string_view kDefaultAdServerBaseURL = "http://ads.orvex.net";
    static constexpr std::string_view kDefaultMediaServerBaseURL = "http://media.orvex.net";
    static constexpr const char* kAdServerEnvironmentVariable = "ORVEX_AD_SERVER";
    static constexpr const char* kMediaServerEnvironmentVariable = "ORVEX_MEDIA_SERVER";

    // The ad server, answering "/ad_source.php".
    static std::string adServerBaseURL();
    // The media server: string tables, icons, pictures, the canvas page.
    static std::string mediaServerBaseURL();

    // Set by the host app; none returns to the environment or the default.
    static void setAdServerBaseURL(std::optional<std::string> baseURL);
    static void setMediaServerBaseURL(std::optional<std::string> baseURL);

private:
    static std::string resolve(const std::optional<std::string>& set, const char* variable, std::string_view fallback);
};

} // namespace orvex
