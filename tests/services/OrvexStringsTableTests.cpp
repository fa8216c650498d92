/*
 * Feeds OrvexStringsTable::parse text and raw bytes and checks either the whole key-to-value table
 * it builds or that it gives nothing. The accepted forms include quoted or bare keys and values,
 * both comment styles, an optional enclosing pair of braces, a key alone that maps to itself, and
 * escape sequences; a repeated key keeps its last value. Any syntax error yields no table at all
 * rather than a partial one, and the byte overload reads UTF-16 in either byte order and UTF-8
 * after a byte order mark while refusing invalid UTF-8 and NUL bytes.
 */
#include "ads/core/OrvexStringsTable.h"

#include <gtest/gtest.h>

using orvex::OrvexStringsTable;
using Table = OrvexStringsTable::Table;

TEST(OrvexStringsTable, ReadsTheTextForms)
{
    struct Case {
        const char* text;
        Table expected;
    };
    // Each case pairs a source text with the complete table expected; an empty text or one holding
    // only comments gives an empty table, not a failure.
    const Case cases[] = {
        {"", {}},
        {"  /* only a comment */\n// and another\n", {}},
        {"\"Cancel\" = \"Annuler\";", {{"Cancel", "Annuler"}}},
        {"/* Alert */\n\"Ok\"=\"D'accord\" ;\n\"Call %@?\" = \"Appeler %@ ?\";",
         {{"Ok", "D'accord"}, {"Call %@?", "Appeler %@ ?"}}},
        {"plain_key = \"v\"; \"k\" = bare.value-1;", {{"plain_key", "v"}, {"k", "bare.value-1"}}},
        {"\"alone\";", {{"alone", "alone"}}},
        {"{ \"a\" = \"b\"; }", {{"a", "b"}}},
        {"\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
        {"\"empty\" = \"\";", {{"empty", ""}}},
        {R"("esc" = "q\" b\\ n\n t\t o\101 u\U00e9 pair\UD83D\UDE00";)",
         {{"esc", "q\" b\\ n\n t\t oA u\xC3\xA9 pair\xF0\x9F\x98\x80"}}},
        {"\"a\" = \"b\"; // trailing comment without line end", {{"a", "b"}}},
    };
    // ASSERT stops at the first text that fails to parse, and streaming c.text names that case in
    // the failure message.
    for (const auto& c : cases) {
        auto table = OrvexStringsTable::parse(std::string_view(c.text));
        ASSERT_TRUE(table) << c.text;
        EXPECT_EQ(*table, c.expected) << c.text;
    }
}

TEST(OrvexStringsTable, MalformedTextGivesNoTable)
{
    // Each of these must make parse return an empty optional; the last one shows that an XML
    // property list is not accepted as a strings table.
    const char* cases[] = {
        "\"a\" = \"b\"", // no semicolon
        "\"a\" = ;", // no value
        "\"a\" \"b\";", // no equals sign
        "\"a\" = \"b;", // unterminated string
        "/* never closed", // unterminated comment
        "{ \"a\" = \"b\";", // unclosed brace
        "\"a\" = \"b\"; }", // stray brace
        "= \"b\";", // no key
        "\"a\" = \"\\U\";", // escape without digits
        "<?xml version=\"1.0\"?><plist><dict/></plist>",
    };
    for (const char* text : cases)
        EXPECT_FALSE(OrvexStringsTable::parse(std::string_view(text))) << text;
}

TEST(OrvexStringsTable, DecodesByteOrderMarksAndRefusesInvalidBytes)
{
    // Builds the byte form of a UTF-16 text after a byte order mark: each 16-bit unit is split
    // into a high and a low byte, written high first when bigEndian is true and low first
    // otherwise.
    auto utf16le = [](std::u16string_view text, bool bigEndian) {
        std::vector<std::uint8_t> bytes
            = bigEndian ? std::vector<std::uint8_t> {0xFE, 0xFF} : std::vector<std::uint8_t> {0xFF, 0xFE};
        for (char16_t unit : text) {
            const auto high = static_cast<std::uint8_t>(unit >> 8);
            const auto low = static_cast<std::uint8_t>(unit & 0xFF);
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        return bytes;
    };
    for (bool bigEndian : {false, true}) {
        auto table = OrvexStringsTable::parse(utf16le(u"\"Add\" = \"Ajouter \u00e0\";", bigEndian));
        ASSERT_TRUE(table);
        EXPECT_EQ(table->at("Add"), "Ajouter \xC3\xA0");
    }
    // The same pair behind a UTF-8 byte order mark parses as if the mark were absent.
    const std::vector<std::uint8_t> bom8 = {0xEF, 0xBB, 0xBF, '"', 'a', '"', '=', '"', 'b', '"', ';'};
    EXPECT_EQ(OrvexStringsTable::parse(bom8)->at("a"), "b");
    const std::vector<std::uint8_t> badUTF8 = {'"', 'a', '"', '=', '"', 0xFF, '"', ';'};
    EXPECT_FALSE(OrvexStringsTable::parse(badUTF8));
    // A NUL inside a quoted value makes the whole parse fail, not just that entry.
    const std::vector<std::uint8_t> withNul = {'"', 'a', '"', '=', '"', 0, '"', ';'};
    EXPECT_FALSE(OrvexStringsTable::parse(withNul));
}
