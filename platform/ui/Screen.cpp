/*
 * Implements the screen's frame bookkeeping: the application frame below the status bar, a redraw
 * request that calls the host's handler only on the first request since the last didRedraw(), and
 * an animation check that walks each visible window's view tree at one shared time.
 */
#include "platform/ui/Screen.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Depth first: a view counts if its layer runs an animation at `time`, it asks for frames itself,
// or any subview does.
bool isAnimating(const View& view, double time)
{
    auto& layer = view.layer();
    if (layer.hasAnimations() && layer.hasRunningAnimations(time))
        return true;
    // A hidden view shows nothing, unless an animation is about to show it again.
    if (layer.isHidden() && !layer.hasAnimations())
        return false;
    if (view.needsAnimationFrames())
        return true;
    for (auto& subview : view.subviews()) {
        if (isAnimating(*subview, time))
            return true;
    }
    return false;
}

} // namespace

Rect Screen::applicationFrame() const
{
    Rect statusBar = Application::shared().statusBarFrame();
    if (statusBar.isEmpty())
        return bounds();
    // A status bar 20 points high gives (0, 20, 320, 460).
    return Rect(0, statusBar.size.height, size.width, size.height - statusBar.size.height);
}

void Screen::setNeedsRedraw()
{
    // Repeated requests before didRedraw() are dropped, so the handler runs once per frame.
    if (m_needsRedraw)
        return;
    m_needsRedraw = true;
    if (m_redrawHandler)
        m_redrawHandler();
}

std::function<void()> Screen::setRedrawHandler(std::function<void()> handler)
{
    auto previous = std::move(m_redrawHandler);
    m_redrawHandler = std::move(handler);
    return previous;
}

bool Screen::isAnimating() const
{
    double time = RunLoop::main().monotonicNow();
    for (auto& window : Application::shared().visibleWindows()) {
        if (platform::isAnimating(*window, time))
            return true;
    }
    return false;
}

} // namespace platform
