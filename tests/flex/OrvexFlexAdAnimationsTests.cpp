/*
 * Tests OrvexFlexAdAnimations, which builds platform animations from JSON: basic ("B") and
 * keyframe ("K") entries of an array become members of an AnimationGroup. Other entries are
 * dropped, and an optional dictionary of group properties sets the group's own timing. The keys
 * checked here are kp for the key path, vt for the value type, fv/tv and vs for values, kt for key
 * times, tf/tfs for timing codes, and d, rc, s, bt, to, ar, roc and fm for duration, repeat count,
 * speed, begin time, time offset, autoreverse, removal on completion and fill mode. Unless the
 * properties give d, the group lasts until its latest member ends.
 */
#include "ads/flex/OrvexFlexAdAnimations.h"

#include "platform/ui/Layer.h"
#include "json/CJSONDeserializer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using orvex::OrvexFlexAdAnimations;
using platform::AnimationValue;
using platform::FillMode;
using platform::TimingFunction;

// The deserializer only returns dictionaries, so the fragment is wrapped under "v" and read back
// out. A parse failure is recorded as a test failure and yields an empty Value.
json::Value valueOf(std::string_view text)
{
    auto wrapped = json::CJSONDeserializer().deserializeAsDictionary("{\"v\":" + std::string(text) + "}");
    EXPECT_TRUE(wrapped) << text;
    return wrapped ? (*wrapped)["v"] : json::Value();
}

// The default "null" is not a dictionary, so the group keeps its default timing and computes its
// duration from its members.
std::shared_ptr<platform::AnimationGroup> groupOf(std::string_view animations, std::string_view properties = "null")
{
    const json::Value array = valueOf(animations);
    const json::Value groupProperties = valueOf(properties);
    return OrvexFlexAdAnimations::animationGroupFromArray(array, &groupProperties);
}

TEST(OrvexFlexAdAnimations, BasicAnimationTakesTheDefaultsOfItsValueType)
{
    // Only the key path and value type are given, so every other field comes from defaults, and
    // the group's duration follows its single member.
    auto group = groupOf(R"([{"t": "B", "kp": "opacity", "vt": "F"}])");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->animations().size(), 1u);
    auto fade = std::dynamic_pointer_cast<platform::BasicAnimation>(group->animations()[0]);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->keyPath(), "opacity");
    EXPECT_EQ(fade->fromValue(), AnimationValue(0.0));
    EXPECT_EQ(fade->toValue(), AnimationValue(1.0));
    EXPECT_EQ(fade->duration(), 0.25);
    EXPECT_EQ(fade->repeatCount(), 1);
    EXPECT_EQ(fade->speed(), 1);
    EXPECT_EQ(fade->timingFunction(), TimingFunction::linear());
    EXPECT_EQ(fade->fillMode(), FillMode::Removed);
    EXPECT_TRUE(fade->isRemovedOnCompletion());
    EXPECT_FALSE(fade->autoreverses());
    EXPECT_EQ(group->duration(), 0.25);

    // Run on a layer's values, it fades in over its quarter second.
    platform::LayerValues values;
    // 0.125 is half of 0.25, and a linear fade from 0 to 1 stands at 0.5 there.
    group->applyAtParentTime(values, 0.125);
    EXPECT_NEAR(values.opacity, 0.5, 1e-9);

    // For "AT" the from value defaults to identity; "io" selects ease-in-ease-out.
    const json::Value transform = valueOf(R"({"kp": "transform", "vt": "AT", "tv": [2, 0, 0, 2, 0, 0], "tf": "io"})");
    auto scale = OrvexFlexAdAnimations::basicAnimationFromDictionary(transform);
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->fromValue(), AnimationValue(platform::AffineTransform::identity()));
    EXPECT_EQ(scale->toValue(), AnimationValue(platform::AffineTransform::makeScale(2, 2)));
    EXPECT_EQ(scale->timingFunction(), TimingFunction::easeInEaseOut());

    // An unknown value type still builds the animation, but both of its values stay empty.
    const json::Value unknownType = valueOf(R"({"kp": "opacity", "vt": "Q", "fv": 0, "tv": 1})");
    auto untyped = OrvexFlexAdAnimations::basicAnimationFromDictionary(unknownType);
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->fromValue(), std::nullopt);
    EXPECT_EQ(untyped->toValue(), std::nullopt);

    // A missing key path, a numeric value type or an array key path rejects the whole dictionary.
    for (const char* malformed :
         {R"({"vt": "F"})", R"({"kp": "opacity", "vt": 3})", R"({"kp": ["opacity"], "vt": "F"})"})
        EXPECT_FALSE(OrvexFlexAdAnimations::basicAnimationFromDictionary(valueOf(malformed))) << malformed;
}

