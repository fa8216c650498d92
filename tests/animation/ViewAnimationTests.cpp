/*
 * Drives view and layer animations on a simulated run loop and checks the model values, the
 * presentation values and, in some tests, the pixels the simulated host renders. Time moves only
 * when a test calls advanceBy or runUntilIdle, so every value is checked at an exact instant.
 * Block animations are set up between beginAnimations and commitAnimations, and their settings
 * apply to the property changes made in between. Their stop handlers are collected through
 * recordInto into a vector of Stop records. The pulse test instead puts a keyframe animation on a
 * layer directly and uses a StopCounter delegate to see how it ended.
 */
#include "platform/animation/AnimationDelegate.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/animation/ViewAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <any>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// One call of a block's stop handler: its identifier, whether it ran to its end, and the context
// given to beginAnimations.
struct Stop {
    std::string identifier;
    bool finished;
    std::any context;
};

// The handler captures stops by reference, so the vector must outlive every animation that may
// still call it.
ViewAnimation::DidStopHandler recordInto(std::vector<Stop>& stops)
{
    return [&stops](const std::string& identifier, bool finished, const std::any& context) {
        stops.push_back({identifier, finished, context});
    };
}

// Compares each component within a tolerance, because sampled pixels may not match a colour
// exactly; the default 0.02 allows small rounding.
bool sameColor(const Color& a, const Color& b, double tolerance = 0.02)
{
    return std::abs(a.red - b.red) < tolerance && std::abs(a.green - b.green) < tolerance
        && std::abs(a.blue - b.blue) < tolerance && std::abs(a.alpha - b.alpha) < tolerance;
}

// A key, visible window covering the main screen with a white background, so any pixel that no
// view covers reads white.
std::shared_ptr<Window> whiteScreen()
{
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    return window;
}

// Records the finished flag of each stop, so a test can check how many times the animation ended
// and how.
class StopCounter : public AnimationDelegate {
public:
    void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }
    std::vector<bool> stops;
};

TEST(Pulse, GrowsThenShrinksAndStaysShrunkInTheSimHost)
{
    ScopedSimulatedRunLoop loop;
    SimHost host;
    auto window = whiteScreen();
    auto icon = std::make_shared<View>(Rect(110, 190, 100, 100));
    icon->setBackgroundColor(Color::redColor());
    window->addSubview(icon);

    // Three keyframes over 0.5 s: key times 0 and 0.4 put the full size 1.4 at 0.2 s, and the
    // shrink to 0.001 fills the remaining 0.3 s. Keeping the animation on completion and filling
    // forwards leave the last value on screen after it ends.
    auto pulse = KeyframeAnimation::animationWithKeyPath("transform");
    pulse->setValues(
        {Transform3D::identity(), Transform3D::makeScale(1.4, 1.4, 1), Transform3D::makeScale(0.001, 0.001, 1)});
    pulse->setKeyTimes({0, 0.4, 1.0});
    pulse->setDuration(0.5);
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(FillMode::Forwards);
    auto delegate = std::make_shared<StopCounter>();
    pulse->setDelegate(delegate);
    icon->layer().addAnimation(pulse, "pulse");

    // Just outside the icon's frame, and its centre.
    const Point outside {105, 240};
    const Point centre {160, 240};
    // Expected scale and red pixels at each time. At 0.1 s the scale is halfway from 1 to 1.4, so
    // 1.2. The icon spans x 110 to 210, so scaled by 1.2 about its centre at 160 it spans 100 to
    // 220 and covers x 105. At the end the icon is 0.1 pt wide, so even the pixel two points from
    // the centre is white.
    struct Frame {
        double time;
        double scale;
        bool outsideRed;
        bool centreRed;
    } frames[] {{0.1, 1.2, true, true}, {0.2, 1.4, true, true}, {0.5, 0.001, false, false}};
    double elapsed = 0;
    for (auto& frame : frames) {
        SCOPED_TRACE(frame.time);
        // advanceBy takes a step rather than a time, so the loop moves by the difference from the
        // previous frame.
        loop->advanceBy(frame.time - elapsed);
        elapsed = frame.time;
        EXPECT_TRUE(host.needsFrame()) << "while it runs, and once more for its last frame";
        auto image = host.renderScreen();
        auto transform = icon->layer().presentationValues().transform;
        EXPECT_NEAR(transform.m11, frame.scale, 1e-9);
        EXPECT_NEAR(transform.m22, frame.scale, 1e-9);
        EXPECT_EQ(sameColor(image->colorAt(int(outside.x), int(outside.y)), Color::redColor()), frame.outsideRed);
        EXPECT_EQ(sameColor(image->colorAt(int(centre.x) + 2, int(centre.y) + 2), Color::redColor()), frame.centreRed);
    }
    // The delegate heard exactly one stop, with finished true, once the last frame was reached.
    EXPECT_EQ(delegate->stops, std::vector<bool> {true});
    EXPECT_FALSE(Screen::main().isAnimating());
    EXPECT_FALSE(host.needsFrame()) << "a pulse that has ended needs no more frames";

    // Three more seconds pass with the ended animation still kept on the layer.
    loop->advanceBy(3);
    EXPECT_NEAR(icon->layer().presentationValues().transform.m11, 0.001, 1e-9) << "stays shrunk until removed";
    icon->layer().removeAnimationForKey("pulse");
    // With the animation gone, the presentation value falls back to the model's identity
    // transform.
    EXPECT_TRUE(icon->layer().presentationValues().transform.isIdentity());
    // Removing the kept animation must not report a second stop, even after pending work has run.
    loop->runUntilIdle();
    EXPECT_EQ(delegate->stops.size(), 1u);
}

