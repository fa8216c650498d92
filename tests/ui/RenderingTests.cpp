/*
 * Checks how view trees are drawn by rendering through the simulated host and sampling pixels at
 * chosen points against expected colours. SimHost renders the whole screen and reports whether a
 * new frame is needed. ViewRenderer::snapshot draws a single view, and ScreenRenderer::render
 * draws one plane of the screen and returns where native views must be placed. Further tests cover
 * label font shrinking and alignment, the activity indicator's timing on the virtual clock,
 * scripted gestures in virtual time, and PNG output with its error path.
 */
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/ui/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include <unistd.h>

using namespace platform;

namespace {

constexpr Color red = Color::redColor();
constexpr Color green = Color::greenColor();
constexpr Color blue = Color::blueColor();
constexpr Color white = Color::whiteColor();
constexpr Color black = Color::blackColor();

// Compares every channel, alpha included, within the tolerance, and prints the point and the
// actual colour on failure. 0.02 allows small rounding from blending, and callers pass a wider
// value where an image is scaled.
void expectColor(const Image& image, int x, int y, const Color& expected, double tolerance = 0.02)
{
    Color actual = image.colorAt(x, y);
    EXPECT_NEAR(actual.red, expected.red, tolerance) << "at " << x << "," << y << ": " << actual;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << "at " << x << "," << y << ": " << actual;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << "at " << x << "," << y << ": " << actual;
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << "at " << x << "," << y << ": " << actual;
}

std::shared_ptr<View> coloredView(const Rect& frame, const Color& color)
{
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(color);
    return view;
}

// A 2 x 2 picture: red, green on top; blue, white below.
std::shared_ptr<const Image> quadrantImage()
{
    // Each quadrant is filled as a 1 x 1 rectangle in the image's own pixel coordinates, and
    // takeImage returns the picture once all four are drawn.
    ImageContext context({2, 2});
    auto& gc = context.context();
    const std::pair<Rect, Color> quadrants[]
        = {{Rect(0, 0, 1, 1), red}, {Rect(1, 0, 1, 1), green}, {Rect(0, 1, 1, 1), blue}, {Rect(1, 1, 1, 1), white}};
    for (auto& [rect, color] : quadrants) {
        gc.setFillColor(color);
        gc.fillRect(rect);
    }
    return context.takeImage();
}

// Counts pixels in a rectangle whose colour is far from the given one.
int pixelsDifferingFrom(const Image& image, const Rect& rect, const Color& color)
{
    // Visits whole pixels from the truncated minimum up to, but not including, the truncated
    // maximum, in both directions. Only red, green and blue count; alpha is ignored. The summed
    // absolute difference must be above 0.3: pure red against white differs by 2 and counts, while
    // (0.9, 0.9, 0.9) against white sums to about 0.3 and does not.
    int count = 0;
    for (int y = int(rect.minY()); y < int(rect.maxY()); ++y) {
        for (int x = int(rect.minX()); x < int(rect.maxX()); ++x) {
            Color c = image.colorAt(x, y);
            if (std::abs(c.red - color.red) + std::abs(c.green - color.green) + std::abs(c.blue - color.blue) > 0.3)
                ++count;
        }
    }
    return count;
}

} // namespace

