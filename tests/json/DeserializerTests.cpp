/*
 * Tests CJSONDeserializer and CJSONScanner by sending JSON text through either the dictionary
 * entry or the any-value entry. Each result is checked through its accessors or through the text
 * CJSONSerializer writes back from it. Table-driven cases compare that written text for accepted
 * inputs, and the error domain, code and message for rejected ones; each rejected input runs
 * twice, with and without an error slot. Other tests build their inputs in code: UTF-16 and UTF-32
 * encodings from encode, strings placed at every block offset, multi-megabyte strings behind a
 * large array, number prefixes, and nesting past kMaximumDepth.
 */
#include "json/CJSONDeserializer.h"
#include "json/CJSONScanner.h"
#include "json/CJSONSerializer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using json::CJSONDeserializer;
using json::CJSONScanner;
using json::Value;

// The two domains tell which layer reported a failure: syntax errors carry the scanner's domain,
// while empty or undecodable input carries the deserializer's.
constexpr const char* kScannerDomain = CJSONScanner::kErrorDomain;
constexpr const char* kDeserializerDomain = CJSONDeserializer::kErrorDomain;

// Dictionary calls deserializeAsDictionary, which rejects any other top-level value and also
// leading whitespace. " {\"a\":1}" is accepted by Any but fails with DictionaryNotStarted under
// Dictionary.
enum class Entry { Dictionary, Any };

// A new deserializer for each call, so no state can leak from one case into the next.
std::optional<Value> deserialize(Entry entry, std::string_view text, platform::Error* error)
{
    CJSONDeserializer deserializer;
    return entry == Entry::Dictionary ? deserializer.deserializeAsDictionary(text, error)
                                      : deserializer.deserialize(text, error);
}

// A failed parse is reported with its code and message, and it yields a default Value instead of
// throwing from value(). The checks that follow then fail one by one rather than aborting the
// test.
Value parse(std::string_view text)
{
    platform::Error error;
    auto value = CJSONDeserializer().deserialize(text, &error);
    EXPECT_TRUE(value.has_value()) << text << ": " << error.code << " " << error.message;
    return value.value_or(Value());
}

// The written text acts as a compact fingerprint of the value. For example, "[1,2,]" and "[1 , 2 ,
// ]" both come out as "[1,2]".
std::string written(const Value& value)
{
    return json::CJSONSerializer().serializeObject(value);
}

TEST(CJSONDeserializer, ReadsEveryKindOfValue)
{
    Value v
        = parse(R"( {"s":"h\u00e9llo","n":-0.5e-3,"i":42,"t":true,"f":false,"z":null,"a":[1,[2],{}],"d":{"k":"v"}} )");
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(v["s"].toUTF8(), "h\xC3\xA9llo");
    EXPECT_EQ(v["n"].asNumber(), -0.0005);
    EXPECT_TRUE(v["i"].isNumber());
    EXPECT_EQ(v["i"].asNumber(), 42.0);
    EXPECT_TRUE(v["t"].isBool());
    EXPECT_TRUE(v["t"].asBool());
    // The fallback passed is true, so a false result proves the stored false was read and the
    // default was not used.
    EXPECT_FALSE(v["f"].asBool(true));
    // find tells a key holding null (a pointer to a null Value) apart from an absent key
    // (nullptr).
    ASSERT_NE(v.find("z"), nullptr);
    EXPECT_TRUE(v.find("z")->isNull());
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_EQ(v["a"].size(), 3u);
    EXPECT_EQ(v["a"][1][0].asNumber(), 2.0);
    EXPECT_TRUE(v["a"][2].isDictionary());
    EXPECT_EQ(v["d"]["k"].toUTF8(), "v");
}