TEST(ViewAnimation, BlockAnimatesFrameAlphaAndColourThenCallsItsStopHandler)
{
    ScopedSimulatedRunLoop loop;
    auto view = std::make_shared<View>(Rect(0, 0, 100, 50));
    view->setBackgroundColor(Color::redColor());
    auto owner = std::make_shared<int>(0);
    std::vector<Stop> stops;

    // The context 42 given here comes back unchanged as the stop handler's third argument.
    ViewAnimation::beginAnimations("move", 42);
    ViewAnimation::setAnimationDuration(1);
    ViewAnimation::setAnimationCurve(ViewAnimationCurve::Linear);
    // The test keeps this owner alive for the whole animation; a later test shows that the handler
    // of a released delegate is not called.
    ViewAnimation::setAnimationDelegate(owner);
    ViewAnimation::setAnimationDidStopHandler(recordInto(stops));
    view->setFrame(Rect(100, 200, 200, 50));
    view->setAlpha(0);
    view->setBackgroundColor(Color::blueColor());
    ViewAnimation::commitAnimations();

    EXPECT_EQ(view->frame(), Rect(100, 200, 200, 50)) << "the model changes at once";
    EXPECT_EQ(view->alpha(), 0);
    // The presentation still shows the start until time moves.
    EXPECT_EQ(view->layer().presentationValues().frame(), Rect(0, 0, 100, 50));

    // Halfway along a linear curve each value is the midpoint. The frame (0,0,100,50) to
    // (100,200,200,50) gives (50,100,150,50), opacity 1 to 0 gives 0.5, and red (1,0,0) to blue
    // (0,0,1) gives (0.5,0,0.5).
    loop->advanceBy(0.5);
    auto shown = view->layer().presentationValues();
    EXPECT_EQ(shown.frame(), Rect(50, 100, 150, 50));
    EXPECT_DOUBLE_EQ(shown.opacity, 0.5);
    EXPECT_EQ(shown.backgroundColor, Color::colorWithRGBA(0.5, 0, 0.5));
    EXPECT_TRUE(stops.empty());

    // At 1 s the block ends: its handler runs once, its animations leave the layer, and no block
    // is open.
    loop->advanceBy(0.5);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].identifier, "move");
    EXPECT_TRUE(stops[0].finished);
    EXPECT_EQ(std::any_cast<int>(stops[0].context), 42);
    EXPECT_FALSE(view->layer().hasAnimations());
    EXPECT_FALSE(ViewAnimation::isInsideAnimationBlock());
}

TEST(ViewAnimation, DefaultCurveEasesInAndOut)
{
    ScopedSimulatedRunLoop loop;
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    ViewAnimation::beginAnimations("fade");
    ViewAnimation::setAnimationDuration(1);
    view->setAlpha(0);
    ViewAnimation::commitAnimations();
    loop->advanceBy(0.25);
    // With no curve set, the block eases in and out, so a quarter of the way through the opacity
    // is 1 minus the ease curve at 0.25, not 0.75.
    EXPECT_NEAR(view->layer().presentationValues().opacity, 1 - TimingFunction::easeInEaseOut().evaluate(0.25), 1e-9);
}