TEST(Rendering, AViewTreeLandsOnTheScreenWithTransformsAlphaAndClipping)
{
    ScopedSimulatedRunLoop loop;
    SimHost host;
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(white);
    window->makeKeyAndVisible();

    // A view scaled to nothing draws nothing and does not spoil what comes after it.
    auto collapsed = coloredView(Rect(0, 0, 320, 480), red);
    // Scale 0 leaves this full-screen red view with no area, so every white sample further down
    // also checks that it drew nothing.
    collapsed->setTransform(AffineTransform::makeScale(0, 0));
    window->addSubview(collapsed);

    // The red child sits at (50, 50) inside the blue view, which puts it at (60, 80)–(160, 180) on
    // screen. Only the part inside the blue view's (10, 30)–(110, 130) may show, so (100, 120) is
    // red and (120, 140) is white.
    auto clipper = coloredView(Rect(10, 30, 100, 100), blue);
    clipper->setClipsToBounds(true);
    clipper->addSubview(coloredView(Rect(50, 50, 100, 100), red)); // half of it sticks out
    window->addSubview(clipper);

    auto translucent = coloredView(Rect(150, 30, 50, 50), black);
    translucent->setAlpha(0.5);
    window->addSubview(translucent);

    auto hidden = coloredView(Rect(210, 30, 50, 50), red);
    hidden->setHidden(true);
    window->addSubview(hidden);

    // 40 x 20 turned a quarter: 20 wide and 40 tall around its center (250, 120).
    auto turned = coloredView(Rect(230, 110, 40, 20), green);
    // Rotation is about the center (250, 120), so the view now spans x 240..260 and y 100..140.
    // The point (250, 102) is inside it only after the turn, and (235, 120) only before it.
    turned->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    window->addSubview(turned);

    auto picture = std::make_shared<ImageView>(quadrantImage());
    // The 2 x 2 image is stretched to 40 x 40, so each source pixel covers 20 x 20 points. The
    // samples sit 4 points in from each outer corner, and the wider tolerance allows for any
    // filtering from the scaling.
    picture->setFrame(Rect(10, 200, 40, 40));
    window->addSubview(picture);

    auto image = host.renderScreen();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size {320, 480}));
    expectColor(*image, 1, 1, black); // status bar
    expectColor(*image, 300, 300, white); // window background
    expectColor(*image, 20, 40, blue); // clipping view
    expectColor(*image, 100, 120, red); // subview inside the clip
    expectColor(*image, 120, 140, white); // subview outside the clip
    expectColor(*image, 175, 55, Color::colorWithWhite(0.5)); // half-transparent black on white
    expectColor(*image, 230, 50, white); // hidden view
    expectColor(*image, 250, 102, green); // turned view: taller than its frame was
    expectColor(*image, 235, 120, white); //   and narrower
    constexpr double filtered = 0.1; // picture scaled 20x: four quadrants
    expectColor(*image, 14, 204, red, filtered);
    expectColor(*image, 46, 204, green, filtered);
    expectColor(*image, 14, 236, blue, filtered);
    expectColor(*image, 46, 236, white, filtered);
    // This render met the pending request, so nothing is pending until a view changes.
    EXPECT_FALSE(host.needsFrame());

    // A change asks for a frame; the next render shows it.
    translucent->setAlpha(1);
    EXPECT_TRUE(host.needsFrame());
    expectColor(*host.renderScreen(), 175, 55, black);
}

TEST(Rendering, NormalWindowsBelowTheStatusBarAndAlertsAbove)
{
    ScopedSimulatedRunLoop loop;
    SimHost host;
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(white);
    window->makeKeyAndVisible();
    auto alert = std::make_shared<Window>(Rect(0, 0, 320, 100));
    alert->setBackgroundColor(red);
    // The alert level puts this window above the status bar, while normal windows stay below it.
    alert->setWindowLevel(WindowLevelAlert);
    alert->makeKeyAndVisible();
    // The key window again: it stays below the alert level.
    window->makeKeyAndVisible();

    auto image = host.renderScreen();
    // (1, 1) lies in both the status bar and the 100-point-high alert, so red there shows the
    // alert is drawn after the status bar. (1, 150) is below the alert and shows the main window.
    expectColor(*image, 1, 1, red);
    expectColor(*image, 1, 50, red);
    expectColor(*image, 1, 150, white);

    // With the alert hidden, the black status bar shows again at the top, and the main window
    // shows at (1, 50).
    alert->setHidden(true);
    image = host.renderScreen();
    expectColor(*image, 1, 1, black);
    expectColor(*image, 1, 50, white);
}

