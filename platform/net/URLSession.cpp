#include "platform/net/URLSession.h"

#include "platform/base/ApplicationId.h"
#include "platform/base/Files.h"

#include <cstdlib>
#include <cstring>
#include <libsoup/soup.h>
#include <mutex>

namespace platform {

namespace {

SoupCacheability (*gParentCacheability)(SoupCache*, SoupMessage*) = nullptr;

// A response that has neither a lifetime nor a validator could never be answered from the cache
// nor revalidated, so it is not written to disk at all.
SoupCacheability cacheabilityOfResponse(SoupCache* cache, SoupMessage* message)
{
    const SoupCacheability cacheability = gParentCacheability(cache, message);
    if (!(cacheability & SOUP_CACHE_CACHEABLE))
        return cacheability;
    auto* headers = soup_message_get_response_headers(message);
    const char* cacheControl = soup_message_headers_get_list(headers, "Cache-Control");
    const bool hasLifetime
        = soup_message_headers_get_one(headers, "Expires") || (cacheControl && strstr(cacheControl, "max-age"));
    const bool hasValidator
        = soup_message_headers_get_one(headers, "ETag") || soup_message_headers_get_one(headers, "Last-Modified");
    return hasLifetime || hasValidator ? cacheability : SOUP_CACHE_UNCACHEABLE;
}

GType httpCacheType()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        const GType registered = g_type_register_static_simple(
            SOUP_TYPE_CACHE, "PlatformHTTPCache", sizeof(SoupCacheClass),
            [](gpointer klass, gpointer) {
                auto* cacheClass = static_cast<SoupCacheClass*>(klass);
                gParentCacheability = cacheClass->get_cacheability;
                cacheClass->get_cacheability = cacheabilityOfResponse;
            },
            sizeof(SoupCache), nullptr, static_cast<GTypeFlags>(0));
        g_once_init_leave(&type, registered);
    }
    return static_cast<GType>(type);
}

} // namespace

URLSession::URLSession(std::optional<std::string> cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
    // Time-outs are kept by the connections on the run loop's clock, not by the socket.
    m_session.reset(
        soup_session_new_with_options("timeout", 0u, "max-conns-per-host", kMaximumConnectionsPerHost, nullptr));
    if (m_cacheDirectory) {
        createDirectory(*m_cacheDirectory);
        m_cache.reset(SOUP_CACHE(g_object_new(httpCacheType(), "cache-dir", m_cacheDirectory->c_str(), "cache-type",
                                              SOUP_CACHE_SINGLE_USER, nullptr)));
        soup_cache_set_max_size(m_cache.get(), kCacheCapacityBytes);
        soup_cache_load(m_cache.get());
        soup_session_add_feature(m_session.get(), SOUP_SESSION_FEATURE(m_cache.get()));
    }
}

URLSession::~URLSession()
{
    if (m_cache)
        soup_cache_dump(m_cache.get());
    soup_session_abort(m_session.get());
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
        soup_cache_flush(m_cache.get());
        soup_cache_dump(m_cache.get());
    }
}

} // namespace platform
