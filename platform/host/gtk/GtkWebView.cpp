/*
 * Wraps a WebKitGTK view as the platform's WebView. The constructor builds an ephemeral network
 * session and a view bound to it, then connects the view's GLib signals to the static functions in
 * Callbacks. Those functions cast the user data back to the GtkWebView and call the private
 * loadStarted, loadFinished, loadFailed or titleChanged, which update m_loading and m_loadFailed
 * and tell the delegate. decidePolicy asks the delegate before WebKit may follow a navigation.
 * urlErrorFromWebKitError turns WebKit's GErrors into URL error codes, and the destructor
 * disconnects every handler that carries this object before it stops loading.
 */
#include "platform/host/gtk/GtkWebView.h"

#include "platform/base/Log.h"
#include "platform/net/URLError.h"

#include <webkit/webkit.h>

#include <string>
#include <vector>

namespace platform {

// Maps each of WebKit's six navigation kinds onto the platform enum of the same meaning.
static WebViewNavigationType navigationTypeFrom(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebViewNavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER: return WebViewNavigationType::Other;
    }
    // Reached only for a value outside the listed enumerators, which falls back to Other.
    return WebViewNavigationType::Other;
}

// Schemes WebKit loads itself; a navigation to any other scheme can only go to another program.
static bool engineLoadsScheme(std::string_view scheme)
{
    // For example "file" or "mailto" gives false, so decidePolicy ignores such a navigation after
    // the delegate has seen it.
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob";
}

struct GtkWebView::Callbacks {
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        // The user data is the GtkWebView registered in the constructor; its destructor
        // disconnects every handler before the object goes.
        auto* self = static_cast<GtkWebView*>(data);
        // Other load events, such as redirected or committed, are not passed on.
        if (event == WEBKIT_LOAD_STARTED)
            self->loadStarted();
        else if (event == WEBKIT_LOAD_FINISHED)
            self->loadFinished();
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data)
    {
        // The GError goes through urlErrorFromWebKitError, so a cancelled or policy-interrupted
        // load reaches the delegate as URLErrorCancelled; the LOAD_FINISHED that follows is
        // swallowed by loadFinished.
        static_cast<GtkWebView*>(data)->loadFailed(urlErrorFromWebKitError(error));
        // Our delegate tells the user; no error page of WebKit's.
        return true;
    }

    static gboolean loadFailedWithTLSErrors(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags,
                                            gpointer data)
    {
        // The certificate is not overridden or retried: the delegate only sees
        // URLErrorServerCertificateUntrusted, and returning true stops WebKit's own handling of
        // the signal.
        static_cast<GtkWebView*>(data)->loadFailed(
            makeURLError(URLErrorServerCertificateUntrusted, "the server's certificate is not trusted"));
        return true;
    }

    static gboolean decidePolicy(WebKitWebView* webView, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data)
    {
        // Returning false leaves response decisions, about a resource already received, to
        // WebKit's default; only navigation and new-window actions are filtered here.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return false;
        auto* self = static_cast<GtkWebView*>(data);
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A missing URI is parsed as the empty string; any URI that URL::fromString rejects is
        // ignored without asking the delegate.
        auto url = URL::fromString(uri ? uri : "");
        if (!url) {
            webkit_policy_decision_ignore(decision);
            return true;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // There is one page: a link meant for a new window opens in it, and is decided there.
            webkit_policy_decision_ignore(decision);
            // Loading the request in this same view raises a fresh navigation decision, which then
            // passes the delegate check below.
            webkit_web_view_load_request(webView, webkit_navigation_action_get_request(action));
            return true;
        }
        // A server's redirect is part of the navigation that was allowed; the engine follows it
        // as any HTTP client does (and never from the web to a file).
        if (webkit_navigation_action_is_redirect(action) && engineLoadsScheme(url->scheme())) {
            webkit_policy_decision_use(decision);
            return true;
        }
        // The delegate may release the last owner of this view while deciding; the shared pointer
        // keeps it alive until this callback returns.
        auto protectedThis = self->shared_from_this();
        auto delegate = self->protectedDelegate();
        // With no delegate every navigation counts as allowed, though a scheme WebKit does not
        // load is still ignored by the next check.
        bool allowed = !delegate
            || delegate->webViewShouldStartLoad(
                *self, *url, navigationTypeFrom(webkit_navigation_action_get_navigation_type(action)));
        if (!allowed || !engineLoadsScheme(url->scheme())) {
            // An allowed link of another scheme was handed to its program by the delegate; WebKit
            // would only fail on it, so the page stays as it is.
            webkit_policy_decision_ignore(decision);
            return true;
        }
        webkit_policy_decision_use(decision);
        return true;
    }

    // notify::title fires on each change of the title property; titleChanged drops those that come
    // during a load.
    static void titleNotified(GObject*, GParamSpec*, gpointer data) { static_cast<GtkWebView*>(data)->titleChanged(); }
};

