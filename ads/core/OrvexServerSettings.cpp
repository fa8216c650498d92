#include "ads/core/OrvexServerSettings.h"

#include <cstdlib>
#include <mutex>

namespace orvex {

namespace {

struct Overrides {
    std::mutex mutex;
    std::optional<std::string> adServer;
    std::optional<std::string> mediaServer;
};

Overrides& overrides()
{
    static auto* values = new Overrides;
    return *values;
}

std::string withoutTrailingSlashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string OrvexServerSettings::resolve(const std::optional<std::string>& set, const char* variable,
                                         std::string_view fallback)
{
    if (set && !set->empty())
        return withoutTrailingSlashes(*set);
    if (const char* value = std::getenv(variable); value && *value)
        return withoutTrailingSlashes(value);
    return std::string(fallback);
}

std::string OrvexServerSettings::adServerBaseURL()
{
    std::lock_guard lock(overrides().mutex);
    return resolve(overrides().adServer, kAdServerEnvironmentVariable, kDefaultAdServerBaseURL);
}

std::string OrvexServerSettings::mediaServerBaseURL()
{
    std::lock_guard lock(overrides().mutex);
    return resolve(overrides().mediaServer, kMediaServerEnvironmentVariable, kDefaultMediaServerBaseURL);
}

void OrvexServerSettings::setAdServerBaseURL(std::optional<std::string> baseURL)
{
    std::lock_guard lock(overrides().mutex);
    overrides().adServer = std::move(baseURL);
}

void OrvexServerSettings::setMediaServerBaseURL(std::optional<std::string> baseURL)
{
    std::lock_guard lock(overrides().mutex);
    overrides().mediaServer = std::move(baseURL);
}

} // namespace orvex
