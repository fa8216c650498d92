#include "platform/net/URLConnection.h"

#include "platform/base/RunLoop.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

#include <libsoup/soup.h>

#include <utility>

namespace platform {

namespace {

// Bytes asked of the body stream at a time.
constexpr gsize kReadChunkSize = 64 * 1024;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

std::string uriString(GUri* uri)
{
    char* text = g_uri_to_string(uri);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

} // namespace

struct URLConnection::State : std::enable_shared_from_this<URLConnection::State> {
    URLConnection* owner {nullptr};
    URLConnectionDelegate* delegate {nullptr};
    RunLoop* loop {nullptr};
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GCancellable> cancellable;
    GObjectPtr<GInputStream> stream;
    std::shared_ptr<Timer> timer;
    double timeout {0};
    double lastActivity {0};
    std::size_t maximumBodySize {0};
    std::size_t received {0};
    std::string currentURL;
    bool redirectPending {false};
    bool ended {false};

    // The async callbacks hold the state through a heap copy of a strong reference.
    std::shared_ptr<State>* retainForCallback() { return new std::shared_ptr<State>(shared_from_this()); }
    static std::shared_ptr<State> takeFromCallback(gpointer data)
    {
        auto* holder = static_cast<std::shared_ptr<State>*>(data);
        auto state = std::move(*holder);
        delete holder;
        return state;
    }

    void noteActivity() { lastActivity = loop->monotonicNow(); }

    // Ends the transfer without a report. Safe to call more than once.
    void end()
    {
        if (ended)
            return;
        ended = true;
        delegate = nullptr;
        if (timer) {
            timer->invalidate();
            timer.reset();
        }
        if (message)
            g_signal_handlers_disconnect_by_data(message.get(), this);
        if (cancellable)
            g_cancellable_cancel(cancellable.get());
    }

    void fail(const Error& error)
    {
        if (ended)
            return;
        auto* target = delegate;
        auto* connection = owner;
        end();
        if (target && connection)
            target->didFailWithError(*connection, error);
    }

    void finish()
    {
        if (ended)
            return;
        auto* target = delegate;
        auto* connection = owner;
        end();
        if (target && connection)
            target->didFinishLoading(*connection);
    }

    void scheduleTimeout(double delay)
    {
        std::weak_ptr<State> weak = shared_from_this();
        timer = loop->scheduleTimer(delay, false, [weak](Timer& fired) {
            auto state = weak.lock();
            if (!state || state->ended || state->timer.get() != &fired)
                return;
            const double idle = state->loop->monotonicNow() - state->lastActivity;
            if (idle + 1e-9 >= state->timeout)
                state->fail(makeURLError(URLErrorTimedOut, "The request timed out."));
            else
                state->scheduleTimeout(state->timeout - idle);
        });
    }

    void readNextChunk()
    {
        g_input_stream_read_bytes_async(stream.get(), kReadChunkSize, G_PRIORITY_DEFAULT, cancellable.get(),
                                        &State::didReadChunk, retainForCallback());
    }