// Accepted inputs, shown by the text the writer makes of the value.
TEST(CJSONDeserializer, AcceptedInputs)
{
    // The table shows that the reader is lenient. Trailing commas are allowed, and with a
    // duplicate key the last value wins. Vertical tab and form feed count as whitespace. Text
    // after the first complete value is ignored, so "truest" reads as true and "[1]]" as [1]. A
    // raw control byte is accepted and written back escaped.
    struct Case {
        Entry entry;
        std::string_view input;
        std::string_view value;
    } cases[] = {
        {Entry::Dictionary, "{}", "{}"},
        {Entry::Any, "[]", "[]"},
        {Entry::Any, " \t\r\n\v\f[ ]", "[]"},
        {Entry::Dictionary, R"({"a":1,})", R"({"a":1})"},
        {Entry::Any, "[1,2,]", "[1,2]"},
        {Entry::Any, "[1 , 2 , ]", "[1,2]"},
        {Entry::Dictionary, R"({ "a" : 1 , "b" : [ ] , })", R"({"a":1,"b":[]})"},
        {Entry::Dictionary, R"({"a":1,"a":2})", R"({"a":2})"},
        {Entry::Dictionary, R"({"a":null})", R"({"a":null})"},
        {Entry::Dictionary, R"({"":""})", R"({"":""})"},
        {Entry::Any, R"( {"a":1})", R"({"a":1})"},
        {Entry::Dictionary, R"({"a":1} trailing)", R"({"a":1})"},
        {Entry::Any, "[true,false,null]", "[true,false,null]"},
        {Entry::Any, "truest", "true"},
        {Entry::Any, "[1]]", "[1]"},
        // Escapes; each \u escape is one code unit, so a pair stays a pair and a lone one stays alone.
        {Entry::Any, R"("\"\\\/\b\f\n\r\t")", R"("\"\\\/\b\f\n\r\t")"},
        {Entry::Any, R"("\u00e9\u00E9")", "\"\xC3\xA9\xC3\xA9\""},
        {Entry::Any, R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {Entry::Any, R"("a\ud800b")", R"("a\ud800b")"},
        {Entry::Any, "\"tab\there\nnewline\x01\"", "\"tab\\there\\nnewline\\u0001\""},
        {Entry::Any, "\"\xE2\x82\xAC \xF0\x9F\x98\x80\"", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) {
        platform::Error error;
        auto value = deserialize(c.entry, c.input, &error);
        // The test stops at the first rejected case and prints its input together with the error.
        ASSERT_TRUE(value) << c.input << " -> " << error.code << " " << error.message;
        EXPECT_EQ(written(*value), c.value) << c.input;
    }
}

// Rejected inputs: the error of the outermost construct that failed.
TEST(CJSONDeserializer, RejectedInputs)
{
    using enum CJSONScanner::ErrorCode;
    // Failures inside nested values are reported by the outermost construct: a bad escape in a
    // dictionary value yields DictionaryValue, while the same string at top level yields
    // StringUnknownEscape. A literal that is cut short, such as "tru", gives NoValue rather than
    // an error of its own.
    struct Case {
        Entry entry;
        std::string_view input;
        CJSONScanner::ErrorCode code;
        std::string_view message; // checked when given
    } cases[] = {
        {Entry::Dictionary, R"( {"a":1})", DictionaryNotStarted,
         "Could not scan dictionary. Dictionary that does not start with '{' character."},
        {Entry::Dictionary, "[1]", DictionaryNotStarted, ""},
        {Entry::Dictionary, "\xEF\xBB\xBF{\"a\":1}", DictionaryNotStarted, ""}, // a byte-order mark is not skipped
        {Entry::Dictionary, "{a:1}", DictionaryKey, "Could not scan dictionary. Failed to scan a key."},
        {Entry::Dictionary, "{1:1}", DictionaryKey, ""},
        {Entry::Dictionary, R"({"a" 1})", DictionaryKeyNotTerminated,
         "Could not scan dictionary. Key was not terminated with a ':' character."},
        {Entry::Dictionary, R"({"k":"\q"})", DictionaryValue, "Could not scan dictionary. Failed to scan a value."},
        {Entry::Dictionary, R"({"k":[1,{"x":"\u12"}]})", DictionaryValue, ""},
        {Entry::Dictionary, R"({"a":1 "b":2})", DictionaryDelimiter,
         "Could not scan dictionary. Key value pairs not delimited with a ',' character."},
        {Entry::Dictionary, R"({"a":1)", DictionaryDelimiter, ""},
        {Entry::Any, "[1 2]", ArrayDelimiter, "Could not scan array. Array not terminated by a ']' character."},
        {Entry::Any, "[1", ArrayDelimiter, ""},
        {Entry::Any, R"([1,"\q"])", ArrayValue, "Could not scan array. Could not scan a value."},
        {Entry::Any, R"("\q")", StringUnknownEscape, "Could not scan string constant. Unknown escape code."},
        {Entry::Any, "\"abc\\", StringUnknownEscape, ""},
        {Entry::Any, R"("\u00g9")", StringUnicodeEscape,
         "Could not scan string constant. Unicode character could not be decoded."},
        {Entry::Any, R"("\u12")", StringUnicodeEscape, ""},
        {Entry::Any, "'abc'", StringNotStarted,
         "Could not scan string constant. String not started by a '\"' character."},
        // Choices: no value where one must be, a string cut off, bytes that are not UTF-8.
        {Entry::Any, "x", NoValue, ""},
        {Entry::Any, "   ", NoValue, ""},
        {Entry::Any, "tru", NoValue, ""},
        {Entry::Any, "nul", NoValue, ""},
        {Entry::Any, ".5", NoValue, ""},
        {Entry::Any, "+1", NoValue, ""},
        {Entry::Any, "[1,x]", ArrayValue, ""},
        {Entry::Any, "[,]", ArrayValue, ""},
        {Entry::Any, "[", ArrayValue, ""},
        {Entry::Dictionary, R"({"a":})", DictionaryValue, ""},
        {Entry::Dictionary, R"({"a":fals})", DictionaryValue, ""},
        {Entry::Dictionary, R"({"a":1,,})", DictionaryKey, ""},
        {Entry::Any, "\"abc", StringNotTerminated,
         "Could not scan string constant. String not terminated by a '\"' character."},
        {Entry::Any, "\"abcdefghijklmnopqrstuvwxyz", StringNotTerminated, ""},
        {Entry::Any, "\"\xFF\"", StringInvalidUTF8, "Could not scan string constant. String is not valid UTF-8."},
        {Entry::Any, "\"\xC0\xAF\"", StringInvalidUTF8, ""}, // overlong
        {Entry::Any, "\"\xED\xA0\x80\"", StringInvalidUTF8, ""}, // encoded surrogate
        {Entry::Any, "\"\xF4\x90\x80\x80\"", StringInvalidUTF8, ""}, // above U+10FFFF
        {Entry::Any, "\"0123456789abcdef\xE2\x82\"", StringInvalidUTF8, ""}, // cut sequence
        {Entry::Dictionary, "{\"k\":\"\xFF\"}", DictionaryValue, ""},
    };
    for (const Case& c : cases) {
        // The pass without an error slot only checks that a null error pointer still leads to a
        // plain failure.
        for (bool withSlot : {true, false}) {
            platform::Error error;
            auto value = deserialize(c.entry, c.input, withSlot ? &error : nullptr);
            EXPECT_FALSE(value) << c.input;
            if (!withSlot)
                continue;
            // Every rejected input here, invalid UTF-8 included, reports the scanner's domain and
            // a non-empty message.
            EXPECT_EQ(error.domain, kScannerDomain) << c.input;
            EXPECT_EQ(error.code, c.code) << c.input << ": " << error.message;
            EXPECT_FALSE(error.message.empty()) << c.input;
            if (!c.message.empty()) {
                EXPECT_EQ(error.message, c.message) << c.input;
            }
        }
    }
}

// Empty input is the case that stops in the deserializer itself. It gives the EmptyInput code with
// an empty message, unlike scanner errors, which always carry text.
TEST(CJSONDeserializer, EmptyInputIsTheDeserializersOwnErrorWithoutMessage)
{
    for (Entry entry : {Entry::Dictionary, Entry::Any}) {
        platform::Error error;
        EXPECT_FALSE(deserialize(entry, "", &error));
        EXPECT_EQ(error, (platform::Error {kDeserializerDomain, CJSONDeserializer::EmptyInput, ""}));
    }
    // The span overload with an empty span and no error slot fails the same way.
    EXPECT_FALSE(CJSONDeserializer().deserialize(std::span<const std::uint8_t>(), nullptr));
}

// Writes each code point as units of unitBytes bytes, low byte first unless bigEndian is set. With
// two-byte units, a code point above 0xFFFF becomes a surrogate pair. For U+1F600, 0xF600 >> 10 =
// 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
std::string encode(std::u32string_view text, int unitBytes, bool bigEndian)
{
    std::string out;
    auto put = [&](char32_t unit) {
        for (int i = 0; i < unitBytes; ++i) {
            const int shift = 8 * (bigEndian ? unitBytes - 1 - i : i);
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    for (char32_t c : text) {
        if (unitBytes == 2 && c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// The same text in UTF-16 and UTF-32, in both byte orders and without a byte-order mark, must give
// the same value as UTF-8. The non-ASCII key and the emoji check that surrogate pairs are decoded.
TEST(CJSONDeserializer, DetectsUTF16AndUTF32)
{
    const std::u32string text = U"{\"a\":1,\"\u00e9\":\"x\U0001F600\"}";
    for (int unitBytes : {2, 4}) {
        for (bool bigEndian : {false, true}) {
            platform::Error error;
            auto value = CJSONDeserializer().deserializeAsDictionary(encode(text, unitBytes, bigEndian), &error);
            ASSERT_TRUE(value) << unitBytes << bigEndian << ": " << error.message;
            EXPECT_EQ(written(*value), "{\"a\":1,\"\xC3\xA9\":\"x\xF0\x9F\x98\x80\"}");
        }
    }
    // "{}" is too short to tell, and without zero bytes it is UTF-8 anyway.
    EXPECT_TRUE(CJSONDeserializer().deserializeAsDictionary(encode(U"{\"a\":[1,2]}", 2, false)));
}

TEST(CJSONDeserializer, UndecodableUTF16OrUTF32LeavesNoInput)
{
    // A high surrogate (0xD800, written as its little-endian bytes) is followed by a quote instead
    // of a low surrogate.
    std::string loneSurrogate = encode(U"[\"x", 2, false) + std::string("\x00\xD8", 2) + encode(U"\"]", 2, false);
    std::string oddLength = encode(U"[1]", 2, false) + "x";
    // A big-endian UTF-32 unit of 0x110000, one past the last code point.
    std::string beyondUnicode = encode(U"[1]", 4, true) + std::string("\x00\x11\x00\x00", 4);
    for (const std::string& input : {loneSurrogate, oddLength, beyondUnicode}) {
        platform::Error error;
        EXPECT_FALSE(CJSONDeserializer().deserialize(input, &error));
        EXPECT_EQ(error.domain, kDeserializerDomain);
        EXPECT_EQ(error.code, CJSONDeserializer::UndecodableText);
        EXPECT_NE(error.message.find("UTF-16 or UTF-32"), std::string::npos);

        // setData itself records the decoding failure and leaves no input. The scanner is
        // therefore at its end, and even a scan with no slots fails.
        CJSONScanner scanner;
        scanner.setData({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
        EXPECT_TRUE(scanner.textDecodingFailed());
        EXPECT_TRUE(scanner.isAtEnd());
        EXPECT_FALSE(scanner.scanJSONObject(nullptr, nullptr));
    }
}

// Lengths 0 through 39 give strings shorter than one sixteen-byte block, exactly one block, and
// two blocks plus a remainder. Each special sequence is inserted at every offset, including both
// ends.
TEST(CJSONDeserializer, StringsAcrossBlockBoundaries)
{
    // Special characters at every offset around the sixteen-byte blocks of the fast path.
    for (std::size_t length = 0; length < 40; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::string plain(length, 'x');
            for (std::size_t i = 0; i < length; ++i)
                plain[i] = static_cast<char>('a' + i % 26);
            struct Special {
                std::string_view text;
                std::u16string_view units;
            } specials[]
                = {{"\\n", u"\n"}, {"\\\"", u"\""}, {"\xC3\xA9", u"\u00e9"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}};
            for (const Special& special : specials) {
                std::string input = "\"" + plain.substr(0, at) + std::string(special.text) + plain.substr(at) + "\"";
                // The plain letters are ASCII, so widening each char to char16_t gives their
                // UTF-16 units.
                std::u16string expected(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(at));
                expected += special.units;
                expected += std::u16string(plain.begin() + static_cast<std::ptrdiff_t>(at), plain.end());
                Value v = parse(input);
                ASSERT_EQ(v.utf16(), expected) << input;
            }
        }
    }
}

TEST(CJSONDeserializer, StringsAcrossStorageChunks)
{
    // A number array takes eight times its text in storage, so the storage sized from the text is
    // nearly used up when the long strings behind it start, and they must move while being read.
    std::string document = "[[";
    for (int i = 0; i < 300000; ++i)
        document += "1,";
    document += "1]";
    std::vector<std::u16string> expected;
    // Every fiftieth unit adds a UTF-8 é followed by an escaped newline. This puts multi-byte and
    // escape handling all through each long string.
    for (int length : {2000000, 100, 3000000}) {
        std::u16string units;
        document += ",\"";
        for (int j = 0; j < length; ++j) {
            document += j % 50 ? "a" : "\xC3\xA9\\n";
            units += j % 50 ? u"a" : u"\u00e9\n";
        }
        document += "\"";
        expected.push_back(std::move(units));
    }
    document += "]";
    const Value v = parse(document);
    // The outer array holds the inner number array plus the three strings.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].size(), 300001u);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(v[i + 1].utf16() == expected[i]) << i;
}

// A number is the longest run of digits, '-', '.', 'e' and 'E', and its value is that of the
// longest valid prefix of the run. That is why "5-3" gives 5, "1e-" gives 1 and "-" gives 0. The
// run may also hold what JSON forbids, such as "00012" or "-.5". Values past the double range
// become infinity, and values below it become zero.
TEST(CJSONDeserializer, NumbersAreDoublesReadByLongestPrefix)
{
    struct Case {
        std::string_view input;
        double value;
    } cases[] = {
        {"42", 42.0},
        {"-0.5e-3", -0.0005},
        {"1e+5", 1.0}, // '+' is no number character
        {"1.2.3", 1.2},
        {"-", 0.0},
        {"--1", 0.0},
        {"-.5", -0.5},
        {"1e", 1.0},
        {"1e-", 1.0},
        {"1E2", 100.0},
        {"00012", 12.0},
        {"1.", 1.0},
        {"5-3", 5.0},
        {"0.1", 0.1},
        {"3.141592653589793", 3.141592653589793},
        {"-65.613616999999977", -65.613616999999977},
        {"9007199254740993", 9007199254740992.0}, // ties to even
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9e-324", 4.9e-324},
        {"1e-400", 0.0},
        {"1e400", INFINITY},
        {"-1e400", -INFINITY},
        {"0.000000000000000000000000000001", 1e-30},
    };
    for (const Case& c : cases) {
        Value v = parse(c.input);
        ASSERT_TRUE(v.isNumber()) << c.input;
        EXPECT_EQ(v.asNumber(), c.value) << c.input;
    }
    // "-0" keeps its sign, while "-" with no digits gives positive zero.
    EXPECT_TRUE(std::signbit(parse("-0").asNumber()));
    EXPECT_FALSE(std::signbit(parse("-").asNumber()));
}

// Exactly kMaximumDepth levels are accepted. The message for one level more names 512 levels.
TEST(CJSONDeserializer, NestingIsBoundedAndSaysSo)
{
    auto repeated = [](std::string_view text, std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            out += text;
        return out;
    };
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(CJSONDeserializer().deserialize(nested(CJSONScanner::kMaximumDepth)));

    const std::string tooDeepMessage = "Could not scan value. Arrays and dictionaries nested deeper than 512 levels.";
    // An unclosed run of 100000 brackets reports the depth error before reaching the end of the
    // input. Inside a dictionary value the error still keeps NestingTooDeep rather than
    // DictionaryValue.
    for (const std::string& input :
         {nested(CJSONScanner::kMaximumDepth + 1), std::string(100000, '['), "{\"a\":" + std::string(100000, '[')}) {
        platform::Error error;
        EXPECT_FALSE(CJSONDeserializer().deserialize(input, &error));
        EXPECT_EQ(error, (platform::Error {kScannerDomain, CJSONScanner::NestingTooDeep, tooDeepMessage}));
    }
    platform::Error error;
    // Nested dictionaries reach the same limit through the dictionary entry.
    EXPECT_FALSE(CJSONDeserializer().deserializeAsDictionary(repeated("{\"a\":", 100000), &error));
    EXPECT_EQ(error.code, CJSONScanner::NestingTooDeep);
}

} // namespace
