#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/GenericException.h"

#include <gtest/gtest.h>

namespace {

using json::CJSONSerializer;
using json::Value;

TEST(CJSONSerializer, WritesClickData) {
    Value click = Value::dictionary(
        {{"interactions", Value::array({Value::fromUTF8("0,57,23,1.250000"), Value::fromUTF8("1,57,23,1.400000")})}});
    EXPECT_EQ(CJSONSerializer().serializeObject(click), R"({"interactions":["0,57,23,1.250000","1,57,23,1.400000"]})");
}

} // namespace
