/*
 * Turns a Value into compact UTF-8 JSON text. appendObject walks the value recursively and appends
 * every kind to one string: scalars through appendNumber, and strings and keys through
 * appendString, which escapes ASCII by table and recodes UTF-16 as UTF-8. The typed serialize
 * methods check the kind first and then give the same text. A value that cannot be written throws
 * GenericException partway through, so text appended before the throw stays in a string passed to
 * appendObject.
 */
#include "json/CJSONSerializer.h"

#include "json/GenericException.h"
#include "json/NumberText.h"
#include "json/Unicode.h"

#include <cmath>

namespace json {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Room for a click report without growing.
constexpr std::size_t kInitialTextCapacity = 512;

// The escape of an ASCII character, or 0 when it is written as it is. Control characters without a
// short escape are written as \u00XX ('u'): raw, they would make the text something strict readers reject.
constexpr auto kEscapes = [] {
    struct Table {
        char escape[128];
    } table {};
    for (int control = 0; control < 0x20; ++control)
        table.escape[control] = 'u';
    table.escape[static_cast<unsigned char>('\\')] = '\\';
    table.escape[static_cast<unsigned char>('"')] = '"';
    // Solidus is escaped although JSON does not require it, so a/b is written as a\/b.
    table.escape[static_cast<unsigned char>('/')] = '/';
    table.escape[0x08] = 'b';
    table.escape[0x0C] = 'f';
    table.escape[0x0A] = 'n';
    table.escape[0x0D] = 'r';
    table.escape[0x09] = 't';
    return table;
}();

[[noreturn]] void cannotSerializeType(const Value& value)
{
    throw GenericException("Cannot serialize data of type '" + value.typeName() + "'");
}

[[noreturn]] void couldNotSerialize(std::string_view description)
{
    throw GenericException("Could not serialize object '" + std::string(description) + "'");
}

// Bytes described as the platform describes data: hexadecimal in groups of four bytes.
std::string describeBytes(std::span<const std::uint8_t> bytes)
{
    std::string text = "<";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A space goes before every fourth byte after the first, so 01 02 03 04 05 gives <01020304
        // 05>.
        if (i && i % 4 == 0)
            text.push_back(' ');
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 15]);
    }
    text.push_back('>');
    return text;
}

void appendUnicodeEscape(std::string& out, char16_t unit)
{
    const char escape[] = {'\\',
                           'u',
                           kHexDigits[unit >> 12],
                           kHexDigits[(unit >> 8) & 15],
                           kHexDigits[(unit >> 4) & 15],
                           kHexDigits[unit & 15]};
    out.append(escape, sizeof escape);
}

void appendString(std::string& out, std::u16string_view units)
{
    out.push_back('"');
    const std::size_t count = units.size();
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (const char escape = kEscapes.escape[unit]; escape == 'u') {
                appendUnicodeEscape(out, unit);
            } else if (escape) {
                out.push_back('\\');
                out.push_back(escape);
            } else {
                out.push_back(static_cast<char>(unit));
            }
            continue;
        }
        // The surrogate tests stay spelled out here: through the helpers of Unicode.h the compiler
        // lays this loop out differently, and writing gets about a tenth slower.
        char32_t codePoint = unit;
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, written as four UTF-8 bytes, and the low unit is
        // skipped.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUnicodeEscape(out, unit);
            continue;
        }
        appendUTF8(out, codePoint);
    }
    out.push_back('"');
}

void appendNumber(std::string& out, const Value& number)
{
    // Booleans arrive from the Boolean case and from serializeNumber, so they are handled before
    // asNumber.
    if (number.isBool()) {
        out += number.asBool() ? "true" : "false";
        return;
    }
    const double value = number.asNumber();
    // NaN throws, but infinities go on to appendNumberText, which writes 1e999 or -1e999.
    if (std::isnan(value))
        couldNotSerialize("nan");
    detail::appendNumberText(out, value);
}

} // namespace

void CJSONSerializer::appendObject(std::string& out, const Value& value) const
{
    switch (value.kind()) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Boolean:
    case Value::Kind::Number: appendNumber(out, value); return;
    case Value::Kind::String: appendString(out, value.utf16()); return;
    case Value::Kind::Array: {
        out.push_back('[');
        bool first = true;
        // Commas go only between elements, so an empty array gives [] and no comma ever trails.
        for (const Value& element : value.elements()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendObject(out, element);
        }
        out.push_back(']');
        return;
    }
    case Value::Kind::Dictionary: {
        out.push_back('{');
        bool first = true;
        for (const Value::Member& member : value.members()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendString(out, member.key.utf16());
            out.push_back(':');
            appendObject(out, member.value);
        }
        out.push_back('}');
        return;
    }
    case Value::Kind::Data: {
        const auto bytes = value.bytes();
        const auto* p = bytes.data();
        const auto* end = p + bytes.size();
        // This pass only checks that every byte belongs to a well-formed sequence, and the decoded
        // code point is thrown away. Any invalid byte throws, and the message describes the whole
        // data in hexadecimal.
        for (char32_t ignored; p < end;) {
            const int length = decodeUTF8(p, end, ignored);
            if (length == 0)
                couldNotSerialize(describeBytes(bytes));
            p += length;
        }
        // Since the bytes are known to be valid, they convert without replacement characters and
        // are written as a JSON string.
        appendString(out, utf16FromUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        return;
    }
    case Value::Kind::Foreign: break;
    }
    // Foreign values, and any kind the switch does not return for, end here.
    cannotSerializeType(value);
}

std::string CJSONSerializer::serializeObject(const Value& value) const
{
    std::string out;
    out.reserve(kInitialTextCapacity);
    appendObject(out, value);
    return out;
}

std::string CJSONSerializer::serializeNull(const Value& value) const
{
    // Only null is accepted, and with the default argument a plain call returns null.
    if (!value.isNull())
        cannotSerializeType(value);
    return "null";
}

std::string CJSONSerializer::serializeNumber(const Value& number) const
{
    if (!number.isNumber() && !number.isBool())
        cannotSerializeType(number);
    std::string out;
    appendNumber(out, number);
    return out;
}

std::string CJSONSerializer::serializeString(const Value& string) const
{
    if (!string.isString())
        cannotSerializeType(string);
    return serializeString(string.utf16());
}

std::string CJSONSerializer::serializeString(std::u16string_view string) const
{
    std::string out;
    // Two extra bytes for the quotes; escapes and multi-byte characters can still grow it.
    out.reserve(string.size() + 2);
    appendString(out, string);
    return out;
}

std::string CJSONSerializer::serializeArray(const Value& array) const
{
    if (!array.isArray())
        cannotSerializeType(array);
    return serializeObject(array);
}

std::string CJSONSerializer::serializeDictionary(const Value& dictionary) const
{
    if (!dictionary.isDictionary())
        cannotSerializeType(dictionary);
    return serializeObject(dictionary);
}

} // namespace json
