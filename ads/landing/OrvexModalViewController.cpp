/*
 * Presents a landing page in a full-screen window of its own and later hands the screen back, as a
 * chain of animation blocks whose stop handlers call the next step. The entry transition either
 * grows a background from the banner, slides a snapshot of the banner to the top, or does nothing;
 * then adStartAnimationDidStop fades the window in, and fadeInDidStop records the page as on
 * screen. relinquishScreen runs the chain backwards through fadeOutDidStop to
 * adFinishAnimationDidStop, which lets go of every window and view and sets m_cleanedUp, so stop
 * handlers still pending do nothing. A process-wide weak pointer names the one page on screen; a
 * page that fades in over another makes the older one give up the screen without animation.
 */
#include "ads/landing/OrvexModalViewController.h"

#include "ads/core/OrvexDelegate.h"
#include "platform/animation/ViewAnimation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace orvex {

using platform::Rect;
using platform::ViewAnimation;

namespace {

// Not owned: the page on screen is kept by whoever opened it.
std::weak_ptr<OrvexModalViewController>& onScreenPresenter()
{
    // A function-local static made on first use; because it is weak, the registry never keeps a
    // presenter alive.
    static std::weak_ptr<OrvexModalViewController> presenter;
    return presenter;
}

} // namespace

OrvexModalViewController::~OrvexModalViewController()
{
    // A presenter dropped in the middle of a presentation leaves nothing behind on screen.
    if (auto background = m_background.lock())
        background->removeFromSuperview();
    if (m_screenshotOfAd)
        m_screenshotOfAd->removeFromSuperview();
    if (m_adView)
        m_adView->setHidden(false);
    if (m_modalWindow)
        m_modalWindow->setHidden(true);
}

// Empty once that presenter has been freed, even if it never cleaned up.
std::shared_ptr<OrvexModalViewController> OrvexModalViewController::onScreenModalViewController()
{
    return onScreenPresenter().lock();
}

double OrvexModalViewController::adMoveDuration(double y)
{
    // The slide's pace is fixed in single precision.
    return static_cast<float>(y / kAdMoveReferenceDistance * kAdMoveDurationPerDistance);
}

bool OrvexModalViewController::isKeyWindow() const
{
    // False before a presentation makes its window and after cleanup lets it go.
    return m_modalWindow && m_modalWindow->isKeyWindow();
}

void OrvexModalViewController::beginAnimations(std::string_view animationID, StopMember handler, std::any context)
{
    // The context goes into the block unchanged and is handed to the stop handler.
    ViewAnimation::beginAnimations(std::string(animationID), std::move(context));
    ViewAnimation::setAnimationDelegate(weak_from_this());
    ViewAnimation::setAnimationDidStopHandler(
        [weakThis = weak_from_this(), handler](const std::string& identifier, bool finished, const std::any& context) {
            auto protectedThis = weakThis.lock();
            // Clean-up let go of the windows and views this animation was about.
            if (!protectedThis || protectedThis->m_cleanedUp)
                return;
            ((*protectedThis).*handler)(identifier, finished, context);
        });
}

Rect OrvexModalViewController::adFrameIn(const platform::View* container) const
{
    // A banner outside any view tree keeps its own frame unconverted; otherwise its frame is
    // converted from its superview into the container's coordinates.
    auto superview = m_adView->superview();
    if (!superview)
        return m_adView->frame();
    return superview->convertRectTo(m_adView->frame(), container);
}

void OrvexModalViewController::commandeerScreenFromAdView(std::shared_ptr<platform::View> adView,
                                                          std::int32_t animation, OrvexDelegate* delegate)
{
    auto& application = platform::Application::sharedApplication();
    m_adView = std::move(adView);
    m_delegate = delegate;

    // A page opened over another inherits that page's previous key window, so closing it returns
    // to the host's window and not to the replaced page; only the first page tells the host it is
    // about to present.
    auto onScreen = onScreenModalViewController();
    if (onScreen)
        m_previousKeyWindow = onScreen->previousKeyWindow();
    else {
        m_previousKeyWindow = application.keyWindow();
        if (m_delegate)
            m_delegate->willPresentFullScreenModal();
    }

    m_modalWindow = std::make_shared<platform::Window>(platform::Screen::main().bounds());
    auto rootView = view();
    m_modalWindow->addSubview(rootView);
    // The subclass builds its views into the window before any transition runs.
    loadViewWithBounds(rootView->bounds());

    auto keyWindow = application.keyWindow();
    // Replacing a page shows no entry transition; the banner slide needs a key window with exactly
    // one subview, otherwise no transition is used.
    if (onScreen)
        m_transitionAnimation = OrvexModalTransitionNone;
    else if (animation == OrvexModalTransitionMoveAdToTop)
        m_transitionAnimation = keyWindow && keyWindow->subviews().size() == 1 ? animation : OrvexModalTransitionNone;
    else
        m_transitionAnimation = animation;
    // Without a window the banner has no place on screen to start from.
    if (!m_adView || !m_adView->window())
        m_transitionAnimation = OrvexModalTransitionNone;

    switch (m_transitionAnimation) {
    case OrvexModalTransitionExpandBackground: startBackgroundExpand(); break;
    case OrvexModalTransitionMoveAdToTop: startMoveAdToTop(); break;
    // With no transition, the fade in starts at once with no animation to wait for.
    default: adStartAnimationDidStop(kFadeInAnimationID, true, {}); break;
    }
}

