/*
 * The readers here are lenient. Array-shaped values go through readFloats, which needs the first N
 * elements to be readable and otherwise falls back to the default. Scalars accept numbers,
 * booleans and text. Text goes through hand-written scanners that skip leading white space, take
 * the longest number prefix and never consult the locale. valueOfType maps a type code to one of
 * these readers, taking its default from the caller's provider. Timing function and fill mode
 * codes are matched exactly and are case-sensitive, so "L" or "F" falls back to the default.
 */
#include "ads/flex/OrvexFlexAdDictionaryParsing.h"

#include "json/Value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace orvex {

namespace {

// Value type codes understood by valueOfType; any other code gives no value at all.
constexpr std::string_view kFloatType = "F";
constexpr std::string_view kRectType = "R";
constexpr std::string_view kPointType = "P";
constexpr std::string_view kSizeType = "S";
constexpr std::string_view kAffineTransformType = "AT";
constexpr std::string_view kTransform3DType = "T3";

constexpr std::string_view kLinearCode = "l";
constexpr std::string_view kEaseInCode = "i";
constexpr std::string_view kEaseOutCode = "o";
constexpr std::string_view kEaseInEaseOutCode = "io";

constexpr std::string_view kRemovedCode = "r";
constexpr std::string_view kForwardsCode = "f";
constexpr std::string_view kBackwardsCode = "b";
constexpr std::string_view kBothCode = "fb";

// Minimum element counts; extra elements are ignored, so [1, 2, 3] read as a point gives (1, 2).
constexpr std::size_t kRectLength = 4;
constexpr std::size_t kPointLength = 2;
constexpr std::size_t kSizeLength = 2;
constexpr std::size_t kColorLength = 4;
constexpr std::size_t kAffineTransformLength = 6;
constexpr std::size_t kTransform3DLength = 16;

// Far beyond any float's decimal exponent; longer exponents are only counted up to it.
constexpr int kExponentLimit = 100000;

bool isWhiteSpace(char c)
{
    // The same six characters that isspace accepts in the C locale, without depending on the
    // process locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skipWhiteSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    return i;
}

// A double as a float, overflowing to infinity instead of leaving the float range undefined.
float toFloat(double value)
{
    // Infinities and NaN skip the check and pass through the cast unchanged; a finite -1e300
    // becomes negative infinity.
    if (std::isfinite(value) && std::abs(value) > std::numeric_limits<float>::max())
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

std::int32_t saturatedInteger(double value)
{
    // NaN gives 0. Other values truncate toward zero and then saturate: 3.9 gives 3, -3.9 gives -3
    // and 1e10 gives the int32 maximum.
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(truncated);
}

bool isNumeric(const json::Value& value)
{
    // Booleans count as numbers, so true and false read as 1 and 0 wherever a number is expected.
    return value.isNumber() || value.isBool();
}

// An element of an array-shaped value: a number (booleans as 1 and 0) or text; none for anything
// else, which makes the whole value unreadable.
std::optional<float> elementAsFloat(const json::Value& element)
{
    if (isNumeric(element))
        return toFloat(element.asNumber());
    if (element.isString())
        return OrvexFlexAdDictionaryParsing::floatFromText(element.toUTF8());
    return std::nullopt;
}

// The first N elements as floats, or none when the value is not an array of at least N readable
// elements: a value read in part is never used.
template <std::size_t N> std::optional<std::array<float, N>> readFloats(const json::Value* value)
{
    // A null pointer, a non-array and an array shorter than N all give none.
    if (!value || !value->isArray() || value->size() < N)
        return std::nullopt;
    std::array<float, N> floats {};
    for (std::size_t i = 0; i < N; ++i) {
        auto element = elementAsFloat((*value)[i]);
        // One unreadable element discards the whole value: ["1", {}] read as a point gives the
        // default, not (1, default).
        if (!element)
            return std::nullopt;
        floats[i] = *element;
    }
    return floats;
}

// Gives the provider's value only when the variant holds exactly T; a Point default asked for as a
// Rect gives the fallback.
template <class T> T alternativeOr(const std::optional<platform::AnimationValue>& value, const T& fallback)
{
    if (value) {
        if (const T* held = std::get_if<T>(&*value))
            return *held;
    }
    return fallback;
}

} // namespace

platform::Rect OrvexFlexAdDictionaryParsing::rectWithValue(const json::Value* value, const platform::Rect& defaultValue)
{
    auto floats = readFloats<kRectLength>(value);
    if (!floats)
        return defaultValue;
    const auto& f = *floats;
    return {f[0], f[1], f[2], f[3]};
}

platform::Point OrvexFlexAdDictionaryParsing::pointWithValue(const json::Value* value,
                                                             const platform::Point& defaultValue)
{
    auto floats = readFloats<kPointLength>(value);
    if (!floats)
        return defaultValue;
    return {(*floats)[0], (*floats)[1]};
}

platform::Size OrvexFlexAdDictionaryParsing::sizeWithValue(const json::Value* value, const platform::Size& defaultValue)
{
    auto floats = readFloats<kSizeLength>(value);
    if (!floats)
        return defaultValue;
    return {(*floats)[0], (*floats)[1]};
}

std::optional<platform::Color> OrvexFlexAdDictionaryParsing::colorWithValue(const json::Value* value,
                                                                            std::optional<platform::Color> defaultValue)
{
    auto floats = readFloats<kColorLength>(value);
    if (!floats)
        return defaultValue;
    const auto& f = *floats;
    // A readable array always gives a color; only an unreadable one falls back, and that default
    // may itself be none.
    return platform::Color::colorWithRGBA(f[0], f[1], f[2], f[3]);
}

float OrvexFlexAdDictionaryParsing::floatWithValue(const json::Value* value, float defaultValue)
{
    if (!value)
        return defaultValue;
    if (isNumeric(*value))
        return toFloat(value->asNumber());
    // Text that holds no number reads as 0 rather than as the default: "abc" gives 0.
    if (value->isString())
        return floatFromText(value->toUTF8());
    return defaultValue;
}

std::int32_t OrvexFlexAdDictionaryParsing::integerWithValue(const json::Value* value, std::int32_t defaultValue)
{
    if (!value)
        return defaultValue;
    if (isNumeric(*value))
        return saturatedInteger(value->asNumber());
    // As with floats, text with no digits gives 0, not the default.
    if (value->isString())
        return integerFromText(value->toUTF8());
    return defaultValue;
}

bool OrvexFlexAdDictionaryParsing::boolWithValue(const json::Value* value, bool defaultValue)
{
    if (!value)
        return defaultValue;
    // Any nonzero number is true, so 0.5 and -1 both read as true.
    if (isNumeric(*value))
        return value->asNumber() != 0;
    if (value->isString())
        return boolFromText(value->toUTF8());
    return defaultValue;
}

platform::AffineTransform OrvexFlexAdDictionaryParsing::affineTransformWithValue(
    const json::Value* value, const platform::AffineTransform& defaultValue)
{
    auto floats = readFloats<kAffineTransformLength>(value);
    if (!floats)
        return defaultValue;
    const auto& f = *floats;
    return {f[0], f[1], f[2], f[3], f[4], f[5]};
}

platform::Transform3D OrvexFlexAdDictionaryParsing::transform3DWithValue(const json::Value* value,
                                                                         const platform::Transform3D& defaultValue)
{
    auto floats = readFloats<kTransform3DLength>(value);
    if (!floats)
        return defaultValue;
    const auto& f = *floats;
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14], f[15]};
}