TEST(ViewAnimation, ReplacedBlockStopsUnfinishedAndTheNextCanBeginFromTheCurrentState)
{
    ScopedSimulatedRunLoop loop;
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<Stop> stops;
    // Each call is a one-second linear block that fades the view to alpha and may begin from what
    // is on screen.
    auto fadeTo = [&](const char* identifier, double alpha, bool fromCurrentState) {
        ViewAnimation::beginAnimations(identifier);
        ViewAnimation::setAnimationDuration(1);
        ViewAnimation::setAnimationCurve(ViewAnimationCurve::Linear);
        ViewAnimation::setAnimationBeginsFromCurrentState(fromCurrentState);
        ViewAnimation::setAnimationDidStopHandler(recordInto(stops));
        view->setAlpha(alpha);
        ViewAnimation::commitAnimations();
    };

    fadeTo("out", 0, false);
    loop->advanceBy(0.5);
    // Begun from the current state, the new fade starts at the 0.5 shown halfway through "out" and
    // replaces "out".
    fadeTo("in", 1, true);
    EXPECT_DOUBLE_EQ(view->layer().presentationValues().opacity, 0.5) << "from what was on screen";
    // runUntilIdle delivers the replaced fade's stop without moving time. "in" has not ended, so
    // only "out" is recorded, and it is unfinished.
    loop->runUntilIdle();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].identifier, "out");
    EXPECT_FALSE(stops[0].finished);

    // Half a second of "in" going from 0.5 to 1 gives 0.75.
    loop->advanceBy(0.5);
    EXPECT_DOUBLE_EQ(view->layer().presentationValues().opacity, 0.75);
    // Without beginning from the current state, this fade starts from the model alpha 1 that "in"
    // set, and stops "in" unfinished. After its full second it ends finished, giving three stops
    // in order.
    fadeTo("out again", 0, false);
    EXPECT_DOUBLE_EQ(view->layer().presentationValues().opacity, 1) << "from the model value, not the screen";
    loop->advanceBy(1);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_FALSE(stops[1].finished);
    EXPECT_EQ(stops[2].identifier, "out again");
    EXPECT_TRUE(stops[2].finished);
}

TEST(ViewAnimation, BlocksThatAnimateNothingStopAtTheEndOfTheTurn)
{
    // Each case opens a block that leaves nothing to animate: no change, a value equal to the
    // current one, hidden (which blocks do not animate here), or a zero duration, which sets 0.3
    // at once.
    struct Case {
        const char* name;
        std::function<void(View&)> block;
        double alpha;
    } cases[] {
        {"no change", [](View&) {}, 1},
        {"the same value again", [](View& v) { v.setAlpha(1); }, 1},
        {"a value no block animates", [](View& v) { v.setHidden(true); }, 1},
        {"zero duration",
         [](View& v) {
             ViewAnimation::setAnimationDuration(0);
             v.setAlpha(0.3);
         },
         0.3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSimulatedRunLoop loop;
        auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
        std::vector<Stop> stops;
        ViewAnimation::beginAnimations("nothing", std::string("context"));
        ViewAnimation::setAnimationDidStopHandler(recordInto(stops));
        c.block(*view);
        ViewAnimation::commitAnimations();
        EXPECT_TRUE(stops.empty()) << "not from inside the commit";
        EXPECT_FALSE(view->layer().hasAnimations());
        EXPECT_DOUBLE_EQ(view->layer().presentationValues().opacity, c.alpha);
        // The stop comes only when the loop runs its queued work, with finished true and the
        // context given to beginAnimations.
        loop->runUntilIdle();
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_TRUE(stops[0].finished);
        EXPECT_EQ(std::any_cast<std::string>(stops[0].context), "context");
    }

    ScopedSimulatedRunLoop loop;
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<Stop> stops;
    // With animations disabled, the change is applied directly, yet the block still reports its
    // stop on the next turn. Enabling animations right after the commit keeps this global setting
    // from carrying into later tests.
    ViewAnimation::setAnimationsEnabled(false);
    ViewAnimation::beginAnimations("disabled");
    ViewAnimation::setAnimationDidStopHandler(recordInto(stops));
    view->setAlpha(0);
    ViewAnimation::commitAnimations();
    ViewAnimation::setAnimationsEnabled(true);
    EXPECT_FALSE(view->layer().hasAnimations());
    loop->runUntilIdle();
    EXPECT_EQ(stops.size(), 1u);
}

TEST(ViewAnimation, StopHandlerOfAGoneDelegateIsNotCalled)
{
    ScopedSimulatedRunLoop loop;
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto owner = std::make_shared<int>(0);
    bool called = false;
    ViewAnimation::beginAnimations("fade");
    ViewAnimation::setAnimationDelegate(owner);
    // The flag is set only if the handler is invoked. The owner is released before any time
    // passes, so nothing holds the delegate when the fade ends.
    ViewAnimation::setAnimationDidStopHandler([&](const std::string&, bool, const std::any&) { called = true; });
    view->setAlpha(0);
    ViewAnimation::commitAnimations();
    owner.reset();
    loop->advanceBy(1);
    EXPECT_FALSE(called);
}

TEST(ViewAnimation, NestedBlocksKeepTheirOwnChanges)
{
    ScopedSimulatedRunLoop loop;
    auto outer = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto inner = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<Stop> stops;
    ViewAnimation::beginAnimations("outer");
    ViewAnimation::setAnimationDuration(2);
    ViewAnimation::setAnimationDidStopHandler(recordInto(stops));
    outer->setAlpha(0);
    // A block opened inside another keeps its own duration and handler, and the changes made in it
    // belong to it alone.
    ViewAnimation::beginAnimations("inner");
    ViewAnimation::setAnimationDuration(1);
    ViewAnimation::setAnimationDidStopHandler(recordInto(stops));
    inner->setAlpha(0);
    // Commits close the innermost block first.
    ViewAnimation::commitAnimations();
    ViewAnimation::commitAnimations();
    EXPECT_FALSE(ViewAnimation::isInsideAnimationBlock());

    // The inner fade lasts 1 s and the outer 2 s, so their stops come one second apart, inner
    // first.
    loop->advanceBy(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].identifier, "inner");
    loop->advanceBy(1);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[1].identifier, "outer");

    // Outside any block nothing is animated.
    outer->setAlpha(1);
    EXPECT_FALSE(outer->layer().hasAnimations());
}

