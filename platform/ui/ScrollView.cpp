/*
 * Drives a scroll view from touches, wheel deltas and timers. handleTouch tracks one finger and
 * holds the content's touch back for contentTouchDelay. Movement beyond dragStartDistance turns
 * into a drag, cancelling any touch the content already has, and on lift the sampled speed goes to
 * startDecelerating. Deceleration and animated offsets then advance on a repeating frame timer
 * through advanceMotion, which coasts each axis and switches it to a critically damped spring at
 * an edge or for paging. scrollByDelta reuses the same drag path with a virtual finger, ended by
 * an idle timer.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Speeds over this stretch of the last moves make the speed at lift-off.
constexpr double velocitySampleWindow = 0.1;
// Momentum slower than this (points a second) stops.
constexpr double minimumVelocity = 10;
// The spring that brings the content back from an edge or onto a page: critically damped, so it
// never overshoots; this is its angular frequency.
constexpr double springFrequency = 12;
// The spring is done when this close and this slow.
constexpr double springRestDistance = 0.5;
constexpr double springRestVelocity = 5;
// Past an edge the content follows the finger less and less: this much for a finger as far away as
// the view is wide (or high), approaching the view's size.
constexpr double rubberBandFactor = 0.55;

// The stretch grows with the excess but never reaches `dimension`. With dimension 320 and excess
// 320: 1 - 1/1.55 ≈ 0.355, so about 114 points.
double rubberBand(double excess, double dimension)
{
    // A view with no size gives no stretch, which also keeps the division below from dividing by
    // zero.
    if (dimension <= 0)
        return 0;
    return (1 - 1 / (excess * rubberBandFactor / dimension + 1)) * dimension;
}

double rubberBandedOffset(double offset, double maximum, double dimension)
{
    if (offset < 0)
        return -rubberBand(-offset, dimension);
    if (offset > maximum)
        return maximum + rubberBand(offset - maximum, dimension);
    return offset;
}

double easeInOut(double t)
{
    // Quadratic in and out: 0 at 0, 0.125 at 0.25, 0.5 at 0.5 and 1 at 1, with zero speed at both
    // ends.
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

void sendTouch(Responder& responder, const std::shared_ptr<Touch>& touch, TouchPhase phase)
{
    // The event and the set hold only this touch; a Stationary phase is delivered as a move.
    Event event(touch->timestamp(), TouchSet({touch}));
    TouchSet touches({touch});
    switch (phase) {
    case TouchPhase::Began: responder.touchesBegan(touches, event); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: responder.touchesMoved(touches, event); break;
    case TouchPhase::Ended: responder.touchesEnded(touches, event); break;
    case TouchPhase::Cancelled: responder.touchesCancelled(touches, event); break;
    }
}

// One axis of momentum: position and speed after `dt` seconds.
void coast(double& position, double& velocity, double dt)
{
    // k is the per-second decay exponent: ln(0.998) × 1000 ≈ -2.0, so speed falls to about 13.5%
    // each second. The position step adds the exact integral of that falling speed over dt.
    const double k = 1000 * std::log(ScrollView::decelerationRate);
    const double decay = std::exp(k * dt);
    position += velocity * (decay - 1) / k;
    velocity *= decay;
}

// One axis of the spring towards `target`; true once it has come to rest there.
bool spring(double& position, double& velocity, double target, double dt)
{
    const double w = springFrequency;
    const double d0 = position - target;
    // This is the closed form x(t) = (d0 + c t) e^(-w t), where c is fixed by the current
    // velocity. The step is therefore exact for any dt, and velocity follows as (v - w t c) e^(-w
    // t).
    const double c = velocity + w * d0;
    const double decay = std::exp(-w * dt);
    position = target + (d0 + c * dt) * decay;
    velocity = (velocity - w * dt * c) * decay;
    // The spring snaps onto the target once within half a point and slower than 5 points a second,
    // so it does not creep on forever.
    if (std::abs(position - target) < springRestDistance && std::abs(velocity) < springRestVelocity) {
        position = target;
        velocity = 0;
        return true;
    }
    return false;
}

} // namespace

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
    // Content sits in bounds coordinates shifted by the offset; clipping hides whatever falls
    // outside the view.
    setClipsToBounds(true);
}

ScrollView::~ScrollView() = default;

bool ScrollView::canScrollHorizontally() const
{
    return m_contentSize.width > bounds().size.width;
}

bool ScrollView::canScrollVertically() const
{
    return m_contentSize.height > bounds().size.height;
}

Point ScrollView::maximumOffset() const
{
    // Content no larger than the view gives 0 on that axis.
    return {std::max(0.0, m_contentSize.width - bounds().size.width),
            std::max(0.0, m_contentSize.height - bounds().size.height)};
}

void ScrollView::setOffsetAndNotify(Point offset)
{
    // An unchanged offset returns early, so the delegate hears only real moves.
    if (offset == contentOffset())
        return;
    setBounds(Rect(offset, bounds().size));
    if (m_delegate)
        m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset)
{
    // An explicit offset overrides any momentum or animation still running.
    stopMotion();
    setOffsetAndNotify(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    // An unchanged target takes the plain path, so no animation runs and
    // scrollViewDidEndScrollingAnimation is not called.
    if (!animated || offset == contentOffset()) {
        setContentOffset(offset);
        return;
    }
    stopMotion();
    m_motion = Motion::Animating;
    m_animationFrom = contentOffset();
    m_animationTo = offset;
    m_animationStart = RunLoop::main().monotonicNow();
    scheduleFrames();
}

// MARK: Touches

void ScrollView::handleTouch(const std::shared_ptr<Touch>& touch)
{
    // Keeps the view alive while content or delegate callbacks run. shared_from_this requires the
    // view to be owned by a shared_ptr.
    auto protectedThis = shared_from_this();
    // Only one finger is tracked. Any other touch, and every touch while scrolling is disabled,
    // goes straight to the content.
    if (!m_scrollEnabled || (m_trackedTouch && touch != m_trackedTouch)) {
        deliverToContent(touch);
        return;
    }
    Point location = touch->locationInWindow();
    switch (touch->phase()) {
    case TouchPhase::Began: {
        // A finger on moving content stops it and is no tap on what passed under it.
        bool stoppedMotion = m_motion == Motion::Decelerating;
        stopMotion();
        m_externalDrag = false;
        m_externalDragEndTimer.invalidate();
        m_trackedTouch = touch;
        m_contentTouchBegan = false;
        m_dragStartLocation = location;
        m_dragStartOffset = contentOffset();
        m_samples.clear();
        m_samples.push_back({touch->timestamp(), location});
        // The touch that stopped momentum never reaches the content: no timer is armed and nothing
        // is delivered on its end.
        if (stoppedMotion)
            break;
        // Without the delay the content gets the touch at once, and a later drag can take it back
        // only by cancelling.
        if (!m_delaysContentTouches) {
            deliverContentTouchBegan();
            break;
        }
        // The weak capture means a scroll view destroyed before the delay gets no call.
        m_contentTouchTimer
            = RunLoop::main().performAfterDelay(contentTouchDelay, [weakThis = std::weak_ptr<View>(weak_from_this())] {
                  if (auto strongThis = std::static_pointer_cast<ScrollView>(weakThis.lock()))
                      strongThis->deliverContentTouchBegan();
              });
        break;
    }
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        m_samples.push_back({touch->timestamp(), location});
        // Samples older than 0.1 s are dropped, but two are always kept so a speed can still be
        // measured after a pause.
        while (m_samples.size() > 2 && m_samples.front().time < touch->timestamp() - velocitySampleWindow)
            m_samples.pop_front();
        if (m_dragging) {
            dragTo(location);
            break;
        }
        // A drag needs more than 10 points of travel, a scrollable axis, and either a touch the
        // content has not seen or permission to cancel it.
        if (std::hypot(location.x - m_dragStartLocation.x, location.y - m_dragStartLocation.y) > dragStartDistance
            && (canScrollHorizontally() || canScrollVertically())
            && (!m_contentTouchBegan || m_canCancelContentTouches)) {
            cancelContentTouch();
            // The drag restarts from here, so the content does not jump by the distance already
            // moved.
            beginDragging(location);
            break;
        }
        // Below the threshold the content sees moves only once it has seen the touch begin.
        if (m_contentTouchBegan)
            deliverToContent(touch);
        break;
    case TouchPhase::Ended:
        m_trackedTouch = nullptr;
        if (m_dragging) {
            endDragging();
            break;
        }
        if (m_contentTouchTimer.isValid()) {
            // A quick tap: the content sees it begin and end at once.
            m_contentTouchTimer.invalidate();
            // deliverContentTouchBegan reads m_trackedTouch, which was just cleared; it is
            // restored for that call alone.
            m_trackedTouch = touch;
            deliverContentTouchBegan();
            m_trackedTouch = nullptr;
        }
        if (m_contentTouchBegan)
            deliverToContent(touch);
        m_contentTouchBegan = false;
        break;
    case TouchPhase::Cancelled:
        m_trackedTouch = nullptr;
        m_contentTouchTimer.invalidate();
        if (m_contentTouchBegan)
            deliverToContent(touch);
        m_contentTouchBegan = false;
        // A cancelled drag still settles through endDragging, with momentum or a spring back.
        if (m_dragging)
            endDragging();
        break;
    }
}

void ScrollView::deliverContentTouchBegan()
{
    auto touch = m_trackedTouch;
    if (!touch || m_contentTouchBegan)
        return;
    m_contentTouchBegan = true;
    TouchPhase phase = touch->phase();
    Point location = touch->locationInWindow();
    // The content must see Began first even if the touch has already moved. The phase is rewritten
    // for delivery and put back afterwards.
    touch->update(TouchPhase::Began, location, touch->timestamp());
    deliverToContent(touch);
    if (phase != TouchPhase::Began)
        touch->update(phase, location, touch->timestamp());
}

void ScrollView::cancelContentTouch()
{
    m_contentTouchTimer.invalidate();
    // Nothing is cancelled if the content never saw the touch, but the pending timer is still
    // stopped so it cannot deliver late.
    if (!m_contentTouchBegan || !m_trackedTouch)
        return;
    m_contentTouchBegan = false;
    auto touch = m_trackedTouch;
    TouchPhase phase = touch->phase();
    Point location = touch->locationInWindow();
    touch->update(TouchPhase::Cancelled, location, touch->timestamp());
    deliverToContent(touch);
    touch->update(phase, location, touch->timestamp());
}

void ScrollView::deliverToContent(const std::shared_ptr<Touch>& touch)
{
    auto view = touch->view();
    // A touch with no view falls back to the scroll view itself.
    Responder& target = view ? static_cast<Responder&>(*view) : static_cast<Responder&>(*this);
    sendTouch(target, touch, touch->phase());
}

// MARK: Dragging

void ScrollView::beginDragging(Point location)
{
    stopMotion();
    m_dragging = true;
    m_dragStartLocation = location;
    m_dragStartOffset = contentOffset();
}

void ScrollView::dragTo(Point location)
{
    Point maximum = maximumOffset();
    Point offset = contentOffset();
    // The offset is the start offset minus the finger's travel: dragging 50 points left from
    // offset 100 gives 150. Past the ends it rubber-bands, and axes that cannot scroll keep their
    // offset.
    if (canScrollHorizontally())
        offset.x = rubberBandedOffset(m_dragStartOffset.x - (location.x - m_dragStartLocation.x), maximum.x,
                                      bounds().size.width);
    if (canScrollVertically())
        offset.y = rubberBandedOffset(m_dragStartOffset.y - (location.y - m_dragStartLocation.y), maximum.y,
                                      bounds().size.height);
    setOffsetAndNotify(offset);
}

Point ScrollView::liftVelocity() const
{
    if (m_samples.size() < 2)
        return {};
    // A finger that stopped before it lifted throws nothing; deltas have no such pause.
    double now = m_externalDrag ? m_samples.back().time : RunLoop::main().monotonicNow();
    // This finds the first sample inside the last 0.1 s before `now`.
    auto first = std::find_if(m_samples.begin(), m_samples.end(),
                              [&](const Sample& sample) { return sample.time >= now - velocitySampleWindow; });
    // With no recent sample the speed is zero. With only the last one recent, a finger measures
    // from the sample just before the window, while deltas give zero.
    if (first == m_samples.end() || first == m_samples.end() - 1) {
        if (m_externalDrag || first == m_samples.end())
            return {};
        --first;
    }
    const Sample& last = m_samples.back();
    double dt = last.time - first->time;
    if (dt <= 0)
        return {};
    // 30 points over 0.05 s gives 600 points a second.
    return {(last.location.x - first->location.x) / dt, (last.location.y - first->location.y) / dt};
}

void ScrollView::endDragging()
{
    auto protectedThis = shared_from_this();
    Point fingerVelocity = liftVelocity();
    m_dragging = false;
    m_samples.clear();
    // Content moves opposite to the finger, so the speed is negated; axes that cannot scroll get
    // none.
    Point velocity {canScrollHorizontally() ? -fingerVelocity.x : 0, canScrollVertically() ? -fingerVelocity.y : 0};
    startDecelerating(velocity);
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(*this, isDecelerating());
}

// MARK: Motion

void ScrollView::startDecelerating(Point velocity)
{
    Point offset = contentOffset();
    Point maximum = maximumOffset();
    Size size = bounds().size;
    m_velocity = velocity;
    // Without paging an axis rests at its offset clamped into range. With paging a slow lift
    // rounds to the nearest page, and one over 250 points a second goes one page in its direction.
    // For example, a page of 320, offset 400 and speed 300 give floor(1.25) + 1 = 2, so 640, still
    // clamped to the maximum.
    auto restingPlace = [&](double position, double speed, double maximumPosition, double pageSize) {
        if (!m_pagingEnabled || pageSize <= 0)
            return std::clamp(position, 0.0, maximumPosition);
        double page = std::round(position / pageSize);
        if (speed > pagingFlickVelocity)
            page = std::floor(position / pageSize) + 1;
        else if (speed < -pagingFlickVelocity)
            page = std::ceil(position / pageSize) - 1;
        return std::clamp(page * pageSize, 0.0, maximumPosition);
    };
    m_springTarget = {restingPlace(offset.x, velocity.x, maximum.x, size.width),
                      restingPlace(offset.y, velocity.y, maximum.y, size.height)};
    // With paging, or once out of bounds, an axis heads straight for its rest point; otherwise it
    // coasts first.
    m_springX = m_pagingEnabled || offset.x != m_springTarget.x;
    m_springY = m_pagingEnabled || offset.y != m_springTarget.y;
    // A lift inside the range, slower than 10 points a second on both axes, ends with no motion,
    // no frames and no delegate call.
    bool moves = offset != m_springTarget || std::abs(velocity.x) >= minimumVelocity
        || std::abs(velocity.y) >= minimumVelocity;
    if (!moves)
        return;
    m_motion = Motion::Decelerating;
    m_lastFrameTime = RunLoop::main().monotonicNow();
    scheduleFrames();
}

void ScrollView::scheduleFrames()
{
    m_lastFrameTime = RunLoop::main().monotonicNow();
    m_frameTimer = RunLoop::main().scheduleTimer(
        animationFrameInterval, true, [weakThis = std::weak_ptr<View>(weak_from_this())](Timer&) {
            if (auto strongThis = std::static_pointer_cast<ScrollView>(weakThis.lock()))
                strongThis->advanceMotion();
        });
    requestRedraw();
}

void ScrollView::stopMotion()
{
    m_motion = Motion::None;
    m_frameTimer.invalidate();
    m_velocity = {};
}

void ScrollView::advanceMotion()
{
    auto protectedThis = shared_from_this();
    double now = RunLoop::main().monotonicNow();
    // Steps use the real elapsed time, so a late timer firing moves the content proportionally
    // further.
    double dt = now - m_lastFrameTime;
    m_lastFrameTime = now;

    if (m_motion == Motion::Animating) {
        // Progress is measured from the start time rather than summed, so the animation ends at
        // 0.3 s whatever frames were missed, and the last frame lands exactly on the target.
        double progress = std::min(1.0, (now - m_animationStart) / scrollAnimationDuration);
        double eased = easeInOut(progress);
        Point offset {m_animationFrom.x + (m_animationTo.x - m_animationFrom.x) * eased,
                      m_animationFrom.y + (m_animationTo.y - m_animationFrom.y) * eased};
        setOffsetAndNotify(offset);
        if (progress < 1)
            return;
        stopMotion();
        if (m_delegate)
            m_delegate->scrollViewDidEndScrollingAnimation(*this);
        return;
    }
    if (m_motion != Motion::Decelerating)
        return;

    Point offset = contentOffset();
    Point maximum = maximumOffset();
    // A springing axis runs the spring; a coasting axis coasts and hands over to a spring at an
    // edge.
    auto step = [&](double& position, double& velocity, bool& springing, double& target, double maximumPosition) {
        if (springing)
            return spring(position, velocity, target, dt);
        coast(position, velocity, dt);
        if (position < 0 || position > maximumPosition) {
            // Past the edge the momentum turns into the spring back.
            springing = true;
            target = std::clamp(position, 0.0, maximumPosition);
            return false;
        }
        // A coasting axis inside the range stops where it is once slower than 10 points a second.
        if (std::abs(velocity) < minimumVelocity) {
            velocity = 0;
            return true;
        }
        return false;
    };
    bool restX = step(offset.x, m_velocity.x, m_springX, m_springTarget.x, maximum.x);
    bool restY = step(offset.y, m_velocity.y, m_springY, m_springTarget.y, maximum.y);
    setOffsetAndNotify(offset);
    // Motion ends only when both axes rest. An axis already at rest keeps returning true, since a
    // resting spring or zero speed leaves it unchanged.
    if (!restX || !restY)
        return;
    stopMotion();
    if (m_delegate)
        m_delegate->scrollViewDidEndDecelerating(*this);
}

// MARK: Deltas

void ScrollView::scrollByDelta(Size delta)
{
    // Deltas are ignored while a finger is tracked.
    if (!m_scrollEnabled || m_trackedTouch)
        return;
    double now = RunLoop::main().monotonicNow();
    if (!m_externalDrag) {
        m_externalDrag = true;
        // The virtual finger starts at the origin; only its travel matters to dragTo.
        m_externalLocation = {};
        beginDragging(m_externalLocation);
        m_samples.clear();
        // The first delta counts as one frame's movement, so a single wheel notch has a speed.
        m_samples.push_back({now - animationFrameInterval, m_externalLocation});
    }
    // The delta is subtracted because dragTo subtracts finger travel, so a height delta of +10
    // raises the offset by 10.
    m_externalLocation.x -= delta.width;
    m_externalLocation.y -= delta.height;
    m_samples.push_back({now, m_externalLocation});
    while (m_samples.size() > 2 && m_samples.front().time < now - velocitySampleWindow)
        m_samples.pop_front();
    dragTo(m_externalLocation);
    // The drag ends through endScrollingByDelta when this timer fires after the idle pause.
    m_externalDragEndTimer
        = RunLoop::main().performAfterDelay(deltaScrollIdleTime, [weakThis = std::weak_ptr<View>(weak_from_this())] {
              if (auto strongThis = std::static_pointer_cast<ScrollView>(weakThis.lock()))
                  strongThis->endScrollingByDelta();
          });
}

void ScrollView::endScrollingByDelta()
{
    // Does nothing when no delta scroll is in progress.
    if (!m_externalDrag)
        return;
    m_externalDragEndTimer.invalidate();
    // endDragging runs while m_externalDrag is still set, so liftVelocity measures up to the last
    // delta rather than to the present time.
    if (m_dragging)
        endDragging();
    m_externalDrag = false;
}

} // namespace platform
