#pragma once

#include "json/Value.h"

#include <memory>
#include <string>
#include <string_view>

namespace json {

// Writes values as compact JSON text (no spaces, no line breaks), encoded as UTF-8. Stateless.
//
// Strings get eight escapes: backslash, double quote, solidus, backspace, form feed, line feed,
// carriage return and tab; every other character is written as it is, except a lone surrogate,
// which has no UTF-8 form and is written as a \u escape so that it reads back unchanged.
// Booleans are written as true and false; numbers as the shortest text that reads back as the same
// double (42, 0.5, 1e-7, 1e999 for infinity). Dictionaries are written in their enumeration order.
//
// Raises GenericException for a value it cannot write: "Cannot serialize data of type '<type>'"
// for a Foreign value, and "Could not serialize object '<description>'" for data that is not valid
// UTF-8 and for NaN, which no JSON text stands for.
class CJSONSerializer {
public:
    static std::shared_ptr<CJSONSerializer> serializer() { return std::make_shared<CJSONSerializer>(); }

    std::string serializeObject(const Value& value) const;
    std::string serializeNull(const Value& value = Value::null()) const;
    std::string serializeNumber(const Value& number) const;
    std::string serializeString(const Value& string) const;
    std::string serializeString(std::u16string_view string) const;
    std::string serializeArray(const Value& array) const;
    std::string serializeDictionary(const Value& dictionary) const;

    // Appends the text of a value, as serializeObject returns it.
    void appendObject(std::string& out, const Value& value) const;
};

} // namespace json
