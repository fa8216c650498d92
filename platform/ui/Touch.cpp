/*
 * Keeps a touch's current location and the previous one in window coordinates. update moves the
 * current location into the previous slot. locationInView converts either point through the
 * window, which is held weakly.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/Window.h"

namespace platform {

Touch::Touch(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow, double timestamp,
             int tapCount)
    : m_window(window)
    , m_view(view)
    , m_location(locationInWindow)
    , m_previousLocation(locationInWindow)
    , m_timestamp(timestamp)
    , m_tapCount(tapCount)
{
}

Point Touch::convertFromWindow(Point point, const View* view) const
{
    auto window = m_window.lock();
    // A null view, a window that is already gone, or the window itself all return the point
    // unchanged, in window coordinates.
    if (!view || !window || view == window.get())
        return point;
    return view->convertPointFrom(point, window.get());
}

Point Touch::locationInView(const View* view) const
{
    return convertFromWindow(m_location, view);
}

Point Touch::previousLocationInView(const View* view) const
{
    return convertFromWindow(m_previousLocation, view);
}

void Touch::update(TouchPhase phase, Point locationInWindow, double timestamp)
{
    m_phase = phase;
    // The previous location is the one from before this update, so it gives the movement since the
    // last delivery.
    m_previousLocation = m_location;
    m_location = locationInWindow;
    m_timestamp = timestamp;
}

} // namespace platform
