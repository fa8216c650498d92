#pragma once

#include "platform/animation/TimingFunction.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/LayerAnimation.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class AnimationDelegate;
class Timer;

// What an animation shows outside its active period.
enum class FillMode { Removed, Forwards, Backwards, Both };

// The base of layer animations: the media timing every animation and group shares, the layer
// attachment and the start and stop notifications.
//
// Time spaces nest. An animation on a layer lives in the layer's time (the run loop's monotonic
// clock); an animation in a group lives in the group's local time. In its parent's time t an
// animation is active while 0 <= (t - beginTime) * speed < activeDuration(); its local time then
// runs from timeOffset, wrapping within the active duration, and repeats every simple duration
// (twice that when it autoreverses, the second half played backwards). Outside the active period
// the fill mode says whether the first or last frame stays. A group's local time never passes its
// own duration, so a group cuts longer children short.
//
// On a layer, a begin time of 0 means the moment the animation was added (inside a transaction, the
// moment the transaction began); any other begin time is a time of the layer's clock
// (currentMediaTime()). The timing properties are read when the animation is added; set them before.
//
// One animation object belongs to one layer at a time.
class Animation : public LayerAnimation, public std::enable_shared_from_this<Animation> {
public:
    // The simple duration used when none (0) is set.
    static constexpr double defaultDuration = 0.25;

    using StopHandler = std::function<void(Animation&, bool finished)>;

    ~Animation() override;

    // The layer clock that absolute begin times refer to.
    static double currentMediaTime();

    double beginTime() const { return m_beginTime; }
    void setBeginTime(double beginTime) { m_beginTime = beginTime; }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double offset) { m_timeOffset = offset; }
    // Whole or fractional repeats; infinity repeats for ever; 0 means once (or repeatDuration).
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = count; }
    // Repeats for this long when no repeat count is set.
    double repeatDuration() const { return m_repeatDuration; }
    void setRepeatDuration(double duration) { m_repeatDuration = duration; }
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool autoreverses) { m_autoreverses = autoreverses; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }
    // The pace of each simple duration; none is linear.
    const std::optional<TimingFunction>& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(std::optional<TimingFunction> function) { m_timingFunction = function; }

    // Not owned. Animations inside a group tell no delegate; the group does.
    std::shared_ptr<AnimationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { m_delegate = std::move(delegate); }
    // Called after the delegate's animationDidStop (owned, for the engine's own bookkeeping).
    void setStopHandler(StopHandler handler) { m_stopHandler = std::move(handler); }

    // The simple duration in effect.
    double effectiveDuration() const;
    // How long the animation is active, in its own time (infinity for endless repeats).
    double activeDuration() const;

    // The layer it is on, while it is on one.
    Layer* layer() const { return m_layer; }
    // The begin time in layer time, resolved when it was added.
    double startTime() const { return m_startTime; }
    // Ran to its end (and was told so); a filling animation stays on its layer afterwards.
    bool isFinished() const { return m_finished; }

    // Writes its values at `parentTime` of the time space it lives in, when it shows anything there.
    // Groups call this for their members.
    void applyAtParentTime(LayerValues& values, double parentTime) const;

    void apply(LayerValues& values, double time) const final;
    bool isRunning(double time) const final;
    void didAttach(Layer& layer, double time) final;
    void didDetach(Layer& layer) final;

protected:
    Animation() = default;

    // Writes the values at `localTime`, a time within one simple duration (0...effectiveDuration()),
    // already played backwards where the animation autoreverses.
    virtual void applyAtLocalTime(LayerValues& values, double localTime) const = 0;
    // The fraction of the simple duration at `localTime`, through the timing function.
    double progressAt(double localTime) const;

private:
    std::optional<double> localTime(double parentTime, double begin) const;
    void applyWithBegin(LayerValues& values, double parentTime, double begin) const;
    void started();
    void ended();
    void removeFromLayerOnCompletion();
    void cancelTimers();
    void notifyStop(bool finished);

    double m_beginTime {0};
    double m_timeOffset {0};
    double m_repeatCount {0};
    double m_repeatDuration {0};
    double m_duration {0};
    double m_speed {1};
    bool m_autoreverses {false};
    bool m_removedOnCompletion {true};
    FillMode m_fillMode {FillMode::Removed};
    std::optional<TimingFunction> m_timingFunction;

    std::weak_ptr<AnimationDelegate> m_delegate;
    StopHandler m_stopHandler;

    Layer* m_layer {nullptr};
    double m_startTime {0};
    TimerHandle m_startTimer;
    TimerHandle m_endTimer;
    bool m_startNotified {false};
    bool m_stopped {false};
    bool m_finished {false};
    // Finished and due for removal, but added without a key, so the layer cannot let it go: it then
    // shows nothing.
    bool m_spent {false};
};

} // namespace platform
