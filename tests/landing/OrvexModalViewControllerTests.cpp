/*
 * Tests the full-screen modal controller's entry and exit for each transition on a simulated
 * clock. It checks when the host delegate and the page hear of presenting and dismissing, which
 * window is key, what the growing background and the banner snapshot animate, and what is left
 * once the screen is given back. HostApp builds a host window whose screen view holds the banner.
 * present() makes a RecordingPage, hands it to the host as presenter and calls
 * commandeerScreenFromAdView. Page and host write to one Timeline, which stamps events with
 * virtual time and steps in 0.01-second ticks, so times are checked to within 0.011.
 */
#include "ads/core/OrvexDelegate.h"
#include "ads/landing/OrvexModalViewController.h"
#include "platform/animation/Animation.h"
#include "platform/animation/TimingFunction.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/ui/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orvex;
using platform::Rect;
using platform::View;
using platform::Window;

namespace {

constexpr Rect kScreen(0, 0, 320, 480);
constexpr Rect kApplicationFrame(0, 20, 320, 460);
// Where the host app places its banner, in its screen view and in the window.
constexpr Rect kBannerInScreenView(0, 390, 320, 70);
// The screen view starts 20 down, so the banner's y of 390 inside it is 410 in the window.
constexpr Rect kBannerInWindow(0, 410, 320, 70);

struct Event {
    std::string name;
    double time;
};

// What the host and the page hear, with the virtual time since the test started.
class Timeline {
public:
    // Stores the loop's time at creation, so events are measured from the start of the test.
    explicit Timeline(platform::SimulatedRunLoop& loop)
        : m_loop(loop)
        , m_start(loop.monotonicNow())
    {
    }
    void add(std::string name) { events.push_back({std::move(name), now()}); }
    double now() const { return m_loop.monotonicNow() - m_start; }
    // Runs the clock to `time` in small steps, calling `check` after each.
    void runTo(double time, const std::function<void()>& check = {})
    {
        // The 1e-9 slack keeps float rounding from adding one more tiny step at the end.
        while (now() < time - 1e-9) {
            // Steps at most 0.01 and ends exactly on the target. For example, runTo(0.025) from 0
            // steps 0.01, 0.01, then 0.005.
            m_loop.advanceBy(std::min(0.01, time - now()));
            if (check)
                check();
        }
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        for (auto& event : events)
            names.push_back(event.name);
        return names;
    }

    std::vector<Event> events;

private:
    platform::SimulatedRunLoop& m_loop;
    double m_start;
};

// Records its load along with the bounds it was given, and records its appear and disappear calls.
class RecordingPage : public OrvexModalViewController {
public:
    explicit RecordingPage(Timeline& timeline)
        : m_timeline(timeline)
    {
    }
    Rect loadedBounds;

protected:
    void loadViewWithBounds(const Rect& bounds) override
    {
        loadedBounds = bounds;
        m_timeline.add("load");
    }
    void landingPageDidAppear() override { m_timeline.add("appear"); }
    void landingPageDidDisappear() override { m_timeline.add("disappear"); }

private:
    Timeline& m_timeline;
};

// Records will present and did dismiss. On dismissal it also keeps the modal window's shown
// opacity, which tells whether the fade-out had begun.
class RecordingHost : public OrvexDelegate {
public:
    explicit RecordingHost(Timeline& timeline)
        : m_timeline(timeline)
    {
    }
    std::string publisherId() override { return "test"; }
    void willPresentFullScreenModal() override { m_timeline.add("will present"); }
    void didDismissFullScreenModal() override
    {
        m_timeline.add("did dismiss");
        if (auto window = presenter ? presenter->modalWindow() : nullptr)
            alphaAtDismiss = window->layer().presentationValues().opacity;
    }
    std::shared_ptr<OrvexModalViewController> presenter;
    // Stays -1 if dismissal was never heard or there was no modal window to read.
    double alphaAtDismiss {-1};

private:
    Timeline& m_timeline;
};

// The animation a view animation block put on a view's frame.
const platform::Animation* frameAnimation(const View& view)
{
    return dynamic_cast<const platform::Animation*>(view.layer().animationForKey("position").get());
}

Rect shownFrame(const View& view)
{
    // Gives the frame as drawn at this moment of an animation, not the model frame that frame()
    // reports.
    return view.layer().presentationValues().frame();
}

// The host app on a virtual clock: a window with one screen view filling the application frame,
// the banner in it.
struct HostApp {
    HostApp()
    {
        // Status bar visibility is application-wide, so it is shown both on setup and on teardown
        // to undo tests that hide it.
        platform::Application::sharedApplication().setStatusBarHidden(false);
        screenView->addSubview(banner);
        hostWindow->addSubview(screenView);
        hostWindow->makeKeyAndVisible();
    }
    ~HostApp() { platform::Application::sharedApplication().setStatusBarHidden(false); }

