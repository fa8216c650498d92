/*
 * Exercises the view hierarchy and its input paths: subview order and reparenting, the window each
 * view knows, frame, bounds, transforms and coordinate conversion, autoresizing and hit testing.
 * It also covers touch delivery up the responder chain, tap counting, URL opening, status-bar
 * geometry, layer animations and keyboard text routing. RecordingView and RecordingController
 * append to one shared log, so a test can compare the order in which responders saw touches.
 * ShiftAnimation is a small LayerAnimation whose effect and lifetime depend only on the time it
 * was attached. Tests that change the URL opener, the redraw handler or the status bar put them
 * back before they end.
 */
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/ui/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace platform;

namespace {

// Checks each component within 1e-9, since quarter-turn rotations leave tiny rounding that exact
// comparison would reject.
void expectNear(const Rect& actual, const Rect& expected)
{
    constexpr double tolerance = 1e-9;
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance) << actual;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance) << actual;
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance) << actual;
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance) << actual;
}

// Records the touch phases it receives; passes them on unless told to keep them.
class RecordingView : public View {
public:
    // The log is held by reference and must outlive the view. With handles false, began and ended
    // are recorded and then passed to View's own handling, which sends them on to the next
    // responder. Moves and cancels are never recorded.
    RecordingView(const Rect& frame, std::string name, std::vector<std::string>& log, bool handles = true)
        : View(frame)
        , m_name(std::move(name))
        , m_log(log)
        , m_handles(handles)
    {
    }

    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        record("began", touches);
        if (!m_handles)
            View::touchesBegan(touches, event);
    }
    void touchesEnded(const TouchSet& touches, const Event& event) override
    {
        record("ended", touches);
        if (!m_handles)
            View::touchesEnded(touches, event);
    }

    Point lastLocation;
    int lastTapCount {0};

private:
    // Both phases overwrite lastLocation and lastTapCount, so after a tap these hold the values at
    // the release.
    void record(const char* phase, const TouchSet& touches)
    {
        m_log.push_back(m_name + " " + phase);
        lastLocation = touches.anyObject()->locationInView(this);
        lastTapCount = touches.anyObject()->tapCount();
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_handles;
};

class RecordingController : public ViewController {
public:
    // Records only began and does not pass it on, so began stops here. Ended is not overridden and
    // goes on past the controller.
    explicit RecordingController(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void touchesBegan(const TouchSet&, const Event&) override { m_log.push_back("controller began"); }

private:
    std::vector<std::string>& m_log;
};

// Covers the whole screen and is made key and visible, so touches and text reach it.
std::shared_ptr<Window> makeScreenWindow()
{
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->makeKeyAndVisible();
    return window;
}

} // namespace

TEST(ViewTree, SubviewOrderAndReparenting)
{
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto c = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 puts c behind a and b.
    root->insertSubview(c, 0);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> {c, a, b}));

    root->bringSubviewToFront(*c);
    root->sendSubviewToBack(*b);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> {b, a, c}));

    // Adding a view that has a superview moves it; adding it again to the same one puts it on top.
    auto other = std::make_shared<View>();
    // Adding a to other takes it out of root first.
    other->addSubview(a);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> {b, c}));
    EXPECT_EQ(a->superview(), other);
    root->addSubview(b);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> {c, b}));

    // A view cannot become its own ancestor's subview.
    b->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);

    b->setTag(7);
    // Finds a view in root's tree carrying the tag, or returns nullptr when none has it.
    EXPECT_EQ(root->viewWithTag(7), b);
    EXPECT_EQ(root->viewWithTag(8), nullptr);

    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> {c}));
}

