#pragma once

#include "platform/animation/PropertyAnimation.h"

#include <memory>
#include <optional>

namespace platform {

// A property animation between two values. Of from, to and by, the ones set decide the run:
// from-to, from to from+by, to-by to to, from to the layer's current value, the current value to
// to, or the current value to current+by. The current value is the one the property has beneath
// this animation (the model value, as earlier animations leave it). With none set it shows nothing.
class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string_view keyPath);

    const std::optional<AnimationValue>& fromValue() const { return m_fromValue; }
    void setFromValue(std::optional<AnimationValue> value) { m_fromValue = std::move(value); }
    const std::optional<AnimationValue>& toValue() const { return m_toValue; }
    void setToValue(std::optional<AnimationValue> value) { m_toValue = std::move(value); }
    const std::optional<AnimationValue>& byValue() const { return m_byValue; }
    void setByValue(std::optional<AnimationValue> value) { m_byValue = std::move(value); }

    BasicAnimation() = default;
    explicit BasicAnimation(std::string_view keyPath)
        : PropertyAnimation(keyPath)
    {
    }

protected:
    void applyAtLocalTime(LayerValues& values, double localTime) const override;

private:
    std::optional<AnimationValue> m_fromValue;
    std::optional<AnimationValue> m_toValue;
    std::optional<AnimationValue> m_byValue;
};

} // namespace platform