void OrvexModalViewController::startBackgroundExpand()
{
    auto* window = m_adView->window();
    // The background starts on the banner's frame in its window and grows to the application
    // frame, and its stop starts the fade in; only a weak reference is kept, because the window
    // owns the view.
    auto background = std::make_shared<platform::View>(adFrameIn(window));
    background->setBackgroundColor(platform::Color::colorWithWhite(kBackgroundWhite, kBackgroundAlpha));
    window->addSubview(background);
    m_background = background;

    beginAnimations(kBackgroundExpandAnimationID, &OrvexModalViewController::adStartAnimationDidStop);
    ViewAnimation::setAnimationDuration(kBackgroundAnimationDuration);
    background->setFrame(platform::Screen::main().applicationFrame());
    ViewAnimation::commitAnimations();
}

void OrvexModalViewController::startMoveAdToTop()
{
    auto& application = platform::Application::sharedApplication();
    auto* window = m_adView->window();
    // A hidden status bar counts as an empty rectangle, so its sizes add nothing below.
    Rect statusBar = application.isStatusBarHidden() ? Rect() : application.statusBarFrame();
    double statusBarHeight = statusBar.height();
    double statusBarWidth = statusBar.width();

    // A single full-screen view in the window (the host's screen) carries the snapshot, so that it
    // stays below the status bar; anything smaller and the window itself does.
    platform::View* container = window;
    if (window->subviews().size() == 1) {
        auto& only = *window->subviews().front();
        // Sums in single precision and compares with one point of slack: a 320 by 20 status bar
        // with a 320 by 50 view gives 710 + 1, under 780 for a 320 by 460 application frame, so
        // the window carries the snapshot; a 320 by 460 view gives 1121 and carries it itself.
        float sum = static_cast<float>(statusBarHeight) + static_cast<float>(statusBarWidth)
            + static_cast<float>(only.bounds().width()) + static_cast<float>(only.bounds().height());
        Rect applicationFrame = platform::Screen::main().applicationFrame();
        if (static_cast<double>(sum) + 1.0 > applicationFrame.width() + applicationFrame.height())
            container = &only;
    }

    // A snapshot stands in for the banner, which stays hidden until cleanup shows it again.
    m_screenshotOfAd = std::make_shared<platform::ImageView>(platform::ViewRenderer::snapshot(*m_adView));
    Rect start = adFrameIn(container);
    m_screenshotOfAd->setFrame(start);
    container->addSubview(m_screenshotOfAd);
    m_adView->setHidden(true);

    // The status bar's thickness: its smaller side, whichever way the screen is turned.
    double topInset = 0;
    if (container == window && !application.isStatusBarHidden())
        topInset = statusBarHeight > statusBarWidth ? statusBarWidth : statusBarHeight;
    // The snapshot ends at full window width and keeps the banner's own height.
    Rect end(0, topInset, window->bounds().width(), m_adView->bounds().height());

    // A banner already at its end place skips the slide and fades in at once.
    if (start == end) {
        adStartAnimationDidStop(kFadeInAnimationID, true, {});
        return;
    }
    beginAnimations(kAdMoveToTopAnimationID, &OrvexModalViewController::adStartAnimationDidStop, m_adView);
    ViewAnimation::setAnimationBeginsFromCurrentState(true);
    // The slide's length follows the start's distance from the top, through adMoveDuration.
    ViewAnimation::setAnimationDuration(adMoveDuration(start.minY()));
    ViewAnimation::setAnimationCurve(platform::ViewAnimationCurve::EaseIn);
    m_screenshotOfAd->setFrame(end);
    ViewAnimation::commitAnimations();
}

