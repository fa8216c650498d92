#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

using namespace platform;

namespace {

constexpr double pi = std::numbers::pi;

// A white canvas to draw on; pixels are read back from a snapshot.
struct Canvas {
    explicit Canvas(double width, double height)
        : image(Size {width, height})
    {
        image.context().setFillColor(Color::whiteColor());
        image.context().fillRect(Rect(0, 0, width, height));
    }
    GraphicsContext& context() { return image.context(); }
    std::shared_ptr<const Image> snapshot() const { return image.image(); }

    ImageContext image;
};

bool isDark(const Image& image, int x, int y)
{
    Color c = image.colorAt(x, y);
    return c.red + c.green + c.blue < 1.5;
}

void expectColor(Color actual, Color expected, const std::string& where, double tolerance = 0.03)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance) << where;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << where;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << where;
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << where;
}

void expectPoint(std::optional<Point> actual, Point expected)
{
    ASSERT_TRUE(actual.has_value());
    // cairo keeps path coordinates in 1/256 of a unit.
    EXPECT_NEAR(actual->x, expected.x, 0.005);
    EXPECT_NEAR(actual->y, expected.y, 0.005);
}

} // namespace

TEST(GraphicsContext, ArcClockwiseFlagInTheYDownSpace)
{
    // Around (20, 20) from angle 0 (right) to pi/2 (down). Without the clockwise flag the angle
    // grows, passing the lower right; with it the arc goes the long way over the top.
    struct Case {
        bool clockwise;
        bool lowerRightDrawn;
        bool upperRightDrawn;
    };
    for (Case c : {Case {false, true, false}, Case {true, false, true}}) {
        Canvas canvas(40, 40);
        GraphicsContext& g = canvas.context();
        g.setStrokeColor(Color::blackColor());
        g.setLineWidth(3);
        g.addArc(20, 20, 10, 0, pi / 2, c.clockwise);
        g.strokePath();
        auto image = canvas.snapshot();
        EXPECT_EQ(isDark(*image, 27, 27), c.lowerRightDrawn) << "clockwise " << c.clockwise;
        EXPECT_EQ(isDark(*image, 27, 12), c.upperRightDrawn) << "clockwise " << c.clockwise;
        EXPECT_EQ(isDark(*image, 12, 12), c.upperRightDrawn) << "clockwise " << c.clockwise;
    }

    // The bevel's top-right stroke: from 3pi/2 (top) to 7pi/4 is the short eighth towards the right.
    Canvas canvas(40, 40);
    canvas.context().setLineWidth(3);
    canvas.context().addArc(20, 20, 10, 3 * pi / 2, 7 * pi / 4, false);
    canvas.context().strokePath();
    auto image = canvas.snapshot();
    EXPECT_TRUE(isDark(*image, 24, 11));
    EXPECT_FALSE(isDark(*image, 13, 13));
    EXPECT_FALSE(isDark(*image, 30, 20));
}

TEST(GraphicsContext, ArcToPointMeetsBothLinesAtTheirTangentPoints)
{
    ImageContext image(Size {40, 40});
    GraphicsContext& g = image.context();

    // Down the left edge into the top-left corner, turning right along the top.
    g.moveTo(0, 20);
    g.addArcToPoint(0, 0, 20, 0, 10);
    expectPoint(g.currentPoint(), {10, 0});
    // Right along the top into the top-right corner, turning down.
    g.beginPath();
    g.moveTo(20, 0);
    g.addArcToPoint(40, 0, 40, 40, 10);
    expectPoint(g.currentPoint(), {40, 10});
    // An acute corner: the tangent points lie r / tan(angle / 2) from it.
    g.beginPath();
    g.moveTo(0, 0);
    g.addArcToPoint(20, 0, 0, 20, 5);
    double distance = 5 / std::tan(pi / 8);
    expectPoint(g.currentPoint(), {20 - distance * std::cos(pi / 4), distance * std::sin(pi / 4)});

    // Collinear points and a zero radius give a straight line to the corner.
    g.beginPath();
    g.moveTo(0, 0);
    g.addArcToPoint(10, 0, 20, 0, 5);
    expectPoint(g.currentPoint(), {10, 0});
    g.addArcToPoint(10, 10, 30, 10, 0);
    expectPoint(g.currentPoint(), {10, 10});
    // Without a current point nothing is added.
    g.beginPath();
    g.addArcToPoint(10, 10, 30, 10, 5);
    EXPECT_TRUE(g.isPathEmpty());
}

