#pragma once

#include "platform/base/GLibPtr.h"

#include <optional>
#include <string>
#include <vector>

typedef struct _SoupSession SoupSession;
typedef struct _SoupCache SoupCache;

namespace platform {

// An HTTP client session: its connections are reused across transfers and, when it has a cache
// directory, its responses are cached by the HTTP cache rules. Used on the main run loop only.
class URLSession {
public:
    // Most connections kept open to one host, so that a few pictures load side by side.
    static constexpr int kMaximumConnectionsPerHost = 6;
    // Disk space the HTTP cache may use.
    static constexpr unsigned kCacheCapacityBytes = 16 * 1024 * 1024;

    // Requests to these hosts (names compared exactly) go through the HTTP proxy at `proxyURL`
    // ("http://host:port"), every other request goes direct. Lets a local server play a few named
    // hosts, redirects between them included, without touching the system's resolver.
    struct HostProxy {
        std::vector<std::string> hosts;
        std::string proxyURL;
    };

    // A session whose HTTP cache lives in `cacheDirectory`; with none it caches nothing.
    explicit URLSession(std::optional<std::string> cacheDirectory, std::optional<HostProxy> proxy = std::nullopt);
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // The process's session, created on first use with its cache in defaultCacheDirectory();
    // never destroyed.
    static URLSession& shared();
    // $XDG_CACHE_HOME/<application id>/http, or ~/.cache/<application id>/http.
    static std::string defaultCacheDirectory();

    SoupSession* soupSession() const { return m_session.get(); }
    const std::optional<std::string>& cacheDirectory() const { return m_cacheDirectory; }

    // Writes the cache's index, so that a later launch finds what this one stored.
    void saveCache();

private:
    std::optional<std::string> m_cacheDirectory;
    GPtr<SoupSession> m_session;
    GPtr<SoupCache> m_cache;
};

} // namespace platform
