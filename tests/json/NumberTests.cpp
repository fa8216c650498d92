#include "json/CDataScanner.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale.h>
#include <random>

namespace {

// The reader's numbers must be exactly what strtod makes of the longest number prefix, in every
// shape: short and long mantissas, fractions, exponents near and beyond the double range, and
// runs with characters after the number.
TEST(CDataScanner, NumbersMatchStrtodBitForBit)
{
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::mt19937_64 random(20090617);
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.push_back(static_cast<char>('0' + random() % 10));
        return text;
    };
    const char* tails[] = {"", "", "", ".", "-", "e", "e-", ".5", "e7", "-3", "E"};
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        if (random() % 2)
            text += '-';
        text += digits(static_cast<int>(random() % 21));
        if (random() % 3)
            text += "." + digits(static_cast<int>(random() % 21));
        if (random() % 2) {
            text += random() % 2 ? 'e' : 'E';
            if (random() % 2)
                text += '-';
            const int exponentDigits = random() % 8 ? 1 + static_cast<int>(random() % 2) : 3;
            text += digits(exponentDigits);
        }
        text += tails[random() % std::size(tails)];

        if (text.empty())
            continue; // nothing to scan; covered elsewhere
        json::CDataScanner scanner;
        scanner.setData({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        json::Value number;
        if (!scanner.scanNumber(&number)) {
            ADD_FAILURE() << text;
            continue;
        }
        const double expected = strtod_l(text.c_str(), nullptr, cLocale);
        const double actual = number.asNumber();
        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof actual), 0) << text << ": " << actual << " vs " << expected;
        ASSERT_EQ(scanner.scanLocation(), text.size()) << text;
    }
    freelocale(cLocale);
}

} // namespace
