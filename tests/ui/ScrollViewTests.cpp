/*
 * Drives a paging ScrollView with simulated pointer input on a virtual run-loop clock. It checks
 * where the view settles, how momentum decays, when content views receive or lose touches, and how
 * programmatic, touchpad and wheel scrolling move the offset. Recorder, set as the delegate, logs
 * offsets and end callbacks, and ContentView logs the touch phases it is given. Fixture places
 * both in a 300 x 100 view of three pages on a full-screen window and scripts finger drags in
 * equal time steps. A final test checks PageControl sizing and page clamping.
 */
#include "platform/base/RunLoop.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr double pageWidth = 300;

// Keeps every scroll offset x, whether the view was decelerating at that moment, and the
// end-of-scroll callbacks as readable strings, all in call order.
struct Recorder : ScrollViewDelegate {
    void scrollViewDidScroll(ScrollView& scrollView) override
    {
        offsets.push_back(scrollView.contentOffset().x);
        deceleratingWhileScrolling.push_back(scrollView.isDecelerating());
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("end animation"); }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override
    {
        events.push_back(willDecelerate ? "end drag, decelerate" : "end drag");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("end decelerating"); }

    std::vector<std::string> events;
    std::vector<double> offsets;
    std::vector<bool> deceleratingWhileScrolling;
};

