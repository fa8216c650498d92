/*
 * Gives a flex ad's text label its first-appearance animation and records each touch begin and
 * lift-off before passing the touch on to the platform label.
 */
#include "ads/flex/OrvexLabelView.h"

#include "platform/animation/Animation.h"

namespace orvex {

OrvexLabelView::OrvexLabelView(const platform::Rect& frame)
    : Label(frame)
{
    // Without this the label receives no touches, so nothing is recorded or passed on.
    setUserInteractionEnabled(true);
}

void OrvexLabelView::viewDidAppear()
{
    if (m_animation)
        layer().addAnimation(m_animation);
}

void OrvexLabelView::touchesBegan(const platform::TouchSet& touches, const platform::Event& event)
{
    // The touch is recorded before the base call, so it is in the history before the label handles
    // it.
    m_touches.recordTouches(touches, false, *this);
    Label::touchesBegan(touches, event);
}

void OrvexLabelView::touchesEnded(const platform::TouchSet& touches, const platform::Event& event)
{
    m_touches.recordTouches(touches, true, *this);
    Label::touchesEnded(touches, event);
}

} // namespace orvex
