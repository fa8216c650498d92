#include "json/NumberText.h"

#include <charconv>
#include <clocale>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace json::detail {

namespace {

constexpr int kMaximumExactPowerOfTen = 22;
constexpr int kMaximumMantissaDigits = 19;
constexpr std::uint64_t kMaximumExactMantissa = std::uint64_t(1) << 53;

constexpr int kExponentLimit = 100000;
#if LDBL_MANT_DIG == 64
// 10^27 = 2^27 * 5^27 and 5^27 < 2^64: every power up to it is exact in extended precision.
constexpr int kMaximumExactLongPowerOfTen = 27;
constexpr long double kLongPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                            1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                            1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
#endif
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A byte mask (0x80 in each byte) of the bytes that are not ASCII digits.
std::uint64_t nonDigitBytes(std::uint64_t bytes) {
    const std::uint64_t offsets = bytes ^ 0x3030303030303030ull; // digits become 0 to 9
    return (((offsets & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | offsets) & 0x8080808080808080ull;
}

// The value of eight little-endian ASCII digits, combined pairwise in three multiplications.
std::uint32_t eightDigitsValue(std::uint64_t bytes) {
    bytes -= 0x3030303030303030ull;
    bytes = bytes * 10 + (bytes >> 8);
    const std::uint64_t mask = 0x000000FF000000FFull;
    const std::uint64_t lowMultipliers = 100 + (1000000ull << 32);
    const std::uint64_t highMultipliers = 1 + (10000ull << 32);
    return static_cast<std::uint32_t>(((bytes & mask) * lowMultipliers + ((bytes >> 16) & mask) * highMultipliers) >> 32);
}

constexpr std::uint64_t kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends the decimal digits at p to the mantissa (wrapping when there are too many; callers
// count the digits) and advances past them. Eight bytes are looked at together while the input
// has them; a shorter run of digits is shifted up behind '0' bytes and read the same way.
std::uint64_t accumulateDigits(const char*& p, const char* last, std::uint64_t mantissa) {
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
    while (p < last && isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    return mantissa;
}

} // namespace

double strtodValue(const char* first, const char* last) {
    std::string text(first, last); // strtod needs a terminated copy; runs are short
    return strtod_l(text.c_str(), nullptr, cLocale());
}

const char* scanDecimalPrefix(const char* first, const char* last, double& result) {
    result = 0;
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative) ++p;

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
    if (digitCount == 0) return first; // no conversion: strtod gives +0
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool negativeExponent = q < last && *q == '-';
        if (negativeExponent) ++q;
        if (q < last && isDigit(*q)) {
            int value = 0;
            while (q < last && isDigit(*q)) {
                if (value < kExponentLimit) value = value * 10 + (*q - '0');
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
        if (mantissa <= kMaximumExactMantissa && exponent >= -kMaximumExactPowerOfTen &&
            exponent <= kMaximumExactPowerOfTen) {
            // Both operands are exact, so one rounding gives the correctly rounded result.
            double value = static_cast<double>(mantissa);
            value = exponent < 0 ? value / kPowersOfTen[-exponent] : value * kPowersOfTen[exponent];
            result = negative ? -value : value;
            return p;
        }
#if LDBL_MANT_DIG == 64
        if (exponent >= -kMaximumExactLongPowerOfTen && exponent <= kMaximumExactLongPowerOfTen) {
            // The mantissa and the power are exact in extended precision, so the quotient or product
            // is within half a unit of its 64-bit significand of the exact value. When the values a
            // little (two to four such units) below and above it round to the same double, so does
            // the exact value; otherwise it sits next to a midpoint and takes the exact way below.
            long double value = static_cast<long double>(mantissa);
            value = exponent < 0 ? value / kLongPowersOfTen[-exponent] : value * kLongPowersOfTen[exponent];
            const long double margin = value * 0x1p-62L;
            const double below = static_cast<double>(value - margin);
            const double above = static_cast<double>(value + margin);
            if (below == above) {
                result = negative ? -below : below;
                return p;
            }
        }
#endif
    }
    auto [end, error] = std::from_chars(first, p, result, std::chars_format::general);
    if (error != std::errc() || end != p) result = strtodValue(first, p);
    return p;
}

void appendNumberText(std::string& out, double value) {
    if (std::isnan(value)) return;
    if (std::isinf(value)) {
        out += value < 0 ? "-1e999" : "1e999";
        return;
    }
    char buffer[32];
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        out.append(buffer, end);
        return;
    }
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (char* p = buffer; p < end; ++p)
        if (*p != '+') out.push_back(*p);
}

} // namespace json::detail