TEST(OrvexFlexAdAnimations, KeyframeAnimationChecksItsLists)
{
    struct Case {
        const char* json;
        bool built;
    };
    // vs must be an array, and kp and vt are required. If kt is present, it must be an array of
    // numbers as long as vs, starting at 0 and ending at 1; null, an object, an empty list or a
    // text entry are rejected. If tfs is present, it must be an array of strings, and with three
    // values two curves pass while three fail.
    const Case cases[] = {
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0]})", true},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 0.5, 1], "tfs": ["i", "o"]})", true},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 0.9, 0.5, 1]})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 0.5, 0.9]})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0.1, 0.5, 1]})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 1]})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": []})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, "0.5", 1]})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": {"0": 0}})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": null})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "tfs": ["i", "o", "io"]})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "tfs": ["i", 5]})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": [0, 1, 0], "tfs": "i"})", false},
        {R"({"kp": "opacity", "vt": "F", "vs": 1})", false},
        {R"({"kp": "opacity", "vt": "F"})", false},
        {R"({"vt": "F", "vs": [0, 1]})", false},
        {R"({"kp": "opacity", "vs": [0, 1]})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvexFlexAdAnimations::keyframeAnimationFromDictionary(valueOf(c.json)) != nullptr, c.built)
            << c.json;
}

TEST(OrvexFlexAdAnimations, KeyframeAnimationKeepsItsFramesTimesAndCurves)
{
    // The unknown curve code "x" becomes linear, while "o" gives ease-out.
    auto move = OrvexFlexAdAnimations::keyframeAnimationFromDictionary(valueOf(
        R"({"kp": "position", "vt": "P", "vs": [[24, 24], 7, [296, 24]], "kt": [0, 0.5, 1], "tfs": ["x", "o"]})"));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->keyPath(), "position");
    // The unreadable frame takes the end default.
    const std::vector<AnimationValue> frames {platform::Point {24, 24}, platform::Point {0, 0},
                                              platform::Point {296, 24}};
    EXPECT_EQ(move->values(), frames);
    EXPECT_EQ(move->keyTimes(), (std::vector<double> {0, 0.5, 1}));
    EXPECT_EQ(move->timingFunctions(),
              (std::vector<TimingFunction> {TimingFunction::linear(), TimingFunction::easeOut()}));

    // An unknown value type builds an animation without frames.
    auto untyped = OrvexFlexAdAnimations::keyframeAnimationFromDictionary(
        valueOf(R"({"kp": "opacity", "vt": "X", "vs": [0, 1]})"));
    ASSERT_TRUE(untyped);
    EXPECT_TRUE(untyped->values().empty());
}

