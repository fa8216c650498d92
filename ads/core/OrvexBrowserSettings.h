#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The hosts whose pages belong to other programs rather than to the embedded browser: the map
// service (a host that begins with one of its prefixes) and the video site (an exact host, for its
// "/watch" and "/v/" pages). Each list comes from, in order: a value set by the host app, the
// environment (comma-separated), the built-in defaults, which are reserved test names that match no
// real site.
class OrvexBrowserSettings {
public:
    static constexpr std::array<std::string_view, 2> kDefaultMapHostPrefixes {"maps.orvex.test", "www.maps.orvex.test"};
    static constexpr std::array<std::string_view, 2> kDefaultVideoHosts {"video.orvex.test", "www.video.orvex.test"};
    static constexpr const char* kMapHostPrefixesEnvironmentVariable = "ORVEX_MAP_HOST_PREFIXES";
    static constexpr const char* kVideoHostsEnvironmentVariable = "ORVEX_VIDEO_HOSTS";

    static std::vector<std::string> mapHostPrefixes();
    static std::vector<std::string> videoHosts();
    // Set by the host app; none returns to the environment or the defaults.
    static void setMapHostPrefixes(std::optional<std::vector<std::string>> prefixes);
    static void setVideoHosts(std::optional<std::vector<std::string>> hosts);

private:
    template <std::size_t N>
    static std::vector<std::string> resolve(const std::optional<std::vector<std::string>>& set, const char* variable,
                                            const std::array<std::string_view, N>& fallback);
};

} // namespace orvex
