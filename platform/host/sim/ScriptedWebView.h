#pragma once

#include "platform/ui/WebView.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The web view of hosts without a web engine: it loads nothing by itself. A test plays the engine:
// it finishes or fails the load under way, follows links, and the view keeps the back and forward
// list and tells its delegate as a real engine would, in the order a real engine does.
class ScriptedWebView : public WebView {
public:
    explicit ScriptedWebView(const Rect& frame = {});

    // Navigations the engine starts on its own, asking the delegate first; false when refused.
    bool clickLink(const URL& url) { return navigate(url, WebViewNavigationType::LinkClicked, std::nullopt); }
    // Ends the load under way with a page of this title; nothing happens when none is under way.
    void finishLoad(std::string title);
    // Ends the load under way with a URL error code.
    void failLoad(int code);
    // A script changed the title of the page shown.
    void setTitle(std::string title);

    // Every address the view started to load, in order.
    const std::vector<URL>& startedLoads() const { return m_startedLoads; }
    const std::vector<URL>& backForwardList() const { return m_history; }
    int reloadCount() const { return m_reloadCount; }

    // WebView
    void loadRequest(const URL& url) override { navigate(url, WebViewNavigationType::Other, std::nullopt); }
    std::optional<URL> requestURL() const override;
    bool isLoading() const override { return m_pending.has_value(); }
    bool canGoBack() const override { return m_current > 0; }
    bool canGoForward() const override { return m_current + 1 < static_cast<int>(m_history.size()); }
    void goBack() override;
    void goForward() override;
    void reload() override;
    void stopLoading() override;
    std::string title() const override { return m_title; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    struct PendingLoad {
        URL url;
        // The list entry it goes to; none for a new entry after the current one.
        std::optional<int> historyIndex;
    };

    bool navigate(const URL& url, WebViewNavigationType type, std::optional<int> historyIndex);

    std::vector<URL> m_history;
    int m_current {-1};
    std::optional<PendingLoad> m_pending;
    std::string m_title;
    std::vector<URL> m_startedLoads;
    int m_reloadCount {0};
};

} // namespace platform
