#pragma once

#include <optional>
#include <string>
#include <string_view>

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

private:
    static std::string resolve(const std::optional<std::string>& set, const char* variable, std::string_view fallback);
};

} // namespace orvex
