/*
 * Tests that animations interpolate each layer property by key path in its own terms and that
 * keyframe animations pace their segments by key times and timing functions. Most cases go through
 * halfway, which builds a fresh layer, adds a one-second basic animation and reads the
 * presentation values half a second after the clock reading taken just before adding. Each
 * expected value is therefore the midpoint of the animation's ends. Each test holds a
 * ScopedSimulatedRunLoop while it runs.
 */
#include "platform/animation/BasicAnimation.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/animation/TimingFunction.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>

using namespace platform;

namespace {

constexpr double pi = std::numbers::pi;

void expectPoint(Point actual, Point expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The values a fresh layer (with `model` set up) shows halfway through a linear one-second
// animation on `keyPath`.
LayerValues halfway(const char* keyPath, std::optional<AnimationValue> from, std::optional<AnimationValue> to,
                    const std::function<void(Layer&)>& model = {}, std::optional<AnimationValue> by = std::nullopt)
{
    auto layer = std::make_shared<Layer>();
    if (model)
        model(*layer);
    auto animation = BasicAnimation::animationWithKeyPath(keyPath);
    animation->setFromValue(from);
    animation->setToValue(to);
    animation->setByValue(by);
    animation->setDuration(1);
    // The clock is read before addAnimation; outside a transaction the animation starts when
    // added, so now + 0.5 is its midpoint.
    double now = RunLoop::main().monotonicNow();
    layer->addAnimation(animation, "a");
    return layer->presentationValuesAt(now + 0.5);
}

TEST(TimingFunction, NamedCurvesAreSolvedAccurately)
{
    auto easeIn = TimingFunction::easeIn();
    auto easeOut = TimingFunction::easeOut();
    auto easeInOut = TimingFunction::easeInEaseOut();
    for (auto curve : {TimingFunction::linear(), easeIn, easeOut, easeInOut, TimingFunction::defaultTiming()}) {
        // Inputs outside 0..1 are clamped for every curve: -3 gives 0 and 7 gives 1.
        EXPECT_EQ(curve.evaluate(0), 0);
        EXPECT_EQ(curve.evaluate(1), 1);
        EXPECT_EQ(curve.evaluate(-3), 0);
        EXPECT_EQ(curve.evaluate(7), 1);
    }
    EXPECT_NEAR(easeInOut.evaluate(0.5), 0.5, 1e-9);
    // Exact equality: the linear curve must return its input without solver rounding.
    EXPECT_EQ(TimingFunction::linear().evaluate(0.3), 0.3);
    double previous = 0;
    // Steps x through 0.001 to 0.999, skipping the endpoints already checked.
    for (int i = 1; i < 1000; ++i) {
        double x = i / 1000.0;
        // Ease-out is ease-in turned half round: a solver error shows as a mismatch.
        EXPECT_NEAR(easeIn.evaluate(x), 1 - easeOut.evaluate(1 - x), 1e-7) << x;
        // Ease-in-out must be symmetric about the point (0.5, 0.5).
        EXPECT_NEAR(easeInOut.evaluate(x), 1 - easeInOut.evaluate(1 - x), 1e-7) << x;
        // Ease-in must rise strictly at every step.
        EXPECT_GT(easeIn.evaluate(x), previous) << x;
        previous = easeIn.evaluate(x);
    }
    EXPECT_LT(easeIn.evaluate(0.5), 0.5);
    EXPECT_GT(easeOut.evaluate(0.5), 0.5);

    // A curve that is flat at both ends (zero slope for Newton's method) still solves.
    TimingFunction steep(1, 0, 0, 1);
    EXPECT_NEAR(steep.evaluate(0.5), 0.5, 1e-7);
    // The curve is symmetric, so the value at 0.01 mirrors the one at 0.99.
    EXPECT_NEAR(steep.evaluate(0.01), 1 - steep.evaluate(0.99), 1e-7);
}

TEST(AnimationKeyPath, EachPropertyIsInterpolatedInItsOwnTerms)
{
    ScopedSimulatedRunLoop loop;
    auto rotatedQuarter = [](Layer& layer) { layer.setTransform(Transform3D::makeRotation(pi / 2, 0, 0, 1)); };

    auto values = halfway("position", Point {0, 0}, Point {10, 20});
    expectPoint(values.position, {5, 10});

    // Only x animates: halfway from 0 to 10 is 5, while y keeps the model's 7.
    values = halfway("position.x", 0.0, 10.0, [](Layer& layer) { layer.setPosition({1, 7}); });
    expectPoint(values.position, {5, 7});

    values = halfway("bounds", Rect(0, 0, 10, 10), Rect(10, 20, 30, 50));
    // Each field moves to its midpoint: x (0+10)/2 = 5, y (0+20)/2 = 10, width (10+30)/2 = 20,
    // height (10+50)/2 = 30.
    EXPECT_EQ(values.bounds, Rect(5, 10, 20, 30));

    values = halfway("bounds.size", Size {10, 10}, Size {30, 50});
    EXPECT_EQ(values.bounds.size, (Size {20, 30}));

    values = halfway("backgroundColor", Color::redColor(), Color::blueColor());
    // Red (1, 0, 0) and blue (0, 0, 1) meet at (0.5, 0, 0.5), channel by channel.
    EXPECT_EQ(values.backgroundColor, Color::colorWithRGBA(0.5, 0, 0.5));

    values = halfway("transform.scale", 1.0, 3.0);
    // A uniform scale from 1 to 3 is 2 at the half on both axes.
    EXPECT_NEAR(values.transform.m11, 2, 1e-9);
    EXPECT_NEAR(values.transform.m22, 2, 1e-9);

    // A part of the transform changes alone: the quarter turn stays.
    values = halfway("transform.scale.x", 1.0, 3.0, rotatedQuarter);
    // The x scale of 2 is applied before the model's quarter turn: (1, 0) becomes (2, 0) and then
    // (0, 2), while (0, 1) is not scaled and turns to (-1, 0).
    expectPoint(values.transform.apply({1, 0}), {0, 2});
    expectPoint(values.transform.apply({0, 1}), {-1, 0});

    // Rotations go by angle: a full turn is half done at the half, not the identity.
    values = halfway("transform.rotation.z", 0.0, 2 * pi);
    // At the half, 0 to 2π gives an angle of π, which takes (1, 0) to (-1, 0).
    expectPoint(values.transform.apply({1, 0}), {-1, 0});
    values = halfway("transform.rotation", 0.0, pi);
    // Without an axis the rotation is about z: π/2 at the half takes (1, 0) to (0, 1).
    expectPoint(values.transform.apply({1, 0}), {0, 1});
    values = halfway("transform.rotation.y", 0.0, 2 * pi / 3);
    // A turn about y of π/3 at the half leaves m11 at cos(π/3) = 0.5.
    EXPECT_NEAR(values.transform.m11, std::cos(pi / 3), 1e-9);

    values = halfway("transform.translation.x", 0.0, 10.0,
                     [](Layer& layer) { layer.setTransform(Transform3D::makeScale(2, 2, 1)); });
    // At the half the translation is 5, applied after the model scale: (1, 1) scales to (2, 2) and
    // moves to (7, 2).
    expectPoint(values.transform.apply({1, 1}), {7, 2});

    // Whole transforms are taken apart: a quarter turn is an eighth turn at the half, without shrinking.
    values = halfway("transform", Transform3D::identity(), Transform3D::makeRotation(pi / 2, 0, 0, 1));
    // At the half the turn is π/4, so (1, 0) stays at unit length; a plain matrix blend would give
    // (0.5, 0.5).
    expectPoint(values.transform.apply({1, 0}), {std::cos(pi / 4), std::sin(pi / 4)});
    // An affine value is accepted for the 3D transform: a scale from (1, 1) to (3, 5) is (2, 3) at
    // the half.
    values = halfway("transform", AffineTransform::makeScale(1, 1), AffineTransform::makeScale(3, 5));
    expectPoint(values.transform.apply({1, 1}), {2, 3});
}

TEST(AnimationKeyPath, UnknownPathsAndMismatchedValuesChangeNothing)
{
    ScopedSimulatedRunLoop loop;
    auto model = [](Layer& layer) {
        layer.setOpacity(0.7);
        layer.setPosition({3, 4});
    };
    auto untouched = [&](const LayerValues& values) {
        EXPECT_EQ(values.opacity, 0.7);
        expectPoint(values.position, {3, 4});
        EXPECT_TRUE(values.transform.isIdentity());
    };
    // An unknown key path, an empty one, a value of the wrong kind for the property and an
    // animation with no values at all must each leave opacity, position and the identity transform
    // as the model set them.
    untouched(halfway("contents", 0.0, 1.0, model));
    untouched(halfway("transform.skew", 0.0, 1.0, model));
    untouched(halfway("", 0.0, 1.0, model));
    untouched(halfway("opacity", Point {0, 0}, Point {1, 1}, model));
    untouched(halfway("position", 1.0, 2.0, model));
    untouched(halfway("opacity", std::nullopt, std::nullopt, model));
}

TEST(BasicAnimation, MissingEndsComeFromTheCurrentValue)
{
    ScopedSimulatedRunLoop loop;
    auto model = [](Layer& layer) { layer.setOpacity(0.8); };
    // With model opacity 0.8 the cases run from 0.2 to 0.6 (from plus by), from 0.6 - 0.4 = 0.2 to
    // 0.6 (to minus by), from 0 to 0.8, from 0.8 to 0, and from 0.8 to 0.4 (by alone), giving the
    // expected values at the half.
    struct Case {
        const char* name;
        std::optional<AnimationValue> from, to, by;
        double expected;
    } cases[] {
        {"from and to", 0.0, 0.4, std::nullopt, 0.2},
        {"from and by", 0.2, std::nullopt, 0.4, 0.4},
        {"to and by", std::nullopt, 0.6, 0.4, 0.4},
        {"from only: to the current value", 0.0, std::nullopt, std::nullopt, 0.4},
        {"to only: from the current value", std::nullopt, 0.0, std::nullopt, 0.4},
        {"by only: from the current value", std::nullopt, std::nullopt, -0.4, 0.6},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(halfway("opacity", c.from, c.to, model, c.by).opacity, c.expected, 1e-9);
    }
}

TEST(KeyframeAnimation, SegmentsFollowKeyTimesAndTheirTimingFunctions)
{
    ScopedSimulatedRunLoop loop;
    auto at = [](const std::shared_ptr<KeyframeAnimation>& animation, double t) {
        auto layer = std::make_shared<Layer>();
        // The model opacity of -1 lies outside every keyframe value, so a result of -1 means the
        // animation applied nothing.
        layer->setOpacity(-1);
        animation->setDuration(1);
        double now = RunLoop::main().monotonicNow();
        layer->addAnimation(animation, "k");
        return layer->presentationValuesAt(now + t).opacity;
    };
    auto make = [](std::vector<AnimationValue> values) {
        auto animation = KeyframeAnimation::animationWithKeyPath("opacity");
        animation->setValues(std::move(values));
        return animation;
    };

    // Evenly spaced without key times (or with a list of the wrong length).
    auto even = make({0.0, 1.0, 0.0, 1.0});
    // Four values spaced evenly give three segments of a third each: 1/6 is halfway up the first
    // segment, from 0 to 1, and 0.5 is halfway down the middle one, from 1 to 0.
    EXPECT_NEAR(at(even, 1.0 / 6), 0.5, 1e-9);
    EXPECT_NEAR(at(even, 0.5), 0.5, 1e-9);
    auto wrongLength = make({0.0, 1.0, 0.0});
    wrongLength->setKeyTimes({0, 1});
    // Two key times for three values are ignored, so the segments are halves and 0.25 is the
    // middle of the rise from 0 to 1.
    EXPECT_NEAR(at(wrongLength, 0.25), 0.5, 1e-9);

    auto timed = make({0.0, 1.0, 0.5});
    timed->setKeyTimes({0, 0.2, 1});
    timed->setTimingFunctions({TimingFunction::easeIn(), TimingFunction::linear()});
    // At 0.1 the first segment [0, 0.2] is half done and eased in; at 0.6 the linear segment [0.2,
    // 1] is half done, between 1 and 0.5, giving 0.75.
    EXPECT_NEAR(at(timed, 0.1), TimingFunction::easeIn().evaluate(0.5), 1e-9);
    EXPECT_NEAR(at(timed, 0.2), 1, 1e-9);
    EXPECT_NEAR(at(timed, 0.6), 0.75, 1e-9);

    // A missing timing function is linear; the animation's own timing paces the whole run first.
    auto paced = make({0.0, 1.0});
    paced->setTimingFunctions({});
    paced->setTimingFunction(TimingFunction::easeOut());
    // With an empty list the only segment is linear, so the shown value is just the animation's
    // own ease-out at 0.3.
    EXPECT_NEAR(at(paced, 0.3), TimingFunction::easeOut().evaluate(0.3), 1e-9);

    // Equal key times make a jump.
    auto jump = make({0.0, 0.0, 1.0, 1.0});
    jump->setKeyTimes({0, 0.5, 0.5, 1});
    // The repeated key time 0.5 gives the middle segment zero length, so the value jumps from 0 to
    // 1 there.
    EXPECT_NEAR(at(jump, 0.49), 0, 1e-9);
    EXPECT_NEAR(at(jump, 0.51), 1, 1e-9);

    // A single value is held for the whole run; an empty list applies nothing and the model's -1
    // shows.
    EXPECT_NEAR(at(make({0.3}), 0.7), 0.3, 1e-9);
    EXPECT_EQ(at(make({}), 0.5), -1);
}

} // namespace