TEST(Rendering, SnapshotDrawsAViewInItsOwnCoordinates)
{
    auto view = coloredView(Rect(100, 100, 30, 20), blue);
    view->setBounds(Rect(10, 10, 30, 20)); // content scrolled by 10, 10
    view->addSubview(coloredView(Rect(10, 10, 5, 5), red));
    view->setTransform(AffineTransform::makeScale(3, 3)); // not part of the snapshot

    // The snapshot is bounds-sized, 30 x 20, and starts at the bounds origin (10, 10). The red
    // child at (10, 10) therefore lands at (0, 0)–(5, 5), so (2, 2) is red and (7, 7) is blue. The
    // 3x transform would make the frame 90 x 60, yet the image stays 30 x 20.
    auto snapshot = ViewRenderer::snapshot(*view);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), (Size {30, 20}));
    expectColor(*snapshot, 2, 2, red);
    expectColor(*snapshot, 7, 7, blue);
    expectColor(*snapshot, 29, 19, blue);

    // A view made without a frame gives nullptr rather than an empty image.
    EXPECT_EQ(ViewRenderer::snapshot(*std::make_shared<View>()), nullptr);
}

TEST(Rendering, NativeViewsSplitTheScreenIntoTwoPlanes)
{
    ScopedSimulatedRunLoop loop;
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(white);
    window->makeKeyAndVisible();
    // The native view is at y 50 inside the container, and the container is at y 70, so its screen
    // rect starts at y 120. The container's 0.5 alpha is the alpha reported for the placement.
    auto native = std::make_shared<NativeView>(Rect(0, 50, 320, 200));
    native->setBackgroundColor(green); // its stand-in colour where no widget shows it
    auto container = coloredView(Rect(0, 70, 320, 410), red);
    container->setAlpha(0.5);
    window->addSubview(coloredView(Rect(0, 20, 320, 50), blue));
    window->addSubview(container);
    container->addSubview(native);
    auto spinner = coloredView(Rect(150, 180, 20, 20), black); // stands above the widget
    window->addSubview(spinner);

    // Renders one plane into a screen-sized image and hands back the native-view placements that
    // this plane reported. The vector is overwritten on every call.
    auto renderPlane = [](ViewRenderer::Plane plane, std::vector<NativeViewPlacement>& placements) {
        ImageContext context(Screen::size);
        placements = ScreenRenderer::render(context.context(), plane);
        return context.takeImage();
    };
    std::vector<NativeViewPlacement> placements;
    auto below = renderPlane(ViewRenderer::Plane::BelowNativeViews, placements);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].view, native.get());
    EXPECT_EQ(placements[0].screenRect, Rect(0, 120, 320, 200));
    EXPECT_DOUBLE_EQ(placements[0].alpha, 0.5);
    expectColor(*below, 10, 30, blue);
    expectColor(*below, 10, 400, Color::colorWithRGBA(1, 0.5, 0.5)); // half red on white
    expectColor(*below, 10, 200, Color::colorWithRGBA(1, 0.5, 0.5)); // no stand-in below the widget
    expectColor(*below, 160, 190, Color::colorWithRGBA(1, 0.5, 0.5)); // the spinner is not here

    // Only what is in front of the native view is drawn in this plane. Everything behind it is
    // left transparent, as the clear sample at (10, 30) shows.
    auto above = renderPlane(ViewRenderer::Plane::AboveNativeViews, placements);
    expectColor(*above, 160, 190, black);
    expectColor(*above, 10, 30, Color::clearColor());
    expectColor(*above, 1, 1, black); // the status bar comes after the windows

    // Without planes the stand-in is drawn in place.
    auto all = renderPlane(ViewRenderer::Plane::All, placements);
    EXPECT_TRUE(placements.empty());
    // With Plane::All the green background is drawn inside the half-transparent container. Green
    // replaces red within the container before the 0.5 alpha applies, which gives (0.5, 1, 0.5)
    // over white.
    expectColor(*all, 10, 200, Color::colorWithRGBA(0.5, 1, 0.5));
}

