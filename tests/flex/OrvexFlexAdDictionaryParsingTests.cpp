/*
 * Tests OrvexFlexAdDictionaryParsing, the helpers that read markup JSON into rectangles, points,
 * sizes, colours, transforms, scalars, timing functions, fill modes and typed animation values.
 * Each takes a pointer to a Value and a fallback, which it returns for a null pointer or a value
 * of the wrong shape. Array-shaped types need at least their count of components, and numbers,
 * booleans and numeric text all serve as components. Text is read by its longest number prefix,
 * whatever the C locale's decimal mark.
 */
#include "ads/flex/OrvexFlexAdDictionaryParsing.h"

#include "tests/support/CommaLocale.h"
#include "json/CJSONDeserializer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using orvex::OrvexFlexAdDictionaryParsing;
using platform::AffineTransform;
using platform::Color;
using platform::FillMode;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TimingFunction;
using platform::Transform3D;

// The JSON value written as `text`, as the markup reader gives it.
json::Value valueOf(std::string_view text)
{
    // The deserializer only returns dictionaries, so the fragment is wrapped under "v"; a parse
    // failure is recorded and gives an empty Value.
    auto wrapped = json::CJSONDeserializer().deserializeAsDictionary("{\"v\":" + std::string(text) + "}");
    EXPECT_TRUE(wrapped) << text;
    return wrapped ? (*wrapped)["v"] : json::Value();
}

// Negative components that no case parses to, so a returned fallback stands out.
const Rect kDefaultRect {-1, -2, -3, -4};

TEST(OrvexFlexAdDictionaryParsing, RectanglesAreReadWholeOrNotAtAll)
{
    struct Case {
        const char* json;
        Rect expected;
    };
    // Extra items are ignored. Text components read by number prefix (" 7px" gives 7, "abc" gives
    // 0), and booleans give 1 and 0. A null, array or object component, too few items or a
    // non-array rejects the whole rectangle.
    const Case cases[] = {
        {"[10, 20, 300, 50]", {10, 20, 300, 50}},
        {"[10, 20, 300, 50, 99]", {10, 20, 300, 50}},
        {"[\"10\", \"20.5\", 300, 50]", {10, 20.5, 300, 50}},
        {"[true, false, \" 7px\", \"abc\"]", {1, 0, 7, 0}},
        {"[10, 20, 300]", kDefaultRect},
        {"[10, null, 300, 50]", kDefaultRect},
        {"[10, [20], 300, 50]", kDefaultRect},
        {"[10, 20, 300, {}]", kDefaultRect},
        {"\"10,20,300,50\"", kDefaultRect},
        {"{\"x\": 10}", kDefaultRect},
        {"12", kDefaultRect},
        {"null", kDefaultRect},
    };
    for (const auto& c : cases) {
        const json::Value value = valueOf(c.json);
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::rectWithValue(&value, kDefaultRect), c.expected) << c.json;
    }
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::rectWithValue(nullptr, kDefaultRect), kDefaultRect);
}

TEST(OrvexFlexAdDictionaryParsing, OtherArrayShapedValuesTakeTheirLengths)
{
    // Points and sizes need two items, and text such as "4" reads as 4.
    const json::Value pair = valueOf("[3, \"4\"]");
    const json::Value one = valueOf("[3]");
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::pointWithValue(&pair, {9, 9}), (Point {3, 4}));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::pointWithValue(&one, {9, 9}), (Point {9, 9}));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::sizeWithValue(&pair, {9, 9}), (Size {3, 4}));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::sizeWithValue(&one, {9, 9}), (Size {9, 9}));

    // Colours are used as given: no scaling from 0-255, no clamping.
    const json::Value red = valueOf("[1, 0, 0, 1]");
    const json::Value bright = valueOf("[255, 0, 0, 1]");
    // Three components yield the fallback, here nullopt; no alpha is supplied.
    const json::Value threeComponents = valueOf("[1, 0, 0]");
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::colorWithValue(&red, std::nullopt), Color::redColor());
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::colorWithValue(&bright, std::nullopt)->red, 255);
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::colorWithValue(&threeComponents, std::nullopt), std::nullopt);
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::colorWithValue(nullptr, Color::blueColor()), Color::blueColor());

    // Six numbers make an affine transform; "scaleAndMove" reads as a scale of 2 followed by a
    // move of (5, 6).
    const json::Value identity = valueOf("[1, 0, 0, 1, 0, 0]");
    const json::Value scaleAndMove = valueOf("[2, 0, 0, 2, 5, 6]");
    const AffineTransform fallback = AffineTransform::makeTranslation(7, 7);
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::affineTransformWithValue(&identity, fallback), AffineTransform::identity());
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::affineTransformWithValue(&scaleAndMove, fallback),
              AffineTransform::makeScale(2, 2).concat(AffineTransform::makeTranslation(5, 6)));
    // A four-item array is too short for six numbers, so the fallback comes back.
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::affineTransformWithValue(&red, fallback), fallback);

    // Sixteen numbers with 10, 20, 30 in places 13 to 15 give that translation; fifteen numbers
    // fall back.
    const json::Value sixteen = valueOf("[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1]");
    const json::Value fifteen = valueOf("[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0]");
    const Transform3D scale = Transform3D::makeScale(2, 2, 2);
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::transform3DWithValue(&sixteen, scale),
              Transform3D::makeTranslation(10, 20, 30));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::transform3DWithValue(&fifteen, scale), scale);
}

