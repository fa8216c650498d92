#pragma once

#include <string_view>

namespace platform {

// The platform log: one unlocalized diagnostic line to stderr through GLib's structured logging,
// so that journald keeps it when the app runs as a desktop app.
void log(std::string_view message);

// printf-style convenience.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
