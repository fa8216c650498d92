/*
 * Tests CDataScanner's cursor operations (characters, literals, runs, whitespace, numbers and
 * buffer changes) and CJSONScanner's scans of single constructs. Input comes through bytes().
 * Positions from scanLocation count bytes, so "null" followed by a UTF-8 é ends at 6. A set of
 * failing cases checks that a failed scan moves neither the cursor nor the value.
 */
#include "tests/support/CommaLocale.h"
#include "json/CDataScanner.h"
#include "json/CJSONScanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using json::CDataScanner;
using json::CharacterSet;
using json::CJSONScanner;
using json::Value;

// A view of the string's bytes, not a copy: the string must outlive every scan of it.
std::span<const std::uint8_t> bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(CDataScanner, CharactersAndLiterals)
{
    const std::string text = "ab";
    auto scanner = CDataScanner::scannerWithData(bytes(text));
    EXPECT_EQ(scanner->currentCharacter(), u'a');
    // A scan for a given character moves the cursor only when that character matches.
    EXPECT_FALSE(scanner->scanCharacter(u'b'));
    EXPECT_TRUE(scanner->scanCharacter(u'a'));
    EXPECT_EQ(scanner->scanCharacter(), u'b');
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(scanner->scanCharacter(), 0); // at the end: 0, no move
    EXPECT_EQ(scanner->currentCharacter(), 0);
    // At the end currentCharacter reports 0, yet scanning for '\0' still fails, so the end of
    // input never passes for a NUL character.
    EXPECT_FALSE(scanner->scanCharacter(u'\0'));
    EXPECT_EQ(scanner->scanLocation(), 2u);

    const std::string literal = "null\xC3\xA9x";
    scanner->setData(bytes(literal));
    std::u16string out = u"untouched";
    // A literal that does not match leaves both the cursor and the output string unchanged.
    EXPECT_FALSE(scanner->scanUTF8String("nulll", &out));
    EXPECT_EQ(out, u"untouched");
    EXPECT_TRUE(scanner->scanUTF8String("null", &out));
    EXPECT_EQ(out, u"null");
    // A UTF-16 literal matches the UTF-8 bytes of é in the input.
    EXPECT_TRUE(scanner->scanString(u"\u00e9", &out));
    EXPECT_EQ(out, u"\u00e9");
    EXPECT_EQ(scanner->remainingString(), u"x");
    EXPECT_EQ(scanner->scanLocation(), 6u);
}

TEST(CDataScanner, RunsAndSearches)
{
    const std::string text = "  abc123\xC3\xA9::end";
    CDataScanner scanner;
    scanner.setData(bytes(text));
    std::u16string out;
    const CharacterSet letters {"abcdefghijklmnopqrstuvwxyz"};
    // The cursor starts on spaces, so the letter run is empty and the scan fails.
    EXPECT_FALSE(scanner.scanCharactersFromSet(letters, &out)); // empty run
    scanner.skipWhitespace();
    EXPECT_TRUE(scanner.scanCharactersFromSet(letters, &out));
    EXPECT_EQ(out, u"abc");
    EXPECT_TRUE(scanner.scanUpToCharactersFromSet(CharacterSet {":"}, &out));
    EXPECT_EQ(out, u"123\u00e9");
    EXPECT_FALSE(scanner.scanUpToString(u"missing", &out));
    EXPECT_EQ(scanner.remainingString(), u"::end");
    EXPECT_TRUE(scanner.scanUpToString(u"::", &out));
    EXPECT_EQ(out, u""); // found at the cursor: nothing before it
    EXPECT_TRUE(scanner.scanUpToString(u"end", &out));
    EXPECT_EQ(out, u"::");
    EXPECT_EQ(scanner.remainingString(), u"end");
}

TEST(CDataScanner, WhitespaceIsTheSixASCIICharacters)
{
    const std::string text = " \t\n\v\f\r\xC2\xA0x";
    CDataScanner scanner;
    scanner.setData(bytes(text));
    scanner.skipWhitespace();
    EXPECT_EQ(scanner.scanLocation(), 6u); // not the no-break space
}

