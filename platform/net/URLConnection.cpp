/*
 * Runs one HTTP request through libsoup on the main run loop and reports the response, body
 * chunks, redirects, completion or failure to a delegate. start checks the URL, builds a
 * SoupMessage and a shared State, and sends asynchronously. didSend reads the headers and starts a
 * chain of async reads in didReadChunk, each callback holding the State through its own strong
 * reference. State::end marks the transfer over, drops the delegate and cancels or releases the
 * stream, so later callbacks return early. Positive time-outs are watched by one shared
 * TimeoutWatchdog timer, which fails each state whose last activity plus its timeout has passed.
 */
#include "platform/net/URLConnection.h"

#include "platform/base/GLibPtr.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

#include <algorithm>
#include <libsoup/soup.h>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Most bytes asked of the body stream at a time; a body of known length gets a buffer of its
// length, so a small body costs one small buffer.
constexpr gsize kMaximumReadChunkSize = 64 * 1024;

// An empty string stands for a URI that g_uri_to_string could not turn into text.
std::string uriString(GUri* uri)
{
    GPtr<char> text(g_uri_to_string(uri));
    return text ? text.get() : "";
}

} // namespace

// Watches the time-outs of all running connections with a single run-loop timer, due at the
// earliest moment one of them may time out, instead of a timer per transfer.
class TimeoutWatchdog {
public:
    // Allocated once and never freed, so it outlives every connection and timer callback.
    static TimeoutWatchdog& shared()
    {
        static auto* watchdog = new TimeoutWatchdog;
        return *watchdog;
    }

    void add(const std::shared_ptr<URLConnection::State>& state);
    void remove(URLConnection::State* state) { m_states.erase(state); }

private:
    void scheduleFor(RunLoop& loop, double due);
    void fire(RunLoop& loop);

    // Raw pointers; a State with a positive timeout removes itself in end() or its destructor, so
    // no entry outlives its State.
    std::set<URLConnection::State*> m_states;
    TimerHandle m_timer;
    // Loop and due time of the current timer, which scheduleFor compares against to decide whether
    // to keep it.
    RunLoop* m_timerLoop {nullptr};
    double m_timerDue {0};
};

// Shared by the URLConnection and each pending async callback, so it can outlive the connection;
// cancel clears owner, and callbacks then find ended set.
struct URLConnection::State : std::enable_shared_from_this<URLConnection::State> {
    URLConnection* owner {nullptr};
    URLConnectionDelegate* delegate {nullptr};
    RunLoop* loop {nullptr};
    GPtr<SoupMessage> message;
    GPtr<GCancellable> cancellable;
    GPtr<GInputStream> stream;
    double timeout {0};
    // Monotonic time of the last send, redirect, response or chunk; the watchdog fires at
    // lastActivity + timeout, so the timeout bounds idle time, not total time.
    double lastActivity {0};
    std::size_t maximumBodySize {0};
    std::size_t received {0};
    std::unique_ptr<std::uint8_t[]> readBuffer;
    gsize readBufferSize {0};
    std::string currentURL;
    // Non-zero while the restarted handler is connected; that handler gets the raw State pointer
    // without a reference, so end() disconnects it.
    gulong restartedHandler {0};
    bool ended {false};

    // The async callbacks hold the state through a heap copy of a strong reference.
    std::shared_ptr<State>* retainForCallback() { return new std::shared_ptr<State>(shared_from_this()); }
    // Takes back the reference made by retainForCallback and frees its holder; didSend and
    // didReadChunk each call it once, so each reference is released once.
    static std::shared_ptr<State> takeFromCallback(gpointer data)
    {
        auto* holder = static_cast<std::shared_ptr<State>*>(data);
        auto state = std::move(*holder);
        delete holder;
        return state;
    }

    void noteActivity() { lastActivity = loop->monotonicNow(); }

