#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

#include <limits>
#include <memory>

namespace platform {

class NativeView;
class ScrollView;
class View;
class Window;

// Turns one pointer's presses, drags and releases on the screen into touches, delivered to the view
// under the press and up its responder chain. Both hosts feed it; points are screen points.
class TouchInput {
public:
    // A press this soon after the last tap ended, this close to it, is the next tap of a series.
    static constexpr double multipleTapInterval = 0.35;
    static constexpr double multipleTapDistance = 10;

    // `tapCount` 0 lets the input count quick taps itself; a host that knows the click count passes it.
    void pointerDown(Point screenPoint, int tapCount = 0);
    void pointerMoved(Point screenPoint);
    void pointerUp(Point screenPoint);
    void pointerCancelled();
    bool isTouching() const { return m_touch != nullptr; }

    // Scrolling without a touch (a touchpad's two-finger swipe, a mouse wheel) over the point: the
    // delta in points, positive to see more of the content's right and bottom. It goes to the
    // innermost scroll view under the point that scrolls that way; false when there is none.
    bool scrollAt(Point screenPoint, Size delta);
    // The fingers left the touchpad.
    void scrollEnded();

    struct Hit {
        std::shared_ptr<Window> window;
        std::shared_ptr<View> view;
    };
    // The front visible window that takes a touch at the point, and the view hit in it.
    static Hit hitTest(Point screenPoint);
    // The native view a press at the point would reach, if any.
    static NativeView* nativeViewAt(Point screenPoint);

private:
    void deliver(TouchPhase phase, Point screenPoint);

    std::shared_ptr<Touch> m_touch;
    // The scroll view of the scrolling gesture going on.
    std::weak_ptr<ScrollView> m_scrollTarget;
    Point m_touchStart;
    bool m_movedAway {false};
    double m_lastTapEnd {-std::numeric_limits<double>::infinity()};
    Point m_lastTapLocation;
    int m_lastTapCount {0};
};

} // namespace platform
