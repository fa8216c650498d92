#pragma once

#include "platform/animation/Animation.h"

#include <memory>
#include <vector>

namespace platform {

// Animations run together in one time space: each member's begin time and timing are read in the
// group's local time, which never passes the group's duration, so members that would last longer
// are cut short. Members are applied in order; their delegates are not told, the group's is.
class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> animationGroup(std::vector<std::shared_ptr<Animation>> animations = {});

    const std::vector<std::shared_ptr<Animation>>& animations() const { return m_animations; }
    void setAnimations(std::vector<std::shared_ptr<Animation>> animations) { m_animations = std::move(animations); }

    AnimationGroup() = default;

protected:
    void applyAtLocalTime(LayerValues& values, double localTime) const override;

private:
    std::vector<std::shared_ptr<Animation>> m_animations;
};

} // namespace platform
