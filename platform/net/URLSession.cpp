/*
 * Sets up libsoup sessions. Each URLSession owns a SoupSession with no socket time-out and a
 * per-host connection cap. When asked, it adds a resolver that sends chosen hosts through a proxy,
 * and an on-disk HTTP cache. The cache is a SoupCache subclass that refuses responses it could
 * never reuse. Both GObject types are registered lazily, once, on first need. shared() builds one
 * process-wide session, and the destructor and saveCache write the cache index so a later launch
 * can load it.
 */
#include "platform/net/URLSession.h"

#include "platform/base/ApplicationId.h"
#include "platform/base/Files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <libsoup/soup.h>
#include <mutex>

namespace platform {

namespace {

// Set in the class init of httpCacheType. It holds SoupCache's own cacheability check, which
// cacheabilityOfResponse calls first.
SoupCacheability (*gParentCacheability)(SoupCache*, SoupMessage*) = nullptr;

// A response that has neither a lifetime nor a validator could never be answered from the cache
// nor revalidated, so it is not written to disk at all.
SoupCacheability cacheabilityOfResponse(SoupCache* cache, SoupMessage* message)
{
    // Non-cacheable verdicts from the parent pass through unchanged; only cacheable ones get the
    // extra check.
    const SoupCacheability cacheability = gParentCacheability(cache, message);
    if (!(cacheability & SOUP_CACHE_CACHEABLE))
        return cacheability;
    auto* headers = soup_message_get_response_headers(message);
    const char* cacheControl = soup_message_headers_get_list(headers, "Cache-Control");
    // Cache-Control is searched as a plain substring. "public, max-age=300" gives a lifetime;
    // "no-transform" alone does not.
    const bool hasLifetime
        = soup_message_headers_get_one(headers, "Expires") || (cacheControl && strstr(cacheControl, "max-age"));
    const bool hasValidator
        = soup_message_headers_get_one(headers, "ETag") || soup_message_headers_get_one(headers, "Last-Modified");
    // Example: a 200 with only Content-Type loses its cacheable flag. One carrying just an ETag
    // keeps the parent's flags, so it can be revalidated later.
    return hasLifetime || hasValidator ? cacheability : SOUP_CACHE_UNCACHEABLE;
}

GType httpCacheType()
{
    static gsize type = 0;
    // g_once_init_enter lets exactly one caller register the type; the others read the stored
    // GType. This way the class init that swaps get_cacheability is set up once.
    if (g_once_init_enter(&type)) {
        const GType registered = g_type_register_static_simple(
            SOUP_TYPE_CACHE, "PlatformHTTPCache", sizeof(SoupCacheClass),
            [](gpointer klass, gpointer) {
                auto* cacheClass = static_cast<SoupCacheClass*>(klass);
                gParentCacheability = cacheClass->get_cacheability;
                // Overriding the class's virtual method makes every cache object of this type use
                // cacheabilityOfResponse.
                cacheClass->get_cacheability = cacheabilityOfResponse;
            },
            sizeof(SoupCache), nullptr, static_cast<GTypeFlags>(0));
        g_once_init_leave(&type, registered);
    }
    return static_cast<GType>(type);
}

// A proxy resolver that sends the listed hosts to one proxy and everything else direct.
struct HostProxyResolver {
    GObject parent;
    // Owned by the resolver: created with new when the session is built and deleted in finalize.
    URLSession::HostProxy* proxy;
};

struct HostProxyResolverClass {
    GObjectClass parent;
};

constexpr const char* kDirectProxy = "direct://";

char** proxiesForURI(HostProxyResolver* resolver, const char* uri)
{
    // URIs that fail to parse, or have no host or an unlisted host, go direct.
    const char* proxy = kDirectProxy;
    if (GPtr<GUri> parsed {g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)}) {
        const char* host = g_uri_get_host(parsed.get());
        const auto& hosts = resolver->proxy->hosts;
        // Hosts compare exactly, with case.
        if (host && std::find(hosts.begin(), hosts.end(), host) != hosts.end())
            proxy = resolver->proxy->proxyURL.c_str();
    }
    // The lookup result is a null-terminated array of strings. g_new0 zeroes the second slot to
    // serve as the terminator, and the caller frees it with g_strfreev.
    auto** proxies = g_new0(char*, 2);
    proxies[0] = g_strdup(proxy);
    return proxies;
}

void hostProxyResolverInterfaceInit(gpointer interfacePointer, gpointer)
{
    auto* interface = static_cast<GProxyResolverInterface*>(interfacePointer);
    // Reporting support for everything makes GIO consult this resolver for every URI.
    interface->is_supported = [](GProxyResolver*) -> gboolean { return TRUE; };
    interface->lookup = [](GProxyResolver* resolver, const char* uri, GCancellable*, GError**) {
        return proxiesForURI(reinterpret_cast<HostProxyResolver*>(resolver), uri);
    };
    // The answer needs no waiting, so the async lookup computes it at once and hands it through a
    // GTask. g_strfreev frees it if it is never claimed.
    interface->lookup_async = [](GProxyResolver* resolver, const char* uri, GCancellable* cancellable,
                                 GAsyncReadyCallback callback, gpointer data) {
        GPtr<GTask> task(g_task_new(resolver, cancellable, callback, data));
        g_task_return_pointer(task.get(), proxiesForURI(reinterpret_cast<HostProxyResolver*>(resolver), uri),
                              reinterpret_cast<GDestroyNotify>(g_strfreev));
    };
    interface->lookup_finish = [](GProxyResolver*, GAsyncResult* result, GError** error) {
        return static_cast<char**>(g_task_propagate_pointer(G_TASK(result), error));
    };
}

GType hostProxyResolverType()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        const GType registered = g_type_register_static_simple(
            G_TYPE_OBJECT, "PlatformHostProxyResolver", sizeof(HostProxyResolverClass),
            [](gpointer klass, gpointer) {
                G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
                    // Frees the HostProxy before chaining to the parent's finalize.
                    delete reinterpret_cast<HostProxyResolver*>(object)->proxy;
                    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
                };
            },
            sizeof(HostProxyResolver), nullptr, static_cast<GTypeFlags>(0));
        // Added before g_once_init_leave, so no caller sees the type without the GProxyResolver
        // interface that soup_session_set_proxy_resolver needs.
        const GInterfaceInfo interfaceInfo {hostProxyResolverInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(registered, G_TYPE_PROXY_RESOLVER, &interfaceInfo);
        g_once_init_leave(&type, registered);
    }
    return static_cast<GType>(type);
}

} // namespace

