#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace json {

// Conversions between the UTF-16 code units of JSON strings and the UTF-8 the rest of the project
// speaks. Both are lossy only for text that has no form in the other: a lone surrogate becomes
// U+FFFD in UTF-8, and an invalid UTF-8 sequence becomes U+FFFD (one per maximal invalid part).
std::string utf8FromUTF16(std::u16string_view units);
std::u16string utf16FromUTF8(std::string_view text);

// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUTF8(std::string& out, char32_t codePoint);

// Decodes one well-formed UTF-8 sequence (no overlong forms, no surrogates, at most U+10FFFF)
// starting at text[0]; returns its length (1 to 4) and the code point, or 0 when the bytes there
// do not form one.
int decodeUTF8(const std::uint8_t* text, const std::uint8_t* end, char32_t& codePoint);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

inline bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
inline bool isSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

inline char32_t codePointFromSurrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Writes one code point (at most U+10FFFF) as one UTF-16 unit or a surrogate pair; returns the
// position after it.
inline char16_t* writeUTF16(char16_t* out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        *out++ = static_cast<char16_t>(codePoint);
        return out;
    }
    codePoint -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    return out;
}

inline void appendUTF16(std::u16string& out, char32_t codePoint)
{
    char16_t units[2];
    out.append(units, static_cast<std::size_t>(writeUTF16(units, codePoint) - units));
}

} // namespace json