TEST(ViewTree, WindowIsKnownToTheWholeSubtreeAndForgottenWhenTheWindowGoes)
{
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto child = std::make_shared<View>();
    view->addSubview(child);
    {
        // The only local reference to the window ends with this block. Afterwards the child
        // reports no window, the view has lost its superview and there is no key window.
        auto window = makeScreenWindow();
        window->addSubview(view);
        EXPECT_EQ(child->window(), window.get());
        EXPECT_EQ(Application::shared().keyWindow(), window);
    }
    EXPECT_EQ(child->window(), nullptr);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
}

TEST(ViewGeometry, FrameBoundsCenterAndTransform)
{
    auto view = std::make_shared<View>(Rect(10, 20, 100, 50));
    // The center is the frame's midpoint, 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45, and bounds keep
    // the size at origin 0.
    EXPECT_EQ(view->center(), (Point {60, 45}));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50));

    // A transform acts around the center; the frame is the box around the result.
    view->setTransform(AffineTransform::makeScale(2, 2));
    // Scaled 2x about (60, 45), the view is 200 x 100, so its frame starts at 60 - 100 = -40 and
    // 45 - 50 = -5.
    expectNear(view->frame(), Rect(-40, -5, 200, 100));
    view->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    // A quarter turn swaps the sides to 50 wide and 100 tall around (60, 45), which gives an
    // origin of (35, -5).
    expectNear(view->frame(), Rect(35, -5, 50, 100));
    view->setTransform(AffineTransform::identity());

    // The layer's 3-D transform is the same value.
    view->layer().setTransform(Transform3D::makeScale(0.5, 0.5, 1));
    // A 3-D scale with depth 1 reads back as the 2-D scale. The frame becomes 50 x 25 around (60,
    // 45).
    EXPECT_EQ(view->transform(), AffineTransform::makeScale(0.5, 0.5));
    expectNear(view->frame(), Rect(35, 32.5, 50, 25));
}

TEST(ViewGeometry, ConvertsBetweenViewsWindowsAndTheScreen)
{
    auto window = std::make_shared<Window>(Rect(0, 20, 320, 460));
    auto outer = std::make_shared<View>(Rect(10, 10, 200, 200));
    auto inner = std::make_shared<View>(Rect(20, 30, 50, 50));
    auto scaled = std::make_shared<View>(Rect(100, 100, 40, 40));
    scaled->setTransform(AffineTransform::makeScale(2, 2));
    window->addSubview(outer);
    outer->addSubview(inner);
    outer->addSubview(scaled);

    // With nullptr the point goes into the window's coordinates, not the screen's: 1 + 20 + 10 =
    // 31 and 2 + 30 + 10 = 42, leaving out the window's own y of 20.
    EXPECT_EQ(inner->convertPointTo({1, 2}, nullptr), (Point {31, 42}));
    EXPECT_EQ(inner->convertPointFrom({31, 42}, nullptr), (Point {1, 2}));
    EXPECT_EQ(inner->convertRectTo(Rect(0, 0, 5, 5), outer.get()), Rect(20, 30, 5, 5));
    // Into a view scaled 2x around its center (120, 120): its bounds (0..40) span 80..160.
    expectNear(inner->convertRectTo(Rect(60, 50, 10, 10), scaled.get()), Rect(0, 0, 5, 5));
    // Going out again, the 80 x 80 span at (80, 80) in outer is shifted by outer's (10, 10).
    expectNear(scaled->convertRectTo(Rect(0, 0, 40, 40), nullptr), Rect(90, 90, 80, 80));

    // Another window at another place: through screen coordinates.
    auto other = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto target = std::make_shared<View>(Rect(5, 5, 10, 10));
    other->addSubview(target);
    // inner's (0, 0) is (30, 40) in its window and (30, 60) on screen. That is (30, 60) in the
    // other window, which sits at the origin, and (25, 55) in target at (5, 5).
    EXPECT_EQ(inner->convertPointTo({0, 0}, target.get()), (Point {25, 55}));
    EXPECT_EQ(target->convertPointTo({25, 55}, inner.get()), (Point {0, 0}));
}

