/*
 * Tests how begin time, time offset, speed, repeat count and duration, autoreverse, fill mode and
 * animation groups map the time since an animation was added to its progress. Every timing case
 * animates opacity linearly from 0 to 1 over one second on a layer whose model opacity is -1, so
 * the shown opacity is the progress and -1 means no animation applies. Further tests check when
 * animations still count as running, that nonsense timing stays bounded and finishes, and that
 * animations added in one transaction share a start time.
 */
#include "platform/animation/AnimationDelegate.h"
#include "platform/animation/AnimationGroup.h"
#include "platform/animation/BasicAnimation.h"
#include "platform/animation/Transaction.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// The model opacity: what the layer shows when no animation applies.
constexpr double notApplied = -1;

// Opacity from 0 to 1, linear, over `duration`: the shown opacity is the animation's progress.
std::shared_ptr<BasicAnimation> ramp(double duration = 1)
{
    auto animation = BasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(0.0);
    animation->setToValue(1.0);
    animation->setDuration(duration);
    // Kept after completion, so samples past the end show what the fill mode gives rather than a
    // removed animation.
    animation->setRemovedOnCompletion(false);
    return animation;
}

struct TimingCase {
    const char* name;
    std::function<std::shared_ptr<Animation>(double now)> make;
    // Seconds after the animation was added, and the opacity shown then.
    std::vector<std::pair<double, double>> samples;
};

// Wraps a configuration in a factory that takes the time the animation is added, so cases with
// absolute begin times can use now + x when they run.
template <typename Configure> std::function<std::shared_ptr<Animation>(double)> rampWith(Configure configure)
{
    return [configure](double now) {
        auto animation = ramp();
        configure(*animation, now);
        return std::shared_ptr<Animation>(animation);
    };
}

// A group of `groupDuration` holding one ramp configured by `configure`.
template <typename Configure>
std::function<std::shared_ptr<Animation>(double)> groupWith(double groupDuration, Configure configure)
{
    // The group holds one default one-second ramp; both are kept after completion, and configure
    // may change either before the group is returned.
    return [=](double now) {
        auto child = ramp();
        auto group = AnimationGroup::animationGroup({child});
        group->setDuration(groupDuration);
        group->setRemovedOnCompletion(false);
        configure(*group, *child, now);
        return std::shared_ptr<Animation>(group);
    };
}

