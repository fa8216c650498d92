/*
 * Tests for the flex ad element views, covering how they record touches, how they start animations
 * when they appear, and how they draw bevelled pictures and gradients. The ElementTouches fixture
 * puts each element inside a root container on a simulated window. The touch tests then drive
 * touches through SimHost and compare the recorded "end,x,y,time" strings, seen in element
 * coordinates and in root coordinates. The drawing tests render a single view offscreen at eight
 * pixels a point and check chosen pixels against expected colours within a small tolerance.
 */
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexGradientView.h"
#include "ads/flex/OrvexImageView.h"
#include "ads/flex/OrvexLabelView.h"
#include "ads/flex/OrvexPlainView.h"
#include "platform/animation/BasicAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/ui/Printers.h"
#include "json/CJSONSerializer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace orvex;
using platform::Color;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr Color red = Color::redColor();
constexpr Color blue = Color::blueColor();
constexpr Color dark = Color::colorWithWhite(0.2);
constexpr Color light = Color::colorWithWhite(0.9);
constexpr Color clear = Color::clearColor();

// Turns an optional history into its JSON text, or "none" when there is no value, so a failed
// expectation prints something readable.
std::string text(const std::optional<json::Value>& value)
{
    return value ? json::CJSONSerializer().serializeObject(*value) : "none";
}

// The flex views in a container at the top left of the simulated screen.
class ElementTouches : public testing::Test {
protected:
    ElementTouches()
    {
        window->makeKeyAndVisible();
        // The touchable area covers the container's whole 320 x 70 bounds, so every touch point
        // these tests use lies inside it.
        container->setTouchableArea(container->bounds());
        window->addSubview(container);
    }

    // Builds an element of the given type, links it to the root container and adds it as a
    // subview; the label test relies on that link when it expects the container to record the same
    // touch.
    template <typename ElementView> std::shared_ptr<ElementView> addElement(Rect frame)
    {
        auto element = std::make_shared<ElementView>(frame);
        element->setContainerView(container);
        container->addSubview(element);
        return element;
    }

    // Members are built in declaration order, so the simulated run loop and host exist before the
    // window and the container are created.
    platform::ScopedSimulatedRunLoop loop;
    platform::SimHost host;
    std::shared_ptr<platform::Window> window {std::make_shared<platform::Window>(platform::Screen::main().bounds())};
    std::shared_ptr<OrvexFlexAdContainerView> container {
        std::make_shared<OrvexFlexAdContainerView>(Rect(0, 0, 320, 70))};
};

} // namespace

TEST_F(ElementTouches, ALabelRecordsItsTouchesAndPassesThemToTheRootView)
{
    auto label = addElement<OrvexLabelView>(Rect(20, 30, 100, 20));
    label->setText("Kiss like a pro");
    host.render();
    host.advance(4);
    host.touchDown({30, 35});
    EXPECT_TRUE(container->touched()) << "the root view got the begin";
    host.touchUp({30, 35});
    // Worked example: the touch at (30, 35) minus the label's origin (20, 30) gives (10, 5); the
    // time 4 is the advance after the first render; a leading 0 marks the begin and 1 the end.
    EXPECT_EQ(label->storedTouches(), (OrvexTouchHistory {"0,10,5,4.000000", "1,10,5,4.000000"}));
    EXPECT_EQ(text(label->userInteractionHistory()), R"({"touches":["0,10,5,4.000000","1,10,5,4.000000"]})");
    // The container sits at the origin, so its own record keeps the screen point (30, 35).
    EXPECT_EQ(container->storedTouches(), (OrvexTouchHistory {"0,30,35,4.000000", "1,30,35,4.000000"}));
}

