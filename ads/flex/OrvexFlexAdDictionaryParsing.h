#pragma once

#include "platform/animation/Animation.h"
#include "platform/animation/AnimationValue.h"
#include "platform/animation/TimingFunction.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Transform3D.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace json {
class Value;
}

namespace orvex {

// Reads the values of flex markup. Every operation takes the raw JSON value, or nullptr when the
// key is absent, and a default; whatever cannot be read gives the default, so a server's mistake
// never stops an ad from being built.
//
// Scalars and the elements of array-shaped values are single-precision floats: the results carry
// values already rounded to float. Text is read as a number by the longest prefix that forms one
// ("12.5px" is 12.5), with a full stop as the decimal mark whatever the process locale is.
class OrvexFlexAdDictionaryParsing {
public:
    // Gives the default animation value of a value type code ("F", "R", "P", "S", "AT", "T3"), or
    // none.
    using DefaultValueProvider = std::function<std::optional<platform::AnimationValue>(std::string_view valueType)>;

    // [x, y, width, height]
    static platform::Rect rectWithValue(const json::Value* value, const platform::Rect& defaultValue);
    // [x, y]
    static platform::Point pointWithValue(const json::Value* value, const platform::Point& defaultValue);
    // [width, height]
    static platform::Size sizeWithValue(const json::Value* value, const platform::Size& defaultValue);
    // [red, green, blue, alpha], used unchanged (no scaling, no clamping).
    static std::optional<platform::Color> colorWithValue(const json::Value* value,
                                                         std::optional<platform::Color> defaultValue);
    static float floatWithValue(const json::Value* value, float defaultValue);
    static std::int32_t integerWithValue(const json::Value* value, std::int32_t defaultValue);
    static bool boolWithValue(const json::Value* value, bool defaultValue);
    // [a, b, c, d, tx, ty]
    static platform::AffineTransform affineTransformWithValue(const json::Value* value,
                                                              const platform::AffineTransform& defaultValue);
    // [m11, m12, ..., m44], row by row.
    static platform::Transform3D transform3DWithValue(const json::Value* value,
                                                      const platform::Transform3D& defaultValue);
    // The value read as the type the code names, with the provider's answer for that code as the
    // default; none for any other code. The provider is asked first, whatever the code.
    static std::optional<platform::AnimationValue> valueOfType(std::string_view valueType, const json::Value* value,
                                                               const DefaultValueProvider& defaultValueProvider);
    // "l" linear, "i" ease-in, "o" ease-out, "io" ease-in-ease-out.
    static platform::TimingFunction timingFunctionWithValue(const json::Value* value,
                                                            const platform::TimingFunction& defaultValue);
    // "r" removed, "f" forwards, "b" backwards, "fb" both.
    static platform::FillMode fillModeWithValue(const json::Value* value, platform::FillMode defaultValue);

    // Text read as numbers, as string values are.
    static float floatFromText(std::string_view text);
    static std::int32_t integerFromText(std::string_view text);
    static bool boolFromText(std::string_view text);
};

} // namespace orvex
