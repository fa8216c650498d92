#pragma once

#include <string_view>

namespace orvex {

// The client's build date. It names the client's version in the user agent, and the version of the
// string tables it expects (their cache directory and download path).
inline constexpr std::string_view kOrvexBuildDate = "20090617";

} // namespace orvex