    // Ends the transfer without a report. Safe to call more than once. A transfer that ran to its
    // end is not aborted, so that its connection goes back to the pool for the next request.
    void end(bool abort = true)
    {
        if (ended)
            return;
        ended = true;
        // With the delegate cleared, no report reaches it after this point, even from a callback
        // already queued.
        delegate = nullptr;
        if (timeout > 0)
            TimeoutWatchdog::shared().remove(this);
        if (restartedHandler) {
            g_signal_handler_disconnect(message.get(), restartedHandler);
            restartedHandler = 0;
        }
        // Cancelling makes a pending send or read finish with an error, which its callback ignores
        // since ended is set; a transfer ended without abort just releases its stream.
        if (abort && cancellable)
            g_cancellable_cancel(cancellable.get());
        else
            stream.reset();
    }

    void fail(const Error& error)
    {
        if (ended)
            return;
        // Delegate and owner are copied before end() clears them, so the report goes out once,
        // with the state already ended if the delegate cancels or starts over from within it.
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
        end(false);
        if (target && connection)
            target->didFinishLoading(*connection);
    }

    // Each read holds its own reference, so the state lives until the read completes even if the
    // connection is gone.
    void readNextChunk()
    {
        g_input_stream_read_async(stream.get(), readBuffer.get(), readBufferSize, G_PRIORITY_DEFAULT, cancellable.get(),
                                  &State::didReadChunk, retainForCallback());
    }

    ~State()
    {
        // A state freed before end() is taken out of the watchdog so its raw pointer does not stay
        // in the set.
        if (!ended && timeout > 0)
            TimeoutWatchdog::shared().remove(this);
    }

    static void didSend(GObject* source, GAsyncResult* result, gpointer data);
    static void didReadChunk(GObject* source, GAsyncResult* result, gpointer data);
    static void restarted(SoupMessage* message, gpointer data);
};

void TimeoutWatchdog::add(const std::shared_ptr<URLConnection::State>& state)
{
    m_states.insert(state.get());
    scheduleFor(*state->loop, state->lastActivity + state->timeout);
}

void TimeoutWatchdog::scheduleFor(RunLoop& loop, double due)
{
    // A timer of a loop that has gone is no longer valid, so it is never used again.
    if (m_timer && m_timer->isValid() && m_timerLoop == &loop && m_timerDue <= due)
        return;
    m_timerLoop = &loop;
    m_timerDue = due;
    // The delay is clamped at zero for a due time already past; the identity check makes a
    // replaced timer that still fires do nothing.
    m_timer = loop.scheduleTimer(std::max(0.0, due - loop.monotonicNow()), false, [&loop](Timer& fired) {
        auto& watchdog = shared();
        if (watchdog.m_timer.get() == &fired)
            watchdog.fire(loop);
    });
}

void TimeoutWatchdog::fire(RunLoop& loop)
{
    // Invalidated first so that scheduleFor below does not keep it and arms a fresh timer for the
    // next due time.
    m_timer.invalidate();
    const double now = loop.monotonicNow();
    std::vector<std::shared_ptr<URLConnection::State>> expired;
    std::optional<double> next;
    // Expired states are gathered and failed after the loop, because fail() calls end(), which
    // erases from m_states while it is iterated; shared_from_this keeps them alive through the
    // delegate calls.
    for (auto* state : m_states) {
        if (state->loop != &loop)
            continue;
        const double due = state->lastActivity + state->timeout;
        // The 1e-9 slack counts a state as due when rounding leaves it a hair after now. Example:
        // lastActivity 3.0 and timeout 2.0 give due 5.0; at now 5.0 it expires, at 4.5 next
        // becomes 5.0.
        if (due <= now + 1e-9)
            expired.push_back(state->shared_from_this());
        else
            next = std::min(next.value_or(due), due);
    }
    // With no pending state left on this loop, the timer stays off until the next add.
    if (next)
        scheduleFor(loop, *next);
    for (auto& state : expired)
        state->fail(makeURLError(URLErrorTimedOut, "The request timed out."));
}