const std::vector<TimingCase>& timingCases()
{
    // Each sample is (seconds after adding, expected opacity). The end of the active interval is
    // exclusive, so a sample exactly at the end shows the fill result, such as -1 at 1 s for a
    // plain run. A duration of 0 is taken as 0.25 s, so 0.125 s is halfway.
    static const std::vector<TimingCase> cases {
        {"plain run, nothing after the end",
         rampWith([](Animation&, double) {}),
         {{0, 0}, {0.25, 0.25}, {0.999, 0.999}, {1, notApplied}, {5, notApplied}}},
        {"fill forwards holds the last frame",
         rampWith([](Animation& a, double) { a.setFillMode(FillMode::Forwards); }),
         {{0.5, 0.5}, {1, 1}, {7, 1}}},
        {"absolute begin time later, no fill",
         rampWith([](Animation& a, double now) { a.setBeginTime(now + 1); }),
         {{0.5, notApplied}, {1, 0}, {1.5, 0.5}, {2.5, notApplied}}},
        {"fill backwards shows the first frame before the begin time",
         rampWith([](Animation& a, double now) {
             // The run spans 1 to 2 s; filling backwards shows its first frame, 0, at 0.5 s, while
             // nothing is filled after 2 s.
             a.setBeginTime(now + 1);
             a.setFillMode(FillMode::Backwards);
         }),
         {{0.5, 0}, {1.5, 0.5}, {2.5, notApplied}}},
        {"fill both",
         rampWith([](Animation& a, double now) {
             a.setBeginTime(now + 1);
             a.setFillMode(FillMode::Both);
         }),
         {{0.5, 0}, {1.5, 0.5}, {2.5, 1}}},
        {"repeat count 2",
         rampWith([](Animation& a, double) {
             // Two one-second runs: at 1 s the second starts again from 0, at 1.25 it shows 0.25,
             // and the forward fill holds 1 from 2 s on.
             a.setRepeatCount(2);
             a.setFillMode(FillMode::Forwards);
         }),
         {{0.5, 0.5}, {1, 0}, {1.25, 0.25}, {2, 1}, {3, 1}}},
        {"fractional repeat count stops part way",
         rampWith([](Animation& a, double) {
             // The run stops 0.5 into the second repeat, at 1.5 s, and the fill holds that 0.5.
             a.setRepeatCount(1.5);
             a.setFillMode(FillMode::Forwards);
         }),
         {{1.25, 0.25}, {1.5, 0.5}, {4, 0.5}}},
        {"repeat for ever",
         rampWith([](Animation& a, double) { a.setRepeatCount(std::numeric_limits<double>::infinity()); }),
         {{10.25, 0.25}, {1000.5, 0.5}}},
        {"repeat duration",
         rampWith([](Animation& a, double) {
             // A repeat duration of 1.5 s ends like 1.5 repeats: 1.25 s is 0.25 into the second
             // run, and from 1.5 s the fill holds 0.5.
             a.setRepeatDuration(1.5);
             a.setFillMode(FillMode::Forwards);
         }),
         {{1.25, 0.25}, {2, 0.5}}},
        {"autoreverse plays back and ends at the start",
         rampWith([](Animation& a, double) {
             // Autoreverse doubles the active time to 2 s: up to 1 at 1 s, back to 0.75 at 1.25 s,
             // and 0 at 2 s, which the fill holds.
             a.setAutoreverses(true);
             a.setFillMode(FillMode::Forwards);
         }),
         {{0.25, 0.25}, {1, 1}, {1.25, 0.75}, {2, 0}, {3, 0}}},
        {"autoreverse with two repeats at double speed",
         rampWith([](Animation& a, double) {
             // Local time runs at twice real time, and each repeat is 1 s forward plus 1 s back,
             // so the four passes end at 2 s of real time; at 1.9 s local time is 3.8, which is
             // 0.8 into the last backward pass and shows 0.2.
             a.setAutoreverses(true);
             a.setRepeatCount(2);
             a.setSpeed(2);
         }),
         {{0.25, 0.5}, {0.75, 0.5}, {1.25, 0.5}, {1.9, 0.2}, {2, notApplied}}},
        {"speed 2 halves the time",
         rampWith([](Animation& a, double) {
             // At double speed 0.25 s gives progress 0.5 and the run ends at 0.5 s, after which
             // the fill holds 1.
             a.setSpeed(2);
             a.setFillMode(FillMode::Forwards);
         }),
         {{0.25, 0.5}, {0.5, 1}, {0.75, 1}}},
        {"speed 0.5 doubles it",
         rampWith([](Animation& a, double) { a.setSpeed(0.5); }),
         {{1, 0.5}, {1.9, 0.95}, {2, notApplied}}},
        {"time offset starts part way and wraps",
         rampWith([](Animation& a, double) {
             // The offset shifts local time by 0.25: at 0.8 s local time is 1.05, which wraps to
             // 0.05. The active time is still one second, so the fill holds the frame at local
             // 1.25, wrapped to 0.25.
             a.setTimeOffset(0.25);
             a.setFillMode(FillMode::Forwards);
         }),
         {{0, 0.25}, {0.5, 0.75}, {0.8, 0.05}, {1, 0.25}, {3, 0.25}}},
        {"time offset with begin time and speed",
         rampWith([](Animation& a, double now) {
             // The run begins 1 s after adding, with local time 0.5 + 2 × (t - 1): 0.9 at 1.2 s,
             // 1.1 wrapped to 0.1 at 1.3 s, and it ends after 0.5 s of real time, at 1.5 s.
             a.setBeginTime(now + 1);
             a.setTimeOffset(0.5);
             a.setSpeed(2);
         }),
         {{0.5, notApplied}, {1, 0.5}, {1.2, 0.9}, {1.3, 0.1}, {1.5, notApplied}}},
        {"zero duration means a quarter second",
         rampWith([](Animation& a, double) { a.setDuration(0); }),
         {{0.125, 0.5}, {0.25, notApplied}}},
        {"paused by speed 0 at its time offset",
         rampWith([](Animation& a, double) {
             // Speed 0 holds local time at the offset, so 0.3 shows at every sample.
             a.setSpeed(0);
             a.setTimeOffset(0.3);
         }),
         {{0, 0.3}, {50, 0.3}}},
        {"group cuts a longer child short",
         groupWith(1, [](Animation&, Animation& child, double) { child.setDuration(2); }),
         {{0.5, 0.25}, {0.99, 0.495}, {1, notApplied}, {1.5, notApplied}}},
        {"a cut-short child freezes where the filling group ends",
         groupWith(1,
                   [](Animation& group, Animation& child, double) {
                       // The child takes 2 s, so at 0.5 s it is 0.25 done; the group's forward
                       // fill freezes it where the group ends, at 1 s, with the child half done.
                       group.setFillMode(FillMode::Forwards);
                       child.setDuration(2);
                   }),
         {{0.5, 0.25}, {3, 0.5}}},
        {"child begin time is in the group's time",
         groupWith(2, [](Animation&, Animation& child, double) { child.setBeginTime(0.5); }),
         {{0.25, notApplied}, {0.75, 0.25}, {1.5, notApplied}}},
        {"child filling backwards inside the group",
         groupWith(2,
                   [](Animation&, Animation& child, double) {
                       // The child begins at 0.5 s of group time; before that its backward fill
                       // shows 0, and at 0.75 s it is 0.25 done. Without fill, as in the case
                       // above, it shows nothing until it begins.
                       child.setBeginTime(0.5);
                       child.setFillMode(FillMode::Backwards);
                   }),
         {{0.25, 0}, {0.75, 0.25}}},
        {"child filling forwards until the group ends",
         groupWith(2, [](Animation&, Animation& child, double) { child.setFillMode(FillMode::Forwards); }),
         {{1.5, 1}, {2, notApplied}}},
        {"group speed and repeat carry into the child",
         groupWith(1,
                   [](Animation& group, Animation&, double) {
                       // Group time runs at double speed over two one-second repeats, so the child
                       // shows 0.5 at 0.25 s and again at 0.75 s, in the second repeat, and both
                       // repeats end at 1 s.
                       group.setSpeed(2);
                       group.setRepeatCount(2);
                   }),
         {{0.25, 0.5}, {0.75, 0.5}, {1, notApplied}}},
        {"group autoreverse plays the child backwards",
         groupWith(1, [](Animation& group, Animation&, double) { group.setAutoreverses(true); }),
         {{0.25, 0.25}, {1.5, 0.5}, {2, notApplied}}},
        {"group time offset",
         groupWith(1, [](Animation& group, Animation&, double) { group.setTimeOffset(0.5); }),
         {{0, 0.5}, {0.6, 0.1}}},
        {"group with an absolute begin time",
         groupWith(1, [](Animation& group, Animation&, double now) { group.setBeginTime(now + 2); }),
         {{1, notApplied}, {2.5, 0.5}}},
    };
    return cases;
}

