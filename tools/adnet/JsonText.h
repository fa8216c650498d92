#pragma once

#include "json/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace adnet {

// JSON text of a value (compact, UTF-8).
std::string writeJSON(const json::Value& value);

// The value of a JSON text; none with `error` set when the text is not JSON.
std::optional<json::Value> readJSON(std::string_view text, std::string& error);

// Text as a JSON string value that every reader accepts: invalid UTF-8 and control characters
// other than tab, line feed and carriage return become U+FFFD. `clean` tells whether the text
// came through unchanged.
json::Value sanitizedString(std::string_view text, bool* clean = nullptr);

} // namespace adnet
