/*
 * Turns the markup's animation lists into platform animation groups. animationGroupFromArray sends
 * each entry by its kind to the basic or the keyframe builder, sets that animation's timing, and
 * tracks the latest end, so the group lasts until its last member ends unless the group properties
 * give a duration. The builders read values through the shared parsing helpers, and the default
 * value tables fill in missing from, to and frame values per value type. An entry that fails a
 * check is dropped without error.
 */
#include "ads/flex/OrvexFlexAdAnimations.h"

#include "ads/flex/OrvexFlexAdDictionaryParsing.h"
#include "json/Value.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvex {

namespace {

using Parsing = OrvexFlexAdDictionaryParsing;

// Keys of an animation object.
constexpr std::string_view kKindKey = "t";
constexpr std::string_view kKeyPathKey = "kp";
constexpr std::string_view kValueTypeKey = "vt";
constexpr std::string_view kFromValueKey = "fv";
constexpr std::string_view kToValueKey = "tv";
constexpr std::string_view kTimingFunctionKey = "tf";
constexpr std::string_view kValuesKey = "vs";
constexpr std::string_view kKeyTimesKey = "kt";
constexpr std::string_view kTimingFunctionsKey = "tfs";
// Timing keys, of animation objects and group properties alike.
constexpr std::string_view kBeginTimeKey = "bt";
constexpr std::string_view kTimeOffsetKey = "to";
constexpr std::string_view kRepeatCountKey = "rc";
constexpr std::string_view kDurationKey = "d";
constexpr std::string_view kAutoreversesKey = "ar";
constexpr std::string_view kRemovedOnCompletionKey = "roc";
constexpr std::string_view kFillModeKey = "fm";
constexpr std::string_view kSpeedKey = "s";

constexpr std::string_view kBasicKind = "B";
constexpr std::string_view kKeyframeKind = "K";

constexpr float kDefaultBeginTime = 0;
constexpr float kDefaultTimeOffset = 0;
constexpr float kDefaultRepeatCount = 1;
constexpr float kDefaultDuration = 0.25f;
constexpr bool kDefaultAutoreverses = false;
constexpr bool kDefaultRemovedOnCompletion = true;
constexpr platform::FillMode kDefaultFillMode = platform::FillMode::Removed;
constexpr float kDefaultSpeed = 1;

// Accepts a null dictionary, which stands for missing group properties, and then reports every key
// as absent so that the defaults apply.
const json::Value* member(const json::Value* dictionary, std::string_view key)
{
    return dictionary ? dictionary->find(key) : nullptr;
}

bool isString(const json::Value* value)
{
    return value && value->isString();
}

// Booleans are numbers in the markup, as they are in the value readers.
bool isNumeric(const json::Value& value)
{
    return value.isNumber() || value.isBool();
}

// Sets every timing key but the duration, whose default differs between an animation and a group.
void setTimingExceptDuration(platform::Animation& animation, const json::Value* dictionary)
{
    animation.setBeginTime(Parsing::floatWithValue(member(dictionary, kBeginTimeKey), kDefaultBeginTime));
    animation.setTimeOffset(Parsing::floatWithValue(member(dictionary, kTimeOffsetKey), kDefaultTimeOffset));
    // With a repeat count of 1 by default, an animation without one runs once.
    animation.setRepeatCount(Parsing::floatWithValue(member(dictionary, kRepeatCountKey), kDefaultRepeatCount));
}

void setTimingFlags(platform::Animation& animation, const json::Value* dictionary)
{
    animation.setAutoreverses(Parsing::boolWithValue(member(dictionary, kAutoreversesKey), kDefaultAutoreverses));
    animation.setRemovedOnCompletion(
        Parsing::boolWithValue(member(dictionary, kRemovedOnCompletionKey), kDefaultRemovedOnCompletion));
    // Without a fill mode, the default is Removed.
    animation.setFillMode(Parsing::fillModeWithValue(member(dictionary, kFillModeKey), kDefaultFillMode));
    animation.setSpeed(Parsing::floatWithValue(member(dictionary, kSpeedKey), kDefaultSpeed));
}

// An end past the float range is infinite rather than undefined.
float endAsFloat(double end)
{
    // Example: an end of 1e39 is above the float maximum of about 3.4e38 and becomes positive
    // infinity, while 2.5 is cast as it is; NaN and infinite ends also go straight to the cast.
    if (std::isfinite(end) && std::abs(end) > std::numeric_limits<float>::max())
        return end < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(end);
}

std::shared_ptr<platform::Animation> animationFromDictionary(const json::Value& dictionary)
{
    // The caller has checked that the kind is a string; any kind other than basic or keyframe
    // gives null, and the entry is skipped.
    const std::string kind = dictionary[kKindKey].toUTF8();
    if (kind == kBasicKind)
        return OrvexFlexAdAnimations::basicAnimationFromDictionary(dictionary);
    if (kind == kKeyframeKind)
        return OrvexFlexAdAnimations::keyframeAnimationFromDictionary(dictionary);
    return nullptr;
}

} // namespace