// m_session is declared before m_webView, so the session exists when the view is built and is
// released only after the view.
GtkWebView::GtkWebView(const Rect& frame, double zoom)
    : WebView(frame)
    , m_session(webkit_network_session_new_ephemeral())
{
    // g_object_ref_sink takes the new widget's floating reference, so m_webView holds a full
    // reference of its own rather than leaving it to the first container.
    m_webView.reset(WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_session.get(), nullptr))));
    // For example a zoom of 2 draws a box 100 CSS pixels wide across 200 widget pixels.
    webkit_web_view_set_zoom_level(m_webView.get(), zoom);
    // Every handler gets this as its user data, which is also the key the destructor uses to
    // disconnect them all at once.
    g_signal_connect(m_webView.get(), "load-changed", G_CALLBACK(Callbacks::loadChanged), this);
    g_signal_connect(m_webView.get(), "load-failed", G_CALLBACK(Callbacks::loadFailed), this);
    g_signal_connect(m_webView.get(), "load-failed-with-tls-errors", G_CALLBACK(Callbacks::loadFailedWithTLSErrors),
                     this);
    g_signal_connect(m_webView.get(), "decide-policy", G_CALLBACK(Callbacks::decidePolicy), this);
    g_signal_connect(m_webView.get(), "notify::title", G_CALLBACK(Callbacks::titleNotified), this);
}

GtkWebView::~GtkWebView()
{
    // The host may hold the widget a little longer; it must not call back into this object.
    g_signal_handlers_disconnect_by_data(m_webView.get(), this);
    // Stopping after the disconnect means any signal raised by cancelling the load reaches no
    // handler of this object.
    webkit_web_view_stop_loading(m_webView.get());
}

GtkWidget* GtkWebView::widget() const
{
    return GTK_WIDGET(m_webView.get());
}

Error GtkWebView::urlErrorFromWebKitError(const GError* error)
{
    // A null error still yields an error value, so a caller always has something to report.
    if (!error)
        return makeURLError(URLErrorUnknown, "unknown error");
    // A null message becomes an empty string rather than being copied from null.
    std::string message = error->message ? error->message : "";
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED: return makeURLError(URLErrorCancelled, message);
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return makeURLError(URLErrorUnsupportedURL, message);
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return makeURLError(-1100, message);
        case WEBKIT_NETWORK_ERROR_TRANSPORT: return makeURLError(URLErrorCannotConnectToHost, message);
        default: return makeURLError(URLErrorUnknown, message);
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        switch (error->code) {
        // A navigation we refused, or one that became a download: the page simply stays.
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
            return makeURLError(URLErrorCancelled, message);
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE: return makeURLError(-1101, message);
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT: return makeURLError(URLErrorUnsupportedURL, message);
        default: return makeURLError(URLErrorUnknown, message);
        }
    }
    // Errors of any other domain, such as GIO's or libsoup's, are handed to urlErrorFromGError.
    return urlErrorFromGError(error);
}

void GtkWebView::loadRequest(const URL& url)
{
    // The URL is handed over as its absolute string; the load then comes back through decidePolicy
    // like any other navigation.
    webkit_web_view_load_uri(m_webView.get(), url.absoluteString().c_str());
}

std::optional<URL> GtkWebView::requestURL() const
{
    const char* uri = webkit_web_view_get_uri(m_webView.get());
    // Before any load the view has no URI and the result is empty, as it is for a URI the URL
    // parser rejects.
    return uri ? URL::fromString(uri) : std::nullopt;
}

bool GtkWebView::canGoBack() const
{
    return webkit_web_view_can_go_back(m_webView.get());
}

bool GtkWebView::canGoForward() const
{
    return webkit_web_view_can_go_forward(m_webView.get());
}

void GtkWebView::goBack()
{
    webkit_web_view_go_back(m_webView.get());
}

void GtkWebView::goForward()
{
    webkit_web_view_go_forward(m_webView.get());
}

void GtkWebView::reload()
{
    webkit_web_view_reload(m_webView.get());
}

void GtkWebView::stopLoading()
{
    webkit_web_view_stop_loading(m_webView.get());
}

std::string GtkWebView::title() const
{
    const char* title = webkit_web_view_get_title(m_webView.get());
    // A page without a title gives the empty string, never a null pointer.
    return title ? title : "";
}

void GtkWebView::preferredLanguagesChanged()
{
    std::vector<const char*> languages;
    for (auto& language : preferredLanguages())
        languages.push_back(language.c_str());
    // WebKit reads the array up to a null pointer, so the terminator must come last.
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(webkit_web_view_get_context(m_webView.get()), languages.data());
}

void GtkWebView::loadStarted()
{
    // Each new load clears the failure flag, so that load's own end can be reported as a finish.
    m_loading = true;
    m_loadFailed = false;
    auto protectedThis = shared_from_this();
    if (auto delegate = protectedDelegate())
        delegate->webViewDidStartLoad(*this);
}

void GtkWebView::loadFinished()
{
    // WebKit reports LOAD_FINISHED after a failure too. Trace: started (flag false), failed (flag
    // true, delegate hears the failure), finished (flag reset to false, return), so the delegate
    // never hears a finish for a failed load.
    if (std::exchange(m_loadFailed, false))
        return;
    m_loading = false;
    auto protectedThis = shared_from_this();
    if (auto delegate = protectedDelegate())
        delegate->webViewDidFinishLoad(*this);
}

void GtkWebView::loadFailed(const Error& error)
{
    // The failure is also logged, with its code and message, before the delegate hears of it.
    logDebugf("Web view: load failed with %d (%s)", error.code, error.message.c_str());
    // Loading ends here, so a title that arrives after the failure is announced by titleChanged.
    m_loading = false;
    m_loadFailed = true;
    auto protectedThis = shared_from_this();
    if (auto delegate = protectedDelegate())
        delegate->webViewDidFailLoad(*this, error);
}

void GtkWebView::titleChanged()
{
    // A title change during a load is not announced; once the load ends, title() returns the
    // latest title and later changes are announced.
    if (m_loading)
        return;
    auto protectedThis = shared_from_this();
    if (auto delegate = protectedDelegate())
        delegate->webViewDidChangeTitle(*this);
}

} // namespace platform