TEST(ViewGeometry, AutoresizingFollowsTheSuperviewsSize)
{
    struct Case {
        std::uint32_t mask;
        Rect expected;
    };
    // Superview 100 x 100 grows to 160 x 130; the subview sits at (10, 20, 50, 40), so its margins
    // are left 10, right 40, top 20, bottom 40.
    const Case cases[] = {
        {AutoresizingNone, Rect(10, 20, 50, 40)},
        {AutoresizingFlexibleWidth | AutoresizingFlexibleHeight, Rect(10, 20, 110, 70)},
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin, Rect(70, 50, 50, 40)},
        {AutoresizingFlexibleRightMargin | AutoresizingFlexibleBottomMargin, Rect(10, 20, 50, 40)},
        // Two flexible parts share the change in proportion to their lengths (10:50 and 40:40).
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleWidth, Rect(20, 20, 100, 40)},
        {AutoresizingFlexibleHeight | AutoresizingFlexibleBottomMargin, Rect(10, 20, 50, 55)},
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin, Rect(22, 20, 50, 40)},
    };
    // Worked for the last case: the 60-point growth is split 10:40 between the left and right
    // margins, so the left margin gains 12 and x becomes 22. In the case before it, height and
    // bottom share the 30-point growth 40:40, so the height becomes 55.
    for (auto& c : cases) {
        auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
        auto child = std::make_shared<View>(Rect(10, 20, 50, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(Rect(0, 0, 160, 130));
        expectNear(child->frame(), c.expected);
        SCOPED_TRACE(c.mask);
    }

    // Nothing moves when the superview does not resize its subviews, or only moves.
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 20, 50, 40));
    child->setAutoresizingMask(AutoresizingFlexibleWidth);
    parent->addSubview(child);
    // A move with an unchanged size leaves the child alone. Once autoresizesSubviews is off, even
    // growth to 300 x 300 does not widen it.
    parent->setFrame(Rect(30, 30, 100, 100));
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 300, 300));
    EXPECT_EQ(child->frame(), Rect(10, 20, 50, 40));
}

TEST(HitTesting, FindsTheFrontmostVisibleInteractiveView)
{
    auto window = makeScreenWindow();
    auto back = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto front = std::make_shared<View>(Rect(50, 50, 100, 100));
    auto rotated = std::make_shared<View>(Rect(0, 300, 100, 20));
    rotated->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2)); // 20 wide, 100 tall
    window->addSubview(back);
    back->addSubview(front);
    window->addSubview(rotated);

    struct Case {
        Point point;
        View* expected;
    };
    // In window coordinates back spans 0..200 and front spans 50..150, and points on a right or
    // bottom edge are outside. The rotated view turns about (50, 310) to cover x 40..60 and y
    // 260..360, so (50, 265) hits it and (20, 310) falls through to the window.
    const Case cases[] = {
        {{60, 60}, front.get()},    {{10, 10}, back.get()},     {{149.9, 149.9}, front.get()},
        {{150, 150}, back.get()}, // the right and bottom edges lie outside
        {{200, 100}, window.get()}, {{50, 265}, rotated.get()}, {{20, 310}, window.get()},
    };
    for (auto& c : cases)
        EXPECT_EQ(window->hitTest(c.point, nullptr).get(), c.expected) << c.point;

    // Hidden, nearly transparent and non-interactive views are passed over with their subviews.
    front->setHidden(true);
    EXPECT_EQ(window->hitTest({60, 60}, nullptr), back);
    front->setHidden(false);
    front->setAlpha(0.005);
    // At alpha 0.005 the front view is passed over as if invisible.
    EXPECT_EQ(window->hitTest({60, 60}, nullptr), back);
    front->setAlpha(1);
    back->setUserInteractionEnabled(false);
    // With back not interactive, front inside it is skipped as well, and the window itself is hit.
    EXPECT_EQ(window->hitTest({60, 60}, nullptr), window);

    back->setUserInteractionEnabled(true);
    // A view scaled to nothing cannot be hit.
    front->setTransform(AffineTransform::makeScale(0, 0));
    EXPECT_EQ(window->hitTest({100, 100}, nullptr), back);
    front->setTransform(AffineTransform::identity());

    // A subview outside its superview's bounds cannot be hit there.
    front->setFrame(Rect(180, 180, 100, 100));
    EXPECT_EQ(window->hitTest({220, 220}, nullptr), window);
}

