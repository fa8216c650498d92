#pragma once

#include "platform/animation/AnimationGroup.h"
#include "platform/animation/AnimationValue.h"
#include "platform/animation/BasicAnimation.h"
#include "platform/animation/KeyframeAnimation.h"

#include <memory>
#include <optional>
#include <string_view>

namespace json {
class Value;
}

namespace orvex {

// Turns the animation objects of flex markup (an element's "a" list and its "ag" group
// properties) into layer animations. A malformed object gives no animation and is left out; nothing
// is reported.
class OrvexFlexAdAnimations {
public:
    // Start and end values of an animation that gives none, by value type code; none for a code
    // that names no type.
    static std::optional<platform::AnimationValue> defaultAnimationFromValueWithValueType(std::string_view valueType);
    static std::optional<platform::AnimationValue> defaultAnimationToValueWithValueType(std::string_view valueType);

    // The animation of one object, without its timing (the group sets that); none when the object
    // is malformed.
    static std::shared_ptr<platform::BasicAnimation> basicAnimationFromDictionary(const json::Value& dictionary);
    static std::shared_ptr<platform::KeyframeAnimation> keyframeAnimationFromDictionary(const json::Value& dictionary);

    // The animations of `array` with their timing, in one group whose properties come from
    // `properties` (nullptr, or anything but an object, for the defaults); none when no entry gives
    // an animation. Without a duration of its own the group lasts until the latest forward run of
    // its animations ends.
    static std::shared_ptr<platform::AnimationGroup> animationGroupFromArray(const json::Value& array,
                                                                             const json::Value* properties);
};

} // namespace orvex
