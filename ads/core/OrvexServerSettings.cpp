/*
 * Resolves each server address and store setting from three sources in turn: a value the host app
 * set, an environment variable, then a built-in default. The app's values live in one process-wide
 * Overrides record, and every getter and setter holds its mutex, so reads and writes of those
 * values do not race. The environment is read again on each call rather than cached.
 */
#include "ads/core/OrvexServerSettings.h"

#include <cstdlib>
#include <mutex>

namespace orvex {

namespace {

struct Overrides {
    std::mutex mutex;
    std::optional<std::string> adServer;
    std::optional<std::string> mediaServer;
    std::optional<std::vector<std::string>> storeHosts;
    std::optional<std::string> affiliateHost;
    std::optional<std::string> storeProxy;
};

Overrides& overrides()
{
    // Allocated once and never deleted, so no destructor runs at exit and a getter called during
    // static destruction still finds the record.
    static auto* values = new Overrides;
    return *values;
}

std::string withoutTrailingSlashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// Splits on commas, trims spaces (not tabs) from each name and drops empty pieces: " a.test,
// ,b.test," gives {"a.test", "b.test"}.
std::vector<std::string> hostsFromList(std::string_view list)
{
    std::vector<std::string> hosts;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view piece = list.substr(0, comma);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        if (!piece.empty())
            hosts.emplace_back(piece);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return hosts;
}

} // namespace

std::string OrvexServerSettings::resolve(const std::optional<std::string>& set, const char* variable,
                                         std::string_view fallback)
{
    // An empty app value counts as unset, as does an empty variable, so either falls through to
    // the next source; the fallback is returned as it is.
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

std::vector<std::string> OrvexServerSettings::storeHosts()
{
    std::lock_guard lock(overrides().mutex);
    // An empty vector from the app falls through like an unset one, and so does a variable holding
    // only commas and spaces. The defaults hold four names, so the result is never empty, which
    // primaryStoreHost's front() relies on.
    if (overrides().storeHosts && !overrides().storeHosts->empty())
        return *overrides().storeHosts;
    if (const char* value = std::getenv(kStoreHostsEnvironmentVariable)) {
        if (auto hosts = hostsFromList(value); !hosts.empty())
            return hosts;
    }
    return {kDefaultStoreHosts.begin(), kDefaultStoreHosts.end()};
}

std::string OrvexServerSettings::affiliateHost()
{
    std::lock_guard lock(overrides().mutex);
    // Host names are returned as given; only the base and proxy addresses lose trailing slashes.
    if (overrides().affiliateHost && !overrides().affiliateHost->empty())
        return *overrides().affiliateHost;
    if (const char* value = std::getenv(kAffiliateHostEnvironmentVariable); value && *value)
        return value;
    return std::string(kDefaultAffiliateHost);
}

std::optional<std::string> OrvexServerSettings::storeProxyURL()
{
    std::lock_guard lock(overrides().mutex);
    if (overrides().storeProxy && !overrides().storeProxy->empty())
        return withoutTrailingSlashes(*overrides().storeProxy);
    if (const char* value = std::getenv(kStoreProxyEnvironmentVariable); value && *value)
        return withoutTrailingSlashes(value);
    // With no app value and no variable there is no proxy.
    return std::nullopt;
}

void OrvexServerSettings::setStoreHosts(std::optional<std::vector<std::string>> hosts)
{
    std::lock_guard lock(overrides().mutex);
    overrides().storeHosts = std::move(hosts);
}

void OrvexServerSettings::setAffiliateHost(std::optional<std::string> host)
{
    std::lock_guard lock(overrides().mutex);
    overrides().affiliateHost = std::move(host);
}

void OrvexServerSettings::setStoreProxyURL(std::optional<std::string> proxyURL)
{
    std::lock_guard lock(overrides().mutex);
    overrides().storeProxy = std::move(proxyURL);
}

} // namespace orvex