TEST(HitTesting, AnAlertWindowStandsAboveTheKeyWindow)
{
    ScopedSimulatedRunLoop loop;
    std::vector<std::string> log;
    auto alert = std::make_shared<Window>(Rect(40, 200, 240, 80));
    alert->setWindowLevel(WindowLevelAlert);
    alert->addSubview(std::make_shared<RecordingView>(Rect(0, 0, 240, 80), "alert", log));
    // The alert is made key first, and makeScreenWindow then makes main key. The alert still stays
    // last among the visible windows, on top.
    alert->makeKeyAndVisible();

    auto main = makeScreenWindow();
    main->addSubview(std::make_shared<RecordingView>(Screen::main().bounds(), "main", log));
    EXPECT_TRUE(main->isKeyWindow());
    EXPECT_EQ(Application::shared().visibleWindows().back(), alert);

    TouchInput input;
    // (100, 220) is inside the alert's (40, 200, 240, 80) rect and goes to it. (100, 100) is above
    // the alert and reaches the main window.
    input.pointerDown({100, 220});
    input.pointerUp({100, 220});
    input.pointerDown({100, 100});
    input.pointerUp({100, 100});
    EXPECT_EQ(log, (std::vector<std::string> {"alert began", "alert ended", "main began", "main ended"}));
}

TEST(Touches, UnhandledTouchesClimbTheResponderChain)
{
    ScopedSimulatedRunLoop loop;
    std::vector<std::string> log;
    auto window = makeScreenWindow();
    auto container = std::make_shared<RecordingView>(Rect(0, 0, 320, 480), "container", log);
    RecordingController controller(log);
    // The controller's view is a plain View, so its default handling passes touches on to the
    // controller, its next responder.
    controller.setView(std::make_shared<View>(Rect(0, 20, 320, 460)));
    auto leaf = std::make_shared<RecordingView>(Rect(10, 10, 100, 100), "leaf", log, false);
    window->addSubview(container);
    container->addSubview(controller.view());
    controller.view()->addSubview(leaf);

    // leaf passes both on; the controller keeps "began"; "ended" goes past it to the container.
    TouchInput input;
    // The leaf's screen rect is (10, 30)–(110, 130), so the press at (30, 50) hits it.
    input.pointerDown({30, 50});
    input.pointerUp({35, 55});
    EXPECT_EQ(log, (std::vector<std::string> {"leaf began", "controller began", "leaf ended", "container ended"}));
    // These are set at the release point (35, 55). Subtracting the leaf's screen origin (10, 30)
    // gives (25, 25); the container sits at the origin and keeps (35, 55).
    EXPECT_EQ(leaf->lastLocation, (Point {25, 25}));
    EXPECT_EQ(container->lastLocation, (Point {35, 55}));

    // The chain runs leaf, controller view, controller, container, window, application.
    EXPECT_EQ(leaf->nextResponder(), controller.view().get());
    EXPECT_EQ(controller.view()->nextResponder(), &controller);
    EXPECT_EQ(controller.nextResponder(), container.get());
    EXPECT_EQ(container->nextResponder(), window.get());
    EXPECT_EQ(window->nextResponder(), &Application::shared());
}

