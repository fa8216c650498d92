#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {
class ImageView;
class View;
class Window;
} // namespace platform

namespace orvex {

class OrvexDelegate;

// How a landing page takes the screen from the touched banner.
enum OrvexModalTransition : std::int32_t {
    OrvexModalTransitionNone = 0,
    OrvexModalTransitionExpandBackground = 1,
    OrvexModalTransitionMoveAdToTop = 2,
};

// Takes the whole screen from the host app to show a landing page in a window of its own over the
// host's, and gives it back: an entry transition from the touched banner, a fade in, and on the way
// out a fade out and the reverse transition. One page is on screen at a time; a page opened over
// another replaces it without telling the host again. Subclasses supply the page's views.
//
// Presenters live in std::shared_ptr (their animation handlers hold them weakly) and serve one
// presentation each.
class OrvexModalViewController : public platform::ViewController,
                                 public std::enable_shared_from_this<OrvexModalViewController> {
public:
    static constexpr std::string_view kBackgroundExpandAnimationID = "OrvexModalBackgroundExpand";
    static constexpr std::string_view kAdMoveToTopAnimationID = "OrvexModalAdMoveToTop";
    static constexpr std::string_view kFadeInAnimationID = "LandingPageFadeIn";
    static constexpr std::string_view kFadeOutAnimationID = "LandingPageFadeOut";
    static constexpr std::string_view kBackgroundShrinkAnimationID = "OrvexModalBackgroundShrink";
    static constexpr double kBackgroundAnimationDuration = 0.4;
    static constexpr double kFadeDuration = 0.4;
    static constexpr double kBackgroundWhite = 0.2;
    static constexpr double kBackgroundAlpha = 0.9;
    // The banner slides this long for every this many points of its distance from the top.
    static constexpr double kAdMoveDurationPerDistance = 0.8;
    static constexpr double kAdMoveReferenceDistance = 480;

    OrvexModalViewController() = default;
    ~OrvexModalViewController() override;

    // The presenter whose page has faded in and is not cleaned up yet, if any.
    static std::shared_ptr<OrvexModalViewController> onScreenModalViewController();

    // Starts the presentation from the touched banner. The delegate is not owned.
    void commandeerScreenFromAdView(std::shared_ptr<platform::View> adView, std::int32_t animation,
                                    OrvexDelegate* delegate);
    // Ends it; a page that is not the key window (replaced, or not faded in yet) goes at once.
    void relinquishScreen();

    bool isKeyWindow() const;
    const std::shared_ptr<platform::Window>& previousKeyWindow() const { return m_previousKeyWindow; }
    std::int32_t transitionAnimation() const { return m_transitionAnimation; }
    const std::shared_ptr<platform::Window>& modalWindow() const { return m_modalWindow; }
    const std::shared_ptr<platform::View>& adView() const { return m_adView; }
    std::shared_ptr<platform::View> background() const { return m_background.lock(); }
    const std::shared_ptr<platform::ImageView>& screenshotOfAd() const { return m_screenshotOfAd; }

    // Ends of the animations; the arguments are not used.
    void adStartAnimationDidStop(std::string_view animationID, bool finished, const std::any& context);
    void fadeInDidStop(std::string_view animationID, bool finished, const std::any& context);
    void fadeOutDidStop(std::string_view animationID, bool finished, const std::any& context);
    void adFinishAnimationDidStop(std::string_view animationID, bool finished, const std::any& context);

    // How long the banner's snapshot slides for a start `y` points from the top of its container.
    static double adMoveDuration(double y);

protected:
    // Builds the page inside the root view; called once, before any transition starts.
    virtual void loadViewWithBounds(const platform::Rect&) {}
    // The page has faded in.
    virtual void landingPageDidAppear() {}
    // The page's root view has left the screen.
    virtual void landingPageDidDisappear() {}

private:
    using StopMember = void (OrvexModalViewController::*)(std::string_view, bool, const std::any&);

    // Opens an animation block whose stop calls `handler`, unless this presentation has been
    // cleaned up by then (or this presenter has gone).
    void beginAnimations(std::string_view animationID, StopMember handler, std::any context = {});
    void startBackgroundExpand();
    void startMoveAdToTop();
    platform::Rect adFrameIn(const platform::View* container) const;

    OrvexDelegate* m_delegate {nullptr};
    std::shared_ptr<platform::View> m_adView;
    std::shared_ptr<platform::Window> m_previousKeyWindow;
    std::shared_ptr<platform::Window> m_modalWindow;
    std::int32_t m_transitionAnimation {OrvexModalTransitionNone};
    // Held by the host window's view tree.
    std::weak_ptr<platform::View> m_background;
    std::shared_ptr<platform::ImageView> m_screenshotOfAd;
    bool m_cleanedUp {false};
};

} // namespace orvex
