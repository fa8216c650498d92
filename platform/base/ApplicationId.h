#pragma once

#include <string>
#include <string_view>

namespace platform {

// The id that names the app's own directories (data, settings) and keys its device identifier.
// The host sets it once at start-up, before anything reads it.
inline constexpr std::string_view kDefaultApplicationId = "orvex-app";

void setApplicationId(std::string_view applicationId);
// The id set by the host, or kDefaultApplicationId.
std::string applicationId();

} // namespace platform