TEST(Touches, QuickTapsAtThePlaceCountUp)
{
    struct Step {
        double pause; // virtual seconds since the last release
        Point at;
        int expectedTapCount;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each case begins with a 1 s pause, so no earlier tap counts. Gaps of 0.2 s and then 0.3 s,
    // at most 2 points away, count 2 and 3. A 0.5 s gap starts over at 1, and so does a press 20
    // points away, while a quick press at that new place counts 2.
    const Case cases[] = {
        {"double and triple tap", {{1, {50, 50}, 1}, {0.2, {52, 49}, 2}, {0.3, {50, 50}, 3}}},
        {"too slow", {{1, {50, 50}, 1}, {0.5, {50, 50}, 1}}},
        {"too far", {{1, {50, 50}, 1}, {0.1, {50, 70}, 1}, {0.1, {50, 70}, 2}}},
    };
    for (auto& c : cases) {
        ScopedSimulatedRunLoop loop;
        std::vector<std::string> log;
        auto window = makeScreenWindow();
        auto view = std::make_shared<RecordingView>(Screen::main().bounds(), "view", log);
        window->addSubview(view);
        TouchInput input;
        for (auto& step : c.steps) {
            loop->advanceBy(step.pause);
            input.pointerDown(step.at);
            // Checked at both press and release, since both phases update lastTapCount; each press
            // is held for 0.05 s.
            EXPECT_EQ(view->lastTapCount, step.expectedTapCount) << c.name;
            loop->advanceBy(0.05);
            input.pointerUp(step.at);
            EXPECT_EQ(view->lastTapCount, step.expectedTapCount) << c.name;
        }
    }

    // A drag is no tap: the press after it counts 1. A host's own click count wins.
    ScopedSimulatedRunLoop loop;
    std::vector<std::string> log;
    auto window = makeScreenWindow();
    auto view = std::make_shared<RecordingView>(Screen::main().bounds(), "view", log);
    window->addSubview(view);
    TouchInput input;
    // The drag goes 70 points away and back before the release, so the next press, 0.1 s later at
    // the same point, still counts 1.
    input.pointerDown({50, 50});
    input.pointerMoved({120, 50});
    input.pointerMoved({50, 50});
    input.pointerUp({50, 50});
    loop->advanceBy(0.1);
    input.pointerDown({50, 50});
    EXPECT_EQ(view->lastTapCount, 1);
    input.pointerUp({50, 50});
    // A count passed in by the host replaces the computed one.
    input.pointerDown({50, 50}, 5);
    EXPECT_EQ(view->lastTapCount, 5);
}

TEST(Touches, TheTouchStaysWithItsViewAndReportsMovesAndTimes)
{
    ScopedSimulatedRunLoop loop;
    auto window = makeScreenWindow();
    std::vector<std::string> log;
    auto view = std::make_shared<RecordingView>(Rect(0, 0, 100, 100), "view", log);
    window->addSubview(view);

    struct MoveRecorder : View {
        using View::View;
        void touchesMoved(const TouchSet& touches, const Event& event) override
        {
            auto* touch = touches.anyObject();
            moves.push_back({touch->previousLocationInView(this), touch->locationInView(this)});
            timestamps.push_back(event.timestamp());
        }
        std::vector<std::pair<Point, Point>> moves;
        std::vector<double> timestamps;
    };
    // mover covers (10, 10)–(30, 30) on screen, so the press at (15, 15) lands in it at (5, 5).
    auto mover = std::make_shared<MoveRecorder>(Rect(10, 10, 20, 20));
    view->addSubview(mover);

    TouchInput input;
    double start = loop->monotonicNow();
    input.pointerDown({15, 15});
    loop->advanceBy(0.1);
    input.pointerMoved({200, 300}); // far outside: still the same view's touch
    loop->advanceBy(0.1);
    input.pointerMoved({210, 300});
    ASSERT_EQ(mover->moves.size(), 2u);
    // Each move also reports the previous location, and the first one starts from the press point.
    // Locations outside the view stay in its coordinates: (200, 300) minus (10, 10) is (190, 290).
    EXPECT_EQ(mover->moves[0], (std::pair<Point, Point> {{5, 5}, {190, 290}}));
    EXPECT_EQ(mover->moves[1], (std::pair<Point, Point> {{190, 290}, {200, 290}}));
    // Event timestamps follow the virtual clock: two advances of 0.1 s.
    EXPECT_DOUBLE_EQ(mover->timestamps[1] - start, 0.2);
}

TEST(OpenURL, HandsOverOnlyPhoneSchemes)
{
    std::vector<std::string> opened;
    // setURLOpener returns the opener it replaces, which is put back at the end so later tests see
    // the shared application unchanged.
    auto previous = Application::shared().setURLOpener([&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    });
    struct Case {
        const char* url;
        bool handedOver;
    };
    // Only the accepted schemes reach the opener. The uppercase HTTP case shows that the scheme
    // check ignores case.
    const Case cases[] = {
        {"http://example.com/a", true},
        {"https://example.com/", true},
        {"mailto:someone@example.com", true},
        {"tel:555-123", true},
        {"sms:555123", true},
        {"itms://itunes.example.com/app/x", true},
        {"itms-apps://itunes.example.com/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/file", false},
        {"HTTP://EXAMPLE.COM/", true},
    };
    std::vector<std::string> expected;
    for (auto& c : cases) {
        auto url = URL::fromString(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(Application::shared().openURL(*url), c.handedOver) << c.url;
        if (c.handedOver)
            expected.push_back(c.url);
    }
    // opened must equal expected in order, so rejected URLs never reach the opener and each
    // accepted one reaches it once.
    EXPECT_EQ(opened, expected);
    Application::shared().setURLOpener(std::move(previous));
}

TEST(ScreenGeometry, ApplicationFrameFollowsTheStatusBar)
{
    auto& app = Application::shared();
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 320, 480));
    // The status bar takes the top 20 points, and the application frame is the rest of the 320 x
    // 480 screen.
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));
    EXPECT_EQ(Screen::main().applicationFrame(), Rect(0, 20, 320, 460));
    app.setStatusBarHidden(true);
    EXPECT_TRUE(app.statusBarFrame().isEmpty());
    EXPECT_EQ(Screen::main().applicationFrame(), Rect(0, 0, 320, 480));
    // Shown again so later tests start with the status bar visible.
    app.setStatusBarHidden(false);
}

