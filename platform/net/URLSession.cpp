#include "platform/net/URLSession.h"

#include "platform/base/ApplicationId.h"
#include "platform/base/Files.h"

#include <libsoup/soup.h>

#include <cstdlib>
#include <mutex>

namespace platform {

URLSession::URLSession(std::optional<std::string> cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
    // Time-outs are kept by the connections on the run loop's clock, not by the socket.
    m_session = soup_session_new_with_options("timeout", 0u, "max-conns-per-host", kMaximumConnectionsPerHost,
                                              nullptr);
    if (m_cacheDirectory) {
        createDirectory(*m_cacheDirectory);
        m_cache = soup_cache_new(m_cacheDirectory->c_str(), SOUP_CACHE_SINGLE_USER);
        soup_cache_set_max_size(m_cache, kCacheCapacityBytes);
        soup_cache_load(m_cache);
        soup_session_add_feature(m_session, SOUP_SESSION_FEATURE(m_cache));
    }
}

URLSession::~URLSession()
{
    if (m_cache) {
        soup_cache_dump(m_cache);
        g_object_unref(m_cache);
    }
    soup_session_abort(m_session);
    g_object_unref(m_session);
}

URLSession& URLSession::shared()
{
    static std::mutex mutex;
    static URLSession* session = nullptr;
    std::lock_guard lock(mutex);
    if (!session)
        session = new URLSession(defaultCacheDirectory());
    return *session;
}

std::string URLSession::defaultCacheDirectory()
{
    // Read afresh rather than through GLib's cached value, so that tests can move it.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
        base = joinPath(g_get_home_dir(), ".cache");
    return joinPath(joinPath(base, applicationId()), "http");
}

void URLSession::saveCache()
{
    if (m_cache) {
        soup_cache_flush(m_cache);
        soup_cache_dump(m_cache);
    }
}

} // namespace platform
