// Reads arbitrary bytes with both entry points and checks what a caller relies on: no crash, a
// failure always comes with an error and leaves the cursor alone, the two entry points agree on a
// dictionary at the first byte, and every dictionary survives the writer and the reader unchanged.

#include "json/CJSONDeserializer.h"
#include "json/CJSONScanner.h"
#include "json/CJSONSerializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

using json::Value;

// Identical, not merely equal: same kinds, numbers bit for bit (so -0 stays -0), members in the
// same order.
bool identical(const Value& a, const Value& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::Number: {
        const double x = a.asNumber(), y = b.asNumber();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Value::Kind::Array: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!identical(a[i], b[i]))
                return false;
        return true;
    }
    case Value::Kind::Dictionary: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto& x = a.members()[i];
            const auto& y = b.members()[i];
            if (x.key.utf16() != y.key.utf16() || !identical(x.value, y.value))
                return false;
        }
        return true;
    }
    default: return a == b;
    }
}

#define check(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                               \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

void checkRoundTrip(const Value& dictionary)
{
    const std::string text = json::CJSONSerializer().serializeObject(dictionary);
    platform::Error error;
    const auto back = json::CJSONDeserializer().deserializeAsDictionary(text, &error);
    check(back.has_value());
    check(identical(*back, dictionary));
    check(json::CJSONSerializer().serializeObject(*back) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const json::CJSONDeserializer deserializer;

    platform::Error dictionaryError;
    const auto dictionary = deserializer.deserializeAsDictionary(bytes, &dictionaryError);
    platform::Error anyError;
    const auto any = deserializer.deserialize(bytes, &anyError);

    check(dictionary.has_value() || !dictionaryError.domain.empty());
    check(any.has_value() || !anyError.domain.empty());
    if (dictionary) {
        check(dictionary->isDictionary());
        check(any.has_value() && identical(*any, *dictionary));
        checkRoundTrip(*dictionary);
    } else if (any && any->isDictionary()) {
        checkRoundTrip(*any);
    }

    // A failed scan consumes nothing, with or without an error slot.
    json::CJSONScanner scanner;
    scanner.setData(bytes);
    if (!scanner.isAtEnd()) {
        const std::size_t start = scanner.length() / 2;
        scanner.setScanLocation(start);
        if (!scanner.scanJSONObject(nullptr, nullptr))
            check(scanner.scanLocation() == start);
    }
    return 0;
}