TEST(ViewTransition, FlipFromRightSwapsTheSubviewsAndStopsAfterItsDuration)
{
    ScopedSimulatedRunLoop loop;
    SimHost host;
    auto window = whiteScreen();
    auto container = std::make_shared<View>(Rect(0, 390, 320, 70));
    window->addSubview(container);
    auto outgoing = std::make_shared<View>(container->bounds());
    outgoing->setBackgroundColor(Color::redColor());
    container->addSubview(outgoing);
    auto incoming = std::make_shared<View>(container->bounds());
    incoming->setBackgroundColor(Color::blueColor());

    std::vector<Stop> stops;
    // The outgoing view is passed as the context, so the stop handler can reach it.
    ViewAnimation::beginAnimations("swap", outgoing);
    ViewAnimation::setAnimationDuration(0.7);
    // The transition animates the container itself over 0.7 s, and it flips between the subview
    // changes made in the block.
    ViewAnimation::setAnimationTransition(ViewAnimationTransition::FlipFromRight, *container, true);
    ViewAnimation::setAnimationDidStopHandler([&](const std::string& id, bool finished, const std::any& context) {
        stops.push_back({id, finished, context});
        std::any_cast<std::shared_ptr<View>>(context)->removeFromSuperview();
    });
    container->addSubview(incoming);
    outgoing->removeFromSuperview();
    ViewAnimation::commitAnimations();

    // The subviews change at once, before any frame is shown.
    auto isSubview = [&](const std::shared_ptr<View>& view) {
        auto& subviews = container->subviews();
        return std::find(subviews.begin(), subviews.end(), view) != subviews.end();
    };
    EXPECT_TRUE(isSubview(incoming));
    EXPECT_FALSE(isSubview(outgoing));

    const Point centre {160, 425};
    const Point nearLeftEdge {10, 425};
    auto colourAt = [&](Point p) { return host.renderScreen()->colorAt(int(p.x), int(p.y)); };

    // At 0.1 s the container's horizontal scale has left 1 but not reached 0, and the old red view
    // still shows in the middle.
    loop->advanceBy(0.1);
    EXPECT_TRUE(sameColor(colourAt(centre), Color::redColor())) << "the old content turns away first";
    double squeeze = container->layer().presentationValues().transform.m11;
    EXPECT_GT(squeeze, 0);
    EXPECT_LT(squeeze, 1);

    // At 0.35 s, half of 0.7, the container is edge-on with its x scale near 0, so a point near
    // its left edge shows the white window behind it.
    loop->advanceBy(0.25);
    EXPECT_NEAR(container->layer().presentationValues().transform.m11, 0, 1e-6) << "edge-on halfway";
    EXPECT_TRUE(sameColor(colourAt(nearLeftEdge), Color::whiteColor()));

    // By 0.6 s the blue view has turned in.
    loop->advanceBy(0.25);
    EXPECT_TRUE(sameColor(colourAt(centre), Color::blueColor())) << "the new content turns in";
    EXPECT_TRUE(Screen::main().isAnimating());

    // 0.699 s is just short of the duration, and the next 0.001 s reaches 0.7. There the handler
    // runs once and every animation of the transition is gone.
    loop->advanceBy(0.099);
    EXPECT_TRUE(stops.empty());
    loop->advanceBy(0.001);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].identifier, "swap");
    EXPECT_TRUE(stops[0].finished);
    EXPECT_EQ(container->subviews(), std::vector<std::shared_ptr<View>> {incoming});
    EXPECT_FALSE(container->layer().hasAnimations());
    EXPECT_FALSE(incoming->layer().hasAnimations());
    EXPECT_FALSE(Screen::main().isAnimating());
    EXPECT_TRUE(sameColor(colourAt(nearLeftEdge), Color::blueColor()));
}

} // namespace
