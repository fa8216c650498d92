/*
 * Drives OrvexSingleAdView's click feedback, touch overlay and touch records in simulated time. In
 * the ClickFeedback fixture a click disables interaction and runs a pulse on the click-animation
 * view. A white spinner appears at that view's centre 0.3 s after the 0.5 s pulse ends.
 * restoreAdAfterClickAnimation brings the banner back 0.3 s after the later of its own call and
 * the spinner's arrival. runTimeline lets each case list its actions by their offset from the
 * click. The TouchHighlight and TouchRecord tests call setTouched, recordTouch and touchRecord
 * directly, checking the overlay's place and the text of each record line.
 */
#include "ads/banner/OrvexSingleAdView.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/CommaLocale.h"
#include "tests/ui/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace orvex;
using platform::Point;
using platform::Rect;

namespace {

// A banner in virtual time with an action icon at the right edge as its click-animation view.
class ClickFeedback : public testing::Test {
protected:
    ClickFeedback()
    {
        // The view is added as a subview first and then made the click view; the order each later
        // case repeats for every new banner.
        banner->addSubview(icon);
        banner->setClickAnimationView(icon);
    }

    // Moves virtual time to `seconds` after the start of the test.
    void runTo(double seconds) { loop->advanceBy(start + seconds - loop->monotonicNow()); }

    // Runs the actions in time order, each at its moment.
    void runTimeline(std::vector<std::pair<double, std::function<void()>>> timeline)
    {
        // A stable sort, so actions at equal times run in the order they were added.
        std::stable_sort(timeline.begin(), timeline.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [time, action] : timeline) {
            runTo(time);
            // The trace is set after advancing, so a failure names the offset of the action that
            // failed.
            SCOPED_TRACE(testing::Message() << "at " << time << " s");
            action();
        }
    }

    // m11 of the presentation transform is the x scale seen on screen, which the pulse changes
    // while the model transform stays identity.
    double iconScale() const { return icon->layer().presentationValues().transform.m11; }

    // Interaction stays disabled for as long as any feedback shows.
    bool showsFeedback() const { return !banner->isUserInteractionEnabled(); }

    platform::ScopedSimulatedRunLoop loop;
    // Declared after loop, so it reads the simulated clock that is already in place.
    double start {loop->monotonicNow()};
    std::shared_ptr<OrvexSingleAdView> banner {std::make_shared<OrvexSingleAdView>(Rect(0, 0, 320, 48))};
    std::shared_ptr<platform::View> icon {std::make_shared<platform::View>(Rect(286, 9, 30, 30))};
};

} // namespace

TEST_F(ClickFeedback, ThePulseGrowsTheIconAndLeavesItShrunkUntilTheRestore)
{
    banner->animateForClick();
    EXPECT_FALSE(banner->isUserInteractionEnabled());
    EXPECT_TRUE(banner->isAnimatingForClick());
    auto pulse = std::dynamic_pointer_cast<platform::KeyframeAnimation>(
        icon->layer().animationForKey(OrvexSingleAdView::kPulseAnimationKey));
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->keyPath(), "transform");

    // Linear through identity at 0, 1.4 at 0.2 s and 0.001 at 0.5 s.
    const std::pair<double, double> scales[] = {{0.1, 1.2}, {0.2, 1.4}, {0.35, 0.7005}, {0.5, 0.001}, {0.7, 0.001}};
    for (auto [time, scale] : scales) {
        runTo(time);
        EXPECT_NEAR(iconScale(), scale, 1e-6) << "at " << time << " s";
    }
    EXPECT_DOUBLE_EQ(icon->layer().transform().m11, 1) << "the model stays untouched";

    // This restore comes after the spinner (0.8 s), so by 1.2 s the 0.3 s wait is over and the
    // pulse is gone.
    banner->restoreAdAfterClickAnimation();
    runTo(1.2);
    EXPECT_FALSE(icon->layer().animationForKey(OrvexSingleAdView::kPulseAnimationKey));
    EXPECT_TRUE(icon->layer().presentationValues().transform.isIdentity());
    EXPECT_TRUE(banner->isUserInteractionEnabled());
}