TEST(CDataScanner, LongWhitespaceRunsStopAtTheFirstOtherByte)
{
    const std::string whitespace = " \t\n\v\f\r";
    // The stoppers sit just outside the whitespace set (0x08, 0x0E, 0x1F), include a non-ASCII
    // byte and NUL, and are followed by spaces, so skipping must stop at the stopper rather than
    // find the spaces after it.
    for (char stopper : {'x', '\x08', '\x0E', '\x1F', '\xA0', '\0'}) {
        for (std::size_t length = 0; length < 40; ++length) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += whitespace[i % whitespace.size()];
            text += stopper;
            text += "   ";
            CDataScanner scanner;
            scanner.setData(bytes(text));
            scanner.skipWhitespace();
            EXPECT_EQ(scanner.scanLocation(), length) << int(stopper) << " after " << length;
        }
    }
}

// The cursor survives only when the same buffer is set again. A different buffer starts at 0, and
// an empty span is an empty input.
TEST(CDataScanner, SetDataKeepsTheCursorForTheSameBufferAndEmptyMeansNoInput)
{
    const std::string text = "abc";
    CDataScanner scanner;
    scanner.setData(bytes(text));
    scanner.setScanLocation(2);
    scanner.setData(bytes(text));
    EXPECT_EQ(scanner.scanLocation(), 2u);
    const std::string other = "xyz";
    scanner.setData(bytes(other));
    EXPECT_EQ(scanner.scanLocation(), 0u);
    scanner.setData({});
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.length(), 0u);
    EXPECT_EQ(scanner.scanCharacter(), 0);
    EXPECT_FALSE(scanner.scanNumber());
}

TEST(CDataScanner, NumberRunsFollowDoubleCharacters)
{
    // The default number characters lack '+'. Here the scan takes "1e" (value 1.0, location 2);
    // after '+' is added to the set, it reads 1e+5 = 100000.
    const std::string text = "1e+5,x";
    CDataScanner scanner;
    scanner.setData(bytes(text));
    Value number;
    EXPECT_TRUE(scanner.scanNumber(&number));
    EXPECT_EQ(number.asNumber(), 1.0);
    EXPECT_EQ(scanner.scanLocation(), 2u); // the whole run "1e" is consumed
    scanner.setScanLocation(0);
    scanner.setDoubleCharacters(CharacterSet {"0123456789eE+-."});
    EXPECT_TRUE(scanner.scanNumber(&number));
    EXPECT_EQ(number.asNumber(), 100000.0);
    scanner.setScanLocation(5);
    EXPECT_FALSE(scanner.scanNumber(&number));
    EXPECT_EQ(scanner.scanLocation(), 5u);
}