TEST(MediaTiming, PresentationValuesFollowTheTimingOfAnimationsAndGroups)
{
    ScopedSimulatedRunLoop loop;
    for (auto& timingCase : timingCases()) {
        SCOPED_TRACE(timingCase.name);
        auto layer = std::make_shared<Layer>();
        layer->setOpacity(notApplied);
        // presentationValuesAt takes absolute times, so each sample is added to this reading and
        // the loop's clock never moves here.
        double added = loop->monotonicNow();
        layer->addAnimation(timingCase.make(added), "ramp");
        for (auto [after, expected] : timingCase.samples)
            EXPECT_NEAR(layer->presentationValuesAt(added + after).opacity, expected, 1e-9) << "at " << after << " s";
    }
}

TEST(MediaTiming, RunningOnlyWhileTheShownValueCanStillChange)
{
    ScopedSimulatedRunLoop loop;
    auto layer = std::make_shared<Layer>();
    double now = loop->monotonicNow();

    auto filling = ramp();
    filling->setFillMode(FillMode::Forwards);
    layer->addAnimation(filling, "filling");
    auto delayed = ramp();
    delayed->setBeginTime(now + 2);
    layer->addAnimation(delayed, "delayed");
    auto paused = ramp();
    paused->setSpeed(0);
    layer->addAnimation(paused, "paused");

    // isRunning tells whether frames are still needed at a time: true inside the active interval
    // and while a later begin time is pending, false once a filling animation has ended and for
    // one frozen by speed 0.
    EXPECT_TRUE(filling->isRunning(now + 0.5));
    EXPECT_FALSE(filling->isRunning(now + 1)) << "a filling animation that has ended needs no frames";
    EXPECT_TRUE(delayed->isRunning(now + 1)) << "waiting to begin";
    EXPECT_FALSE(delayed->isRunning(now + 3));
    EXPECT_FALSE(paused->isRunning(now));
    // The layer runs while any of its animations does; at 2.5 s the delayed one, active from 2 to
    // 3 s, still runs, and at 3 s none do.
    EXPECT_TRUE(layer->hasRunningAnimations(now + 2.5));
    EXPECT_FALSE(layer->hasRunningAnimations(now + 3));
}