TEST_F(ClickFeedback, TheBannerComesBackAfterTheLaterOfSpinnerAndRestore)
{
    struct Case {
        const char* name;
        std::vector<double> restores;
        double restoredAt;
    };
    // Restores at or before 0.8 s end at 1.1 (0.8 + 0.3). A later restore ends 0.3 s after itself,
    // and a second restore within that wait moves the end to 2.2 + 0.3 = 2.5.
    const Case cases[] = {
        {"during the pulse", {0.1}, 1.1},
        {"twice during the pulse", {0.1, 0.3}, 1.1},
        {"while waiting for the spinner", {0.6}, 1.1},
        {"after the spinner is up", {2.0}, 2.3},
        {"again within 0.3 s", {2.0, 2.2}, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh banner per case, with start reset so each case's offsets count from its own
        // click.
        banner = std::make_shared<OrvexSingleAdView>(Rect(0, 0, 320, 48));
        banner->addSubview(icon);
        banner->setClickAnimationView(icon);
        start = loop->monotonicNow();
        banner->animateForClick();

        std::vector<std::pair<double, std::function<void()>>> timeline;
        for (double time : c.restores)
            timeline.emplace_back(time, [&] { banner->restoreAdAfterClickAnimation(); });
        // Just before the spinner is due, the pulse still counts as animating.
        timeline.emplace_back(0.79, [&] {
            EXPECT_FALSE(banner->spinner());
            EXPECT_TRUE(banner->isAnimatingForClick());
        });
        timeline.emplace_back(0.81, [&] {
            auto spinner = banner->spinner();
            ASSERT_TRUE(spinner);
            EXPECT_EQ(spinner->superview(), banner) << "it stands where the icon was";
            EXPECT_EQ(spinner->center(), (Point {301, 24}));
            EXPECT_TRUE(spinner->isAnimating());
            EXPECT_EQ(spinner->activityIndicatorViewStyle(), platform::ActivityIndicatorViewStyle::White);
            // Once the spinner is up, the pulse no longer counts as animating.
            EXPECT_FALSE(banner->isAnimatingForClick());
        });
        // Checks 0.01 s on either side of the expected return.
        timeline.emplace_back(c.restoredAt - 0.01, [&] {
            EXPECT_TRUE(banner->spinner());
            EXPECT_TRUE(showsFeedback());
        });
        timeline.emplace_back(c.restoredAt + 0.01, [&] {
            EXPECT_FALSE(banner->spinner());
            EXPECT_EQ(banner->subviews().size(), 1u) << "only the icon is left";
            EXPECT_FALSE(showsFeedback());
            EXPECT_FALSE(banner->removeSpinnerRequested());
            // The icon is back to full size when the banner returns.
            EXPECT_DOUBLE_EQ(iconScale(), 1);
        });
        runTimeline(std::move(timeline));
        // Every timer the click started has fired or been cancelled.
        EXPECT_EQ(loop->scheduledTimerCount(), 0u);
    }
}

TEST_F(ClickFeedback, WithoutARestoreTheSpinnerStays)
{
    banner->animateForClick();
    // A minute later the spinner and the shrunk icon remain; only a restore ends the feedback.
    runTo(60);
    EXPECT_TRUE(banner->spinner());
    EXPECT_TRUE(showsFeedback());
    EXPECT_NEAR(iconScale(), 0.001, 1e-9);
}

TEST_F(ClickFeedback, WithoutAClickAnimationViewOnlyInteractionIsTakenAndGivenBack)
{
    banner->setClickAnimationView(nullptr);
    banner->animateForClick();
    EXPECT_FALSE(banner->isAnimatingForClick());
    EXPECT_TRUE(icon->layer().animationKeys().empty());
    // A restore at 5 s gives interaction back at 5.3 s, the same 0.3 s wait, with no spinner
    // involved.
    runTimeline({
        {5,
         [&] {
             EXPECT_TRUE(showsFeedback());
             EXPECT_FALSE(banner->spinner());
             banner->restoreAdAfterClickAnimation();
         }},
        {5.29, [&] { EXPECT_TRUE(showsFeedback()); }},
        {5.31, [&] { EXPECT_FALSE(showsFeedback()); }},
    });
    // The click added nothing and left nothing behind: only the icon remains.
    EXPECT_EQ(banner->subviews().size(), 1u);
}

TEST_F(ClickFeedback, ASubclassMaySupplyItsOwnPulse)
{
    struct SlowPulseView : OrvexSingleAdView {
        using OrvexSingleAdView::OrvexSingleAdView;
        std::shared_ptr<platform::Animation> pulseAnimationWithDelegate(
            std::weak_ptr<platform::AnimationDelegate> delegate) const override
        {
            // Builds on the default pulse and stretches it to 2 s.
            auto pulse = OrvexSingleAdView::pulseAnimationWithDelegate(std::move(delegate));
            pulse->setDuration(2);
            return pulse;
        }
    };
    banner = std::make_shared<SlowPulseView>(Rect(0, 0, 320, 48));
    banner->addSubview(icon);
    banner->setClickAnimationView(icon);
    banner->animateForClick();
    // The spinner comes 0.3 s after the pulse ends: 2.3 s here, against 0.8 s for the 0.5 s
    // default.
    runTimeline({
        {2.29, [&] { EXPECT_FALSE(banner->spinner()); }},
        {2.31, [&] { EXPECT_TRUE(banner->spinner()); }},
    });
}

TEST_F(ClickFeedback, ASecondClickBeforeTheRestoreLeavesOneSpinner)
{
    auto spinners = [&] {
        return std::count_if(banner->subviews().begin(), banner->subviews().end(), [](const auto& view) {
            return dynamic_cast<platform::ActivityIndicatorView*>(view.get()) != nullptr;
        });
    };
    banner->animateForClick();
    // At 1 s the first click's spinner is up.
    runTo(1);
    ASSERT_EQ(spinners(), 1);
    banner->animateForClick();
    // The second click adds no spinner: at 1.81 s, past its own 0.8 s delay, there is still only
    // one.
    runTo(1.81);
    EXPECT_EQ(spinners(), 1);
    banner->restoreAdAfterClickAnimation();
    runTo(2.2);
    // The restore at 1.81 s ends at 2.11 s, so at 2.2 s no spinner is left.
    EXPECT_EQ(spinners(), 0);
    EXPECT_FALSE(showsFeedback());
}

TEST_F(ClickFeedback, ABannerDestroyedMidwayLeavesNoTimerBehind)
{
    banner->animateForClick();
    banner->restoreAdAfterClickAnimation();
    runTo(0.6); // the add-spinner timer is pending
    banner.reset();
    runTo(2);
    // By 2 s no timer is left scheduled for the destroyed banner.
    EXPECT_EQ(loop->scheduledTimerCount(), 0u);

    // And with the restore timer pending.
    banner = std::make_shared<OrvexSingleAdView>(Rect(0, 0, 320, 48));
    banner->addSubview(icon);
    banner->setClickAnimationView(icon);
    banner->animateForClick();
    runTo(3);
    // This restore comes after the spinner is up at 3 s, so the 0.3 s restore timer is pending
    // when the banner goes.
    banner->restoreAdAfterClickAnimation();
    banner.reset();
    runTo(4);
    EXPECT_EQ(loop->scheduledTimerCount(), 0u);
}

TEST(TouchHighlight, TheOverlayIsAddedOnceOnTopAndRemoved)
{
    auto banner = std::make_shared<OrvexSingleAdView>(Rect(0, 390, 320, 48));
    auto icon = std::make_shared<platform::View>(Rect(286, 9, 30, 30));
    banner->addSubview(icon);

    banner->setTouched(true);
    // A second setTouched(true) adds nothing: there is one overlay above the icon.
    banner->setTouched(true);
    ASSERT_EQ(banner->subviews().size(), 2u);
    const auto overlay = banner->subviews().back();
    // The overlay covers the banner's bounds in its own coordinates, not its frame at y 390.
    EXPECT_EQ(overlay->frame(), Rect(0, 0, 320, 48));
    EXPECT_EQ(overlay->backgroundColor(), platform::Color::colorWithWhite(0.5, 0.5));
    EXPECT_FALSE(overlay->isUserInteractionEnabled()) << "touches go to the banner beneath";
    EXPECT_TRUE(banner->touched());

    banner->setTouched(false);
    // Removing the overlay twice does no harm.
    banner->setTouched(false);
    EXPECT_EQ(banner->subviews().size(), 1u);
    EXPECT_FALSE(banner->touched());

    // The overlay comes back above views added meanwhile.
    banner->addSubview(std::make_shared<platform::View>(Rect(0, 0, 10, 10)));
    banner->setTouched(true);
    // The same overlay view is reused and placed above the view added meanwhile.
    EXPECT_EQ(banner->subviews().back(), overlay);
}

TEST(TouchRecord, FieldsAreTheEndFlagTheRoundedPointAndTheTime)
{
    auto window = std::make_shared<platform::Window>(Rect(0, 0, 320, 480));
    auto banner = std::make_shared<OrvexSingleAdView>(Rect(0, 390, 320, 70));
    window->addSubview(banner);

    struct Case {
        Point inWindow;
        bool isEnd;
        double time;
        const char* line;
    };
    // Points are given in the window and the banner starts at y 390, so 413.6 becomes 23.6 and
    // rounds to 24, and 470 becomes 80. -0.5 rounds to a signed zero, printed -0. Times have six
    // decimals: 0.0000004 shows as 0.000000 and 12.3456789 as 12.345679.
    const Case cases[] = {
        {{57.4, 413.6}, false, 1.25, "0,57,24,1.250000"},
        {{57.4, 413.6}, true, 1.25, "1,57,24,1.250000"},
        // Exact halves go to the even neighbour.
        {{0.5, 392.5}, false, 0, "0,0,2,0.000000"},
        {{1.5, 393.5}, true, 0.0000004, "1,2,4,0.000000"},
        // A touch that left the banner keeps its place outside.
        {{-0.5, 388.5}, true, 12.3456789, "1,-0,-2,12.345679"},
        {{319.6, 470}, false, 3600.5, "0,320,80,3600.500000"},
    };
    for (const auto& c : cases) {
        platform::Touch touch(window, banner, c.inWindow, 0, 1);
        std::optional<OrvexTouchHistory> history;
        // Each case starts from an empty history, so recordTouch makes a one-line history.
        OrvexSingleAdView::recordTouch(touch, c.isEnd, banner.get(), c.time, history);
        ASSERT_TRUE(history);
        EXPECT_EQ(*history, OrvexTouchHistory {c.line}) << c.inWindow;
    }
}

TEST(TouchRecord, TheLineIgnoresTheProcessLocale)
{
    // A decimal comma would split the time into two fields on the server.
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.isSet());
    // The line keeps a decimal point even with a comma locale set.
    EXPECT_EQ(OrvexSingleAdView::touchRecord(false, {57.4, 23.6}, 1.25), "0,57,24,1.250000");
}