struct ContentView : View {
    using View::View;
    void touchesBegan(const TouchSet&, const Event&) override { phases.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { phases.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event&) override { phases.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { phases.push_back("cancelled"); }
    std::vector<std::string> phases;
};

// A 300 x 100 scroll view of three pages at the top left of the screen, content over all of it.
struct Fixture {
    // Passing false for paging lets the content coast freely instead of snapping to 300-point
    // pages.
    explicit Fixture(bool paging = true)
    {
        window->makeKeyAndVisible();
        scrollView->setContentSize({3 * pageWidth, 100});
        scrollView->setPagingEnabled(paging);
        scrollView->setDelegate(&recorder);
        scrollView->addSubview(content);
        window->addSubview(scrollView);
    }
    // The destructor body runs before the members are destroyed, so the scroll view never keeps a
    // pointer to the recorder after the recorder is gone.
    ~Fixture() { scrollView->setDelegate(nullptr); }

    // A finger from `from` to `to` in steps of one frame over `duration`, lifted after `pause`.
    void drag(Point from, Point to, double duration, double pause = 0)
    {
        input.pointerDown(from);
        // Each drag makes twelve moves. For example, 150 to 30 over 0.6 s waits 0.05 s before each
        // move, goes 10 points per move and ends exactly at `to`.
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            loop->advanceBy(duration / steps);
            double t = double(i) / steps;
            input.pointerMoved({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        // The finger rests here before the up; the slow cases rest for 0.2 s.
        loop->advanceBy(pause);
        input.pointerUp(to);
    }

    // Declared first, so it is created before the views and destroyed after them.
    ScopedSimulatedRunLoop loop;
    std::shared_ptr<Window> window {std::make_shared<Window>(Screen::main().bounds())};
    std::shared_ptr<ScrollView> scrollView {std::make_shared<ScrollView>(Rect(0, 0, pageWidth, 100))};
    std::shared_ptr<ContentView> content {std::make_shared<ContentView>(Rect(0, 0, 3 * pageWidth, 100))};
    Recorder recorder;
    TouchInput input;
};

} // namespace

TEST(ScrollView, PagingSettlesOnThePageTheDragAndItsSpeedChoose)
{
    struct Case {
        const char* name;
        double startPage;
        double fingerTravel; // negative: the finger moves left, towards later pages
        double duration;
        double pauseBeforeLift;
        double expectedPage;
    };
    // From page 0, a move of 120 of 300 points falls back and a move of 170 passes half and moves
    // on. The quick flicks move only 60 or 80 points in 0.06 s and still change page, except at
    // the last page.
    const Case cases[] = {
        {"slow, under half a page: back", 0, -120, 0.6, 0.2, 0},
        {"slow, over half a page: next", 0, -170, 0.6, 0.2, 1},
        {"quick flick, short: next", 1, -60, 0.06, 0, 2},
        {"quick flick back", 2, 60, 0.06, 0, 1},
        {"flick past the last page: stays", 2, -80, 0.06, 0, 2},
        {"pulled past the first page: springs back", 0, 200, 0.6, 0.2, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.scrollView->setContentOffset({c.startPage * pageWidth, 0});
        // Reset after setting the start offset, so only callbacks caused by the drag are compared.
        f.recorder = {};
        f.drag({150, 50}, {150 + c.fingerTravel, 50}, c.duration, c.pauseBeforeLift);
        ASSERT_FALSE(f.recorder.events.empty()) << c.name;
        // Right after the lift, the view is decelerating exactly when it is not yet on the chosen
        // page.
        EXPECT_EQ(f.scrollView->isDecelerating(), f.scrollView->contentOffset().x != c.expectedPage * pageWidth)
            << c.name;
        // Three virtual seconds are enough for every case to settle, leaving no deceleration and
        // no animation frames.
        f.loop->advanceBy(3);
        EXPECT_EQ(f.scrollView->contentOffset(), (Point {c.expectedPage * pageWidth, 0})) << c.name;
        EXPECT_EQ(f.recorder.events, (std::vector<std::string> {"end drag, decelerate", "end decelerating"})) << c.name;
        EXPECT_FALSE(f.scrollView->isDecelerating()) << c.name;
        EXPECT_FALSE(f.scrollView->needsAnimationFrames()) << c.name;
    }

    // Past the first page the content follows the finger only part of the way.
    Fixture f;
    f.input.pointerDown({50, 50});
    f.loop->advanceBy(0.2);
    // The first 12-point move comes after 0.2 s, and the next 188 points pull right past offset 0.
    // The content follows by less than half of that, so the offset stays between -94 and 0.
    f.input.pointerMoved({62, 50});
    f.input.pointerMoved({250, 50});
    EXPECT_LT(f.scrollView->contentOffset().x, 0);
    EXPECT_GT(f.scrollView->contentOffset().x, -(250 - 62) / 2);
    EXPECT_TRUE(f.scrollView->isDragging());
}

TEST(ScrollView, MomentumSlowsDownAndStopsInsideTheContent)
{
    Fixture f(false);
    // Without paging, a 60-point flick in 0.06 s leaves the content coasting after the lift.
    f.drag({250, 50}, {190, 50}, 0.06);
    EXPECT_TRUE(f.scrollView->isDecelerating());
    double liftOffset = f.scrollView->contentOffset().x;
    f.loop->advanceBy(0.1);
    // early and later are the distances covered in the first and the second tenth of a second
    // after the lift. The second must be smaller.
    double early = f.scrollView->contentOffset().x - liftOffset;
    f.loop->advanceBy(0.1);
    double later = f.scrollView->contentOffset().x - liftOffset - early;
    EXPECT_GT(early, 0);
    EXPECT_LT(later, early);
    f.loop->advanceBy(5);
    EXPECT_FALSE(f.scrollView->isDecelerating());
    EXPECT_GT(f.scrollView->contentOffset().x, liftOffset + 100);
    // 600 is the largest offset: content 900 wide minus the 300-wide view.
    EXPECT_LE(f.scrollView->contentOffset().x, 2 * pageWidth);
    EXPECT_TRUE(f.recorder.deceleratingWhileScrolling.back());
    EXPECT_EQ(f.recorder.events.back(), "end decelerating");

    // A hard flick runs into the end, overshoots a little and springs back onto it.
    Fixture g(false);
    // 280 points in 0.05 s makes the coasting run past 600, as the largest recorded offset shows,
    // before it settles exactly on 600.
    g.drag({290, 50}, {10, 50}, 0.05);
    g.loop->advanceBy(5);
    EXPECT_EQ(g.scrollView->contentOffset().x, 2 * pageWidth);
    EXPECT_GT(*std::max_element(g.recorder.offsets.begin(), g.recorder.offsets.end()), 2 * pageWidth);
}

TEST(ScrollView, ContentTouchesWaitForASwipeToClaimThem)
{
    struct Case {
        const char* name;
        double holdBeforeMoving;
        double fingerTravel;
        bool delays;
        std::vector<std::string> expectedPhases;
    };
    // With delays on, the content sees nothing at the press. A quick tap is delivered whole when
    // it ends, and a 0.5 s hold hands the touch over so the small 2- and 4-point moves stay with
    // the content. The scroll view takes a quick swipe before the content hears of it; after a
    // hold, or with no delay, the content gets began and then cancelled.
    const Case cases[] = {
        {"quick tap", 0.05, 0, true, {"began", "ended"}},
        {"held tap", 0.5, 4, true, {"began", "moved", "moved", "ended"}},
        {"quick swipe", 0.05, -100, true, {}},
        {"swipe after holding", 0.5, -100, true, {"began", "cancelled"}},
        {"swipe, no delay", 0.05, -100, false, {"began", "cancelled"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.scrollView->setDelaysContentTouches(c.delays);
        f.input.pointerDown({150, 50});
        // Without a delay the began arrives at once; with one, nothing has arrived yet.
        EXPECT_EQ(f.content->phases.empty(), c.delays) << c.name;
        f.loop->advanceBy(c.holdBeforeMoving);
        if (c.fingerTravel != 0) {
            f.input.pointerMoved({150 + c.fingerTravel / 2, 50});
            f.loop->advanceBy(0.05);
            f.input.pointerMoved({150 + c.fingerTravel, 50});
        }
        f.input.pointerUp({150 + c.fingerTravel, 50});
        f.loop->advanceBy(3);
        EXPECT_EQ(f.content->phases, c.expectedPhases) << c.name;
    }

    // A finger that stops the coasting content does not tap what was passing under it.
    Fixture f(false);
    f.drag({250, 50}, {190, 50}, 0.06);
    f.content->phases.clear();
    // A press on a decelerating view stops it at once, and the tap that follows is kept from the
    // content.
    f.input.pointerDown({150, 50});
    EXPECT_FALSE(f.scrollView->isDecelerating());
    f.loop->advanceBy(0.05);
    f.input.pointerUp({150, 50});
    f.loop->advanceBy(1);
    EXPECT_TRUE(f.content->phases.empty());
}

TEST(ScrollView, OffsetsSetByProgramAndByDeltas)
{
    Fixture f;
    // Animated: the offset stays at 0 until the clock moves and lies between the pages halfway
    // through. It reaches 300 after the full duration, and only the animation end is reported,
    // with no deceleration.
    f.scrollView->setContentOffset({pageWidth, 0}, true);
    EXPECT_EQ(f.scrollView->contentOffset().x, 0);
    f.loop->advanceBy(ScrollView::scrollAnimationDuration / 2);
    EXPECT_GT(f.scrollView->contentOffset().x, 0);
    EXPECT_LT(f.scrollView->contentOffset().x, pageWidth);
    EXPECT_FALSE(f.scrollView->isDecelerating());
    f.loop->advanceBy(ScrollView::scrollAnimationDuration);
    EXPECT_EQ(f.scrollView->contentOffset().x, pageWidth);
    EXPECT_EQ(f.recorder.events, (std::vector<std::string> {"end animation"}));

    // A touchpad swipe: small deltas, then the end of the gesture; paging still snaps.
    f.recorder = {};
    for (int i = 0; i < 10; ++i) {
        // Ten deltas of 8 points move the offset straight to 380. Ending the gesture then lets
        // paging carry it on to 600, although only 80 of the 300 points were covered.
        f.scrollView->scrollByDelta({8, 0});
        f.loop->advanceBy(1.0 / 60);
    }
    EXPECT_EQ(f.scrollView->contentOffset().x, pageWidth + 80);
    f.scrollView->endScrollingByDelta();
    f.loop->advanceBy(3);
    EXPECT_EQ(f.scrollView->contentOffset().x, 2 * pageWidth);
    EXPECT_EQ(f.recorder.events, (std::vector<std::string> {"end drag, decelerate", "end decelerating"}));

    // A wheel notch has no end: the pause ends it, and it turns one page.
    f.scrollView->scrollByDelta({-40, 0});
    f.loop->advanceBy(3);
    EXPECT_EQ(f.scrollView->contentOffset().x, pageWidth);
}

TEST(ScrollView, ScrollingGesturesGoToTheScrollViewUnderThePointer)
{
    Fixture f;
    struct Case {
        const char* name;
        Point at;
        Size delta;
        bool handled;
        double expectedOffset;
    };
    // A single quick delta is a flick: on to the next page.
    const Case cases[] = {
        {"over the content, sideways", {150, 50}, {30, 2}, true, pageWidth},
        {"over the content, up and down only", {150, 50}, {0, 30}, false, pageWidth},
        {"beside the scroll view", {150, 300}, {30, 0}, false, pageWidth},
        {"back", {150, 50}, {-30, 0}, true, 0},
    };
    // The cases run in order on one fixture, so each expected offset starts from the one before: 0
    // to 300, unchanged twice, then back to 0. Only the sideways deltas over the scroll view are
    // taken. The vertical-only delta and the one at y 300, below the 100-point view, are reported
    // as not handled.
    for (const auto& c : cases) {
        EXPECT_EQ(f.input.scrollAt(c.at, c.delta), c.handled) << c.name;
        f.input.scrollEnded();
        f.loop->advanceBy(3);
        EXPECT_EQ(f.scrollView->contentOffset().x, c.expectedOffset) << c.name;
    }
}

TEST(PageControl, SizeAndCurrentPage)
{
    // Widths grow by 16 for each page after a first dot of 6: three pages give 6 + 16 * 2 = 38,
    // and no pages give 0.
    const std::pair<int, double> widths[] = {{0, 0}, {1, 6}, {3, 38}, {5, 70}};
    for (auto [pages, width] : widths)
        EXPECT_EQ(PageControl::sizeForNumberOfPages(pages).width, width) << pages;

    PageControl control;
    control.setNumberOfPages(3);
    control.setCurrentPage(2);
    EXPECT_EQ(control.currentPage(), 2);
    // Out-of-range pages are clamped: 7 becomes the last page, 2, and -1 becomes 0. Cutting to two
    // pages pulls page 2 back to 1.
    control.setCurrentPage(7);
    EXPECT_EQ(control.currentPage(), 2);
    control.setCurrentPage(-1);
    EXPECT_EQ(control.currentPage(), 0);
    control.setCurrentPage(2);
    control.setNumberOfPages(2);
    EXPECT_EQ(control.currentPage(), 1);
    // With two pages, sizeThatFits gives 6 + 16 = 22, the same width as sizeForNumberOfPages(2).
    EXPECT_EQ(control.sizeThatFits({}).width, 22);
}
