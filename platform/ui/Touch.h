#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>

namespace platform {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from touch down to lift. The same object is handed to the responders in
// every phase; its view is the view hit when the finger came down.
class Touch {
public:
    Touch(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow, double timestamp,
          int tapCount);

    TouchPhase phase() const { return m_phase; }
    // Monotonic time of the last change.
    double timestamp() const { return m_timestamp; }
    // 1 for a single tap; 2 for the second of a quick double tap at the same place, and so on.
    int tapCount() const { return m_tapCount; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::shared_ptr<Window> window() const { return m_window.lock(); }

    // In `view`'s coordinates; a null view means the window's.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point locationInWindow() const { return m_location; }

    // Moves the touch on (the host's input side).
    void update(TouchPhase phase, Point locationInWindow, double timestamp);

private:
    Point convertFromWindow(Point point, const View* view) const;

    std::weak_ptr<Window> m_window;
    std::weak_ptr<View> m_view;
    TouchPhase m_phase {TouchPhase::Began};
    Point m_location;
    Point m_previousLocation;
    double m_timestamp {0};
    int m_tapCount {1};
};

} // namespace platform
