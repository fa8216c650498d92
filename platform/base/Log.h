#pragma once

#include <string_view>

namespace platform {

// The platform log: unlocalized diagnostic lines through GLib's structured logging, so that they
// reach the journal when the app runs as a desktop app and stderr otherwise. Each line belongs to
// a log domain; debug lines are shown only when G_MESSAGES_DEBUG names their domain (or "all").
enum class LogLevel { Debug, Message, Warning };

// The ad client and the platform under it; a host app logs under a domain of its own.
inline constexpr const char* kDefaultLogDomain = "Orvex";

void log(std::string_view message, LogLevel level = LogLevel::Message, const char* domain = kDefaultLogDomain);

// printf-style conveniences in the default domain.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logDebugf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
