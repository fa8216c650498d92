/*
 * Computes a layer animation's media timing and drives its lifecycle on the main run loop.
 * localTime maps a time in the parent's space through begin time, speed, fill mode, time offset,
 * repeats and autoreverse to a time within one simple duration. applyAtLocalTime in a subclass
 * then writes the values for that time. didAttach fixes the start time and schedules the start and
 * end timers, holding only weak references. ended and didDetach set the stop flags and report
 * through the delegate and then the stop handler, each at most once per attachment. Timing
 * properties are read in didAttach, so changes made later do not move the scheduled end.
 */
#include "platform/animation/Animation.h"

#include "platform/animation/AnimationDelegate.h"
#include "platform/animation/Transaction.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

namespace platform {

Animation::~Animation()
{
    cancelTimers();
}

double Animation::currentMediaTime()
{
    return RunLoop::main().monotonicNow();
}

double Animation::effectiveDuration() const
{
    // Zero, negative, NaN and infinite durations all fall back to defaultDuration.
    return m_duration > 0 && std::isfinite(m_duration) ? m_duration : defaultDuration;
}

double Animation::activeDuration() const
{
    // A repeat count takes precedence over a repeat duration. With duration 2, autoreverses and
    // repeatCount 1.5, the cycle is 4 and the active duration is 6; an infinite repeat count gives
    // infinity.
    double cycle = effectiveDuration() * (m_autoreverses ? 2 : 1);
    if (m_repeatCount > 0)
        return cycle * m_repeatCount;
    if (m_repeatDuration > 0)
        return m_repeatDuration;
    return cycle;
}

double Animation::progressAt(double localTime) const
{
    double fraction = std::clamp(localTime / effectiveDuration(), 0.0, 1.0);
    return m_timingFunction ? m_timingFunction->evaluate(fraction) : fraction;
}

std::optional<double> Animation::localTime(double parentTime, double begin) const
{
    double duration = effectiveDuration();
    double active = activeDuration();
    // A speed of 0 pins the animation at its first frame.
    double elapsed = m_speed == 0 ? 0 : (parentTime - begin) * m_speed;
    // NaN here, as when parentTime and begin are the same infinity, shows nothing.
    if (std::isnan(elapsed))
        return std::nullopt;

    double t = elapsed;
    // At the end the last frame is the one reached from below: the end of the last cycle, not the
    // start of another.
    bool atEnd = false;
    if (elapsed < 0) {
        if (m_fillMode != FillMode::Backwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        t = 0;
    } else if (elapsed >= active) {
        if (m_fillMode != FillMode::Forwards && m_fillMode != FillMode::Both)
            return std::nullopt;
        t = active;
        atEnd = true;
    }

    // The offset starts the animation part way through; what it skips is played at the end.
    if (m_timeOffset != 0 && std::isfinite(m_timeOffset)) {
        t += m_timeOffset;
        if (std::isfinite(active) && active > 0) {
            t = std::fmod(t, active);
            if (t < 0)
                t += active;
            if (atEnd && t == 0)
                t = active;
        }
    }

    double cycle = m_autoreverses ? 2 * duration : duration;
    // Example: duration 1 with autoreverses gives a cycle of 2. Elapsed 1.5 gives within 1.5,
    // which is played back as 0.5. At the end with fill forwards, t is 2 and fmod gives 0, which
    // is raised back to 2 and reversed to 0, so the last frame is the reversed end.
    double within = std::fmod(t, cycle);
    if (within < 0)
        within += cycle;
    if (atEnd && within == 0 && t > 0)
        within = cycle;
    if (m_autoreverses && within > duration)
        within = cycle - within;
    return within;
}

void Animation::applyWithBegin(LayerValues& values, double parentTime, double begin) const
{
    if (auto local = localTime(parentTime, begin))
        applyAtLocalTime(values, *local);
}

void Animation::applyAtParentTime(LayerValues& values, double parentTime) const
{
    applyWithBegin(values, parentTime, m_beginTime);
}

void Animation::apply(LayerValues& values, double time) const
{
    // A spent animation stays attached to its layer but shows nothing.
    if (!m_layer || m_spent)
        return;
    applyWithBegin(values, time, m_startTime);
}

bool Animation::isRunning(double time) const
{
    // The negated comparison also treats a NaN speed as not running.
    if (!m_layer || m_finished || !(m_speed > 0))
        return false;
    // Before its begin time it is waiting to change, so it counts as running.
    return (time - m_startTime) * m_speed < activeDuration();
}

void Animation::didAttach(Layer& layer, double time)
{
    // Timers from an earlier attachment are dropped, so their callbacks cannot fire for this one.
    cancelTimers();
    m_layer = &layer;
    m_startNotified = false;
    m_stopped = false;
    m_finished = false;
    m_spent = false;
    // A non-zero begin time is an absolute layer time. Otherwise the animation starts at the
    // transaction's time when one is open, or else at the attach time.
    m_startTime = m_beginTime != 0 ? m_beginTime : Transaction::currentTime().value_or(time);

    // The notifications run on the run loop, so that they work in virtual time and never inside
    // the caller's addAnimation.
    auto& loop = RunLoop::main();
    std::weak_ptr<Animation> weakThis = weak_from_this();
    if (m_startTime > time) {
        m_startTimer = loop.scheduleTimer(m_startTime - time, false, [weakThis](Timer&) {
            if (auto protectedThis = weakThis.lock())
                protectedThis->started();
        });
    } else {
        loop.post([weakThis] {
            if (auto protectedThis = weakThis.lock())
                protectedThis->started();
        });
    }
    // Without a positive speed the animation never reaches its end in layer time, so no end timer
    // is scheduled; an infinite end gets none either.
    if (m_speed > 0) {
        double end = m_startTime + activeDuration() / m_speed;
        if (std::isfinite(end)) {
            m_endTimer = loop.scheduleTimer(std::max(0.0, end - time), false, [weakThis](Timer&) {
                if (auto protectedThis = weakThis.lock())
                    protectedThis->ended();
            });
        }
    }
}

void Animation::didDetach(Layer& layer)
{
    // A detach from a layer the animation no longer belongs to is ignored.
    if (m_layer != &layer)
        return;
    cancelTimers();
    m_layer = nullptr;
    // An animation that already ended has reported its stop, so it does not report a second one.
    if (m_stopped)
        return;
    m_stopped = true;
    // The strong capture keeps the animation alive until the stop notification is delivered, even
    // after the layer lets it go.
    RunLoop::main().post([protectedThis = shared_from_this()] { protectedThis->notifyStop(false); });
}

void Animation::started()
{
    if (m_startNotified || !m_layer)
        return;
    m_startNotified = true;
    // ended() may call this before the start timer fires, so the timer is invalidated to keep the
    // start from being reported twice.
    m_startTimer.invalidate();
    if (auto delegate = m_delegate.lock())
        delegate->animationDidStart(*this);
}

void Animation::ended()
{
    // Removal from the layer may drop the last other reference.
    auto protectedThis = shared_from_this();
    m_endTimer.invalidate();
    if (!m_layer || m_stopped)
        return;
    // This ensures the delegate hears a start before the stop, even when the end timer fires
    // first.
    started();
    // The flags are set before removal, so a didDetach during removal sees m_stopped and posts no
    // second stop.
    m_stopped = true;
    m_finished = true;
    // Hosts stop drawing once nothing runs; the last frame must show the end.
    m_layer->setNeedsDisplay();
    if (m_removedOnCompletion)
        removeFromLayerOnCompletion();
    notifyStop(true);
}

void Animation::removeFromLayerOnCompletion()
{
    // Only an animation stored under a key can be removed. A keyless one falls through and is
    // marked spent instead.
    Layer* layer = m_layer;
    for (auto& key : layer->animationKeys()) {
        if (layer->animationForKey(key).get() == this) {
            layer->removeAnimationForKey(key);
            return;
        }
    }
    m_spent = true;
}

void Animation::cancelTimers()
{
    m_startTimer.invalidate();
    m_endTimer.invalidate();
}

void Animation::notifyStop(bool finished)
{
    if (auto delegate = m_delegate.lock())
        delegate->animationDidStop(*this, finished);
    if (m_stopHandler) {
        // Calling a copy lets the handler replace or clear m_stopHandler without destroying the
        // function while it runs.
        auto handler = m_stopHandler;
        handler(*this, finished);
    }
}

} // namespace platform
