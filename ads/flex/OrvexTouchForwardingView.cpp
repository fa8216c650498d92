/*
 * Passes each of the four touch phases that a clear layer receives straight to its delegate
 * instead of the base view's handling, so taps on a paged view's contents reach the ad's root
 * view. With no delegate the touches go nowhere.
 */
#include "ads/flex/OrvexTouchForwardingView.h"

namespace orvex {

OrvexTouchForwardingView::OrvexTouchForwardingView(const platform::Rect& frame, platform::Responder* delegate)
    : View(frame)
    , m_delegate(delegate)
{
    // Clear and not opaque, so the contents added to it show without a background of their own.
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
}

void OrvexTouchForwardingView::touchesBegan(const platform::TouchSet& touches, const platform::Event& event)
{
    // The base view's handler is not called here, so the touch goes only to the delegate.
    if (m_delegate)
        m_delegate->touchesBegan(touches, event);
}

void OrvexTouchForwardingView::touchesMoved(const platform::TouchSet& touches, const platform::Event& event)
{
    if (m_delegate)
        m_delegate->touchesMoved(touches, event);
}

void OrvexTouchForwardingView::touchesEnded(const platform::TouchSet& touches, const platform::Event& event)
{
    if (m_delegate)
        m_delegate->touchesEnded(touches, event);
}

void OrvexTouchForwardingView::touchesCancelled(const platform::TouchSet& touches, const platform::Event& event)
{
    if (m_delegate)
        m_delegate->touchesCancelled(touches, event);
}

} // namespace orvex