TEST(GraphicsContext, RoundedRectangleFromArcsToPointsIsFilledInsideItsCorners)
{
    Canvas canvas(40, 40);
    GraphicsContext& g = canvas.context();
    // The clip path of a bevelled picture: four corners through arcs to points.
    g.moveTo(0, 12);
    g.addArcToPoint(0, 40, 12, 40, 12);
    g.addArcToPoint(40, 40, 40, 28, 12);
    g.addArcToPoint(40, 0, 28, 0, 12);
    g.addArcToPoint(0, 0, 0, 12, 12);
    g.setFillColor(Color::blackColor());
    g.fillPath();
    auto image = canvas.snapshot();
    for (auto [x, y] : {std::pair {20, 1}, {1, 20}, {38, 20}, {20, 38}, {20, 20}, {5, 5}})
        EXPECT_TRUE(isDark(*image, x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair {0, 0}, {39, 0}, {0, 39}, {39, 39}, {1, 1}})
        EXPECT_FALSE(isDark(*image, x, y)) << x << "," << y;
}

TEST(GraphicsContext, LinearGradientExtendsOnlyWhereAsked)
{
    // Half-transparent red over white at the start, solid red at the end, on the axis y 20..60.
    const Color red = Color::redColor();
    const Color pink = Color::colorWithRGBA(1, 0.5, 0.5);
    const Color white = Color::whiteColor();
    Gradient gradient({red.colorWithAlphaComponent(0.5), red}, {0.0, 1.0});
    struct Case {
        unsigned options;
        Color above; // y 5, before the start
        Color below; // y 90, after the end
    };
    const Case cases[] = {
        {GradientDrawsAfterEndLocation, white, red},
        {GradientDrawsBeforeStartLocation, pink, white},
        {GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation, pink, red},
        {GradientDrawsNeither, white, white},
    };
    for (const Case& c : cases) {
        Canvas canvas(10, 100);
        canvas.context().drawLinearGradient(gradient, {5, 20}, {5, 60}, c.options);
        auto image = canvas.snapshot();
        std::string name = "options " + std::to_string(c.options);
        expectColor(image->colorAt(5, 5), c.above, name + " above");
        expectColor(image->colorAt(5, 90), c.below, name + " below");
        expectColor(image->colorAt(5, 20), pink, name + " start", 0.05);
        expectColor(image->colorAt(5, 40), Color::colorWithRGBA(1, 0.25, 0.25), name + " middle", 0.05);
    }

    // An axis of no length with the after-end extension leaves only the end colour.
    Canvas canvas(10, 10);
    canvas.context().drawLinearGradient(gradient, {5, 0}, {5, 0}, GradientDrawsAfterEndLocation);
    expectColor(canvas.snapshot()->colorAt(5, 5), red, "degenerate axis");
}

TEST(GraphicsContext, GradientStaysInsideTheClip)
{
    Canvas canvas(20, 20);
    GraphicsContext& g = canvas.context();
    g.saveGState();
    g.clipToRect(Rect(0, 0, 10, 20));
    g.drawLinearGradient(Gradient({Color::blueColor(), Color::blueColor()}), {0, 0}, {0, 5},
                         GradientDrawsAfterEndLocation);
    g.restoreGState();
    auto image = canvas.snapshot();
    expectColor(image->colorAt(5, 10), Color::blueColor(), "inside");
    expectColor(image->colorAt(15, 10), Color::whiteColor(), "outside");
}

