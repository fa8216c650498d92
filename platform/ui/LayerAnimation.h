#pragma once

namespace platform {

class Layer;
struct LayerValues;

// Something attached to a layer that changes what it shows over time. The layer applies its
// animations, in the order they were added, over its model values whenever its presentation values
// are asked for; the animation engine subclasses this.
class LayerAnimation {
public:
    virtual ~LayerAnimation() = default;

    // Writes the values of the monotonic `time` over `values`, which hold the model values as the
    // animations added before this one left them.
    virtual void apply(LayerValues& values, double time) const = 0;

    // Whether what it shows may still change after `time`; hosts keep rendering frames while any
    // animation on screen is running.
    virtual bool isRunning(double time) const = 0;

    // The layer took it (with the monotonic time of that moment) or let it go; an engine starts its
    // clock and schedules its end here.
    virtual void didAttach(Layer&, double) {}
    virtual void didDetach(Layer&) {}
};

} // namespace platform
