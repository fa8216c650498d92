#pragma once

#include "platform/base/Error.h"
#include "json/Value.h"

#include <cstdint>
#include <optional>
#include <span>

namespace json {

// What a reader of response bodies offers: the body as a dictionary, or nothing with an error.
class CDeserializerProtocol {
public:
    virtual ~CDeserializerProtocol() = default;
    virtual std::optional<Value> deserializeAsDictionary(std::span<const std::uint8_t> data,
                                                         platform::Error* error = nullptr) const = 0;
};

} // namespace json