TEST(GraphicsContext, DrawsPicturesUprightStretchedAndWithAlpha)
{
    // Red above blue.
    ImageContext source(Size {2, 2});
    source.context().setFillColor(Color::redColor());
    source.context().fillRect(Rect(0, 0, 2, 1));
    source.context().setFillColor(Color::blueColor());
    source.context().fillRect(Rect(0, 1, 2, 1));
    auto picture = source.takeImage();
    ASSERT_TRUE(picture);

    Canvas canvas(40, 40);
    GraphicsContext& g = canvas.context();
    g.drawImage(*picture, Rect(0, 0, 20, 30));
    g.drawImage(*picture, Point {30, 30});
    g.setAlpha(0.5);
    g.drawImage(*picture, Rect(20, 0, 20, 20));
    auto image = canvas.snapshot();
    expectColor(image->colorAt(10, 2), Color::redColor(), "top");
    expectColor(image->colorAt(10, 27), Color::blueColor(), "bottom");
    expectColor(image->colorAt(10, 35), Color::whiteColor(), "below the rectangle");
    expectColor(image->colorAt(30, 30), Color::redColor(), "natural size, top");
    expectColor(image->colorAt(31, 31), Color::blueColor(), "natural size, bottom");
    expectColor(image->colorAt(32, 30), Color::whiteColor(), "natural size, beside");
    expectColor(image->colorAt(30, 2), Color::colorWithRGBA(1, 0.5, 0.5), "half alpha");
}

TEST(GraphicsContext, PathSurvivesStateRestoreAndRectangleFills)
{
    Canvas canvas(20, 20);
    GraphicsContext& g = canvas.context();
    g.setFillColor(Color::blackColor());
    g.addRect(Rect(0, 0, 10, 10));
    g.saveGState();
    g.setFillColor(Color::greenColor());
    g.fillRect(Rect(10, 10, 10, 10));
    g.restoreGState();
    EXPECT_FALSE(g.isPathEmpty());
    g.fillPath(); // in the fill colour from before the save: black
    EXPECT_TRUE(g.isPathEmpty());
    auto image = canvas.snapshot();
    expectColor(image->colorAt(5, 5), Color::blackColor(), "path");
    expectColor(image->colorAt(15, 15), Color::greenColor(), "rect");
    expectColor(image->colorAt(15, 5), Color::whiteColor(), "untouched");

    // An unbalanced restore does nothing.
    g.restoreGState();
    g.setFillColor(Color::redColor());
    g.fillRect(Rect(0, 0, 1, 1));
    expectColor(canvas.snapshot()->colorAt(0, 0), Color::redColor(), "after unbalanced restore");
}

TEST(GraphicsContext, TransformsAndClipsFollowSaveAndRestore)
{
    Canvas canvas(20, 20);
    GraphicsContext& g = canvas.context();
    g.saveGState();
    g.translate(10, 0);
    g.scale(0.5, 1);
    g.clipToRect(Rect(0, 0, 20, 10)); // (10, 0)..(20, 10) on the canvas
    g.setFillColor(Color::blackColor());
    g.fillRect(Rect(-100, -100, 300, 300));
    EXPECT_EQ(g.ctm(), (AffineTransform {0.5, 0, 0, 1, 10, 0}));
    g.restoreGState();
    EXPECT_TRUE(g.ctm().isIdentity());
    // Transforms cairo cannot use are ignored instead of breaking the context for good.
    g.scale(0, 1);
    g.translate(std::numeric_limits<double>::infinity(), 0);
    g.concatCTM(AffineTransform::makeScale(0, 0));
    EXPECT_TRUE(g.ctm().isIdentity());
    EXPECT_EQ(cairo_status(g.cairo()), CAIRO_STATUS_SUCCESS);
    g.setFillColor(Color::blueColor());
    g.fillRect(Rect(0, 15, 5, 5));
    auto image = canvas.snapshot();
    expectColor(image->colorAt(15, 5), Color::blackColor(), "inside the clip");
    expectColor(image->colorAt(5, 5), Color::whiteColor(), "left of the clip");
    expectColor(image->colorAt(15, 15), Color::whiteColor(), "below the clip");
    expectColor(image->colorAt(2, 17), Color::blueColor(), "after restore");
}

TEST(ImageContext, SnapshotsAreIndependentOfLaterDrawing)
{
    ImageContext context(Size {10.5, 4});
    context.context().setFillColor(Color::redColor());
    context.context().fillRect(Rect(0, 0, 5, 4));
    auto first = context.image();
    context.context().fillRect(Rect(5, 0, 6, 4));
    auto second = context.takeImage();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), (Size {11, 4}));
    expectColor(first->colorAt(1, 1), Color::redColor(), "first, drawn");
    expectColor(first->colorAt(8, 1), Color::clearColor(), "first, transparent");
    expectColor(second->colorAt(8, 1), Color::redColor(), "second");
    EXPECT_FALSE(context.takeImage());
    EXPECT_FALSE(ImageContext(Size {0, 10}).image());
}
