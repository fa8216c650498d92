/*
 * Both public calls share one helper that turns away empty input, lets the scanner detect and
 * convert UTF-16 or UTF-32 text, and then scans either an object or any value at the top level.
 * Each call builds its own local scanner, so no cursor or storage is shared between calls.
 */
#include "json/CJSONDeserializer.h"

#include "json/CJSONScanner.h"

namespace json {

namespace {

constexpr std::string_view kUndecodableTextMessage
    = "Could not deserialize. The text looks like UTF-16 or UTF-32 but does not decode.";

enum class TopLevel { Dictionary, AnyValue };

std::optional<Value> run(std::span<const std::uint8_t> data, platform::Error* error, TopLevel topLevel)
{
    if (data.empty()) {
        if (error)
            *error = platform::Error {CJSONDeserializer::kErrorDomain, CJSONDeserializer::EmptyInput, {}};
        return std::nullopt;
    }
    CJSONScanner scanner;
    scanner.setData(data);
    // setData reports a failed UTF-16 or UTF-32 conversion only through this flag and leaves the
    // scanner with no input, so the flag must be checked before scanning.
    if (scanner.textDecodingFailed()) {
        if (error)
            *error = platform::Error {CJSONDeserializer::kErrorDomain, CJSONDeserializer::UndecodableText,
                                      std::string(kUndecodableTextMessage)};
        return std::nullopt;
    }
    Value value;
    const bool scanned = topLevel == TopLevel::Dictionary ? scanner.scanJSONDictionary(&value, error)
                                                          : scanner.scanJSONObject(&value, error);
    if (!scanned)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Value> CJSONDeserializer::deserializeAsDictionary(std::span<const std::uint8_t> data,
                                                                platform::Error* error) const
{
    return run(data, error, TopLevel::Dictionary);
}

std::optional<Value> CJSONDeserializer::deserialize(std::span<const std::uint8_t> data, platform::Error* error) const
{
    return run(data, error, TopLevel::AnyValue);
}

} // namespace json