std::optional<platform::AnimationValue> OrvexFlexAdDictionaryParsing::valueOfType(
    std::string_view valueType, const json::Value* value, const DefaultValueProvider& defaultValueProvider)
{
    // The provider is consulted before the code is checked, even for a code that is later
    // rejected.
    const std::optional<platform::AnimationValue> defaultValue
        = defaultValueProvider ? defaultValueProvider(valueType) : std::nullopt;
    // A default of another shape, or none, reads as zero, as a missing number does.
    if (valueType == kFloatType)
        return static_cast<double>(floatWithValue(value, toFloat(alternativeOr<double>(defaultValue, 0))));
    if (valueType == kRectType)
        return rectWithValue(value, alternativeOr(defaultValue, platform::Rect::zero()));
    if (valueType == kPointType)
        return pointWithValue(value, alternativeOr(defaultValue, platform::Point {}));
    if (valueType == kSizeType)
        return sizeWithValue(value, alternativeOr(defaultValue, platform::Size {}));
    if (valueType == kAffineTransformType)
        return affineTransformWithValue(value,
                                        alternativeOr(defaultValue, platform::AffineTransform {0, 0, 0, 0, 0, 0}));
    if (valueType == kTransform3DType) {
        constexpr platform::Transform3D zero {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        return transform3DWithValue(value, alternativeOr(defaultValue, zero));
    }
    return std::nullopt;
}

platform::TimingFunction OrvexFlexAdDictionaryParsing::timingFunctionWithValue(
    const json::Value* value, const platform::TimingFunction& defaultValue)
{
    // A number or other non-string gives the default, as does an unknown code.
    if (!value || !value->isString())
        return defaultValue;
    const std::string code = value->toUTF8();
    if (code == kLinearCode)
        return platform::TimingFunction::linear();
    if (code == kEaseInCode)
        return platform::TimingFunction::easeIn();
    if (code == kEaseOutCode)
        return platform::TimingFunction::easeOut();
    if (code == kEaseInEaseOutCode)
        return platform::TimingFunction::easeInEaseOut();
    return defaultValue;
}

platform::FillMode OrvexFlexAdDictionaryParsing::fillModeWithValue(const json::Value* value,
                                                                   platform::FillMode defaultValue)
{
    if (!value || !value->isString())
        return defaultValue;
    const std::string code = value->toUTF8();
    if (code == kRemovedCode)
        return platform::FillMode::Removed;
    if (code == kForwardsCode)
        return platform::FillMode::Forwards;
    if (code == kBackwardsCode)
        return platform::FillMode::Backwards;
    if (code == kBothCode)
        return platform::FillMode::Both;
    return defaultValue;
}

float OrvexFlexAdDictionaryParsing::floatFromText(std::string_view text)
{
    // Finds the extent of the longest decimal number first, then converts exactly that: the
    // conversion itself never looks at the locale.
    std::size_t i = skipWhiteSpace(text);
    bool negative = false;
    // std::from_chars rejects a leading '+', so both signs are taken off here and applied at the
    // end; "-0" gives negative zero.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t numberStart = i;
    std::size_t digitCount = 0;
    // Where the first significant digit stands relative to the decimal mark, for telling an
    // overflow from an underflow.
    int leadingZerosAfterMark = 0;
    std::size_t integerDigitsAfterLeadingZeros = 0;
    bool seenSignificant = false;
    // Counts integer digits from the first nonzero one: "00120" gives 3, which later places the
    // number's leading digit at 10^2.
    while (i < text.size() && isDigit(text[i])) {
        seenSignificant = seenSignificant || text[i] != '0';
        if (seenSignificant)
            ++integerDigitsAfterLeadingZeros;
        ++digitCount;
        ++i;
    }
    // A mark is consumed even with no digits after it, so "5." reads as 5, while "." alone has no
    // digits and gives 0.
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            // Counts zeros between the mark and the first significant digit: "0.0045" gives 2,
            // placing the leading digit at 10^-3.
            if (!seenSignificant && text[i] == '0')
                ++leadingZerosAfterMark;
            seenSignificant = seenSignificant || text[i] != '0';
            ++digitCount;
            ++i;
        }
    }
    // No digits at all gives 0, so "", "abc" and ".e5" all read as 0.
    if (!digitCount)
        return 0;
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            negativeExponent = text[j++] == '-';
        // An exponent is taken only when a digit follows; in "2e" or "2e+" the scan stops before
        // the 'e', so only "2" is converted.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                // Accumulation stops once the value reaches the limit, so the exponent stays below
                // 1000000 and never overflows an int.
                if (exponent < kExponentLimit)
                    exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            exponent = negativeExponent ? -exponent : exponent;
            i = j;
        }
    }

    const char* first = text.data() + numberStart;
    const char* last = text.data() + i;
    float value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The decimal exponent of the leading significant digit. For "123e38" it is 3-1+38 = 40,
        // so the result is infinity. For "0.001e-50" it is -2-1-50 = -53, so the result is 0.
        const long magnitude = integerDigitsAfterLeadingZeros
            ? static_cast<long>(integerDigitsAfterLeadingZeros) - 1 + exponent
            : -static_cast<long>(leadingZerosAfterMark) - 1 + exponent;
        value = magnitude >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    // Applied after any overflow handling, so "-1e40" gives negative infinity.
    return negative ? -value : value;
}

std::int32_t OrvexFlexAdDictionaryParsing::integerFromText(std::string_view text)
{
    std::size_t i = skipWhiteSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Counted in 64 bits and held at the edge of the 32-bit range once past it.
    constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    while (i < text.size() && isDigit(text[i])) {
        // The cap at 2^31 lets "-2147483648" reach exactly the int32 minimum after negation, while
        // "99999999999" stays at 2^31 and clamps to the maximum. No digits gives 0.
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
        ++i;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(signedValue, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool OrvexFlexAdDictionaryParsing::boolFromText(std::string_view text)
{
    std::size_t i = skipWhiteSpace(text);
    // The sign is ignored, so "-1" is true.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Leading zeros are skipped: "007" is true, "000" is false, and "0.5" is false because the
    // next character is the mark.
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    const char c = text[i];
    // Only the first character after sign and zeros decides: "yes", "true" and "T" are true, "no"
    // and "" are false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace orvex
