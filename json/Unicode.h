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

} // namespace json
