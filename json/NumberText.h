#pragma once

// Internal to json/: number text in both directions, independent of the process locale.

#include <cstdint>
#include <string>

namespace json::detail {

// Reads the longest prefix of [first, last) that forms a decimal floating-point number as the C
// library's strtod reads it in the "C" locale (optional minus, digits with an optional full stop,
// optional exponent without plus sign) and returns its end; first and a value of 0 when no prefix
// does. Out-of-range values give infinity or a value at or near zero, as strtod does.
const char* scanDecimalPrefix(const char* first, const char* last, double& value);

// Like decimalPrefixValue for any text of strtod's grammar (also hexadecimal, inf, nan, plus
// signs), for runs scanned with a character set other than the default one.
double strtodValue(const char* first, const char* last);

// The shortest text that reads back as the same double: integers without a fraction, exponents
// without a plus sign (the reader stops at '+'), infinities as 1e999 and -1e999. NaN has no text
// and gives an empty string.
void appendNumberText(std::string& out, double value);

} // namespace json::detail
