#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class View;

// The pace of a view animation block.
enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// How a view animation block shows the change of a container's subviews.
enum class ViewAnimationTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2, CurlUp = 3, CurlDown = 4 };

// View animation blocks: between beginAnimations() and commitAnimations(), changes of a view's
// frame, bounds, center, alpha, transform and background colour take effect at once in the model
// but are shown as animations from the old value (or, when the block begins from the current
// state, the value on screen) to the new one. Blocks nest; the settings apply to the innermost open
// block and are ignored outside blocks. Main thread only.
//
// When every animation of a block has stopped, its stop handler runs with the block's identifier,
// whether all of them finished (false when one was removed or replaced first) and the context. A
// block that animates nothing (no change, zero duration, animations disabled) still calls it, at the
// end of the run loop's current turn.
class ViewAnimation {
public:
    static constexpr double defaultDuration = 0.2;

    using DidStopHandler = std::function<void(const std::string& animationID, bool finished, const std::any& context)>;

    static void beginAnimations(std::string animationID = {}, std::any context = {});
    static void commitAnimations();

    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(ViewAnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    // The object the stop handler belongs to, not owned: once it is gone the handler is not called.
    // Without a delegate the handler is always called.
    static void setAnimationDelegate(std::weak_ptr<const void> delegate);
    static void setAnimationDidStopHandler(DidStopHandler handler);
    // Shows the subviews of `view` added and removed in this block with a transition over the block's
    // duration: what the view showed when this is called turns away and its new content turns in.
    // Cached or not, the old content is a picture and the new content is drawn live.
    static void setAnimationTransition(ViewAnimationTransition transition, View& view, bool cache);

    // With animations disabled, blocks change values at once (their stop handlers still run).
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    static bool isInsideAnimationBlock();
};

} // namespace platform
