/*
 * Drives one touch at a time from pointer events. pointerDown hit-tests the visible windows,
 * creates the Touch and sends a Began event; moves, release and cancel update that same Touch
 * through deliver. Repeated taps are counted from the time and place of the last release. Wheel or
 * touchpad scrolling goes to a scroll view, which stays the target while it is still tracking.
 */
#include "platform/ui/TouchInput.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace platform {

namespace {

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

Point windowPoint(const Window& window, Point screenPoint)
{
    // Undoes the window layer's transform to its superlayer, taking a screen point into the
    // window's base coordinates.
    return window.layer().modelValues().transformToSuperlayer().inverted().apply(screenPoint);
}

} // namespace

TouchInput::Hit TouchInput::hitTest(Point screenPoint)
{
    auto windows = Application::shared().visibleWindows();
    // Entries later in visibleWindows are tried first; the first window whose hit test returns a
    // view wins.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& window = *it;
        if (auto view = window->hitTest(windowPoint(*window, screenPoint), nullptr))
            return {window, view};
    }
    return {};
}

NativeView* TouchInput::nativeViewAt(Point screenPoint)
{
    return dynamic_cast<NativeView*>(hitTest(screenPoint).view.get());
}

void TouchInput::pointerDown(Point screenPoint, int tapCount)
{
    // A new press while a touch is active first ends the old one with Cancelled, so responders
    // never see two live touches.
    if (m_touch)
        pointerCancelled();
    double now = RunLoop::main().monotonicNow();
    if (tapCount <= 0) {
        // Example: a tap with count 1 ended 0.2 s ago, 4 points away, so this press gets count 2;
        // after 0.5 s, or 15 points away, it gets 1. A last count of 0 never continues a series.
        bool continuesSeries = m_lastTapCount > 0 && now - m_lastTapEnd <= multipleTapInterval
            && distance(screenPoint, m_lastTapLocation) <= multipleTapDistance;
        tapCount = continuesSeries ? m_lastTapCount + 1 : 1;
    }
    auto hit = hitTest(screenPoint);
    // When no window takes the point, no touch is made, and the following moves and release are
    // ignored.
    if (!hit.window)
        return;
    m_touch = std::make_shared<Touch>(hit.window, hit.view, windowPoint(*hit.window, screenPoint), now, tapCount);
    m_touchStart = screenPoint;
    m_movedAway = false;
    Application::shared().sendEvent(Event(now, TouchSet({m_touch})));
}

void TouchInput::pointerMoved(Point screenPoint)
{
    if (!m_touch)
        return;
    // Once the pointer has gone more than 10 points from where it pressed, the touch counts as
    // moved away even if it comes back.
    if (distance(screenPoint, m_touchStart) > multipleTapDistance)
        m_movedAway = true;
    deliver(TouchPhase::Moved, screenPoint);
}

void TouchInput::pointerUp(Point screenPoint)
{
    if (!m_touch)
        return;
    // A touch that wandered off is a drag, not a tap that a next press could continue.
    m_lastTapCount = m_movedAway ? 0 : m_touch->tapCount();
    m_lastTapLocation = screenPoint;
    m_lastTapEnd = RunLoop::main().monotonicNow();
    deliver(TouchPhase::Ended, screenPoint);
}

void TouchInput::pointerCancelled()
{
    if (!m_touch)
        return;
    // A cancelled touch cannot start a tap series.
    m_lastTapCount = 0;
    auto window = m_touch->window();
    Point location = m_touch->locationInWindow();
    // deliver expects a screen point, so the stored window location is mapped back to the screen.
    deliver(TouchPhase::Cancelled, window ? window->transformToScreen().apply(location) : location);
}

bool TouchInput::scrollAt(Point screenPoint, Size delta)
{
    auto target = m_scrollTarget.lock();
    // A new target is chosen only when there is none, or when the previous one has stopped
    // tracking; until then every delta goes to the same view.
    if (!target || !target->isTracking()) {
        target = nullptr;
        // Equal deltas count as horizontal.
        const bool horizontal = std::abs(delta.width) >= std::abs(delta.height);
        // Walks from the hit view up its superviews, so the innermost scroll view that can scroll
        // in that direction wins.
        for (auto view = hitTest(screenPoint).view; view; view = view->superview()) {
            auto scrollView = std::dynamic_pointer_cast<ScrollView>(view);
            if (scrollView && scrollView->isScrollEnabled()
                && (horizontal ? scrollView->canScrollHorizontally() : scrollView->canScrollVertically())) {
                target = std::move(scrollView);
                break;
            }
        }
        // Stored even when null, which ends any earlier gesture's target.
        m_scrollTarget = target;
    }
    if (!target)
        return false;
    target->scrollByDelta(delta);
    return true;
}

void TouchInput::scrollEnded()
{
    if (auto target = m_scrollTarget.lock())
        target->endScrollingByDelta();
    m_scrollTarget.reset();
}

void TouchInput::deliver(TouchPhase phase, Point screenPoint)
{
    // The touch is done before the responders hear of its end, so they may start a new one.
    auto touch = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled ? std::move(m_touch) : m_touch;
    auto window = touch->window();
    double now = RunLoop::main().monotonicNow();
    // If the window is gone, the screen point is stored as it is and no event is sent.
    touch->update(phase, window ? windowPoint(*window, screenPoint) : screenPoint, now);
    if (window)
        Application::shared().sendEvent(Event(now, TouchSet({touch})));
}

} // namespace platform
