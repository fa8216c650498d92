/*
 * Tests the JSON writer in three ways: it compares the output text against exact expected strings,
 * reads that text back with the deserializer, and checks the exceptions raised for values the
 * writer cannot express. Each helper builds a fresh serializer or deserializer for each call.
 * read() unwraps its result with value(), so every text a test reads must be valid.
 */
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/GenericException.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using json::CJSONDeserializer;
using json::CJSONSerializer;
using json::Value;

std::string write(const Value& value)
{
    return CJSONSerializer().serializeObject(value);
}

Value read(std::string_view text)
{
    return CJSONDeserializer().deserialize(text).value();
}

// Array elements keep their text exactly as given, and the writer puts no spaces between tokens.
TEST(CJSONSerializer, WritesClickData)
{
    Value click = Value::dictionary(
        {{"interactions", Value::array({Value::fromUTF8("0,57,23,1.250000"), Value::fromUTF8("1,57,23,1.400000")})}});
    EXPECT_EQ(write(click), R"({"interactions":["0,57,23,1.250000","1,57,23,1.400000"]})");
}

TEST(CJSONSerializer, WritesEachKind)
{
    // One value is placed twice in an array, and both places must print in full.
    const Value same = Value::fromUTF8("same");
    struct Case {
        Value value;
        std::string_view text;
    } cases[] = {
        {Value(), "null"},
        {Value::dictionary({}), "{}"},
        {Value::array({}), "[]"},
        {Value::fromUTF8("a/b\"c\\\n"), R"("a\/b\"c\\\n")"},
        {Value::fromUTF16(u"\b\f\n\r\t\x7F"), "\"\\b\\f\\n\\r\\t\x7F\""},
        // Other control characters are not allowed raw in JSON text.
        {Value::fromUTF16(std::u16string {u'a', u'\0', u'\x01', u'\x0B', u'\x1F', u' '}),
         R"("a\u0000\u0001\u000b\u001f ")"},
        {Value::fromUTF16(u"\u00e9\u20ac\U0001F600"), "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {Value::fromUTF16(std::u16string {u'a', char16_t(0xD800), u'b', char16_t(0xDC01)}), R"("a\ud800b\udc01")"},
        {Value::array({same, same}), R"(["same","same"])"},
        {Value::array({Value::boolean(true), Value::boolean(false), Value::number(1), Value::number(0)}),
         "[true,false,1,0]"},
        {read("[true,false,1,0,42]"), "[true,false,1,0,42]"},
        {Value::array({Value::number(0.5), Value::number(-0.0), Value::number(1e21), Value::number(1e-7),
                       Value::number(123456789.125), Value::number(-1e300), Value::number(INFINITY),
                       Value::number(-INFINITY)}),
         "[0.5,-0,1e21,1e-07,123456789.125,-1e300,1e999,-1e999]"},
        {Value::data(std::vector<std::uint8_t> {'h', 0xC3, 0xA9, '/'}), "\"h\xC3\xA9\\/\""},
        {Value::dictionary({{"b", Value::number(1)}, {"a", Value::array({})}, {"b", Value::number(2)}}),
         R"({"b":2,"a":[]})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(write(c.value), c.text);
}

TEST(CJSONSerializer, NumbersReadBackExactly)
{
    for (double value : {0.1, 1.0 / 3, 2.2250738585072014e-308, 4.9e-324, 1.7976931348623157e308, 9007199254740993.0,
                         1e15, 1e16, 123e-20, -0.0, double(INFINITY)}) {
        const std::string text = write(Value::number(value));
        const double back = read(text).asNumber();
        EXPECT_EQ(back, value) << text;
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
    }
}

// Each case must throw GenericException with exactly this message. A foreign value fails even
// inside an array. Byte data that is not valid UTF-8, and NaN, fail with the object's description.
TEST(CJSONSerializer, RaisesForWhatItCannotWrite)
{
    struct Case {
        Value value;
        std::string_view message;
    } cases[] = {
        {Value::foreign("Date", "2009-06-17"), "Cannot serialize data of type 'Date'"},
        {Value::array({Value(), Value::foreign("Date", "2009-06-17")}), "Cannot serialize data of type 'Date'"},
        {Value::data(std::vector<std::uint8_t> {'a', 0xFF, 0, 1, 2}), "Could not serialize object '<61ff0001 02>'"},
        {Value::number(NAN), "Could not serialize object 'nan'"},
    };
    for (const Case& c : cases) {
        try {
            write(c.value);
            // Reached only when write returns normally.
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const json::GenericException& exception) {
            EXPECT_EQ(exception.what(), c.message);
        }
    }
    // serializeDictionary refuses an array at the top level.
    EXPECT_THROW(CJSONSerializer().serializeDictionary(Value::array({})), json::GenericException);
}

// Reading, writing and reading again must give an equal value, and writing that value again must
// give the same text, so the output is stable after one pass. The second document repeats key k1
// and has more than ten members.
TEST(CJSONSerializer, RoundTripsWhatTheReaderReads)
{
    const std::string_view documents[] = {
        R"({"a":[1,-2.5,1e-300,true,false,null,"x\u0000y"],"\ud800":{"":"\/\\\"\b\f\n\r\t"},"big":1e308})",
        R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k1":10,"k10":[{},[]]})",
    };
    for (std::string_view document : documents) {
        const Value value = read(document);
        const std::string text = write(value);
        EXPECT_EQ(read(text), value) << text;
        EXPECT_EQ(write(read(text)), text);
    }
}

} // namespace
