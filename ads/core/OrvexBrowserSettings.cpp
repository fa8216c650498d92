/*
 * Resolves the map host prefixes and the video hosts each time they are read. A value set by the
 * host app comes first, then the environment variable, then the built-in defaults. The set values
 * live in function-local statics, and the environment is read again on every call.
 */
#include "ads/core/OrvexBrowserSettings.h"

#include <cstdlib>
#include <sstream>

namespace orvex {

static std::optional<std::vector<std::string>>& setMapHostPrefixesValue()
{
    static std::optional<std::vector<std::string>> value;
    return value;
}

static std::optional<std::vector<std::string>>& setVideoHostsValue()
{
    static std::optional<std::vector<std::string>> value;
    return value;
}

template <std::size_t N>
std::vector<std::string> OrvexBrowserSettings::resolve(const std::optional<std::vector<std::string>>& set,
                                                       const char* variable,
                                                       const std::array<std::string_view, N>& fallback)
{
    // An empty list that was set is returned as it stands; only none falls through.
    if (set)
        return *set;
    if (const char* text = std::getenv(variable); text && *text) {
        std::vector<std::string> entries;
        std::istringstream stream(text);
        // Entries split on commas, and empty ones are dropped: "a,,b," gives {"a", "b"}. Spaces
        // stay part of an entry.
        for (std::string entry; std::getline(stream, entry, ',');) {
            if (!entry.empty())
                entries.push_back(entry);
        }
        // A variable of only commas yields no entries and falls through to the defaults.
        if (!entries.empty())
            return entries;
    }
    return {fallback.begin(), fallback.end()};
}

std::vector<std::string> OrvexBrowserSettings::mapHostPrefixes()
{
    return resolve(setMapHostPrefixesValue(), kMapHostPrefixesEnvironmentVariable, kDefaultMapHostPrefixes);
}

std::vector<std::string> OrvexBrowserSettings::videoHosts()
{
    return resolve(setVideoHostsValue(), kVideoHostsEnvironmentVariable, kDefaultVideoHosts);
}

void OrvexBrowserSettings::setMapHostPrefixes(std::optional<std::vector<std::string>> prefixes)
{
    setMapHostPrefixesValue() = std::move(prefixes);
}

void OrvexBrowserSettings::setVideoHosts(std::optional<std::vector<std::string>> hosts)
{
    setVideoHostsValue() = std::move(hosts);
}

} // namespace orvex