namespace {

// Moves the layer's x position by `offset` for `duration` seconds from when it was added.
class ShiftAnimation : public LayerAnimation {
public:
    ShiftAnimation(double offset, double duration)
        : m_offset(offset)
        , m_duration(duration)
    {
    }
    // Works on the values passed in, not on the layer's model. It shifts position.x only while
    // less than the duration has passed since attaching, and isRunning uses the same test, so the
    // effect and the running state end together.
    void apply(LayerValues& values, double time) const override
    {
        if (time - m_start < m_duration)
            values.position.x += m_offset;
    }
    bool isRunning(double time) const override { return time - m_start < m_duration; }
    // The attach time becomes the start that both apply and isRunning measure from. Detachments
    // are counted so a test can tell when the layer let the animation go.
    void didAttach(Layer&, double time) override { m_start = time; }
    void didDetach(Layer&) override { ++detachCount; }
    int detachCount {0};

private:
    double m_offset;
    double m_duration;
    double m_start {0};
};

} // namespace

TEST(Layers, AnimationsShapeThePresentationAndKeepTheScreenAnimating)
{
    ScopedSimulatedRunLoop loop;
    int redrawRequests = 0;
    // The handler counts redraw requests, and the previous handler is restored at the end.
    auto previousHandler = Screen::main().setRedrawHandler([&] { ++redrawRequests; });
    // Marks the screen as drawn, which clears any pending request so later requests are counted
    // afresh; this is repeated after the window is set up.
    Screen::main().didRedraw();

    auto window = makeScreenWindow();
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    window->addSubview(view);
    Screen::main().didRedraw();
    redrawRequests = 0;
    EXPECT_FALSE(Screen::main().isAnimating());

    auto first = std::make_shared<ShiftAnimation>(100, 1.0);
    view->layer().addAnimation(first, "move");
    view->layer().addAnimation(std::make_shared<ShiftAnimation>(1, 2.0)); // without a key
    EXPECT_EQ(redrawRequests, 1); // one request until the host redraws
    // The presentation adds both shifts to the model center x of 5, giving 5 + 100 + 1 = 106. The
    // model value stays 5, and only the keyed animation is listed.
    EXPECT_EQ(view->layer().presentationValues().position.x, 106);
    EXPECT_EQ(view->layer().modelValues().position.x, 5);
    EXPECT_EQ(view->layer().animationKeys(), std::vector<std::string> {"move"});
    EXPECT_TRUE(Screen::main().isAnimating());

    // Replacing the animation under a key detaches the old one.
    auto second = std::make_shared<ShiftAnimation>(50, 0.5);
    view->layer().addAnimation(second, "move");
    EXPECT_EQ(first->detachCount, 1);
    // With the replacement: 5 + 50 + 1 = 56.
    EXPECT_EQ(view->layer().presentationValues().position.x, 56);

    loop->advanceBy(1.0);
    // After 1 s the 0.5 s animation has ended and only the 2 s one still adds 1, giving 6.
    EXPECT_EQ(view->layer().presentationValues().position.x, 6);
    EXPECT_TRUE(Screen::main().isAnimating());
    loop->advanceBy(1.0);
    // At 2 s the unkeyed animation ends too, and nothing keeps the screen animating.
    EXPECT_FALSE(Screen::main().isAnimating());

    view->layer().removeAnimationForKey("move");
    // Removing by key detaches the second animation once and leaves no keys.
    EXPECT_EQ(second->detachCount, 1);
    EXPECT_EQ(view->layer().animationKeys(), std::vector<std::string> {});
    Screen::main().setRedrawHandler(std::move(previousHandler));
}