TEST(OrvexFlexAdAnimations, GroupLastsUntilTheLatestForwardRunEnds)
{
    // A NaN expected duration is checked with isnan, since NaN compares unequal even to itself.
    const double nan = std::nan("");
    struct Case {
        const char* animations;
        const char* properties;
        double duration;
    };
    // Each member ends at (bt + to + d × rc) / s, and autoreverse does not double it. Traces:
    // max(1 + 2, 0.5 × 3) = 3; 1 / 2 = 0.5; 0.5 + 1 = 1.5; the "X" entry is dropped while "K"
    // gives 2. A dictionary with d 10 sets 10, and [10] is no dictionary, so the member's 1
    // stands. With d 0 and s 0 the end is 0/0, a NaN, and the later cases show that the last
    // comparison decides.
    const Case cases[] = {
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "bt": 1, "d": 2}, {"t": "B", "kp": "opacity", "vt": "F", "d": 0.5, "rc": 3}])",
         "null", 3},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1, "s": 2}])", "null", 0.5},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1, "to": 0.5, "ar": true}])", "null", 1.5},
        // Kinds other than basic and keyframe add nothing, also to the duration.
        {R"([{"t": "X", "kp": "opacity", "vt": "F", "d": 9}, {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "d": 2}])",
         "null", 2},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1}])", R"({"d": 10})", 10},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1}])", R"([10])", 1},
        // The running end is a float.
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 0.1, "rc": 3}])", "null",
         static_cast<double>(static_cast<float>(static_cast<double>(0.1f) * 3))},
        // 0 / 0: a NaN end replaces the running end, and the next end replaces a NaN, even a
        // smaller one.
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 0, "s": 0}, {"t": "B", "kp": "opacity", "vt": "F", "d": 2}])",
         "null", 2},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2}, {"t": "B", "kp": "opacity", "vt": "F", "d": 0, "s": 0}])",
         "null", nan},
        {R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2}, {"t": "B", "kp": "opacity", "vt": "F", "d": 0, "s": 0},
             {"t": "B", "kp": "opacity", "vt": "F", "d": 1}])",
         "null", 1},
    };
    for (const auto& c : cases) {
        auto group = groupOf(c.animations, c.properties);
        ASSERT_TRUE(group) << c.animations;
        if (std::isnan(c.duration))
            EXPECT_TRUE(std::isnan(group->duration())) << c.animations;
        else
            EXPECT_EQ(group->duration(), c.duration) << c.animations;
    }
}

TEST(OrvexFlexAdAnimations, GroupAndMembersTakeTheirTimingKeys)
{
    // The entry 5, the entry without a kind and the "B" without a key path are all dropped, which
    // leaves one member. In the properties, "ar": 1 reads as true, "roc": "no" as false and "fm":
    // "fb" as Both.
    auto group = groupOf(
        R"([5, {"kp": "opacity"}, {"t": "B", "kp": "bounds", "vt": "R", "bt": 1, "to": 0.5, "rc": 2.5, "d": 2, "ar": true, "roc": false, "fm": "b", "s": 4},
            {"t": "B", "vt": "F"}])",
        R"({"bt": 2, "to": 0.25, "rc": 3, "ar": 1, "roc": "no", "fm": "fb", "s": 0.5})");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->animations().size(), 1u);
    const auto& member = *group->animations()[0];
    EXPECT_EQ(member.beginTime(), 1);
    EXPECT_EQ(member.timeOffset(), 0.5);
    EXPECT_EQ(member.repeatCount(), 2.5);
    EXPECT_EQ(member.duration(), 2);
    EXPECT_TRUE(member.autoreverses());
    EXPECT_FALSE(member.isRemovedOnCompletion());
    EXPECT_EQ(member.fillMode(), FillMode::Backwards);
    EXPECT_EQ(member.speed(), 4);

    // The properties give no d, so the duration comes from the member: (1 + 0.5 + 5) / 4 = 1.625.
    EXPECT_EQ(group->duration(), (1 + 0.5 + 2 * 2.5) / 4);
    EXPECT_EQ(group->beginTime(), 2);
    EXPECT_EQ(group->timeOffset(), 0.25);
    EXPECT_EQ(group->repeatCount(), 3);
    EXPECT_TRUE(group->autoreverses());
    EXPECT_FALSE(group->isRemovedOnCompletion());
    EXPECT_EQ(group->fillMode(), FillMode::Both);
    EXPECT_EQ(group->speed(), 0.5);

    // Nothing valid: no group at all.
    EXPECT_FALSE(groupOf(R"([{"t": "B"}, {"t": "K", "kp": "opacity", "vt": "F"}, {"t": 1}, "B"])"));
    // An empty array also yields no group.
    EXPECT_FALSE(groupOf("[]"));
}

} // namespace
