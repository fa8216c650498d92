#pragma once

#include "platform/animation/PropertyAnimation.h"

#include <memory>
#include <vector>

namespace platform {

// A property animation through a list of values. Key times place each value as a fraction of the
// duration (one per value, from 0 to 1); without them, or with a list of another length, the values
// are evenly spaced. Each segment between two values may have its own timing function (one fewer
// than the values; missing ones are linear), applied after the animation's own.
class KeyframeAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string_view keyPath);

    const std::vector<AnimationValue>& values() const { return m_values; }
    void setValues(std::vector<AnimationValue> values) { m_values = std::move(values); }
    const std::vector<double>& keyTimes() const { return m_keyTimes; }
    void setKeyTimes(std::vector<double> keyTimes) { m_keyTimes = std::move(keyTimes); }
    const std::vector<TimingFunction>& timingFunctions() const { return m_timingFunctions; }
    void setTimingFunctions(std::vector<TimingFunction> functions) { m_timingFunctions = std::move(functions); }

    KeyframeAnimation() = default;
    explicit KeyframeAnimation(std::string_view keyPath)
        : PropertyAnimation(keyPath)
    {
    }

protected:
    void applyAtLocalTime(LayerValues& values, double localTime) const override;

private:
    std::vector<AnimationValue> m_values;
    std::vector<double> m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
};

} // namespace platform