    std::shared_ptr<RecordingPage> present(std::int32_t transition)
    {
        auto page = std::make_shared<RecordingPage>(timeline);
        // The host keeps the page so its dismissal hook can read the page's modal window.
        host.presenter = page;
        page->commandeerScreenFromAdView(banner, transition, &host);
        return page;
    }

    platform::ScopedSimulatedRunLoop loop;
    // Declared after the loop, which it needs; the host after it, for the same reason.
    Timeline timeline {*loop};
    RecordingHost host {timeline};
    std::shared_ptr<Window> hostWindow {std::make_shared<Window>(kScreen)};
    std::shared_ptr<View> screenView {std::make_shared<View>(kApplicationFrame)};
    std::shared_ptr<View> banner {std::make_shared<View>(kBannerInScreenView)};
};

} // namespace

TEST(Presentation, EachTransitionTellsTheHostAndThePageInOrderAndGivesTheScreenBack)
{
    // The slide takes the banner's y over the screen height times 0.8: 390 / 480 * 0.8 = 0.65
    // seconds. It is kept at float precision so exact comparisons match.
    const float slide = static_cast<float>(390.0 / 480 * 0.8);
    // fadeInStart is when the modal window becomes key and its 0.4-second fade-in begins.
    // cleanUpAfterFadeOut is the extra wait after the 0.4-second fade-out before the window goes.
    struct Case {
        std::int32_t transition;
        double fadeInStart;
        double cleanUpAfterFadeOut;
    } cases[] = {
        {OrvexModalTransitionNone, 0, 0},
        {OrvexModalTransitionExpandBackground, 0.4, 0.4},
        {OrvexModalTransitionMoveAdToTop, slide, slide},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "transition " << test.transition);
        HostApp fixture;
        auto& timeline = fixture.timeline;
        auto page = fixture.present(test.transition);
        auto modalWindow = page->modalWindow();
        ASSERT_TRUE(modalWindow);
        EXPECT_EQ(page->transitionAnimation(), test.transition);
        EXPECT_EQ(modalWindow->frame(), kScreen);
        EXPECT_EQ(page->view()->frame(), kApplicationFrame);
        // The page loads with the application frame's size at origin zero.
        EXPECT_EQ(page->loadedBounds, Rect(0, 0, 320, 460));
        EXPECT_EQ(page->previousKeyWindow(), fixture.hostWindow);

        double keyAt = -1;
        double cleanedAt = -1;
        // Runs after each tick and stamps the first moment the page is key and the first moment
        // its modal window is gone.
        auto watch = [&] {
            if (keyAt < 0 && page->isKeyWindow())
                keyAt = timeline.now();
            if (cleanedAt < 0 && !page->modalWindow())
                cleanedAt = timeline.now();
        };
        watch();
        // Dismiss one second after the fade-in begins; for the growing background that is 0.4 + 1
        // = 1.4.
        const double dismissAt = test.fadeInStart + 1;
        timeline.runTo(dismissAt, watch);
        EXPECT_EQ(OrvexModalViewController::onScreenModalViewController(), page);
        EXPECT_NEAR(modalWindow->layer().presentationValues().opacity, 1, 1e-9);
        page->relinquishScreen();
        // Still showing when the host hears of it.
        EXPECT_NEAR(fixture.host.alphaAtDismiss, 1, 1e-9);
        // Runs past the fade-out and any clean-up wait, with a margin of 0.05.
        timeline.runTo(dismissAt + 0.4 + test.cleanUpAfterFadeOut + 0.05, watch);

        EXPECT_EQ(timeline.names(),
                  (std::vector<std::string> {"will present", "load", "appear", "did dismiss", "disappear"}));
        // Guarded so that a wrong event count fails only the names check, without indexing past
        // the end.
        if (timeline.events.size() == 5) {
            // appear comes when the fade-in ends and disappear when the fade-out ends, but did
            // dismiss comes at once.
            EXPECT_NEAR(timeline.events[2].time, test.fadeInStart + 0.4, 0.011);
            EXPECT_NEAR(timeline.events[3].time, dismissAt, 1e-9);
            EXPECT_NEAR(timeline.events[4].time, dismissAt + 0.4, 0.011);
        }
        EXPECT_NEAR(keyAt, test.fadeInStart, 0.011);
        EXPECT_NEAR(cleanedAt, dismissAt + 0.4 + test.cleanUpAfterFadeOut, 0.011);
        // Afterward the host window is key again, the page's view is detached and the banner
        // shows, with no leftover views in the host.
        EXPECT_TRUE(modalWindow->isHidden());
        EXPECT_EQ(platform::Application::sharedApplication().keyWindow(), fixture.hostWindow);
        EXPECT_FALSE(page->view()->superview());
        EXPECT_FALSE(fixture.banner->isHidden());
        EXPECT_EQ(fixture.hostWindow->subviews().size(), 1u);
        EXPECT_EQ(fixture.screenView->subviews().size(), 1u);
        EXPECT_FALSE(OrvexModalViewController::onScreenModalViewController());
    }
}