std::optional<platform::AnimationValue> OrvexFlexAdAnimations::defaultAnimationFromValueWithValueType(
    std::string_view valueType)
{
    // Only the float type has a from default of its own, 0.0 against 1.0 for the to value; every
    // other type shares its to default.
    if (valueType == "F")
        return 0.0;
    return defaultAnimationToValueWithValueType(valueType);
}

std::optional<platform::AnimationValue> OrvexFlexAdAnimations::defaultAnimationToValueWithValueType(
    std::string_view valueType)
{
    if (valueType == "F")
        return 1.0;
    if (valueType == "R")
        return platform::Rect::zero();
    if (valueType == "P")
        return platform::Point {};
    if (valueType == "S")
        return platform::Size {};
    if (valueType == "AT")
        return platform::AffineTransform::identity();
    if (valueType == "T3")
        return platform::Transform3D::identity();
    // A value type not listed has no default.
    return std::nullopt;
}

std::shared_ptr<platform::BasicAnimation> OrvexFlexAdAnimations::basicAnimationFromDictionary(
    const json::Value& dictionary)
{
    const json::Value* keyPath = dictionary.find(kKeyPathKey);
    const json::Value* valueType = dictionary.find(kValueTypeKey);
    // Both the key path and the value type must be strings; otherwise the entry is dropped.
    if (!isString(keyPath) || !isString(valueType))
        return nullptr;
    const std::string type = valueType->toUTF8();
    auto animation = platform::BasicAnimation::animationWithKeyPath(keyPath->toUTF8());
    // The two default tables are handed to valueOfType as the fallbacks for from and to.
    animation->setFromValue(
        Parsing::valueOfType(type, dictionary.find(kFromValueKey), &defaultAnimationFromValueWithValueType));
    animation->setToValue(
        Parsing::valueOfType(type, dictionary.find(kToValueKey), &defaultAnimationToValueWithValueType));
    // A missing timing function is linear.
    animation->setTimingFunction(
        Parsing::timingFunctionWithValue(dictionary.find(kTimingFunctionKey), platform::TimingFunction::linear()));
    return animation;
}