TEST_F(ElementTouches, EveryKindButTheGradientReportsTheTouchesItReceived)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<platform::View>()> make;
        bool reports;
    };
    const Case cases[] = {
        {"label", [&] { return addElement<OrvexLabelView>(Rect(0, 0, 50, 50)); }, true},
        {"image", [&] { return addElement<OrvexImageView>(Rect(0, 0, 50, 50)); }, true},
        {"plain", [&] { return addElement<OrvexPlainView>(Rect(0, 0, 50, 50)); }, true},
        {"gradient",
         [&] {
             // The gradient is added directly, with no container link, unlike the other three
             // cases.
             auto gradient = std::make_shared<OrvexGradientView>(Rect(0, 0, 50, 50), blue, 0.5f, 0.4375f);
             container->addSubview(gradient);
             return gradient;
         },
         false},
    };
    host.render();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = c.make();
        // Every kind must implement the flex protocol; the ASSERT stops the loop at the first case
        // that does not.
        auto* flexView = dynamic_cast<OrvexFlexAdViewProtocol*>(view.get());
        ASSERT_TRUE(flexView);
        flexView->setUiTag("tagged");
        EXPECT_FALSE(flexView->userInteractionHistory()) << "untouched";
        host.advance(1);
        // The x of 12.4 appears as 12 in the expected record, so the recorded coordinates are
        // whole numbers.
        host.touchDown({12.4, 20});
        host.advance(0.5);
        // The move is not part of the expected history; only the begin and the end are listed.
        host.touchMove({13, 21});
        host.touchUp({14, 22});
        if (c.reports) {
            // Time keeps running across the cases, so the begin time is derived from the ad clock
            // now, minus the 0.5 s between down and up.
            const double began = container->timeIntervalSinceFirstRender() - 0.5;
            const auto line = [](int end, int x, int y, double time) {
                return std::to_string(end) + "," + std::to_string(x) + "," + std::to_string(y) + ","
                    + std::to_string(time);
            };
            EXPECT_EQ(text(flexView->userInteractionHistory()),
                      R"({"touches":[")" + line(0, 12, 20, began) + R"(",")" + line(1, 14, 22, began + 0.5) + R"("]})");
        } else {
            EXPECT_FALSE(flexView->userInteractionHistory());
        }
        // Removing the element keeps it from catching the next case's touches at the same frame.
        view->removeFromSuperview();
    }
}

TEST(ElementAppearance, EachKindStartsItsAnimationUnderNoKey)
{
    platform::ScopedSimulatedRunLoop loop;
    const Rect frame(0, 0, 50, 50);
    std::shared_ptr<platform::View> views[] = {
        std::make_shared<OrvexLabelView>(frame),
        std::make_shared<OrvexImageView>(frame),
        std::make_shared<OrvexPlainView>(frame),
        std::make_shared<OrvexGradientView>(frame, blue, 0.5f, 0.4375f),
        std::make_shared<OrvexFlexAdContainerView>(frame),
    };
    for (const auto& view : views) {
        auto* flexView = dynamic_cast<OrvexFlexAdViewProtocol*>(view.get());
        ASSERT_TRUE(flexView);
        flexView->viewDidAppear();
        EXPECT_FALSE(view->layer().hasAnimations()) << "no animation adds nothing";
        auto animation = platform::BasicAnimation::animationWithKeyPath(platform::Layer::opacityKey);
        animation->setFromValue(0.0);
        animation->setToValue(1.0);
        flexView->setAnimation(animation);
        flexView->viewDidAppear();
        EXPECT_TRUE(view->layer().hasAnimations());
        // Animations are present but the key list is empty, which shows the animation was added
        // under no key.
        EXPECT_TRUE(view->layer().animationKeys().empty());
        EXPECT_EQ(flexView->animation(), animation);
    }
}

