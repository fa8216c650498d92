#include "json/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace json::detail {

namespace {

constexpr int kMaximumExactPowerOfTen = 22;
constexpr int kMaximumMantissaDigits = 19;
constexpr std::uint64_t kMaximumExactMantissa = std::uint64_t(1) << 53;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

double strtodValue(const char* first, const char* last) {
    std::string text(first, last); // strtod needs a terminated copy; runs are short
    return strtod_l(text.c_str(), nullptr, cLocale());
}

double decimalPrefixValue(const char* first, const char* last) {
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative) ++p;

    std::uint64_t mantissa = 0;
    int significantDigits = 0;
    int exponent = 0; // decimal exponent to apply to the mantissa
    int digits = 0;
    while (p < last && isDigit(*p)) {
        if (mantissa != 0 || *p != '0') {
            if (significantDigits < kMaximumMantissaDigits) mantissa = mantissa * 10 + (*p - '0');
            else ++exponent;
            ++significantDigits;
        }
        ++digits;
        ++p;
    }
    if (p < last && *p == '.') {
        ++p;
        while (p < last && isDigit(*p)) {
            if (mantissa != 0 || *p != '0') {
                if (significantDigits < kMaximumMantissaDigits) {
                    mantissa = mantissa * 10 + (*p - '0');
                    --exponent;
                }
                ++significantDigits;
            } else {
                --exponent;
            }
            ++digits;
            ++p;
        }
    }
    if (digits == 0) return 0; // no conversion: strtod gives +0
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool negativeExponent = q < last && *q == '-';
        if (negativeExponent) ++q;
        if (q < last && isDigit(*q)) {
            int value = 0;
            while (q < last && isDigit(*q)) {
                if (value < 100000) value = value * 10 + (*q - '0');
                ++q;
            }
            exponent += negativeExponent ? -value : value;
            p = q;
        }
    }
    if (mantissa == 0) return negative ? -0.0 : 0.0;
    if (significantDigits <= kMaximumMantissaDigits && mantissa <= kMaximumExactMantissa &&
        exponent >= -kMaximumExactPowerOfTen && exponent <= kMaximumExactPowerOfTen) {
        // Both operands are exact, so one rounding gives the correctly rounded result.
        double value = static_cast<double>(mantissa);
        value = exponent < 0 ? value / kPowersOfTen[-exponent] : value * kPowersOfTen[exponent];
        return negative ? -value : value;
    }
    double value = 0;
    auto [end, error] = std::from_chars(first, p, value, std::chars_format::general);
    if (error == std::errc() && end == p) return value;
    return strtodValue(first, p);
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