std::shared_ptr<platform::KeyframeAnimation> OrvexFlexAdAnimations::keyframeAnimationFromDictionary(
    const json::Value& dictionary)
{
    const json::Value* keyPath = dictionary.find(kKeyPathKey);
    const json::Value* valueType = dictionary.find(kValueTypeKey);
    const json::Value* values = dictionary.find(kValuesKey);
    // Besides the key path and value type, a keyframe entry needs its values as an array.
    if (!isString(keyPath) || !isString(valueType) || !values || !values->isArray())
        return nullptr;
    const std::size_t valueCount = values->size();

    // Checked in this order: the shape of each list before the lengths agree.
    const json::Value* keyTimes = dictionary.find(kKeyTimesKey);
    if (keyTimes) {
        if (!keyTimes->isArray())
            return nullptr;
        for (const auto& keyTime : keyTimes->elements()) {
            if (!isNumeric(keyTime))
                return nullptr;
        }
        // The first key time must be exactly 0 and the last exactly 1, so [0.2, 0.5, 1] and an
        // empty list are both rejected; the times in between are not checked.
        if (keyTimes->empty() || (*keyTimes)[0].asNumber() != 0 || (*keyTimes)[keyTimes->size() - 1].asNumber() != 1)
            return nullptr;
    }
    const json::Value* timingFunctions = dictionary.find(kTimingFunctionsKey);
    if (timingFunctions) {
        if (!timingFunctions->isArray())
            return nullptr;
        for (const auto& code : timingFunctions->elements()) {
            if (!code.isString())
                return nullptr;
        }
    }
    // Example: 3 values need 3 key times and 2 timing functions, one for each interval between
    // values.
    if (keyTimes && keyTimes->size() != valueCount)
        return nullptr;
    if (timingFunctions && timingFunctions->size() + 1 != valueCount)
        return nullptr;

    const std::string type = valueType->toUTF8();
    std::vector<platform::AnimationValue> frames;
    frames.reserve(valueCount);
    for (const auto& element : values->elements()) {
        // Frames use the to-value table as their fallback, and only elements for which valueOfType
        // yields a value are kept.
        if (auto frame = Parsing::valueOfType(type, &element, &defaultAnimationToValueWithValueType))
            frames.push_back(std::move(*frame));
    }
    auto animation = platform::KeyframeAnimation::animationWithKeyPath(keyPath->toUTF8());
    animation->setValues(std::move(frames));
    if (keyTimes) {
        std::vector<double> times;
        times.reserve(keyTimes->size());
        for (const auto& keyTime : keyTimes->elements())
            times.push_back(keyTime.asNumber());
        animation->setKeyTimes(std::move(times));
    }
    if (timingFunctions) {
        std::vector<platform::TimingFunction> functions;
        functions.reserve(timingFunctions->size());
        for (const auto& code : timingFunctions->elements())
            functions.push_back(Parsing::timingFunctionWithValue(&code, platform::TimingFunction::linear()));
        animation->setTimingFunctions(std::move(functions));
    }
    return animation;
}

std::shared_ptr<platform::AnimationGroup> OrvexFlexAdAnimations::animationGroupFromArray(const json::Value& array,
                                                                                         const json::Value* properties)
{
    std::vector<std::shared_ptr<platform::Animation>> animations;
    // Kept in single precision, as the group's duration is read as a float.
    float runningEnd = 0;
    for (const auto& entry : array.elements()) {
        // Entries that are not objects, or that have no string kind, are skipped before any
        // builder runs.
        if (!entry.isDictionary() || !isString(entry.find(kKindKey)))
            continue;
        auto animation = animationFromDictionary(entry);
        if (!animation)
            continue;
        setTimingExceptDuration(*animation, &entry);
        // An animation's duration defaults to 0.25, whereas the group's defaults to the running
        // end.
        animation->setDuration(Parsing::floatWithValue(entry.find(kDurationKey), kDefaultDuration));
        // With the timing set, the end below is read from the animation itself, defaults included.
        // Example: begin 1, offset 0, duration 0.5, repeat 2 and speed 2 give (1 + 0 + 0.5 × 2) /
        // 2 = 1.
        setTimingFlags(*animation, &entry);

        // One forward run per repeat: autoreversing is not counted.
        const double end
            = (animation->beginTime() + animation->timeOffset() + animation->duration() * animation->repeatCount())
            / animation->speed();
        // Also when either is not a number: a NaN end replaces the running end, and the next end
        // replaces a NaN.
        if (std::isunordered(runningEnd, end) || !(runningEnd > end))
            runningEnd = endAsFloat(end);
        animations.push_back(std::move(animation));
    }
    // When no entry could be built there is no group, and the caller gets null.
    if (animations.empty())
        return nullptr;

    auto group = platform::AnimationGroup::animationGroup(std::move(animations));
    // Properties that are not an object count as absent, and all group timing takes the defaults.
    const json::Value* groupProperties = properties && properties->isDictionary() ? properties : nullptr;
    // Example: members ending at 0.25 and 1 give the group a duration of 1, unless the properties
    // give a duration of their own.
    group->setDuration(Parsing::floatWithValue(member(groupProperties, kDurationKey), runningEnd));
    setTimingExceptDuration(*group, groupProperties);
    setTimingFlags(*group, groupProperties);
    return group;
}

} // namespace orvex