TEST(OrvexFlexAdDictionaryParsing, ScalarsReadNumbersBooleansAndText)
{
    // The integer read truncates toward zero (3.9 gives 3, -3.9 gives -3), and the boolean is true
    // for nonzero. Non-numeric text reads as 0 or false rather than as the default, while arrays,
    // objects and null give the defaults. 1e999 parses as infinite, which the integer read clamps
    // to the int32 maximum.
    struct Case {
        const char* json;
        float asFloat;
        std::int32_t asInteger;
        bool asBool;
    };
    // Defaults: float -1, integer -1, boolean true (so that a default shows as one).
    const Case cases[] = {
        {"2.5", 2.5f, 2, true},
        {"3.9", 3.9f, 3, true},
        {"-3.9", -3.9f, -3, true},
        {"0", 0, 0, false},
        {"true", 1, 1, true},
        {"false", 0, 0, false},
        {"\"2.5\"", 2.5f, 2, true},
        {"\"12.7\"", 12.7f, 12, true},
        {"\"-7\"", -7, -7, true},
        {"\"x\"", 0, 0, false},
        {"\"\"", 0, 0, false},
        {"[1]", -1, -1, true},
        {"{}", -1, -1, true},
        {"null", -1, -1, true},
        {"1e999", std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max(), true},
    };
    for (const auto& c : cases) {
        const json::Value value = valueOf(c.json);
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::floatWithValue(&value, -1), c.asFloat) << c.json;
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::integerWithValue(&value, -1), c.asInteger) << c.json;
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::boolWithValue(&value, true), c.asBool) << c.json;
    }
    // A null pointer returns each fallback.
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::floatWithValue(nullptr, 4.5f), 4.5f);
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::integerWithValue(nullptr, 8), 8);
    EXPECT_FALSE(OrvexFlexAdDictionaryParsing::boolWithValue(nullptr, false));
}

TEST(OrvexFlexAdDictionaryParsing, TextIsReadByTheLongestNumberPrefix)
{
    struct Case {
        const char* text;
        float asFloat;
    };
    // Leading blanks and a sign are accepted. An exponent counts only when digits follow ("1e+"
    // gives 1), and reading stops at a second point or a comma. Hex, "inf" and "nan" read as 0.
    // Overflow gives ±infinity, and underflow gives 0.
    const Case floats[] = {
        {"12.5px", 12.5f},
        {"  \t-0.25", -0.25f},
        {"+2.5", 2.5f},
        {".5", 0.5f},
        {"5.", 5},
        {"1e3", 1000},
        {"1E-2", 0.01f},
        {"1e+2x", 100},
        {"1e", 1},
        {"1e+", 1},
        {"1.2.3", 1.2f},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"2,5", 2},
        {"0x10", 0},
        {"inf", 0},
        {"nan", 0},
        {"- 1", 0},
        {"", 0},
        {"1e60", std::numeric_limits<float>::infinity()},
        {"-1e60", -std::numeric_limits<float>::infinity()},
        {"1e-60", 0},
        {"0.000e99999", 0},
    };
    for (const auto& c : floats)
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::floatFromText(c.text), c.asFloat) << '"' << c.text << '"';

    struct IntegerCase {
        const char* text;
        std::int32_t value;
    };
    // Fractions are cut off, and out-of-range values clamp to the int32 limits.
    const IntegerCase integers[] = {
        {"12.7", 12},
        {" -7", -7},
        {"+42abc", 42},
        {"x", 0},
        {"", 0},
        {"- 3", 0},
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : integers)
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::integerFromText(c.text), c.value) << '"' << c.text << '"';

    struct BoolCase {
        const char* text;
        bool value;
    };
    // "yes", "true" and "T" in either case are true. Numeric text counts by value: "007" and " -9"
    // are true, "000" is false. Blank text and "x1" are false.
    const BoolCase booleans[] = {
        {"yes", true}, {"YES", true},    {"true", true}, {"T", true},    {"1", true}, {"007", true}, {" -9", true},
        {"no", false}, {"false", false}, {"0", false},   {"000", false}, {"", false}, {"  ", false}, {"x1", false},
    };
    for (const auto& c : booleans)
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::boolFromText(c.text), c.value) << '"' << c.text << '"';
}

