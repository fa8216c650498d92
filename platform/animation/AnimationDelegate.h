#pragma once

namespace platform {

class Animation;

// Told when an animation on a layer starts and stops. `finished` is true when it ran to its end,
// false when it was taken off its layer before (removed by key, replaced, all removed, or the layer
// went away). Both arrive on the run loop, never from inside the call that added or removed it.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool finished) { (void)finished; }
};

} // namespace platform
