/*
 * Makes web views through one process-wide factory that can be replaced, falling back to the
 * scripted view while none is installed. The setters call their subclass hook only when the value
 * really changes.
 */
#include "platform/ui/WebView.h"

#include "platform/host/sim/ScriptedWebView.h"

namespace platform {

static WebView::Factory& installedFactory()
{
    // A function-local static is built on first use, so create may run during static
    // initialization elsewhere.
    static WebView::Factory factory;
    return factory;
}

std::shared_ptr<WebView> WebView::create(const Rect& frame)
{
    if (auto& factory = installedFactory())
        return factory(frame);
    return std::make_shared<ScriptedWebView>(frame);
}

WebView::Factory WebView::setFactory(Factory factory)
{
    return std::exchange(installedFactory(), std::move(factory));
}

void WebView::setScalesPageToFit(bool scales)
{
    if (m_scalesPageToFit == scales)
        return;
    m_scalesPageToFit = scales;
    scalesPageToFitChanged();
}

void WebView::setPreferredLanguages(std::vector<std::string> languages)
{
    if (m_preferredLanguages == languages)
        return;
    m_preferredLanguages = std::move(languages);
    preferredLanguagesChanged();
}

} // namespace platform
