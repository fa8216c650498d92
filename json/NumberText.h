#pragma once

// Internal to json/: number text in both directions, independent of the process locale. The
// reading side is inline: it is the inner loop of number-heavy documents.

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>

namespace json::detail {

// Like the reading below for any text of strtod's grammar (also hexadecimal, inf, nan, plus
// signs), for runs scanned with a character set other than the default one.
double strtodValue(const char* first, const char* last);

// The correctly rounded value of a decimal number text already known to be one, for the cases the
// fast paths below leave (long mantissas, large exponents, values next to a midpoint).
double exactDecimalValue(const char* first, const char* last);

// The shortest text that reads back as the same double: integers without a fraction, exponents
// without a plus sign (the reader stops at '+'), infinities as 1e999 and -1e999. NaN has no text
// and gives an empty string.
void appendNumberText(std::string& out, double value);

inline constexpr int kMaximumExactPowerOfTen = 22;
inline constexpr int kMaximumMantissaDigits = 19;
inline constexpr std::uint64_t kMaximumExactMantissa = std::uint64_t(1) << 53;

inline constexpr int kExponentLimit = 100000;
#if LDBL_MANT_DIG == 64
// 10^27 = 2^27 * 5^27 and 5^27 < 2^64: every power up to it is exact in extended precision.
inline constexpr int kMaximumExactLongPowerOfTen = 27;
inline constexpr long double kLongPowersOfTen[]
    = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
       1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
inline constexpr long double kLongReciprocalPowersOfTen[]
    = {1e-0L,  1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,  1e-7L,  1e-8L,  1e-9L,  1e-10L, 1e-11L, 1e-12L, 1e-13L,
       1e-14L, 1e-15L, 1e-16L, 1e-17L, 1e-18L, 1e-19L, 1e-20L, 1e-21L, 1e-22L, 1e-23L, 1e-24L, 1e-25L, 1e-26L, 1e-27L};
#endif
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The default characters of a number run: digits, e, E, minus and full stop.
inline bool isNumberRunCharacter(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '-' || c == '.';
}

// Reads a number run of the default characters at [first, last), which must start with one:
// its value and the run's end. The number's own characters are all run characters, so the run
// goes on from the number's end.
inline const std::uint8_t* scanNumberRun(const std::uint8_t* first, const std::uint8_t* last, double& value);

// A byte mask (0x80 in each byte) of the bytes that are not ASCII digits.
inline std::uint64_t nonDigitBytes(std::uint64_t bytes)
{
    const std::uint64_t offsets = bytes ^ 0x3030303030303030ull; // digits become 0 to 9
    return (((offsets & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | offsets) & 0x8080808080808080ull;
}

// The value of eight little-endian ASCII digits, combined pairwise in three multiplications.
inline std::uint32_t eightDigitsValue(std::uint64_t bytes)
{
    bytes -= 0x3030303030303030ull;
    bytes = bytes * 10 + (bytes >> 8);
    const std::uint64_t mask = 0x000000FF000000FFull;
    const std::uint64_t lowMultipliers = 100 + (1000000ull << 32);
    const std::uint64_t highMultipliers = 1 + (10000ull << 32);
    return static_cast<std::uint32_t>(((bytes & mask) * lowMultipliers + ((bytes >> 16) & mask) * highMultipliers)
                                      >> 32);
}

inline constexpr std::uint64_t kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends the decimal digits at p to the mantissa (wrapping when there are too many; callers
// count the digits) and advances past them. Eight bytes are looked at together while the input
// has them; a shorter run of digits is shifted up behind '0' bytes and read the same way.
inline std::uint64_t accumulateDigits(const char*& p, const char* last, std::uint64_t mantissa)
{
    while (last - p >= 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, p, 8);
        const std::uint64_t nonDigits = nonDigitBytes(bytes);
        if (nonDigits == 0) {
            mantissa = mantissa * 100000000 + eightDigitsValue(bytes);
            p += 8;
            continue;
        }
        const int count = __builtin_ctzll(nonDigits) >> 3;
        if (count) {
            const int shift = 8 * (8 - count);
            bytes = (bytes << shift) | (0x3030303030303030ull >> (64 - shift));
            mantissa = mantissa * kIntegerPowersOfTen[count] + eightDigitsValue(bytes);
            p += count;
        }
        return mantissa;
    }
    while (p < last && isDigit(*p))
        mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    return mantissa;
}

// Reads the longest prefix of [first, last) that forms a decimal floating-point number as the C
// library's strtod reads it in the "C" locale (optional minus, digits with an optional full stop,
// optional exponent without plus sign) and returns its end; first and a value of 0 when no prefix
// does. Out-of-range values give infinity or a value at or near zero, as strtod does.
inline const char* scanDecimalPrefix(const char* first, const char* last, double& result)
{
    result = 0;
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative)
        ++p;

    // Up to nineteen digits fit a 64-bit mantissa exactly; longer ones wrap and go the slow way.
    std::uint64_t mantissa = 0;
    const char* digits = p;
    mantissa = accumulateDigits(p, last, mantissa);
    int digitCount = static_cast<int>(p - digits);
    int exponent = 0;
    if (p < last && *p == '.') {
        const char* fraction = ++p;
        mantissa = accumulateDigits(p, last, mantissa);
        exponent = -static_cast<int>(p - fraction);
        digitCount -= exponent;
    }
    if (digitCount == 0)
        return first; // no conversion: strtod gives +0
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool negativeExponent = q < last && *q == '-';
        if (negativeExponent)
            ++q;
        if (q < last && isDigit(*q)) {
            int value = 0;
            while (q < last && isDigit(*q)) {
                if (value < kExponentLimit)
                    value = value * 10 + (*q - '0');
                ++q;
            }
            exponent += negativeExponent ? -value : value;
            p = q;
        }
    }
    if (digitCount <= kMaximumMantissaDigits) {
        if (mantissa == 0) {
            result = negative ? -0.0 : 0.0;
            return p;
        }
        if (mantissa <= kMaximumExactMantissa && exponent >= -kMaximumExactPowerOfTen
            && exponent <= kMaximumExactPowerOfTen) {
            // Both operands are exact, so one rounding gives the correctly rounded result.
            double value = static_cast<double>(mantissa);
            value = exponent < 0 ? value / kPowersOfTen[-exponent] : value * kPowersOfTen[exponent];
            result = negative ? -value : value;
            return p;
        }
#if LDBL_MANT_DIG == 64
        if (exponent >= -kMaximumExactLongPowerOfTen && exponent <= kMaximumExactLongPowerOfTen) {
            // In extended precision the mantissa is exact, and so is a power of ten up to 10^27; its
            // reciprocal is off by at most half a unit of the 64-bit significand. So the product is
            // within about one such unit of the exact value. When the values a few units below and
            // above it round to the same double, so does the exact value; otherwise it sits next to
            // a midpoint and takes the exact way below.
            long double value = static_cast<long double>(mantissa);
            value *= exponent < 0 ? kLongReciprocalPowersOfTen[-exponent] : kLongPowersOfTen[exponent];
            const long double margin = value * 0x1p-61L;
            const double below = static_cast<double>(value - margin);
            const double above = static_cast<double>(value + margin);
            if (below == above) {
                result = negative ? -below : below;
                return p;
            }
        }
#endif
    }
    result = exactDecimalValue(first, p);
    return p;
}

inline const std::uint8_t* scanNumberRun(const std::uint8_t* first, const std::uint8_t* last, double& value)
{
    auto p = reinterpret_cast<const std::uint8_t*>(
        scanDecimalPrefix(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last), value));
    while (p < last && isNumberRunCharacter(*p))
        ++p;
    return p;
}

} // namespace json::detail
