/*
 * Converts between doubles and number text without regard to the process locale: two readers for
 * text the inline fast paths leave, and one writer.
 */
#include "json/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace json::detail {

namespace {

locale_t cLocale()
{
    // Made once on first use and kept, so the "C" rules apply whatever locale the process sets.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

double strtodValue(const char* first, const char* last)
{
    std::string text(first, last); // strtod needs a terminated copy; runs are short
    return strtod_l(text.c_str(), nullptr, cLocale());
}

double exactDecimalValue(const char* first, const char* last)
{
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Used only when from_chars reads the whole range; otherwise strtod decides.
    if (error == std::errc() && end == last)
        return value;
    return strtodValue(first, last); // out of range: strtod gives infinity or the nearest tiny value
}

void appendNumberText(std::string& out, double value)
{
    if (std::isnan(value))
        return;
    if (std::isinf(value)) {
        out += value < 0 ? "-1e999" : "1e999";
        return;
    }
    char buffer[32];
    // Whole values below 1e15 are written as integers, so 42.0 gives 42; negative zero is kept out
    // so that it is written as -0.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        out.append(buffer, end);
        return;
    }
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Plus signs are dropped, so 1e+21 becomes 1e21.
    for (char* p = buffer; p < end; ++p)
        if (*p != '+')
            out.push_back(*p);
}

} // namespace json::detail
