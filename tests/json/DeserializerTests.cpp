#include "json/CJSONDeserializer.h"
#include "json/CJSONScanner.h"

#include <gtest/gtest.h>

namespace {

using json::CJSONDeserializer;
using json::CJSONScanner;
using json::Value;

constexpr const char* kScannerDomain = CJSONScanner::kErrorDomain;

Value parse(std::string_view text) {
    platform::Error error;
    auto value = CJSONDeserializer().deserialize(text, &error);
    EXPECT_TRUE(value.has_value()) << text << ": " << error.code << " " << error.message;
    return value.value_or(Value());
}

TEST(CJSONDeserializer, ReadsEveryKindOfValue) {
    Value v = parse(R"( {"s":"h\u00e9llo","n":-0.5e-3,"i":42,"t":true,"f":false,"z":null,"a":[1,[2],{}],"d":{"k":"v"}} )");
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(v["s"].toUTF8(), "h\xC3\xA9llo");
    EXPECT_EQ(v["n"].asNumber(), -0.0005);
    EXPECT_TRUE(v["i"].isNumber());
    EXPECT_EQ(v["i"].asNumber(), 42.0);
    EXPECT_TRUE(v["t"].isBool());
    EXPECT_TRUE(v["t"].asBool());
    EXPECT_FALSE(v["f"].asBool(true));
    ASSERT_NE(v.find("z"), nullptr);
    EXPECT_TRUE(v.find("z")->isNull());
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_EQ(v["a"].size(), 3u);
    EXPECT_EQ(v["a"][1][0].asNumber(), 2.0);
    EXPECT_TRUE(v["a"][2].isDictionary());
    EXPECT_EQ(v["d"]["k"].toUTF8(), "v");
}

TEST(CJSONDeserializer, DictionaryEnumeratesInInsertionOrderAndLastDuplicateWins) {
    Value v = parse(R"({"b":1,"a":2,"b":3,"c":4})");
    std::vector<std::string> keys;
    for (const auto& member : v.members()) keys.push_back(member.key.toUTF8());
    EXPECT_EQ(keys, (std::vector<std::string> {"b", "a", "c"}));
    EXPECT_EQ(v["b"].asNumber(), 3.0);
}

} // namespace