TEST(Labels, ShrinkToFitTheirWidthDownToTheMinimum)
{
    const std::string text = "Woot. Your lips are perfect.";
    auto label = std::make_shared<Label>(Rect(0, 0, 120, 30));
    label->setText(text);
    label->setFont(Font::systemFontOfSize(20));
    EXPECT_EQ(label->fontForDrawing().pointSize(), 20); // shrinking is off by default

    // With shrinking on, fontForDrawing picks a size between the minimum and the set 20 at which
    // the single line fits the 120-point width, so the layout is not truncated.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(6);
    double shrunk = label->fontForDrawing().pointSize();
    EXPECT_LT(shrunk, 20);
    EXPECT_GE(shrunk, 6);
    EXPECT_LE(TextLayout::sizeWithFont(text, label->fontForDrawing()).width, 120);
    EXPECT_FALSE(label->textLayout()->isTruncated());

    // Never below the minimum: the text is then cut.
    label->setMinimumFontSize(16);
    // The text does not fit at 16, so the font stops at the minimum and the layout reports
    // truncation.
    EXPECT_EQ(label->fontForDrawing().pointSize(), 16);
    EXPECT_TRUE(label->textLayout()->isTruncated());

    // Text that fits keeps its font; labels of several lines wrap instead of shrinking.
    label->setText("Hi");
    EXPECT_EQ(label->fontForDrawing().pointSize(), 20);
    label->setText(text);
    // numberOfLines 0 allows any number of lines, and with the frame 200 tall the text wraps
    // instead of shrinking.
    label->setNumberOfLines(0);
    label->setFrame(Rect(0, 0, 120, 200));
    EXPECT_EQ(label->fontForDrawing().pointSize(), 20);
    EXPECT_GT(label->textLayout()->lineCount(), 1);
}

TEST(Labels, DrawTheirTextCentredVertically)
{
    auto label = std::make_shared<Label>(Rect(0, 0, 200, 100));
    label->setText("Kiss");
    label->setTextColor(red);
    // textRect is the area where the text is drawn: less than 30 points tall and centred on y 50
    // of the 100-point label.
    Rect textRect = label->textRect();
    EXPECT_NEAR(textRect.midY(), 50, 1);
    EXPECT_LT(textRect.height(), 30);

    auto image = ViewRenderer::snapshot(*label);
    ASSERT_TRUE(image);
    EXPECT_GT(pixelsDifferingFrom(*image, textRect, white), 20);
    // The bands above and below leave a one-pixel gap on each side of textRect: one ends at minY -
    // 1 and the other starts at maxY + 1. Pixels touching its edge are therefore not checked.
    EXPECT_EQ(pixelsDifferingFrom(*image, Rect(0, 0, 200, textRect.minY() - 1), white), 0);
    EXPECT_EQ(pixelsDifferingFrom(*image, Rect(0, textRect.maxY() + 1, 200, 100 - textRect.maxY() - 1), white), 0);
    // Left aligned: nothing on the right half.
    EXPECT_EQ(pixelsDifferingFrom(*image, Rect(100, 0, 100, 100), white), 0);

    label->setTextAlignment(TextAlignment::Right);
    image = ViewRenderer::snapshot(*label);
    // Right aligned, the text moves into the right half, so the left half must now be blank.
    EXPECT_EQ(pixelsDifferingFrom(*image, Rect(0, 0, 100, 100), white), 0);
}

TEST(ActivityIndicator, SpinsWithTheRunLoopClockAndHidesWhenStopped)
{
    ScopedSimulatedRunLoop loop;
    SimHost host;
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(black);
    window->makeKeyAndVisible();
    // The WhiteLarge style is 37 x 37, centred here at (160, 240). The indicator starts hidden
    // because it hides while stopped.
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setCenter({160, 240});
    window->addSubview(spinner);
    EXPECT_EQ(spinner->bounds().size, (Size {37, 37}));
    EXPECT_TRUE(spinner->isHidden());

    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(Screen::main().isAnimating());
    // While it animates, the screen asks for another frame even right after a render.
    host.renderScreen();
    EXPECT_TRUE(host.needsFrame());

    // The bright spoke points up at first and a quarter turn later to the right.
    auto brightness = [](const Image& image, int x, int y) { return image.colorAt(x, y).red; };
    auto image = host.renderScreen();
    double up = brightness(*image, 160, 226);
    double right = brightness(*image, 174, 240);
    EXPECT_GT(up, right + 0.3);
    // A quarter second advances the step by three, and after one second in all it is back at 0. In
    // between, the bright spoke has moved from up to the right.
    loop->advanceBy(0.25);
    EXPECT_EQ(spinner->currentStep(), 3);
    image = host.renderScreen();
    EXPECT_GT(brightness(*image, 174, 240), brightness(*image, 160, 226) + 0.1);
    loop->advanceBy(0.75);
    EXPECT_EQ(spinner->currentStep(), 0);

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(Screen::main().isAnimating());

    auto gray = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    // With hiding while stopped turned off, the Gray style (20 x 20) stays visible without ever
    // starting.
    gray->setHidesWhenStopped(false);
    EXPECT_EQ(gray->bounds().size, (Size {20, 20}));
    EXPECT_FALSE(gray->isHidden());
}