namespace {

// At 8 pixels a point, 0.5 point is 4 pixels and 0.25 point is 2 pixels.
constexpr double kScale = 8;

// The view drawn on its own at eight pixels a point, so that half and quarter points land on
// whole pixels.
std::shared_ptr<const Image> renderMagnified(platform::View& view)
{
    const Size size = view.bounds().size;
    // The context is sized in pixels and the scale maps points onto them.
    platform::ImageContext image({size.width * kScale, size.height * kScale});
    image.context().scale(kScale, kScale);
    platform::ViewRenderer(image.context()).renderInOwnCoordinates(view);
    return image.takeImage();
}

Color colorAtPoint(const Image& image, Point p)
{
    // Floor picks the pixel that contains the point, e.g. (0.1, 30) reads pixel (0, 240).
    return image.colorAt(int(std::floor(p.x * kScale)), int(std::floor(p.y * kScale)));
}

void expectColor(const Image& image, Point p, const Color& expected, const char* what)
{
    const Color actual = colorAtPoint(image, p);
    const double tolerance = 0.03;
    // Alpha is always compared; the colour channels are skipped when the expected alpha is 0, so
    // any fully clear pixel matches clear.
    const bool same = std::abs(actual.alpha - expected.alpha) <= tolerance
        && (expected.alpha == 0
            || (std::abs(actual.red - expected.red) <= tolerance && std::abs(actual.green - expected.green) <= tolerance
                && std::abs(actual.blue - expected.blue) <= tolerance));
    EXPECT_TRUE(same) << what << " at " << p << ": " << actual << ", expected " << expected;
}

std::shared_ptr<const Image> solidImage(Size size, const Color& color)
{
    platform::ImageContext context(size);
    context.context().setFillColor(color);
    context.context().fillRect(Rect({0, 0}, size));
    return context.takeImage();
}

// A 100 x 60 view with a 10 x 10 red picture, a 0.5 point bevel line of radius 6.5, dark and light
// bevel colours, and the given corner meeting point.
std::shared_ptr<OrvexImageView> beveledImageView(float meetingPoint)
{
    auto view = std::make_shared<OrvexImageView>(Rect(0, 0, 100, 60));
    view->setImage(solidImage({10, 10}, red));
    view->setBeveled(true);
    view->setBevelWidth(0.5f);
    view->setBevelRadius(6.5f);
    view->setBevelCornerMeetingPoint(meetingPoint);
    view->setBevelDarkColor(dark);
    view->setBevelLightColor(light);
    return view;
}

// The point at `angle` on a circle.
Point onCircle(Point centre, double radius, double angle)
{
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

} // namespace

TEST(ElementDrawing, TheBevelledPictureSitsInItsClipInsideTheBevel)
{
    using std::numbers::pi;
    auto view = beveledImageView(0.5f);
    auto picture = renderMagnified(*view);
    ASSERT_TRUE(picture);
    struct Probe {
        Point point;
        Color color;
        const char* what;
    };
    // A radius of 7 about (7.5, 7.5) reaches x = 0.5, the inner edge of the bevel.
    const Point clipCorner {7.5, 7.5}; // top left, radius 7
    // 6.75 - 6.5 = 0.25, the middle of the 0.5 wide bevel line, so the probes on this circle sit
    // on the line's centre.
    const Point bevelCorner {6.75, 6.75}; // top left, radius 6.5
    // The top and left edges draw dark and the bottom and right edges light; in the two mixed
    // corners, each half takes the colour of the edge it touches.
    const Probe probes[] = {
        {{0.1, 30}, dark, "the left bevel, 0 to 0.5"},
        {{0.6, 30}, red, "the picture from the clip's left side at 0.5"},
        {{98.9, 30}, red, "the picture up to 99"},
        {{99.2, 30}, clear, "the strip between the picture and the clip"},
        {{99.8, 30}, light, "the right bevel, 99.5 to 100"},
        {{50, 0.2}, dark, "the top bevel"},
        {{50, 0.7}, clear, "the strip above the picture, which starts at 1"},
        {{50, 1.1}, red, "the top of the picture"},
        {{50, 59.4}, red, "the picture down to the clip's bottom at 59.5"},
        {{50, 59.8}, light, "the bottom bevel"},
        {onCircle(clipCorner, 6.8, 5 * pi / 4), red, "inside the clip's corner"},
        {onCircle(clipCorner, 7.2, 5 * pi / 4), clear, "outside the clip's corner, inside the bevel"},
        {onCircle(bevelCorner, 6.5, 5 * pi / 4), dark, "on the bevel's corner"},
        {onCircle(bevelCorner, 6.68, 5 * pi / 4), dark, "the outer half of the bevel's corner line"},
        {onCircle({93.25, 6.75}, 6.5, 3 * pi / 2 + pi / 8), dark, "top right, next to the top"},
        {onCircle({93.25, 6.75}, 6.5, 2 * pi - pi / 8), light, "top right, next to the right"},
        {onCircle({6.75, 53.25}, 6.5, pi / 2 + pi / 8), light, "bottom left, next to the bottom"},
        {onCircle({6.75, 53.25}, 6.5, pi - pi / 8), dark, "bottom left, next to the left"},
    };
    for (const auto& probe : probes)
        expectColor(*picture, probe.point, probe.color, probe.what);
}

TEST(ElementDrawing, TheMeetingPointMovesTheColoursInTheMixedCorners)
{
    using std::numbers::pi;
    // 7π/4 lies halfway between the top (3π/2) and the right (2π) of the top right corner; 3π/4
    // does the same for the bottom left corner.
    const Point topRightMiddle = onCircle({93.25, 6.75}, 6.5, 7 * pi / 4);
    const Point bottomLeftMiddle = onCircle({6.75, 53.25}, 6.5, 3 * pi / 4);
    struct Case {
        float meetingPoint;
        Color topRight;
        Color bottomLeft;
    };
    // A meeting point of 0 turns both middles to the colour of the right or bottom edge, and a
    // meeting point of 1 turns them to the colour of the top or left edge.
    for (const auto& c : {Case {0, light, dark}, Case {1, dark, light}}) {
        SCOPED_TRACE(testing::Message() << "meeting point " << c.meetingPoint);
        auto picture = renderMagnified(*beveledImageView(c.meetingPoint));
        expectColor(*picture, topRightMiddle, c.topRight, "the middle of the top right corner");
        expectColor(*picture, bottomLeftMiddle, c.bottomLeft, "the middle of the bottom left corner");
    }
}

TEST(ElementDrawing, APictureWithoutBevelIsStretchedToTheBounds)
{
    // A 20 x 2 picture, red on its left half and blue on its right; stretched over 100 x 60, it
    // splits at x = 50.
    platform::ImageContext halves({20, 2});
    halves.context().setFillColor(red);
    halves.context().fillRect(Rect(0, 0, 10, 2));
    halves.context().setFillColor(blue);
    halves.context().fillRect(Rect(10, 0, 10, 2));
    auto view = beveledImageView(0.5f);
    // The other bevel settings stay in place, but with bevelling off the probes at the very
    // corners still find the picture.
    view->setBeveled(false);
    view->setImage(halves.takeImage());
    auto picture = renderMagnified(*view);
    const std::pair<Point, Color> probes[] = {
        {{0.05, 0.05}, red}, {{40, 30}, red},       {{0.05, 59.95}, red},
        {{60, 30}, blue},    {{99.95, 0.05}, blue}, {{99.95, 59.95}, blue},
    };
    for (const auto& [point, color] : probes)
        expectColor(*picture, point, color, "no clip or bevel");
}

TEST(ElementDrawing, TheGradientFadesIntoTheBaseColourDownToItsEndPoint)
{
    constexpr Color base {0.2, 0.4, 0.8, 1};
    // The base colour at `alpha` over white.
    auto overWhite = [&](double alpha) {
        return Color {base.red * alpha + 1 - alpha, base.green * alpha + 1 - alpha, base.blue * alpha + 1 - alpha, 1};
    };
    struct Case {
        float endPointY;
        std::vector<std::pair<double, double>> alphaAtY;
    };
    // The alpha starts at 0.5 at the top and reaches 1 at the end point: with the end at 1 it is
    // 0.5 + 0.5 * 50 / 100 = 0.75 at y 50, and with the end at 0.5 it is already 0.75 at y 25 and
    // stays 1 from y 50 down.
    const Case cases[] = {
        {0, {{0.5, 1}, {50, 1}, {99.5, 1}}},
        {1, {{0.5, 0.5025}, {50, 0.75}, {99.5, 0.9975}}},
        {0.5, {{0.5, 0.505}, {25, 0.75}, {60, 1}, {99.5, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "end point " << c.endPointY);
        auto view = std::make_shared<OrvexGradientView>(Rect(0, 0, 10, 100), base, 0.5f, c.endPointY);
        // The view reports itself opaque, and the expected pixels are the base colour over white
        // with alpha 1.
        EXPECT_TRUE(view->isOpaque());
        platform::ImageContext image({10, 100});
        platform::ViewRenderer(image.context()).renderInOwnCoordinates(*view);
        auto picture = image.takeImage();
        for (auto [y, alpha] : c.alphaAtY) {
            // int(y) picks the pixel row, whose centre is at y + 0.5 for these values; row 0
            // centre 0.5 gives 0.5 + 0.5 * 0.005 = 0.5025.
            const Color actual = picture->colorAt(5, int(y));
            const Color expected = overWhite(alpha);
            EXPECT_NEAR(actual.red, expected.red, 0.01) << "at y " << y;
            EXPECT_NEAR(actual.blue, expected.blue, 0.01) << "at y " << y;
            EXPECT_NEAR(actual.alpha, 1, 0.01) << "at y " << y;
        }
    }
}
