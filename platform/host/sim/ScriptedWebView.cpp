/*
 * Implements a WebView that a test drives in place of an engine. navigate is the one path for
 * every start, whether from loadRequest, clickLink, goBack, goForward or reload: it asks the
 * delegate, records the pending load and the started URL, and reports the start. finishLoad or
 * failLoad then settles that pending load. The back-forward list m_history and its cursor
 * m_current change only when a load finishes.
 */
#include "platform/host/sim/ScriptedWebView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/net/URLError.h"

namespace platform {

ScriptedWebView::ScriptedWebView(const Rect& frame)
    : WebView(frame)
{
}

bool ScriptedWebView::navigate(const URL& url, WebViewNavigationType type, std::optional<int> historyIndex)
{
    // A delegate callback may drop the last reference to this view; the shared pointer keeps it
    // alive until navigate returns.
    auto protectedThis = shared_from_this();
    if (auto delegate = protectedDelegate(); delegate && !delegate->webViewShouldStartLoad(*this, url, type))
        return false;
    // A new navigation replaces the one under way, as an engine does.
    m_pending = PendingLoad {url, historyIndex};
    // Every allowed start is recorded, reloads and back-forward moves included; a refused one is
    // not.
    m_startedLoads.push_back(url);
    if (auto delegate = protectedDelegate())
        delegate->webViewDidStartLoad(*this);
    return true;
}

void ScriptedWebView::finishLoad(std::string title)
{
    if (!m_pending)
        return;
    auto protectedThis = shared_from_this();
    auto load = *std::exchange(m_pending, std::nullopt);
    // A back-forward move or a reload only moves the cursor to its entry and leaves the list as it
    // is.
    if (load.historyIndex) {
        m_current = *load.historyIndex;
    } else {
        // A new page first cuts off the forward entries. Example: with [a, b, c] and m_current 0
        // after going back twice, finishing a load of d erases b and c, leaving [a, d] with
        // m_current 1; on the first load m_current goes from -1 to 0.
        m_history.erase(m_history.begin() + (m_current + 1), m_history.end());
        m_history.push_back(load.url);
        ++m_current;
    }
    m_title = std::move(title);
    setNeedsDisplay();
    if (auto delegate = protectedDelegate())
        delegate->webViewDidFinishLoad(*this);
}

void ScriptedWebView::failLoad(int code)
{
    if (!m_pending)
        return;
    auto protectedThis = shared_from_this();
    // A failure drops the pending load without touching the history, the cursor or the title.
    m_pending.reset();
    if (auto delegate = protectedDelegate())
        delegate->webViewDidFailLoad(*this, makeURLError(code, "scripted failure"));
}

void ScriptedWebView::setTitle(std::string title)
{
    m_title = std::move(title);
    if (auto delegate = protectedDelegate())
        delegate->webViewDidChangeTitle(*this);
}

std::optional<URL> ScriptedWebView::requestURL() const
{
    // A pending load's URL is reported before it has entered the history.
    if (m_pending)
        return m_pending->url;
    if (m_current >= 0)
        return m_history[static_cast<std::size_t>(m_current)];
    return std::nullopt;
}

void ScriptedWebView::goBack()
{
    // The target index travels with the load, so the cursor moves only if that load finishes; a
    // failure leaves it where it was.
    if (canGoBack())
        navigate(m_history[static_cast<std::size_t>(m_current - 1)], WebViewNavigationType::BackForward, m_current - 1);
}

void ScriptedWebView::goForward()
{
    if (canGoForward())
        navigate(m_history[static_cast<std::size_t>(m_current + 1)], WebViewNavigationType::BackForward, m_current + 1);
}

void ScriptedWebView::reload()
{
    // The count rises on every call, even when there is no page to reload or the delegate refuses.
    ++m_reloadCount;
    if (m_current >= 0)
        navigate(m_history[static_cast<std::size_t>(m_current)], WebViewNavigationType::Reload, m_current);
}

void ScriptedWebView::stopLoading()
{
    // Stopping ends the pending load as a cancelled failure; with nothing pending it does nothing.
    failLoad(URLErrorCancelled);
}

void ScriptedWebView::drawRect(GraphicsContext& context, const Rect& rect)
{
    // The view draws a plain white page whatever it has loaded.
    context.setFillColor(Color::whiteColor());
    context.fillRect(rect);
}

} // namespace platform
