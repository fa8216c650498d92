/*
 * Looks up response header values by name without regard to case, returning the first match. Reads
 * Content-Length as a non-negative 64-bit integer.
 */
#include "platform/net/URLResponse.h"

#include <charconv>
#include <strings.h>

namespace platform {

std::optional<std::string> URLResponse::valueForHTTPHeaderField(std::string_view field) const
{
    for (const auto& [name, value] : m_headers) {
        if (name.size() == field.size() && strncasecmp(name.data(), field.data(), name.size()) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> URLResponse::expectedContentLength() const
{
    auto text = valueForHTTPHeaderField("Content-Length");
    if (!text)
        return std::nullopt;
    std::int64_t length = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
    // The whole value must parse. "12abc", "-5", an empty value or a number beyond the int64 range
    // all give none.
    if (error != std::errc() || end != text->data() + text->size() || length < 0)
        return std::nullopt;
    return length;
}

} // namespace platform
