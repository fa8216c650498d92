#pragma once

#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"

#include <deque>
#include <memory>

namespace platform {

class ScrollView;
class Touch;

// Hears how a scroll view moves. Every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    // The content offset changed: by a finger, by momentum or by program.
    virtual void scrollViewDidScroll(ScrollView&) {}
    // An animated setContentOffset arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The finger lifted; with `willDecelerate` the content goes on moving by itself.
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    // Momentum, the spring back from an edge or the snap to a page came to rest.
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

// A view whose bounds origin is the offset into content larger than itself. A finger drags the
// content; on lift it coasts with slowing momentum, resists past an edge and springs back, and with
// paging it settles on a page one view size wide. Touches on the content are held back a moment so
// that a swipe can claim them, and a touch that turns into a drag is cancelled for the content.
// Everything moves on the run loop's clock.
class ScrollView : public View {
public:
    // A touch that has not moved this long goes to the content.
    static constexpr double contentTouchDelay = 0.15;
    // A finger that moves this far from where it came down drags the content.
    static constexpr double dragStartDistance = 10;
    // Momentum keeps this fraction of its speed each millisecond.
    static constexpr double decelerationRate = 0.998;
    // A lift faster than this (points a second) moves on to the next page.
    static constexpr double pagingFlickVelocity = 250;
    static constexpr double animationFrameInterval = 1.0 / 60;
    static constexpr double scrollAnimationDuration = 0.3;
    // Scrolling by deltas ends by itself after this pause (a mouse wheel has no end of its own).
    static constexpr double deltaScrollIdleTime = 0.15;

    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    // Not owned: the delegate outlives the scroll view or clears itself first.
    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    Point contentOffset() const { return bounds().origin; }
    // Stops any movement in progress.
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool delays) { m_delaysContentTouches = delays; }
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool cancels) { m_canCancelContentTouches = cancels; }

    // A finger (or the pointer standing for one) is on the content.
    bool isTracking() const { return m_trackedTouch != nullptr || m_externalDrag; }
    bool isDragging() const { return m_dragging; }
    // The content moves by itself after a drag.
    bool isDecelerating() const { return m_motion == Motion::Decelerating; }

    // The window hands every touch inside the scroll view here first; the scroll view decides when
    // the content sees it.
    void handleTouch(const std::shared_ptr<Touch>& touch);

    // Scrolling without a touch (a touchpad's two-finger swipe, a mouse wheel): moves as a finger
    // dragging by the same distance would, in the opposite direction. end settles as a lift does,
    // with the last deltas as the speed.
    void scrollByDelta(Size delta);
    void endScrollingByDelta();

    // Whether the content is wider (higher) than the view.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    bool needsAnimationFrames() const override { return m_motion != Motion::None; }

private:
    enum class Motion { None, Decelerating, Animating };

    struct Sample {
        double time;
        Point location;
    };

    Point maximumOffset() const;
    void beginDragging(Point location);
    void dragTo(Point location);
    void endDragging();
    void cancelContentTouch();
    void deliverContentTouchBegan();
    void deliverToContent(const std::shared_ptr<Touch>& touch);
    Point liftVelocity() const;
    void startDecelerating(Point velocity);
    void startAnimatingTo(Point offset);
    void stopMotion();
    void advanceMotion();
    void scheduleFrames();
    void setOffsetAndNotify(Point offset);

    ScrollViewDelegate* m_delegate {nullptr};
    Size m_contentSize;
    bool m_scrollEnabled {true};
    bool m_pagingEnabled {false};
    bool m_showsHorizontalScrollIndicator {true};
    bool m_showsVerticalScrollIndicator {true};
    bool m_scrollsToTop {true};
    bool m_delaysContentTouches {true};
    bool m_canCancelContentTouches {true};

    std::shared_ptr<Touch> m_trackedTouch;
    bool m_contentTouchBegan {false};
    TimerHandle m_contentTouchTimer;
    bool m_dragging {false};
    bool m_externalDrag {false};
    Point m_dragStartLocation;
    Point m_dragStartOffset;
    Point m_externalLocation;
    TimerHandle m_externalDragEndTimer;
    std::deque<Sample> m_samples;

    Motion m_motion {Motion::None};
    TimerHandle m_frameTimer;
    double m_lastFrameTime {0};
    // Deceleration, per axis: the speed and, once it heads for a rest point, the spring's target.
    Point m_velocity;
    Point m_springTarget;
    bool m_springX {false};
    bool m_springY {false};
    // Animated offset change.
    Point m_animationFrom;
    Point m_animationTo;
    double m_animationStart {0};
};

} // namespace platform
