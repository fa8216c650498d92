#pragma once

#include "platform/base/GLibPtr.h"
#include "platform/ui/WebView.h"

typedef struct _GError GError;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// A web view shown by WebKitGTK 6.0. Each view browses in an ephemeral network session of its own:
// no cookies, cache or storage outlive it and none are shared with other views or programs.
//
// The page's title is read from WebKit, which keeps the document's title synchronously: no script
// runs to get it. The title can still arrive after the load has ended; the delegate then hears
// webViewDidChangeTitle.
class GtkWebView : public WebView {
public:
    // `zoom` turns the page's CSS pixels into the widget's pixels (the host's scale).
    GtkWebView(const Rect& frame, double zoom);
    ~GtkWebView() override;

    GtkWidget* widget() const;
    WebKitWebView* webKitView() const { return m_webView.get(); }

    // Maps a load failure of WebKit, libsoup or GIO to a URL error.
    static Error urlErrorFromWebKitError(const GError* error);

    // WebView
    void loadRequest(const URL& url) override;
    std::optional<URL> requestURL() const override;
    bool isLoading() const override { return m_loading; }
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void stopLoading() override;
    std::string title() const override;

protected:
    void preferredLanguagesChanged() override;

private:
    struct Callbacks;
    friend struct Callbacks;

    void loadStarted();
    void loadFinished();
    void loadFailed(const Error& error);
    void titleChanged();

    GPtr<WebKitNetworkSession> m_session;
    GPtr<WebKitWebView> m_webView;
    bool m_loading {false};
    // A failed load still reports its end; that end is not a finish.
    bool m_loadFailed {false};
};

} // namespace platform
