/*
 * Narrows the event's touches to those whose view or window is the given object, comparing by
 * address.
 */
#include "platform/ui/Event.h"

#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace platform {

TouchSet Event::touchesForView(const View& view) const
{
    TouchSet touches;
    for (auto& touch : m_touches) {
        if (touch->view().get() == &view)
            touches.add(touch);
    }
    return touches;
}

TouchSet Event::touchesForWindow(const Window& window) const
{
    TouchSet touches;
    for (auto& touch : m_touches) {
        if (touch->window().get() == &window)
            touches.add(touch);
    }
    return touches;
}

} // namespace platform
