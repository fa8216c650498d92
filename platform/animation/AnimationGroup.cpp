/*
 * Plays several animations as one, passing the group's local time to each member as that member's
 * parent time.
 */
#include "platform/animation/AnimationGroup.h"

namespace platform {

std::shared_ptr<AnimationGroup> AnimationGroup::animationGroup(std::vector<std::shared_ptr<Animation>> animations)
{
    auto group = std::make_shared<AnimationGroup>();
    group->setAnimations(std::move(animations));
    return group;
}

void AnimationGroup::applyAtLocalTime(LayerValues& values, double localTime) const
{
    // The group's timing function paces the members' time.
    double time = timingFunction() ? progressAt(localTime) * effectiveDuration() : localTime;
    // Members are applied in list order, so a later member writes over what an earlier one wrote;
    // null entries are skipped.
    for (auto& animation : m_animations) {
        if (animation)
            animation->applyAtParentTime(values, time);
    }
}

} // namespace platform