URLSession::URLSession(std::optional<std::string> cacheDirectory, std::optional<HostProxy> proxy)
    : m_cacheDirectory(std::move(cacheDirectory))
{
    // Time-outs are kept by the connections on the run loop's clock, not by the socket.
    m_session.reset(
        soup_session_new_with_options("timeout", 0u, "max-conns-per-host", kMaximumConnectionsPerHost, nullptr));
    if (proxy) {
        GPtr<GObject> resolver(G_OBJECT(g_object_new(hostProxyResolverType(), nullptr)));
        // The HostProxy is moved into a heap copy that the C struct points at; finalize deletes
        // it.
        reinterpret_cast<HostProxyResolver*>(resolver.get())->proxy = new HostProxy(std::move(*proxy));
        soup_session_set_proxy_resolver(m_session.get(), G_PROXY_RESOLVER(resolver.get()));
    }
    if (m_cacheDirectory) {
        // The directory is created before the cache is built on it.
        createDirectory(*m_cacheDirectory);
        m_cache.reset(SOUP_CACHE(g_object_new(httpCacheType(), "cache-dir", m_cacheDirectory->c_str(), "cache-type",
                                              SOUP_CACHE_SINGLE_USER, nullptr)));
        soup_cache_set_max_size(m_cache.get(), kCacheCapacityBytes);
        // Reads the index a previous dump wrote, so responses stored by an earlier launch can be
        // served.
        soup_cache_load(m_cache.get());
        soup_session_add_feature(m_session.get(), SOUP_SESSION_FEATURE(m_cache.get()));
    }
}

URLSession::~URLSession()
{
    // Dumps before aborting, so the index records what this run stored.
    if (m_cache)
        soup_cache_dump(m_cache.get());
    soup_session_abort(m_session.get());
}

URLSession& URLSession::shared()
{
    // The mutex ensures only one session is ever created, even if several threads call first. The
    // session is allocated once and never deleted.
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
    // Only an absolute XDG_CACHE_HOME is used; a relative or empty value falls back to the home
    // directory's .cache. Example: XDG_CACHE_HOME=/tmp/c gives /tmp/c/<application id>/http.
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
        base = joinPath(g_get_home_dir(), ".cache");
    return joinPath(joinPath(base, applicationId()), "http");
}

void URLSession::saveCache()
{
    if (m_cache) {
        // Flushes pending entries to disk before the index that lists them is written.
        soup_cache_flush(m_cache.get());
        soup_cache_dump(m_cache.get());
    }
}

} // namespace platform