TEST(OrvexFlexAdDictionaryParsing, TextReadsTheSameUnderADecimalCommaLocale)
{
    // Switches the process's C locale to one with a decimal comma for this scope; the assertion
    // stops the test when the host has no such locale.
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.isSet());
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::floatFromText("2.5"), 2.5f);
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::floatFromText("12.5px"), 12.5f);
    // The comma is no decimal mark here either.
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::floatFromText("2,5"), 2);
    // Text components of a rectangle, exponent included ("1.5e1" gives 15), are read the same
    // under this locale.
    const json::Value rect = valueOf("[\"10\", \"20.5\", \"0.25\", \"1.5e1\"]");
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::rectWithValue(&rect, {}), (Rect {10, 20.5, 0.25, 15}));
}

TEST(OrvexFlexAdDictionaryParsing, ValueOfTypeAsksTheProviderFirstAndReadsByCode)
{
    std::vector<std::string> asked;
    // Records each type code asked about, so the test can see that the provider is consulted
    // first.
    const OrvexFlexAdDictionaryParsing::DefaultValueProvider provider
        = [&asked](std::string_view type) -> std::optional<platform::AnimationValue> {
        asked.emplace_back(type);
        if (type == "F")
            return 0.75;
        if (type == "R")
            return Rect {1, 2, 3, 4};
        if (type == "AT")
            return AffineTransform::makeScale(3, 3);
        return std::nullopt;
    };
    const json::Value three = valueOf("\"3\"");
    const json::Value rect = valueOf("[5, 6, 7, 8]");
    const json::Value shortArray = valueOf("[5, 6]");

    // The provider is asked even for an unknown code, and then nothing is built; "f" in lower case
    // is also unknown, so codes are case-sensitive.
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("W", &three, provider), std::nullopt);
    EXPECT_EQ(asked, std::vector<std::string> {"W"});
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("f", &three, provider), std::nullopt);

    // With no value, the provider's default is used; a readable value replaces it.
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("F", nullptr, provider), platform::AnimationValue(0.75));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("F", &three, provider), platform::AnimationValue(3.0));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("R", &rect, provider),
              platform::AnimationValue(Rect {5, 6, 7, 8}));
    // A two-item array is too short for "R", so the provider's rectangle is used, while "P" and
    // "S" below need only two items.
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("R", &shortArray, provider),
              platform::AnimationValue(Rect {1, 2, 3, 4}));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("P", &shortArray, provider),
              platform::AnimationValue(Point {5, 6}));
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("S", &shortArray, provider),
              platform::AnimationValue(Size {5, 6}));
    // Four items are too few for "AT", so the provider's scale of 3 comes back.
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::valueOfType("AT", &rect, provider),
              platform::AnimationValue(AffineTransform::makeScale(3, 3)));
    // The provider gives nothing for "T3" and four items are too few, yet the result still holds a
    // Transform3D.
    EXPECT_TRUE(std::holds_alternative<Transform3D>(*OrvexFlexAdDictionaryParsing::valueOfType("T3", &rect, provider)));
}

TEST(OrvexFlexAdDictionaryParsing, TimingAndFillCodesAreExact)
{
    const TimingFunction fallback = TimingFunction::defaultTiming();
    struct TimingCase {
        const char* json;
        TimingFunction expected;
    };
    // Codes must match exactly and in lower case; "IO", "oi", a number and an array all give the
    // fallback.
    const TimingCase timings[] = {
        {"\"l\"", TimingFunction::linear()},
        {"\"i\"", TimingFunction::easeIn()},
        {"\"o\"", TimingFunction::easeOut()},
        {"\"io\"", TimingFunction::easeInEaseOut()},
        {"\"IO\"", fallback},
        {"\"oi\"", fallback},
        {"5", fallback},
        {"[\"i\"]", fallback},
    };
    for (const auto& c : timings) {
        const json::Value value = valueOf(c.json);
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::timingFunctionWithValue(&value, fallback), c.expected) << c.json;
    }
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::timingFunctionWithValue(nullptr, fallback), fallback);

    struct FillCase {
        const char* json;
        FillMode expected;
    };
    // "b " with a trailing blank, the reversed "bf" and a number all give the fallback, here
    // Forwards.
    const FillCase fills[] = {
        {"\"r\"", FillMode::Removed}, {"\"f\"", FillMode::Forwards},  {"\"b\"", FillMode::Backwards},
        {"\"fb\"", FillMode::Both},   {"\"b \"", FillMode::Forwards}, {"\"bf\"", FillMode::Forwards},
        {"1", FillMode::Forwards},
    };
    for (const auto& c : fills) {
        const json::Value value = valueOf(c.json);
        EXPECT_EQ(OrvexFlexAdDictionaryParsing::fillModeWithValue(&value, FillMode::Forwards), c.expected) << c.json;
    }
    EXPECT_EQ(OrvexFlexAdDictionaryParsing::fillModeWithValue(nullptr, FillMode::Both), FillMode::Both);
}

} // namespace
