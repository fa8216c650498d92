/*
 * Works out the two end values from whichever of from, to and by are set and converts them to the
 * property's kind. It then writes the blend between them at the timed progress.
 */
#include "platform/animation/BasicAnimation.h"

namespace platform {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string_view keyPath)
{
    return std::make_shared<BasicAnimation>(keyPath);
}

void BasicAnimation::applyAtLocalTime(LayerValues& values, double localTime) const
{
    auto& property = animatedProperty();
    if (!property.isKnown() || (!m_fromValue && !m_toValue && !m_byValue))
        return;
    auto kind = property.kind();
    auto convert = [kind](const std::optional<AnimationValue>& value) -> std::optional<AnimationValue> {
        return value ? convertAnimationValue(*value, kind) : std::nullopt;
    };
    auto from = convert(m_fromValue);
    auto to = convert(m_toValue);
    auto by = convert(m_byValue);
    // A value that does not fit the property makes the animation show nothing.
    if ((m_fromValue && !from) || (m_toValue && !to) || (m_byValue && !by))
        return;

    // When both from and to are set, the by value is ignored.
    if (!from || !to) {
        if (from && by) {
            to = addAnimationValues(*from, *by);
        } else if (to && by) {
            // to - by: one step of by taken backwards from to.
            from = interpolateAnimationValues(*to, addAnimationValues(*to, *by), -1);
        } else {
            // Reads the property as earlier animations in the pass left it. An unknown property
            // has no current value, so the animation shows nothing.
            auto current = property.read(values);
            if (!current)
                return;
            if (!from && !to)
                from = current, to = addAnimationValues(*current, *by);
            else if (!from)
                from = current;
            else
                to = current;
        }
    }
    property.write(values, interpolateAnimationValues(*from, *to, progressAt(localTime)));
}

} // namespace platform
