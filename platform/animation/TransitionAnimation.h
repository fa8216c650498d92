#pragma once

#include "platform/animation/Animation.h"
#include "platform/animation/ViewAnimation.h"

#include <memory>

namespace platform {

// One part of a view transition. The container turns about its middle (a flip about the vertical
// axis, a curl about the horizontal one), drawn as a squeeze to edge-on and back with a slight swell
// for depth; the outgoing content (a picture of the old state) shows until the container is edge-on,
// the incoming content after.
class TransitionAnimation : public Animation {
public:
    enum class Part { Container, OutgoingContent, IncomingContent };

    // How much the turning container swells at edge-on, as a fraction of its size.
    static constexpr double depthSwell = 0.08;

    TransitionAnimation(ViewAnimationTransition transition, Part part)
        : m_transition(transition)
        , m_part(part)
    {
    }

    ViewAnimationTransition transition() const { return m_transition; }
    Part part() const { return m_part; }

protected:
    void applyAtLocalTime(LayerValues& values, double localTime) const override;

private:
    ViewAnimationTransition m_transition;
    Part m_part;
};

} // namespace platform
