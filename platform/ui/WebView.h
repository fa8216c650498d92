#pragma once

#include "platform/base/Error.h"
#include "platform/base/URL.h"
#include "platform/ui/NativeView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WebView;

// What started a navigation.
enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Hears about a web view's loads and decides which navigations it may make. Not owned by the view.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every navigation, the first load included; false refuses it.
    virtual bool webViewShouldStartLoad(WebView&, const URL&, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    // The error carries a URL error code (platform/net/URLError.h): -999 for a load that was stopped.
    virtual void webViewDidFailLoad(WebView&, const Error&) {}
    // The page's title changed outside a load's start or end (a script set it, or it arrived late).
    virtual void webViewDidChangeTitle(WebView&) {}
};

// A browser view: loads pages, keeps a back and forward list and reports its loads to its delegate.
// Which engine shows the page is the host's choice: the GTK host puts WebKitGTK there, any other
// host a scripted stand-in that tests drive (host/sim/ScriptedWebView.h).
class WebView : public NativeView {
public:
    using Factory = std::function<std::shared_ptr<WebView>(const Rect& frame)>;

    // A web view of the host's kind.
    static std::shared_ptr<WebView> create(const Rect& frame = {});
    // Installs the host's kind of web view; none returns to the scripted stand-in. Returns the
    // previous factory.
    static Factory setFactory(Factory factory);

    std::weak_ptr<WebViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }

    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales);

    // Languages the pages are asked for (Accept-Language), most preferred first.
    const std::vector<std::string>& preferredLanguages() const { return m_preferredLanguages; }
    void setPreferredLanguages(std::vector<std::string> languages);

    virtual void loadRequest(const URL& url) = 0;
    // The address of the page shown or being loaded; none before the first load.
    virtual std::optional<URL> requestURL() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    // The document's title as it stands now; empty when it has none.
    virtual std::string title() const = 0;

protected:
    using NativeView::NativeView;

    virtual void scalesPageToFitChanged() {}
    virtual void preferredLanguagesChanged() {}
    std::shared_ptr<WebViewDelegate> protectedDelegate() const { return m_delegate.lock(); }

private:
    std::weak_ptr<WebViewDelegate> m_delegate;
    bool m_scalesPageToFit {false};
    std::vector<std::string> m_preferredLanguages;
};

} // namespace platform