    static void didSend(GObject* source, GAsyncResult* result, gpointer data);
    static void didReadChunk(GObject* source, GAsyncResult* result, gpointer data);
    static void gotHeaders(SoupMessage* message, gpointer data);
    static void restarted(SoupMessage* message, gpointer data);
};

void URLConnection::State::gotHeaders(SoupMessage* message, gpointer data)
{
    auto* state = static_cast<State*>(data);
    state->noteActivity();
    const auto status = soup_message_get_status(message);
    // 304 answers a revalidation by the cache; it is no redirect.
    state->redirectPending = SOUP_STATUS_IS_REDIRECTION(status) && status != SOUP_STATUS_NOT_MODIFIED
        && soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
}

void URLConnection::State::restarted(SoupMessage* message, gpointer data)
{
    auto* state = static_cast<State*>(data);
    if (!state->redirectPending)
        return;
    state->redirectPending = false;
    state->noteActivity();
    auto from = state->currentURL;
    state->currentURL = uriString(soup_message_get_uri(message));
    if (state->delegate && state->owner) {
        auto keep = state->shared_from_this();
        state->delegate->willRedirect(*state->owner, from, state->currentURL);
    }
}

void URLConnection::State::didSend(GObject* source, GAsyncResult* result, gpointer data)
{
    auto state = takeFromCallback(data);
    GError* rawError = nullptr;
    GObjectPtr<GInputStream> stream(soup_session_send_finish(SOUP_SESSION(source), result, &rawError));
    GErrorPtr error(rawError);
    if (state->ended)
        return;
    if (!stream) {
        state->fail(urlErrorFromGError(error.get()));
        return;
    }
    state->stream = std::move(stream);
    state->noteActivity();

    SoupMessage* message = state->message.get();
    std::vector<URLResponse::Header> headers;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
        headers.emplace_back(name, value);
    state->currentURL = uriString(soup_message_get_uri(message));
    URLResponse response(state->currentURL, static_cast<int>(soup_message_get_status(message)), std::move(headers));
    if (state->delegate && state->owner)
        state->delegate->didReceiveResponse(*state->owner, response);
    if (state->ended)
        return;
    state->readNextChunk();
}

void URLConnection::State::didReadChunk(GObject* source, GAsyncResult* result, gpointer data)
{
    auto state = takeFromCallback(data);
    GError* rawError = nullptr;
    GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &rawError));
    GErrorPtr error(rawError);
    if (state->ended)
        return;
    if (!bytes) {
        state->fail(urlErrorFromGError(error.get()));
        return;
    }
    gsize size = 0;
    const auto* bytesData = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    if (size == 0) {
        state->finish();
        return;
    }
    state->noteActivity();
    state->received += size;
    if (state->received > state->maximumBodySize) {
        state->fail(makeURLError(URLErrorDataLengthExceedsMaximum, "The response body is larger than allowed."));
        return;
    }
    if (state->delegate && state->owner)
        state->delegate->didReceiveData(*state->owner, std::span<const std::uint8_t>(bytesData, size));
    if (state->ended)
        return;
    state->readNextChunk();
}

URLConnection::URLConnection(URLRequest request)
    : m_request(std::move(request))
{
}

URLConnection::~URLConnection()
{
    cancel();
}

std::unique_ptr<URLConnection> URLConnection::start(const URLRequest& request, URLConnectionDelegate& delegate)
{
    return start(request, delegate, URLSession::shared());
}

std::unique_ptr<URLConnection> URLConnection::start(const URLRequest& request, URLConnectionDelegate& delegate,
                                                    URLSession& session)
{
    GUriPtr uri(g_uri_parse(request.url().c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    if (!uri)
        return nullptr;
    const char* scheme = g_uri_get_scheme(uri.get());
    if (!scheme || (g_ascii_strcasecmp(scheme, "http") && g_ascii_strcasecmp(scheme, "https")))
        return nullptr;
    const char* host = g_uri_get_host(uri.get());
    if (!host || !*host)
        return nullptr;

    std::unique_ptr<URLConnection> connection(new URLConnection(request));
    auto state = std::make_shared<State>();
    connection->m_state = state;
    state->owner = connection.get();
    state->delegate = &delegate;
    state->loop = &RunLoop::main();
    state->timeout = request.timeoutInterval();
    state->maximumBodySize = request.maximumBodySize();
    state->currentURL = uriString(uri.get());
    state->cancellable.reset(g_cancellable_new());
    state->message.reset(soup_message_new_from_uri(request.httpMethod().c_str(), uri.get()));

    SoupMessage* message = state->message.get();
    auto* requestHeaders = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
    if (const auto& body = request.httpBody()) {
        GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
        // No content type: the body goes out exactly as given.
        soup_message_set_request_body_from_bytes(message, nullptr, bytes.get());
    }
    if (request.cachePolicy() == URLRequest::CachePolicy::ReloadIgnoringCacheData) {
        // The session's cache looks at the request's own cache headers, not at disabled features.
        soup_message_headers_replace(requestHeaders, "Cache-Control", "no-cache");
        soup_message_headers_replace(requestHeaders, "Pragma", "no-cache");
    }

    g_signal_connect(message, "got-headers", G_CALLBACK(&State::gotHeaders), state.get());
    g_signal_connect(message, "restarted", G_CALLBACK(&State::restarted), state.get());

    state->noteActivity();
    if (state->timeout > 0)
        state->scheduleTimeout(state->timeout);
    soup_session_send_async(session.soupSession(), message, G_PRIORITY_DEFAULT, state->cancellable.get(),
                            &State::didSend, state->retainForCallback());
    return connection;
}

void URLConnection::cancel()
{
    if (!m_state)
        return;
    m_state->owner = nullptr;
    m_state->end();
}

bool URLConnection::isLoading() const
{
    return m_state && !m_state->ended;
}

const std::string& URLConnection::currentURL() const
{
    return m_state ? m_state->currentURL : m_request.url();
}

} // namespace platform
