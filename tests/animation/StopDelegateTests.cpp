/*
 * Tests when an animation's delegate hears of its start and stop. Starts are reported from the run
 * loop, never inside addAnimation. A stop reports finished as true when the animation reaches its
 * end and false when it is removed, replaced or its layer is destroyed first, with the report sent
 * from the run loop. RecordingDelegate counts starts and keeps each stop's finished flag in order,
 * and fade builds a one-second opacity ramp wired to a given delegate.
 */
#include "platform/animation/AnimationDelegate.h"
#include "platform/animation/BasicAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace platform;

namespace {

class RecordingDelegate : public AnimationDelegate {
public:
    void animationDidStart(Animation&) override { ++starts; }
    void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }

    int starts {0};
    std::vector<bool> stops;
};

std::shared_ptr<BasicAnimation> fade(const std::shared_ptr<RecordingDelegate>& delegate)
{
    auto animation = BasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(0.0);
    animation->setToValue(1.0);
    animation->setDuration(1);
    animation->setDelegate(delegate);
    return animation;
}

TEST(StopDelegate, ToldFinishedAtTheEndAndTheAnimationIsRemoved)
{
    ScopedSimulatedRunLoop loop;
    auto layer = std::make_shared<Layer>();
    auto delegate = std::make_shared<RecordingDelegate>();
    layer->addAnimation(fade(delegate), "fade");
    EXPECT_EQ(delegate->starts, 0) << "never from inside addAnimation";

    // Running the loop delivers the start; 0.999 s is still short of the 1 s end, so no stop yet
    // and the animation stays under its key.
    loop->advanceBy(0.999);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_TRUE(delegate->stops.empty());
    EXPECT_TRUE(layer->animationForKey("fade"));

    // The last millisecond reaches the end exactly: one finished stop, and the animation is
    // removed by default.
    loop->advanceBy(0.001);
    EXPECT_EQ(delegate->stops, std::vector<bool> {true});
    EXPECT_FALSE(layer->animationForKey("fade"));
    EXPECT_FALSE(layer->hasAnimations());
}

TEST(StopDelegate, ToldNotFinishedWhenTakenOffEarly)
{
    const std::vector<std::pair<const char*, std::function<void(Layer&)>>> removals {
        {"removed by key", [](Layer& layer) { layer.removeAnimationForKey("fade"); }},
        {"all removed", [](Layer& layer) { layer.removeAllAnimations(); }},
        {"replaced under the same key",
         [](Layer& layer) { layer.addAnimation(BasicAnimation::animationWithKeyPath("opacity"), "fade"); }},
    };
    for (auto& [name, remove] : removals) {
        SCOPED_TRACE(name);
        ScopedSimulatedRunLoop loop;
        auto layer = std::make_shared<Layer>();
        auto delegate = std::make_shared<RecordingDelegate>();
        layer->addAnimation(fade(delegate), "fade");
        loop->advanceBy(0.5);

        remove(*layer);
        EXPECT_TRUE(delegate->stops.empty()) << "told on the run loop, not inside the removal";
        // The removal only queues the report; running the loop until idle delivers it as not
        // finished.
        loop->runUntilIdle();
        EXPECT_EQ(delegate->stops, std::vector<bool> {false});

        // Advancing past the original 1 s end checks that no second stop follows.
        loop->advanceBy(2);
        EXPECT_EQ(delegate->stops.size(), 1u) << "the end timer must not fire for a removed animation";
    }
}

TEST(StopDelegate, LayerGoingAwayStopsItsAnimationsUnfinished)
{
    ScopedSimulatedRunLoop loop;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto layer = std::make_shared<Layer>();
    layer->addAnimation(fade(delegate), "fade");
    // Dropping the only reference to the layer stops its animation; the report arrives, as not
    // finished, once the loop runs.
    layer.reset();
    loop->advanceBy(2);
    EXPECT_EQ(delegate->stops, std::vector<bool> {false});
}

TEST(StopDelegate, KeptAnimationIsToldOnceAndStaysUntilRemoved)
{
    ScopedSimulatedRunLoop loop;
    auto layer = std::make_shared<Layer>();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto animation = fade(delegate);
    // Not removed at completion and filling forwards: it finishes with one stop, stays under its
    // key, shows 1 and needs no frames.
    animation->setRemovedOnCompletion(false);
    animation->setFillMode(FillMode::Forwards);
    layer->addAnimation(animation, "fade");

    loop->advanceBy(1);
    EXPECT_EQ(delegate->stops, std::vector<bool> {true});
    EXPECT_TRUE(animation->isFinished());
    EXPECT_EQ(layer->animationForKey("fade"), animation);
    EXPECT_DOUBLE_EQ(layer->presentationValues().opacity, 1);
    EXPECT_FALSE(layer->hasRunningAnimations(loop->monotonicNow()));

    // Removing an animation that has already finished reports no further stop, and the layer goes
    // back to its model opacity, which the test expects to be 1.
    layer->removeAnimationForKey("fade");
    loop->advanceBy(1);
    EXPECT_EQ(delegate->stops, std::vector<bool> {true}) << "no second stop after it finished";
    EXPECT_DOUBLE_EQ(layer->presentationValues().opacity, 1) << "the model value again";
}

TEST(StopDelegate, DelegateIsNotKeptAlive)
{
    ScopedSimulatedRunLoop loop;
    auto layer = std::make_shared<Layer>();
    auto delegate = std::make_shared<RecordingDelegate>();
    // The animation holds its delegate only weakly: dropping the test's pointer expires it, and
    // the animation still ends and is removed with no one to tell.
    std::weak_ptr<RecordingDelegate> watch = delegate;
    layer->addAnimation(fade(delegate), "fade");
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    loop->advanceBy(2);
    EXPECT_FALSE(layer->hasAnimations());
}

TEST(StopDelegate, UnnamedAnimationShowsNothingOnceFinished)
{
    ScopedSimulatedRunLoop loop;
    auto layer = std::make_shared<Layer>();
    layer->setOpacity(0.5);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto animation = fade(delegate);
    animation->setFillMode(FillMode::Forwards);
    // Added without a key, the animation is still removed at completion by default, so its forward
    // fill shows nothing afterwards and the model's 0.5 returns.
    layer->addAnimation(animation);
    loop->advanceBy(1);
    EXPECT_EQ(delegate->stops, std::vector<bool> {true});
    EXPECT_DOUBLE_EQ(layer->presentationValues().opacity, 0.5);
    EXPECT_FALSE(layer->hasRunningAnimations(loop->monotonicNow()));
}

} // namespace
