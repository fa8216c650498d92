/*
 * Applies one part of a view transition to a layer's values at a time within the animation.
 * Content parts only switch opacity, and the container gets a squeeze and swell scale.
 */
#include "platform/animation/TransitionAnimation.h"

#include "platform/ui/Layer.h"

#include <cmath>
#include <numbers>

namespace platform {

void TransitionAnimation::applyAtLocalTime(LayerValues& values, double localTime) const
{
    double progress = progressAt(localTime);
    // At exactly 0.5 the incoming content is shown and the outgoing hidden, so they never both
    // show.
    bool secondHalf = progress >= 0.5;
    switch (m_part) {
    case Part::OutgoingContent:
        if (secondHalf)
            values.opacity = 0;
        return;
    case Part::IncomingContent:
        if (!secondHalf)
            values.opacity = 0;
        return;
    case Part::Container: break;
    }

    // Progress 0.5 gives an angle of pi/2, a squeeze of 0 (edge-on) and a swell of 1.08; progress
    // 0 or 1 gives a squeeze of 1 and a swell of 1, the plain layer.
    double angle = progress * std::numbers::pi;
    double squeeze = std::abs(std::cos(angle));
    double swell = 1 + depthSwell * std::sin(angle);
    // Curls squeeze the height and swell the width; flips do the reverse.
    bool vertical
        = m_transition == ViewAnimationTransition::CurlUp || m_transition == ViewAnimationTransition::CurlDown;
    // The turn acts in the layer's own space, before its transform.
    auto turn = vertical ? Transform3D::makeScale(swell, squeeze, 1) : Transform3D::makeScale(squeeze, swell, 1);
    values.transform = turn.concat(values.transform);
}

} // namespace platform
