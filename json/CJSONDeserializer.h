#pragma once

#include "json/CDeserializerProtocol.h"

#include <memory>
#include <string_view>

namespace json {

// Turns a whole response body into a value. Stateless: one instance may serve any number of calls
// on any number of threads. Bytes after the top-level value are ignored.
//
// Errors are those of CJSONScanner, plus two of the deserializer's own: EmptyInput (-1, with no
// message) for absent or empty input, and UndecodableText (-2) when the bytes look like UTF-16 or
// UTF-32 but do not decode.
class CJSONDeserializer : public CDeserializerProtocol {
public:
    static constexpr const char* kErrorDomain = "CJSONDeserializerErrorDomain";
    enum ErrorCode : int { EmptyInput = -1, UndecodableText = -2 };

    static std::shared_ptr<CJSONDeserializer> deserializer() { return std::make_shared<CJSONDeserializer>(); }

    // The top level must be an object starting at the first byte (no whitespace before it).
    std::optional<Value> deserializeAsDictionary(std::span<const std::uint8_t> data,
                                                 platform::Error* error = nullptr) const override;
    // Any value, after leading whitespace.
    std::optional<Value> deserialize(std::span<const std::uint8_t> data, platform::Error* error = nullptr) const;

    std::optional<Value> deserializeAsDictionary(std::string_view text, platform::Error* error = nullptr) const
    {
        return deserializeAsDictionary(bytesOf(text), error);
    }
    std::optional<Value> deserialize(std::string_view text, platform::Error* error = nullptr) const
    {
        return deserialize(bytesOf(text), error);
    }

private:
    static std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
};

} // namespace json
