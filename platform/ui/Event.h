/*
 * Declares the event type, which holds one timestamp and the full set of touches on the screen,
 * with lookups that narrow that set to one view or one window.
 */
#pragma once

#include "platform/ui/TouchSet.h"

namespace platform {

class View;
class Window;

// One change of the touches on the screen.
class Event {
public:
    // The touch set is taken by value and moved into the event.
    Event(double timestamp, TouchSet touches)
        : m_timestamp(timestamp)
        , m_touches(std::move(touches))
    {
    }

    double timestamp() const { return m_timestamp; }
    const TouchSet& allTouches() const { return m_touches; }
    TouchSet touchesForView(const View& view) const;
    TouchSet touchesForWindow(const Window& window) const;

private:
    double m_timestamp {0};
    TouchSet m_touches;
};

} // namespace platform
