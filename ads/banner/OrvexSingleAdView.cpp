/*
 * Supplies the click feedback, touch highlight and touch records that the single-ad banner views
 * share. A click runs as a chain: animateForClick disables interaction and starts the pulse,
 * animationDidStop schedules addSpinner on a timer, and a restore goes through scheduleRestore to
 * stopAnimationAndRestore. m_animatingForClick and m_removeSpinnerRequested hold back a restore
 * request that arrives while a pulse or the spinner delay is still running, so the restore follows
 * the spinner. Timers hold the view weakly and do nothing once it is gone.
 */
#include "ads/banner/OrvexSingleAdView.h"

#include "ads/core/OrvexAd.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Touch.h"

#include <any>
#include <charconv>

namespace orvex {

OrvexSingleAdView::OrvexSingleAdView(const platform::Rect& frame)
    : View(frame)
{
    setOpaque(true);
}

OrvexSingleAdView::~OrvexSingleAdView() = default;

std::weak_ptr<OrvexSingleAdView> OrvexSingleAdView::weakSingleAdView()
{
    // Empty for a view that nobody owns through a shared_ptr: its timers then do nothing.
    return std::static_pointer_cast<OrvexSingleAdView>(weak_from_this().lock());
}

void OrvexSingleAdView::setAd(std::shared_ptr<OrvexAd> ad)
{
    m_ad = std::move(ad);
}

void OrvexSingleAdView::animateForClick()
{
    // Interaction stays off until stopAnimationAndRestore. Without a click-animation view nothing
    // pulses and the flag stays false, so a restore request is scheduled at once.
    setUserInteractionEnabled(false);
    auto animationView = clickAnimationView();
    if (!animationView)
        return;
    m_animatingForClick = true;
    // The engine holds its delegate weakly; this view lives in a shared_ptr as every view does.
    std::weak_ptr<platform::AnimationDelegate> delegate;
    // The aliasing constructor shares the view's ownership while pointing at its AnimationDelegate
    // base, so the weak delegate expires together with the view.
    if (auto self = weak_from_this().lock())
        delegate = std::shared_ptr<platform::AnimationDelegate>(self, static_cast<platform::AnimationDelegate*>(this));
    // Added under kPulseAnimationKey so that stopAnimationAndRestore can remove exactly this
    // animation.
    animationView->layer().addAnimation(pulseAnimationWithDelegate(delegate), std::string(kPulseAnimationKey));
}

std::shared_ptr<platform::Animation> OrvexSingleAdView::pulseAnimationWithDelegate(
    std::weak_ptr<platform::AnimationDelegate> delegate) const
{
    auto pulse = platform::KeyframeAnimation::animationWithKeyPath(platform::Layer::transformKey);
    // Key times 0, 0.4 and 1 over 0.5 s: the view grows to 1.4 times its size by 0.2 s and then
    // shrinks to 0.001 by the end.
    pulse->setKeyTimes({0.0, kPulseMaximumScaleKeyTime, 1.0});
    pulse->setValues({platform::Transform3D::identity(),
                      platform::Transform3D::makeScale(kPulseMaximumScale, kPulseMaximumScale, 1),
                      platform::Transform3D::makeScale(kPulseMinimumScale, kPulseMinimumScale, 1)});
    pulse->setDuration(kPulseDuration);
    // Shrunk it stays, until the restore takes the animation off.
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(platform::FillMode::Forwards);
    pulse->setDelegate(std::move(delegate));
    return pulse;
}

void OrvexSingleAdView::animationDidStop(platform::Animation&, bool)
{
    // The centre is taken when the pulse stops and travels with the timer. Without a
    // click-animation view it stays default-constructed.
    platform::Point centre;
    if (auto animationView = clickAnimationView())
        centre = animationView->frame().center();
    m_addSpinnerTimer = platform::RunLoop::main().scheduleTimer(
        kAddSpinnerDelay, false,
        [weakThis = weakSingleAdView()](platform::Timer& timer) {
            if (auto protectedThis = weakThis.lock())
                protectedThis->addSpinner(timer);
        },
        centre);
}

void OrvexSingleAdView::addSpinner(platform::Timer& timer)
{
    // A second click before the restore must not leave the first spinner behind for good.
    if (auto previous = m_spinner.lock())
        previous->removeFromSuperview();
    auto spinner = std::make_shared<platform::ActivityIndicatorView>(
        m_ad ? m_ad->spinnerStyle() : platform::ActivityIndicatorViewStyle::White);
    m_spinner = spinner;
    // If the timer's user information is not a Point, the spinner keeps its default centre.
    if (const auto* centre = std::any_cast<platform::Point>(&timer.userInfo()))
        spinner->setCenter(*centre);
    // The spinner joins the click-animation view's superview, not this view, so it sits next to
    // the pulsed icon in the same coordinates.
    if (auto animationView = clickAnimationView()) {
        if (auto superview = animationView->superview())
            superview->addSubview(spinner);
    }
    spinner->startAnimating();
    // The pulse phase ends here; a restore that arrived during it is scheduled only now.
    m_animatingForClick = false;
    if (m_removeSpinnerRequested)
        scheduleRestore();
    // The handle is invalidated only when it still refers to this timer, so a timer scheduled
    // since keeps running.
    if (&timer == m_addSpinnerTimer.get())
        m_addSpinnerTimer.invalidate();
}

void OrvexSingleAdView::restoreAdAfterClickAnimation()
{
    // While the pulse or the spinner delay is still running, the request is only noted; addSpinner
    // picks it up.
    if (m_animatingForClick) {
        m_removeSpinnerRequested = true;
        return;
    }
    scheduleRestore();
}

void OrvexSingleAdView::scheduleRestore()
{
    // Replaces any earlier restore timer handle with the new one.
    m_removeSpinnerTimer = platform::RunLoop::main().scheduleTimer(
        kRestoreDelay, false, [weakThis = weakSingleAdView()](platform::Timer& timer) {
            if (auto protectedThis = weakThis.lock())
                protectedThis->stopAnimationAndRestore(timer);
        });
}

void OrvexSingleAdView::stopAnimationAndRestore(platform::Timer& timer)
{
    if (auto spinner = m_spinner.lock())
        spinner->removeFromSuperview();
    m_spinner.reset();
    if (&timer == m_removeSpinnerTimer.get())
        m_removeSpinnerTimer.invalidate();
    // Removing the forwards-filled pulse returns the icon to full size.
    if (auto animationView = clickAnimationView())
        animationView->layer().removeAnimationForKey(kPulseAnimationKey);
    m_removeSpinnerRequested = false;
    setUserInteractionEnabled(true);
}

void OrvexSingleAdView::setTouched(bool touched)
{
    if (touched == m_touched)
        return;
    if (!m_highlightView) {
        // Sized to the bounds at its first use and reused after that; it ignores touches so that
        // they still reach the banner.
        m_highlightView = std::make_shared<platform::View>(bounds());
        m_highlightView->setUserInteractionEnabled(false);
        m_highlightView->setBackgroundColor(kHighlightColor);
    }
    if (touched)
        addSubview(m_highlightView);
    else
        m_highlightView->removeFromSuperview();
    m_touched = touched;
}

OrvexTouchHistory& OrvexSingleAdView::recordTouch(const platform::Touch& touch, bool isTouchEnd,
                                                  const platform::View* view, double time,
                                                  std::optional<OrvexTouchHistory>& history)
{
    // A missing history is created on the first record, with room for a begin and an end.
    if (!history) {
        history.emplace();
        history->reserve(kInitialHistoryCapacity);
    }
    history->push_back(touchRecord(isTouchEnd, touch.locationInView(view), time));
    return *history;
}

// Example: an end at (12.6, 30.4) after 1.25 s gives "1,13,30,1.250000".
std::string OrvexSingleAdView::touchRecord(bool isTouchEnd, platform::Point location, double time)
{
    // The record reads as "%i,%.0f,%.0f,%f" in the C locale whatever the process's locale is: a
    // decimal comma would break the line into the wrong fields on the server.
    std::string line;
    line.reserve(32);
    auto append = [&line](double value, int precision) {
        // std::to_chars writes without the process locale; in fixed notation the largest double
        // needs about 309 integer digits, which fits in the buffer even with six decimals.
        char digits[400]; // %f of the largest double
        auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
        line.append(digits, result.ptr);
    };
    line += isTouchEnd ? "1," : "0,";
    append(location.x, 0);
    line += ',';
    append(location.y, 0);
    line += ',';
    append(time, 6);
    return line;
}

} // namespace orvex