TEST(Presentation, TheBackgroundGrowsFromTheBannerToTheApplicationFrameAndShrinksBack)
{
    HostApp app;
    auto page = app.present(OrvexModalTransitionExpandBackground);
    auto background = page->background();
    ASSERT_TRUE(background);
    // The background goes on top of the host window, not into the modal window.
    EXPECT_EQ(background->superview(), app.hostWindow);
    EXPECT_EQ(app.hostWindow->subviews().back(), background);
    EXPECT_EQ(background->backgroundColor(), platform::Color::colorWithWhite(0.2, 0.9));
    // It is drawn at the banner's window rect while its model frame is already the application
    // frame, so it grows over 0.4 seconds.
    EXPECT_EQ(shownFrame(*background), kBannerInWindow);
    EXPECT_EQ(background->frame(), kApplicationFrame);
    auto* expand = frameAnimation(*background);
    ASSERT_TRUE(expand);
    EXPECT_DOUBLE_EQ(expand->duration(), 0.4);
    EXPECT_EQ(expand->timingFunction(), platform::TimingFunction::easeInEaseOut());
    // The modal window is not key until the growth ends.
    EXPECT_FALSE(page->modalWindow()->isKeyWindow());

    app.timeline.runTo(2);
    page->relinquishScreen();
    // 0.41 seconds after the screen is given up, the fade-out is over and the background has been
    // set to shrink back to the banner's rect.
    app.timeline.runTo(2.41);
    EXPECT_EQ(background->frame(), kBannerInWindow);
    auto* shrink = frameAnimation(*background);
    ASSERT_TRUE(shrink);
    EXPECT_DOUBLE_EQ(shrink->duration(), 0.4);
    EXPECT_EQ(shrink->timingFunction(), platform::TimingFunction::easeInEaseOut());
    EXPECT_EQ(platform::Application::sharedApplication().keyWindow(), app.hostWindow);
    // Once the 0.4-second shrink ends, the background is removed and the page lets go of it.
    app.timeline.runTo(2.85);
    EXPECT_FALSE(background->superview());
    EXPECT_FALSE(page->background());
}