void URLConnection::State::restarted(SoupMessage* message, gpointer data)
{
    auto* state = static_cast<State*>(data);
    // A message restarts for a redirect with the redirect's answer still in place, and also for
    // other reasons (authentication), which are not reported.
    const auto status = soup_message_get_status(message);
    // 304 Not Modified is in the 3xx range but not a redirect, so it is skipped like any non-3xx
    // restart.
    if (!SOUP_STATUS_IS_REDIRECTION(status) || status == SOUP_STATUS_NOT_MODIFIED)
        return;
    state->noteActivity();
    auto from = state->currentURL;
    state->currentURL = uriString(soup_message_get_uri(message));
    if (state->delegate && state->owner) {
        // Holds the state through the delegate call, which may cancel or destroy the connection.
        auto protectedState = state->shared_from_this();
        state->delegate->willRedirect(*state->owner, from, state->currentURL);
    }
}

void URLConnection::State::didSend(GObject* source, GAsyncResult* result, gpointer data)
{
    auto state = takeFromCallback(data);
    GPtr<GError> error;
    // The send is finished before ended is checked, so the async call is always completed and a
    // stream from a cancelled transfer is released on return.
    GPtr<GInputStream> stream(soup_session_send_finish(SOUP_SESSION(source), result, outPtr(error)));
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
    URLResponse response(state->currentURL, static_cast<int>(soup_message_get_status(message)), std::move(headers));
    logDebugf("HTTP %d from %s", response.statusCode(), state->currentURL.c_str());
    const auto length = response.expectedContentLength();
    // Example: Content-Length 1200 gives a 1200-byte buffer; an unknown length, 0, or 200000 gives
    // 65536.
    state->readBufferSize = length && *length > 0 && static_cast<std::uint64_t>(*length) < kMaximumReadChunkSize
        ? static_cast<gsize>(*length)
        : kMaximumReadChunkSize;
    state->readBuffer.reset(new std::uint8_t[state->readBufferSize]);
    if (state->delegate && state->owner)
        state->delegate->didReceiveResponse(*state->owner, response);
    // The delegate may cancel from didReceiveResponse; then no read is started.
    if (state->ended)
        return;
    state->readNextChunk();
}

void URLConnection::State::didReadChunk(GObject* source, GAsyncResult* result, gpointer data)
{
    auto state = takeFromCallback(data);
    GPtr<GError> error;
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, outPtr(error));
    if (state->ended)
        return;
    if (read < 0) {
        state->fail(urlErrorFromGError(error.get()));
        return;
    }
    const auto size = static_cast<std::size_t>(read);
    const std::uint8_t* bytesData = state->readBuffer.get();
    // A read of zero bytes is the end of the stream; finish() ends without aborting so the
    // connection can be reused.
    if (size == 0) {
        state->finish();
        return;
    }
    state->noteActivity();
    state->received += size;
    // Checked before delivery, so the delegate never gets bytes past the limit. Example: with a
    // limit of 100, chunks of 60 and 50 make 110, so the second fails undelivered; a limit of 0
    // fails any non-empty body.
    if (state->received > state->maximumBodySize) {
        state->fail(makeURLError(URLErrorDataLengthExceedsMaximum, "The response body is larger than allowed."));
        return;
    }
    if (state->delegate && state->owner)
        state->delegate->didReceiveData(*state->owner, std::span<const std::uint8_t>(bytesData, size));
    // The delegate may cancel from didReceiveData; then the read chain stops here.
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
    // No report reaches the delegate once the connection is gone; pending callbacks still hold the
    // state until they complete.
    cancel();
}

bool URLConnection::isReservedInvalidHost(std::string_view host)
{
    constexpr std::string_view kInvalidDomain = "invalid";
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (host.size() < kInvalidDomain.size())
        return false;
    const std::string_view last = host.substr(host.size() - kInvalidDomain.size());
    // The suffix must be the whole host or follow a dot, compared case-insensitively after one
    // trailing dot is dropped. Examples: "invalid" and "a.INVALID." match; "notinvalid" does not,
    // as 't' precedes the suffix.
    const bool isLabel = host.size() == kInvalidDomain.size() || host[host.size() - kInvalidDomain.size() - 1] == '.';
    return isLabel && g_ascii_strncasecmp(last.data(), kInvalidDomain.data(), kInvalidDomain.size()) == 0;
}

