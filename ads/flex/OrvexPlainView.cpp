/*
 * Gives a flex ad's plain rectangle its first-appearance animation and records each touch begin
 * and lift-off before passing the touch on to the platform view.
 */
#include "ads/flex/OrvexPlainView.h"

#include "platform/animation/Animation.h"

namespace orvex {

OrvexPlainView::OrvexPlainView(const platform::Rect& frame)
    : View(frame)
{
    // With interaction off, touchesBegan and touchesEnded would not be called and nothing would be
    // recorded.
    setUserInteractionEnabled(true);
}

void OrvexPlainView::viewDidAppear()
{
    if (m_animation)
        layer().addAnimation(m_animation);
}

void OrvexPlainView::touchesBegan(const platform::TouchSet& touches, const platform::Event& event)
{
    // false marks a begin; the call in touchesEnded passes true to mark a lift-off.
    m_touches.recordTouches(touches, false, *this);
    View::touchesBegan(touches, event);
}

void OrvexPlainView::touchesEnded(const platform::TouchSet& touches, const platform::Event& event)
{
    m_touches.recordTouches(touches, true, *this);
    View::touchesEnded(touches, event);
}

} // namespace orvex