TEST(SimHost, ScriptedGesturesRunInVirtualTime)
{
    ScopedSimulatedRunLoop loop;
    SimHost host;
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->makeKeyAndVisible();

    // Logs each phase with the touch's location in the tracker's own coordinates and its tap
    // count, and keeps the touch timestamp alongside.
    struct Tracker : View {
        using View::View;
        void touchesBegan(const TouchSet& t, const Event&) override { record("began", t); }
        void touchesMoved(const TouchSet& t, const Event&) override { record("moved", t); }
        void touchesEnded(const TouchSet& t, const Event&) override { record("ended", t); }
        void record(const char* phase, const TouchSet& touches)
        {
            auto* touch = touches.anyObject();
            Point p = touch->locationInView(this);
            log.push_back(std::string(phase) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " x"
                          + std::to_string(touch->tapCount()));
            times.push_back(touch->timestamp());
        }
        std::vector<std::string> log;
        std::vector<double> times;
    };
    // The tracker starts at y 20, so logged y values are 20 less than the screen points: (10, 30)
    // is logged as 10,10.
    auto tracker = std::make_shared<Tracker>(Rect(0, 20, 320, 460));
    window->addSubview(tracker);

    // drag presses at the first point, moves through the others one every 0.1 s, and lifts 0.1 s
    // after the last move, so ended minus began is 0.3 s.
    host.drag({{10, 30}, {20, 40}, {30, 50}}, 0.1);
    host.advance(1);
    // doubleTap taps twice at one point. The second tap counts 2 and begins defaultDoubleTapGap
    // after the first one ends.
    host.doubleTap({100, 120});
    EXPECT_EQ(
        tracker->log,
        (std::vector<std::string> {"began 10,10 x1", "moved 20,20 x1", "moved 30,30 x1", "ended 30,30 x1",
                                   "began 100,100 x1", "ended 100,100 x1", "began 100,100 x2", "ended 100,100 x2"}));
    EXPECT_NEAR(tracker->times[3] - tracker->times[0], 0.3, 1e-9);
    EXPECT_NEAR(tracker->times[6] - tracker->times[5], SimHost::defaultDoubleTapGap, 1e-9);
}

TEST(SimHost, WritesTheScreenAsPNG)
{
    ScopedSimulatedRunLoop loop;
    SimHost host;
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(green);
    window->makeKeyAndVisible();

    // The process id in the file name keeps concurrent test runs from writing the same file.
    auto path = std::filesystem::temp_directory_path() / ("orvex-sim-" + std::to_string(::getpid()) + ".png");
    ASSERT_FALSE(host.writePNG(path.string()).isError());
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses stop the declaration from parsing as a function, and the empty braces
    // give the end iterator.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    // The file is removed before the decoded result is checked, so a failed decode still leaves no
    // file behind.
    std::filesystem::remove(path);
    auto decoded = Image::imageWithData(bytes);
    ASSERT_TRUE(decoded);
    expectColor(*decoded, 160, 300, green);

    // Writing into a directory that does not exist fails, and the error message names the path.
    auto failure = host.writePNG("/nonexistent-dir/screen.png");
    ASSERT_TRUE(failure.isError());
    EXPECT_NE(failure.error().message.find("/nonexistent-dir/screen.png"), std::string::npos);
}