TEST(Keyboard, TypedTextGoesToTheKeyWindowsFirstResponder)
{
    // Can become first responder and collects inserted text; deleteBackward drops the last
    // character.
    struct Field : View {
        using View::View;
        bool canBecomeFirstResponder() const override { return true; }
        void insertText(std::string_view text) override { typed += text; }
        void deleteBackward() override { typed.pop_back(); }
        std::string typed;
    };
    auto window = makeScreenWindow();
    auto first = std::make_shared<Field>(Rect(0, 0, 10, 10));
    auto second = std::make_shared<Field>(Rect(0, 0, 10, 10));
    auto plain = std::make_shared<View>();
    window->addSubview(first);
    window->addSubview(second);
    window->addSubview(plain);

    // A plain view refuses first responder, and so does a field that is in no window. With no
    // first responder, sendText reports that nothing received the text.
    EXPECT_FALSE(plain->becomeFirstResponder());
    EXPECT_FALSE(std::make_shared<Field>()->becomeFirstResponder()); // not in a window
    EXPECT_FALSE(Application::shared().sendText("x"));

    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_TRUE(Application::shared().sendText("ab"));
    // "ab" followed by one delete leaves "a".
    EXPECT_TRUE(Application::shared().sendDeleteBackward());
    // Making second the first responder takes the role from first, so "c" reaches second only.
    ASSERT_TRUE(second->becomeFirstResponder());
    EXPECT_FALSE(first->isFirstResponder());
    Application::shared().sendText("c");
    EXPECT_EQ(first->typed, "a");
    EXPECT_EQ(second->typed, "c");

    // Leaving the window gives the keyboard up.
    second->removeFromSuperview();
    // Once out of the window, the field is no longer first responder and nothing receives text.
    EXPECT_FALSE(second->isFirstResponder());
    EXPECT_FALSE(Application::shared().sendText("d"));
}