// Timing read from ad markup can be anything; none of it may crash, hang or leave frames running
// for ever.
TEST(MediaTiming, NonsenseTimingShowsNothingOrSomethingFinite)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::function<void(Animation&)>>> cases {
        {"NaN duration", [](Animation& a) { a.setDuration(nan); }},
        {"negative duration", [](Animation& a) { a.setDuration(-2); }},
        {"infinite duration", [](Animation& a) { a.setDuration(inf); }},
        {"NaN speed", [](Animation& a) { a.setSpeed(nan); }},
        {"negative speed", [](Animation& a) { a.setSpeed(-1); }},
        {"infinite speed", [](Animation& a) { a.setSpeed(inf); }},
        {"NaN begin time", [](Animation& a) { a.setBeginTime(nan); }},
        {"NaN time offset", [](Animation& a) { a.setTimeOffset(nan); }},
        {"infinite time offset", [](Animation& a) { a.setTimeOffset(-inf); }},
        {"NaN repeat count", [](Animation& a) { a.setRepeatCount(nan); }},
        {"negative repeat count", [](Animation& a) { a.setRepeatCount(-3); }},
        {"NaN repeat duration", [](Animation& a) { a.setRepeatDuration(nan); }},
    };
    for (auto& [name, configure] : cases) {
        SCOPED_TRACE(name);
        ScopedSimulatedRunLoop loop;
        auto layer = std::make_shared<Layer>();
        layer->setOpacity(notApplied);
        auto animation = ramp();
        // Fill both keeps the animation applying before and after its interval, so the opacity
        // bound is checked at every sample and not only inside the run.
        animation->setFillMode(FillMode::Both);
        configure(*animation);
        layer->addAnimation(animation, "ramp");
        // Each sample is read before the clock moves on by t, so readings fall at 0, 0, 0.1, 0.6
        // and 1.6 s, and the clock ends at 101.6 s.
        for (double t : {0.0, 0.1, 0.5, 1.0, 100.0}) {
            double opacity = layer->presentationValues().opacity;
            EXPECT_TRUE(opacity == notApplied || (opacity >= 0 && opacity <= 1)) << opacity << " at " << t;
            loop->advanceBy(t);
        }
        // A million seconds later nothing may still be running, whatever NaN, infinite or negative
        // value was set.
        EXPECT_FALSE(layer->hasRunningAnimations(loop->monotonicNow() + 1e6));
    }
}

TEST(MediaTiming, AnimationsAddedInOneTransactionBeginTogether)
{
    ScopedSimulatedRunLoop loop;
    auto first = std::make_shared<Layer>();
    auto second = std::make_shared<Layer>();
    double began = loop->monotonicNow();
    auto a = ramp();
    auto b = ramp();
    // The transactions nest, so neither commit happens until both animations are added.
    Transaction::begin();
    first->addAnimation(a, "ramp");
    // The clock moves 0.3 s between the two adds, yet both animations get the reading from before
    // the outer transaction began.
    loop->advanceBy(0.3);
    Transaction::begin();
    second->addAnimation(b, "ramp");
    Transaction::commit();
    Transaction::commit();
    EXPECT_EQ(a->startTime(), began);
    EXPECT_EQ(b->startTime(), began);
    // By that shared start time the second animation began 0.3 s ago, so it shows 0.3 rather than
    // 0.
    EXPECT_NEAR(second->presentationValues().opacity, 0.3, 1e-9);

    // Outside a transaction an animation begins when it is added.
    auto c = ramp();
    first->addAnimation(c, "later");
    // After the commits an added animation starts at the current clock, 0.3 s later.
    EXPECT_EQ(c->startTime(), began + 0.3);
}

} // namespace