// Each failing scan leaves the cursor where it was and the value slot alone, with or without an
// error slot.
TEST(CJSONScanner, FailedScansConsumeNothing)
{
    using enum CJSONScanner::ErrorCode;
    struct Case {
        std::string_view input;
        // A pointer to the CJSONScanner scan method tested by the case.
        bool (CJSONScanner::*scan)(Value*, platform::Error*);
        CJSONScanner::ErrorCode code;
    } cases[] = {
        {R"({"a":[1,2 3]})", &CJSONScanner::scanJSONDictionary, DictionaryValue},
        {" {}", &CJSONScanner::scanJSONDictionary, DictionaryNotStarted},
        {"[1,{\"a\" 1}]", &CJSONScanner::scanJSONArray, ArrayValue},
        {"{}", &CJSONScanner::scanJSONArray, ArrayNotStarted},
        {"   \"abc", &CJSONScanner::scanJSONStringConstant, StringNotTerminated},
        {"  x", &CJSONScanner::scanJSONStringConstant, StringNotStarted},
        {"x", &CJSONScanner::scanJSONNumberConstant, NumberNotScanned},
        {"  ]", &CJSONScanner::scanJSONObject, NoValue},
        {"  \"\\q\"", &CJSONScanner::scanJSONObject, StringUnknownEscape},
        {" \n[1 2]", &CJSONScanner::scanJSONObject, ArrayDelimiter},
        {" {\"a\"}", &CJSONScanner::scanJSONObject, DictionaryKeyNotTerminated},
    };
    for (const Case& c : cases) {
        for (bool withSlot : {true, false}) {
            // The '#' prefix with the scan starting at 1 catches any scan that rewinds past its
            // start.
            const std::string text = "#" + std::string(c.input);
            CJSONScanner scanner;
            scanner.setData(bytes(text));
            scanner.setScanLocation(1);
            Value value = Value::fromUTF8("untouched");
            platform::Error error;
            EXPECT_FALSE((scanner.*c.scan)(&value, withSlot ? &error : nullptr)) << c.input;
            EXPECT_EQ(scanner.scanLocation(), 1u) << c.input;
            EXPECT_EQ(value.toUTF8(), "untouched");
            // Without an error slot the local error keeps code 0.
            EXPECT_EQ(error.code, withSlot ? static_cast<int>(c.code) : 0) << c.input;
        }
    }
}

TEST(CJSONScanner, ScansValuesInSequenceWithoutValueSlots)
{
    const std::string text = R"( "a\nb" 12.5e1 [true] {"k":null} rest)";
    CJSONScanner scanner;
    scanner.setData(bytes(text));
    Value string, number, array, dictionary;
    ASSERT_TRUE(scanner.scanJSONStringConstant(&string, nullptr));
    EXPECT_EQ(string.utf16(), u"a\nb");
    scanner.skipWhitespace();
    ASSERT_TRUE(scanner.scanJSONNumberConstant(&number, nullptr));
    EXPECT_EQ(number.asNumber(), 125.0);
    // The object scan skips the space in front of "[true]" by itself and, with no value slot, just
    // moves past the array.
    ASSERT_TRUE(scanner.scanJSONObject(nullptr, nullptr)); // scanned and dropped
    scanner.skipWhitespace();
    ASSERT_TRUE(scanner.scanJSONDictionary(&dictionary, nullptr));
    EXPECT_TRUE(dictionary.contains("k"));
    std::u16string run;
    scanner.skipWhitespace();
    EXPECT_TRUE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(run, u"rest");
    // At the end of the input there is no run to read, so the second scan fails.
    EXPECT_FALSE(scanner.scanNotQuoteCharactersIntoString(&run));
}

// strtod reads the decimal separator of the process locale; the reader must not.
TEST(CJSONScanner, NumbersIgnoreTheProcessLocale)
{
    // A comma decimal separator makes strtod stop at '.'. The reader must still read "0.5" as 0.5.
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.isSet());

    for (auto [text, expected] : {std::pair {"0.5", 0.5},
                                  {"-12.25e-1", -1.225},
                                  {"3.141592653589793238", 3.141592653589793},
                                  {"1.2.3", 1.2},
                                  {"1e400", HUGE_VAL}}) {
        const std::string input = text;
        CJSONScanner scanner;
        scanner.setData(bytes(input));
        Value number;
        EXPECT_TRUE(scanner.scanJSONNumberConstant(&number, nullptr));
        EXPECT_EQ(number.asNumber(), expected) << text;
    }
    CDataScanner custom;
    const std::string hex = "0x1.8p1";
    custom.setData(bytes(hex));
    // Adding hex characters to the number set lets the scanner read a hexadecimal float: 0x1.8 is
    // 1.5, and p1 doubles it to 3.
    custom.setDoubleCharacters(CharacterSet {"0123456789abcdefxp."});
    Value number;
    EXPECT_TRUE(custom.scanNumber(&number));
    EXPECT_EQ(number.asNumber(), 3.0);
}

} // namespace