TEST(Presentation, TheSnapshotSlidesToTheTopOfItsContainerAndBack)
{
    auto& application = platform::Application::sharedApplication();
    struct Case {
        const char* name;
        bool statusBarHidden;
        bool inScreenView; // else the banner is the window's only subview
        Rect banner;
        Rect end;
    } cases[] = {
        // The screen view carries the snapshot, which stops below the status bar.
        {"host screen", false, true, kBannerInScreenView, Rect(0, 0, 320, 70)},
        // A window with nothing but a banner: the status bar's thickness is left free.
        {"bare banner", false, false, kBannerInWindow, Rect(0, 20, 320, 70)},
        {"full-screen view", true, true, Rect(0, 410, 320, 70), Rect(0, 0, 320, 70)},
        {"bare banner, no status bar", true, false, Rect(10, 100, 300, 50), Rect(0, 0, 320, 50)},
        // At the top already but narrower: a slide of no length.
        {"narrow top banner", true, false, Rect(0, 0, 200, 50), Rect(0, 0, 320, 50)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HostApp fixture;
        application.setStatusBarHidden(test.statusBarHidden);
        // With no status bar, the screen view fills the whole screen.
        if (test.statusBarHidden)
            fixture.screenView->setFrame(kScreen);
        fixture.banner->setFrame(test.banner);
        // Moves the banner straight into the window as its only subview.
        if (!test.inScreenView) {
            fixture.screenView->removeFromSuperview();
            fixture.hostWindow->addSubview(fixture.banner);
        }
        View* container = test.inScreenView ? fixture.screenView.get() : fixture.hostWindow.get();
        // Uses the same rule as the slide duration. A banner at y 100 gives 100 / 480 * 0.8, about
        // 0.167 seconds; a banner at y 0 gives 0.
        const double duration = static_cast<float>(test.banner.minY() / 480 * 0.8);

        auto page = fixture.present(OrvexModalTransitionMoveAdToTop);
        EXPECT_EQ(page->transitionAnimation(), OrvexModalTransitionMoveAdToTop);
        auto snapshot = page->screenshotOfAd();
        ASSERT_TRUE(snapshot);
        ASSERT_TRUE(snapshot->image());
        // The snapshot is the banner's size and sits in the banner's container, while the banner
        // itself is hidden.
        EXPECT_EQ(snapshot->image()->size(), test.banner.size);
        EXPECT_EQ(snapshot->superview().get(), container);
        EXPECT_TRUE(fixture.banner->isHidden());
        // A slide of no time shows the end at once.
        EXPECT_EQ(shownFrame(*snapshot), duration > 0 ? test.banner : test.end);
        // The end rect spans the full width of 320 at the banner's height.
        EXPECT_EQ(snapshot->frame(), test.end);
        auto* slide = frameAnimation(*snapshot);
        if (duration > 0) {
            ASSERT_TRUE(slide);
            EXPECT_EQ(slide->duration(), duration);
            EXPECT_EQ(slide->timingFunction(), platform::TimingFunction::easeIn());
        } else
            EXPECT_FALSE(slide);

        // The page is key right after the slide ends.
        fixture.timeline.runTo(duration + 0.01);
        EXPECT_TRUE(page->isKeyWindow());
        fixture.timeline.runTo(duration + 1);
        page->relinquishScreen();
        // After the 0.4-second fade-out, the snapshot slides back with ease-out while the banner
        // stays hidden.
        fixture.timeline.runTo(duration + 1.41);
        EXPECT_EQ(snapshot->frame(), test.banner);
        auto* back = frameAnimation(*snapshot);
        if (duration > 0) {
            ASSERT_TRUE(back);
            EXPECT_EQ(back->duration(), duration);
            EXPECT_EQ(back->timingFunction(), platform::TimingFunction::easeOut());
            EXPECT_TRUE(fixture.banner->isHidden());
        }
        // The total is 1 + 0.4 + duration + duration plus a margin; by then the snapshot is gone
        // and the banner shows again.
        fixture.timeline.runTo(2 * duration + 1.45);
        EXPECT_FALSE(snapshot->superview());
        EXPECT_FALSE(fixture.banner->isHidden());
    }
}

TEST(Presentation, ABannerAlreadyAtTheTopSkipsTheSlideButItsSnapshotStillStandsIn)
{
    HostApp app;
    // No status bar and a banner at the window's top give a slide of no length.
    platform::Application::sharedApplication().setStatusBarHidden(true);
    app.screenView->removeFromSuperview();
    app.banner->setFrame(Rect(0, 0, 320, 70));
    app.hostWindow->addSubview(app.banner);

    auto page = app.present(OrvexModalTransitionMoveAdToTop);
    ASSERT_TRUE(page->screenshotOfAd());
    EXPECT_FALSE(frameAnimation(*page->screenshotOfAd()));
    EXPECT_TRUE(app.banner->isHidden());
    // The fade-in starts at once, not a turn later.
    EXPECT_TRUE(page->isKeyWindow());
    app.timeline.runTo(0.41);
    EXPECT_EQ(app.timeline.names(), (std::vector<std::string> {"will present", "load", "appear"}));
}

TEST(Presentation, MovingTheAdFallsBackToNoTransitionUnlessTheKeyWindowHasExactlyOneSubview)
{
    struct Case {
        const char* name;
        // Rearranges the host and may return a window that must stay alive for the case.
        std::function<std::shared_ptr<Window>(HostApp&)> arrange;
    } cases[] = {
        {"two subviews",
         [](HostApp& fixture) {
             fixture.hostWindow->addSubview(std::make_shared<View>(Rect(0, 0, 10, 10)));
             return std::shared_ptr<Window>();
         }},
        {"no subviews",
         [](HostApp&) {
             // A new empty window becomes key, so the key window has no subviews.
             auto empty = std::make_shared<Window>(kScreen);
             empty->makeKeyAndVisible();
             return empty;
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HostApp fixture;
        auto keepAlive = test.arrange(fixture);
        auto page = fixture.present(OrvexModalTransitionMoveAdToTop);
        // Falls back to no transition: no snapshot, the banner is not hidden, and the page is key
        // at once.
        EXPECT_EQ(page->transitionAnimation(), OrvexModalTransitionNone);
        EXPECT_FALSE(page->screenshotOfAd());
        EXPECT_FALSE(fixture.banner->isHidden());
        EXPECT_TRUE(page->isKeyWindow());
    }
}

TEST(Presentation, APageOpenedOverAnotherReplacesItAndTheHostHearsOnceForTheChain)
{
    HostApp app;
    auto first = app.present(OrvexModalTransitionExpandBackground);
    app.timeline.runTo(1);
    ASSERT_EQ(OrvexModalViewController::onScreenModalViewController(), first);
    auto firstBackground = first->background();

    // Presenting over a page already shown forces no transition, whatever was asked for.
    auto second = app.present(OrvexModalTransitionMoveAdToTop);
    EXPECT_EQ(second->transitionAnimation(), OrvexModalTransitionNone);
    // Stays the host window, not the first page's window.
    EXPECT_EQ(second->previousKeyWindow(), app.hostWindow);
    EXPECT_FALSE(second->screenshotOfAd());
    EXPECT_TRUE(second->isKeyWindow());
    // The first page stays until the second has faded in over it.
    app.timeline.runTo(1.39);
    EXPECT_TRUE(first->modalWindow());
    // The second page's 0.4-second fade-in began at 1, so by 1.41 the first page's window and
    // background are removed.
    app.timeline.runTo(1.41);
    EXPECT_FALSE(first->modalWindow());
    EXPECT_FALSE(firstBackground->superview());
    EXPECT_EQ(OrvexModalViewController::onScreenModalViewController(), second);

    app.timeline.runTo(2);
    second->relinquishScreen();
    app.timeline.runTo(3);
    // The host hears will present and did dismiss once for the whole chain, while each page has
    // its own load, appear and disappear.
    EXPECT_EQ(app.timeline.names(),
              (std::vector<std::string> {"will present", "load", "appear", "load", "disappear", "appear", "did dismiss",
                                         "disappear"}));
    EXPECT_EQ(platform::Application::sharedApplication().keyWindow(), app.hostWindow);
    EXPECT_FALSE(OrvexModalViewController::onScreenModalViewController());
}

TEST(Presentation, AfterCleanUpTheBannerIsShownEvenIfThePresenterNeverHidIt)
{
    HostApp app;
    // Hidden by the test itself, not by the presenter.
    app.banner->setHidden(true);
    auto page = app.present(OrvexModalTransitionExpandBackground);
    app.timeline.runTo(1);
    page->relinquishScreen();
    app.timeline.runTo(2);
    EXPECT_FALSE(page->modalWindow());
    EXPECT_FALSE(app.banner->isHidden());
}

TEST(Presentation, APageGivenUpDuringItsEntryGoesAtOnceAndItsPendingAnimationsDoNothing)
{
    for (std::int32_t transition : {OrvexModalTransitionExpandBackground, OrvexModalTransitionMoveAdToTop}) {
        SCOPED_TRACE(testing::Message() << "transition " << transition);
        HostApp fixture;
        auto page = fixture.present(transition);
        // At 0.1 both entry animations are still running (0.4 and 0.65 seconds), so no window has
        // become key yet.
        fixture.timeline.runTo(0.1);
        ASSERT_FALSE(page->isKeyWindow());
        // Giving up during entry at once removes the modal window, background and snapshot and
        // shows the banner.
        page->relinquishScreen();
        EXPECT_FALSE(page->modalWindow());
        EXPECT_FALSE(page->background());
        EXPECT_FALSE(page->screenshotOfAd());
        EXPECT_FALSE(fixture.banner->isHidden());
        EXPECT_EQ(fixture.hostWindow->subviews().size(), 1u);
        // The entry animation ends after the clean-up.
        fixture.timeline.runTo(2);
        // No appear is ever recorded, and the host does not hear did dismiss.
        EXPECT_EQ(fixture.timeline.names(), (std::vector<std::string> {"will present", "load", "disappear"}));
        EXPECT_EQ(platform::Application::sharedApplication().keyWindow(), fixture.hostWindow);
        EXPECT_EQ(platform::Application::sharedApplication().visibleWindows().size(), 1u);
        EXPECT_FALSE(OrvexModalViewController::onScreenModalViewController());
    }
}
