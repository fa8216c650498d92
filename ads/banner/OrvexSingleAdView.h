#pragma once

#include "platform/animation/AnimationDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ActivityIndicatorView;
class Animation;
class Timer;
class Touch;
} // namespace platform

namespace orvex {

class OrvexAd;
class OrvexController;

// One touch as "touchEnd,x,y,seconds"; a history is oldest first.
using OrvexTouchHistory = std::vector<std::string>;

// The base of every view that shows one ad inside a banner: the click feedback (pulse, spinner,
// restore), the touch highlight and the touch records.
//
// Click feedback: animateForClick pulses the click-animation view, 0.3 s after the pulse stops a
// spinner takes its place, and 0.3 s after the later of the spinner and
// restoreAdAfterClickAnimation the banner is back as it was.
class OrvexSingleAdView : public platform::View, public platform::AnimationDelegate {
public:
    static constexpr std::string_view kPulseAnimationKey = "OrvexPulseAnimation";
    static constexpr double kPulseDuration = 0.5;
    static constexpr double kPulseMaximumScale = 1.4;
    static constexpr double kPulseMaximumScaleKeyTime = 0.4;
    static constexpr double kPulseMinimumScale = 0.001;
    // From the end of the pulse to the spinner.
    static constexpr double kAddSpinnerDelay = 0.3;
    // From the later of the spinner and the restore request to the restored banner.
    static constexpr double kRestoreDelay = 0.3;
    static constexpr platform::Color kHighlightColor = platform::Color::colorWithWhite(0.5, 0.5);
    // Capacity of a history made by recordTouch: a tap is a begin and an end.
    static constexpr std::size_t kInitialHistoryCapacity = 2;

    explicit OrvexSingleAdView(const platform::Rect& frame);
    ~OrvexSingleAdView() override;

    const std::shared_ptr<OrvexAd>& ad() const { return m_ad; }
    virtual void setAd(std::shared_ptr<OrvexAd> ad);
    // Held weakly: the controller owns the banner, but a view on its way out of a flip may outlive both.
    std::shared_ptr<OrvexController> controller() const { return m_controller.lock(); }
    void setController(std::weak_ptr<OrvexController> controller) { m_controller = std::move(controller); }
    // The subview that pulses on a click; not owned (its superview keeps it).
    std::shared_ptr<platform::View> clickAnimationView() const { return m_clickAnimationView.lock(); }
    void setClickAnimationView(const std::shared_ptr<platform::View>& view) { m_clickAnimationView = view; }
    // The spinner shown after the pulse; not owned (its superview keeps it).
    std::shared_ptr<platform::ActivityIndicatorView> spinner() const { return m_spinner.lock(); }
    void setSpinner(const std::shared_ptr<platform::ActivityIndicatorView>& spinner) { m_spinner = spinner; }

    // Starts the click feedback; the controller calls it right after reporting the click.
    virtual void animateForClick();
    // Restores the banner once the click has been resolved.
    virtual void restoreAdAfterClickAnimation();

    // The click-animation view grows to 140 % and shrinks to almost nothing, and stays so until
    // the animation is removed. Subclasses may pulse another way.
    virtual std::shared_ptr<platform::Animation> pulseAnimationWithDelegate(
        std::weak_ptr<platform::AnimationDelegate> delegate) const;
    // The pulse stopped, whether or not it ran to its end.
    void animationDidStop(platform::Animation& animation, bool finished) override;
    // Timer actions. The add-spinner timer carries the spinner's centre as its user information.
    void addSpinner(platform::Timer& timer);
    void stopAnimationAndRestore(platform::Timer& timer);

    bool isAnimatingForClick() const { return m_animatingForClick; }
    bool removeSpinnerRequested() const { return m_removeSpinnerRequested; }

    // Shows or hides the half-transparent overlay that marks a finger on the banner.
    void setTouched(bool touched);
    bool touched() const { return m_touched; }

    // Appends the record of `touch` (located in `view`, at `time` seconds) to `history`, making the
    // history first when there is none, and returns it.
    static OrvexTouchHistory& recordTouch(const platform::Touch& touch, bool isTouchEnd, const platform::View* view,
                                          double time, std::optional<OrvexTouchHistory>& history);
    // "%i,%.0f,%.0f,%f": the end flag, x and y rounded half to even, the time with six decimals.
    static std::string touchRecord(bool isTouchEnd, platform::Point location, double time);

private:
    std::weak_ptr<OrvexSingleAdView> weakSingleAdView();
    void scheduleRestore();

    std::shared_ptr<OrvexAd> m_ad;
    std::weak_ptr<OrvexController> m_controller;
    std::weak_ptr<platform::View> m_clickAnimationView;
    std::weak_ptr<platform::ActivityIndicatorView> m_spinner;
    bool m_animatingForClick {false};
    bool m_removeSpinnerRequested {false};
    platform::TimerHandle m_removeSpinnerTimer;
    platform::TimerHandle m_addSpinnerTimer;
    std::shared_ptr<platform::View> m_highlightView;
    bool m_touched {false};
};

} // namespace orvex