std::unique_ptr<URLConnection> URLConnection::start(URLRequest request, URLConnectionDelegate& delegate)
{
    return start(std::move(request), delegate, URLSession::shared());
}

std::unique_ptr<URLConnection> URLConnection::start(URLRequest requestToSend, URLConnectionDelegate& delegate,
                                                    URLSession& session)
{
    // An unparsable URL, a scheme other than http or https, or an empty host gets no connection:
    // start returns nullptr and the delegate hears nothing.
    GPtr<GUri> uri(g_uri_parse(requestToSend.url().c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    if (!uri)
        return nullptr;
    const char* scheme = g_uri_get_scheme(uri.get());
    if (!scheme || (g_ascii_strcasecmp(scheme, "http") && g_ascii_strcasecmp(scheme, "https")))
        return nullptr;
    const char* host = g_uri_get_host(uri.get());
    if (!host || !*host)
        return nullptr;

    std::unique_ptr<URLConnection> connection(new URLConnection(std::move(requestToSend)));
    // Refers into the connection, which owns m_request and outlives this function.
    const URLRequest& request = connection->m_request;
    auto state = std::make_shared<State>();
    connection->m_state = state;
    state->owner = connection.get();
    state->delegate = &delegate;
    state->loop = &RunLoop::main();
    state->timeout = request.timeoutInterval();
    state->maximumBodySize = request.maximumBodySize();
    state->currentURL = request.url();
    state->cancellable.reset(g_cancellable_new());
    state->message.reset(soup_message_new_from_uri(request.httpMethod().c_str(), uri.get()));

    SoupMessage* message = state->message.get();
    auto* requestHeaders = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
    if (const auto& body = request.httpBody()) {
        GPtr<GBytes> bytes(g_bytes_new(body->data(), body->size()));
        // No content type: the body goes out exactly as given.
        soup_message_set_request_body_from_bytes(message, nullptr, bytes.get());
    }
    if (request.cachePolicy() == URLRequest::CachePolicy::ReloadIgnoringCacheData) {
        // The session's cache looks at the request's own cache headers, not at disabled features.
        soup_message_headers_replace(requestHeaders, "Cache-Control", "no-cache");
        soup_message_headers_replace(requestHeaders, "Pragma", "no-cache");
    }

    // Connected before sending so that every redirect is seen.
    state->restartedHandler = g_signal_connect(message, "restarted", G_CALLBACK(&State::restarted), state.get());

    if (isReservedInvalidHost(host)) {
        // Such names never resolve (RFC 6761): fail as an unknown host would, without asking a
        // resolver, so that nothing about the request leaves the machine.
        state->loop->post([weak = std::weak_ptr<State>(state), hostName = std::string(host)] {
            if (auto target = weak.lock())
                target->fail(makeURLError(URLErrorCannotFindHost,
                                          "The host " + hostName + " is a reserved name that never resolves."));
        });
        return connection;
    }

    logDebugf("HTTP %s %s", soup_message_get_method(message), state->currentURL.c_str());
    // Stamped before adding to the watchdog, whose due time is lastActivity + timeout.
    state->noteActivity();
    if (state->timeout > 0)
        TimeoutWatchdog::shared().add(state);
    soup_session_send_async(session.soupSession(), message, G_PRIORITY_DEFAULT, state->cancellable.get(),
                            &State::didSend, state->retainForCallback());
    return connection;
}

void URLConnection::cancel()
{
    if (!m_state)
        return;
    // Owner is cleared so no report names a connection that is going away; end() then drops the
    // delegate and aborts.
    m_state->owner = nullptr;
    m_state->end();
}

bool URLConnection::isLoading() const
{
    return m_state && !m_state->ended;
}

const std::string& URLConnection::currentURL() const
{
    // Without a state, the request's own URL; with one, the URL after any redirects.
    return m_state ? m_state->currentURL : m_request.url();
}

} // namespace platform
