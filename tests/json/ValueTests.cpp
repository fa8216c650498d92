/*
 * Tests Value on its own: kind checks, lenient accessors, UTF-16 storage with conversion to and
 * from UTF-8, dictionary lookup at several sizes, equality that ignores member order, and sharing
 * of parsed parts across values and threads. An accessor asked for the wrong kind or a missing
 * entry returns a fallback or the shared null instead of failing, and several checks rely on that.
 */
#include "json/CJSONDeserializer.h"
#include "json/Unicode.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using json::Value;

TEST(Value, KindsAndTypedAccessors)
{
    const Value null;
    EXPECT_TRUE(null.isNull());
    // Value::null() returns the same object on every call, so the two addresses can be compared.
    EXPECT_EQ(&Value::null(), &Value::null());
    EXPECT_EQ(Value::null(), null);

    const Value yes = Value::boolean(true), one = Value::number(1);
    EXPECT_TRUE(yes.isBool());
    EXPECT_FALSE(yes.isNumber());
    EXPECT_NE(yes, one); // a boolean is not the number 1...
    EXPECT_EQ(yes.asNumber(), 1.0); // ...but reads as one
    EXPECT_TRUE(one.asBool());
    // A string is not converted to a number, so the given default is returned.
    EXPECT_EQ(Value::fromUTF8("7").asNumber(-1), -1.0);
    EXPECT_EQ(one.toUTF8("fallback"), "fallback");
    // Indexing a string, reading an array past its end, or looking up a key in a number all yield
    // null.
    EXPECT_EQ(Value::fromUTF8("x")[0], Value::null());
    EXPECT_EQ(Value::array({one})[1], Value::null());
    EXPECT_EQ(one["key"], Value::null());
    EXPECT_EQ(one.find("key"), nullptr);
}

TEST(Value, StringsKeepLoneSurrogatesAndConvertToUTF8)
{
    // The units are a lone low surrogate, a valid pair, and a trailing lone high surrogate.
    const std::u16string units {
        u'a', char16_t(0xDC00), u'\u00e9', char16_t(0xD83D), char16_t(0xDE00), char16_t(0xD800)};
    const Value string = Value::fromUTF16(units);
    EXPECT_EQ(string.utf16(), units);
    // utf16() returns the units unchanged, while toUTF8 turns each lone surrogate into one
    // replacement character.
    EXPECT_EQ(string.toUTF8(), "a\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // Invalid UTF-8 becomes one U+FFFD per maximal invalid part.
    EXPECT_EQ(json::utf16FromUTF8("a\xFF"
                                  "b\xE2\x82"
                                  "c\xF0\x9F\x98"),
              u"a\uFFFDb\uFFFDc\uFFFD");
    // Here each byte is its own invalid part, so there is one replacement for each byte.
    EXPECT_EQ(json::utf16FromUTF8("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(json::utf16FromUTF8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(Value, DictionaryLookupSmallAndLarge)
{
    // The counts fall on both sides of 8 and include 200, so lookup is tried on dictionaries of
    // very different sizes.
    for (int count : {3, 8, 9, 200}) {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        // key0 is repeated at the end, so the size is count + 1 (the extra key is the non-ASCII
        // one). For count 3 that gives 4 members. key0 stays first in member order, but lookup
        // returns its later value.
        text += "\"key0\":\"again\",\"\xC3\xA9t\xC3\xA9\":true}";
        const Value v = json::CJSONDeserializer().deserializeAsDictionary(text).value();
        ASSERT_EQ(v.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(v.members()[0].key.toUTF8(), "key0");
        EXPECT_EQ(v["key0"].toUTF8(), "again");
        for (int i = 1; i < count; ++i)
            EXPECT_EQ(v["key" + std::to_string(i)].asNumber(), i);
        EXPECT_TRUE(v["\xC3\xA9t\xC3\xA9"].asBool());
        // The same key is also found when given as UTF-16 text.
        EXPECT_TRUE(v.contains(u"\u00e9t\u00e9"));
        EXPECT_FALSE(v.contains("key"));
        EXPECT_FALSE(v.contains(std::string(100, 'k')));
    }
}

// Dictionaries with the same members compare equal in any order; a missing key or a renamed key
// makes them differ.
TEST(Value, EqualityIgnoresMemberOrder)
{
    const Value a = Value::dictionary({{"x", Value::number(1)}, {"y", Value::array({Value()})}});
    const Value b = Value::dictionary({{"y", Value::array({Value()})}, {"x", Value::number(1)}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Value::dictionary({{"x", Value::number(1)}}));
    EXPECT_NE(a, Value::dictionary({{"x", Value::number(1)}, {"z", Value::array({Value()})}}));
}

// Parts of a parsed document stay valid on their own, on another thread, after everything else
// that referred to them is gone.
TEST(Value, PartsOutliveTheirDocumentAcrossThreads)
{
    Value part;
    std::thread parser([&] {
        const Value document = json::CJSONDeserializer()
                                   .deserializeAsDictionary(R"({"ad":{"text":"hello","n":[1,2,3]},"other":"x"})")
                                   .value();
        // Copies one member out; the whole document is destroyed when the lambda returns.
        part = document["ad"];
    });
    parser.join();
    EXPECT_EQ(part["text"].toUTF8(), "hello");
    Value numbers = part["n"];
    // Dropping part still leaves the numbers taken from it usable.
    part = Value();
    EXPECT_EQ(numbers[2].asNumber(), 3.0);

    // Built values share what they are built from.
    const Value built = Value::array({numbers, Value::dictionary({{"n", numbers}})});
    // The array built above keeps the numbers alive after this last outside reference is dropped.
    numbers = Value();
    EXPECT_EQ(built[1]["n"][0].asNumber(), 1.0);
}

} // namespace