void OrvexModalViewController::adStartAnimationDidStop(std::string_view, bool, const std::any&)
{
    // The window becomes key while transparent and then fades to opaque; the stop runs
    // fadeInDidStop.
    m_modalWindow->setAlpha(0);
    m_modalWindow->makeKeyAndVisible();
    beginAnimations(kFadeInAnimationID, &OrvexModalViewController::fadeInDidStop);
    ViewAnimation::setAnimationDuration(kFadeDuration);
    m_modalWindow->setAlpha(1);
    ViewAnimation::commitAnimations();
}

void OrvexModalViewController::fadeInDidStop(std::string_view, bool, const std::any&)
{
    // The page this one replaces is no longer the key window, so it goes at once and quietly.
    if (auto replaced = onScreenModalViewController(); replaced && replaced.get() != this)
        replaced->relinquishScreen();
    // Set after the replaced page has cleaned up, which cleared the registry because it still
    // named that page; the subclass hears of the appearance last.
    onScreenPresenter() = weak_from_this();
    landingPageDidAppear();
}

void OrvexModalViewController::relinquishScreen()
{
    // A second call, or a call after cleanup, does nothing.
    if (m_cleanedUp)
        return;
    // Holds this presenter until the method returns, even if the caller lets go of it during
    // cleanup.
    auto protectedThis = shared_from_this();
    // A page that is not key, because it was replaced or has not faded in yet, is removed at once
    // with no animation and no call to the host delegate.
    if (!isKeyWindow()) {
        view()->removeFromSuperview();
        adFinishAnimationDidStop({}, true, {});
        landingPageDidDisappear();
        return;
    }

    // Only the key page tells the host it is dismissed and fades its window out; fadeOutDidStop
    // continues from there.
    if (m_delegate)
        m_delegate->didDismissFullScreenModal();
    beginAnimations(kFadeOutAnimationID, &OrvexModalViewController::fadeOutDidStop);
    ViewAnimation::setAnimationDuration(kFadeDuration);
    m_modalWindow->setAlpha(0);
    ViewAnimation::commitAnimations();

    // The background jumps to the page's root-view frame now, so the shrink after the fade starts
    // from there.
    if (auto background = m_background.lock())
        background->setFrame(view()->frame());
}

void OrvexModalViewController::fadeOutDidStop(std::string_view, bool, const std::any&)
{
    // The host's earlier key window gets the screen back before the entry transition is reversed.
    view()->removeFromSuperview();
    landingPageDidDisappear();
    if (m_previousKeyWindow)
        m_previousKeyWindow->makeKeyAndVisible();

    // The exit mirrors the entry: the background shrinks back to the banner, or the snapshot
    // slides back with an ease-out curve timed by its target's distance from the top; with
    // neither, cleanup runs now.
    if (auto background = m_background.lock()) {
        beginAnimations(kBackgroundShrinkAnimationID, &OrvexModalViewController::adFinishAnimationDidStop);
        ViewAnimation::setAnimationDuration(kBackgroundAnimationDuration);
        background->setFrame(adFrameIn(m_adView->window()));
        ViewAnimation::commitAnimations();
    } else if (auto container = m_screenshotOfAd ? m_screenshotOfAd->superview() : nullptr) {
        Rect back = adFrameIn(container.get());
        beginAnimations(kAdMoveToTopAnimationID, &OrvexModalViewController::adFinishAnimationDidStop);
        ViewAnimation::setAnimationDuration(adMoveDuration(back.minY()));
        ViewAnimation::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
        m_screenshotOfAd->setFrame(back);
        ViewAnimation::commitAnimations();
    } else
        adFinishAnimationDidStop(kFadeOutAnimationID, true, {});
}

void OrvexModalViewController::adFinishAnimationDidStop(std::string_view, bool, const std::any&)
{
    // Set first, so any stop handler still pending finds the presentation cleaned up and returns.
    m_cleanedUp = true;
    if (auto background = m_background.lock())
        background->removeFromSuperview();
    m_background.reset();
    // Moving out of the members leaves them empty, so the destructor later finds nothing to undo.
    if (auto screenshot = std::move(m_screenshotOfAd))
        screenshot->removeFromSuperview();
    if (auto adView = std::move(m_adView))
        adView->setHidden(false);
    if (auto window = std::move(m_modalWindow))
        window->setHidden(true);
    m_previousKeyWindow.reset();
    // The registry is cleared only if it still names this presenter, so a page that has taken its
    // place stays registered.
    if (onScreenModalViewController().get() == this)
        onScreenPresenter().reset();
}

} // namespace orvex
