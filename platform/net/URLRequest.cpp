/*
 * Keeps request header fields in the order they were first set. Names match without regard to
 * case, so setting a field again replaces its value in place rather than adding a second entry.
 */
#include "platform/net/URLRequest.h"

#include <strings.h>

namespace platform {

static bool sameFieldName(std::string_view a, std::string_view b)
{
    // The lengths are compared first, so strncasecmp never reads past the end of either view.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void URLRequest::setValueForHTTPHeaderField(std::string_view value, std::string_view field)
{
    for (auto& header : m_headers) {
        if (sameFieldName(header.first, field)) {
            header.second = std::string(value);
            return;
        }
    }
    m_headers.emplace_back(std::string(field), std::string(value));
}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view field) const
{
    for (const auto& header : m_headers) {
        if (sameFieldName(header.first, field))
            return header.second;
    }
    return std::nullopt;
}

} // namespace platform