TEST(TouchRecord, AHistoryIsMadeOnceAndThenGrows)
{
    auto window = std::make_shared<platform::Window>(Rect(0, 0, 320, 480));
    auto banner = std::make_shared<OrvexSingleAdView>(Rect(0, 0, 320, 48));
    window->addSubview(banner);
    platform::Touch touch(window, banner, {10, 20}, 0, 1);

    std::optional<OrvexTouchHistory> history;
    // With an empty optional, recordTouch creates the history in place and returns a reference
    // into it, with room already reserved for a second line.
    OrvexTouchHistory& made = OrvexSingleAdView::recordTouch(touch, false, banner.get(), 0.5, history);
    EXPECT_EQ(&made, &*history);
    EXPECT_EQ(made, OrvexTouchHistory {"0,10,20,0.500000"});
    EXPECT_GE(made.capacity(), 2u);

    touch.update(platform::TouchPhase::Ended, {12, 22}, 0.1);
    // A second call appends to that same vector rather than making a new one.
    OrvexTouchHistory& grown = OrvexSingleAdView::recordTouch(touch, true, banner.get(), 0.6, history);
    EXPECT_EQ(&grown, &made);
    EXPECT_EQ(grown, (OrvexTouchHistory {"0,10,20,0.500000", "1,12,22,0.600000"}));
}
