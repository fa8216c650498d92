/*
 * Sends log lines through g_log_structured at a GLib level mapped from LogLevel. The printf-style
 * entries format their arguments with g_strdup_vprintf, then pass the text to log() at Message or
 * Debug level in the default domain.
 */
#include "platform/base/Log.h"

#include "platform/base/GLibPtr.h"

#include <glib.h>

#include <cstdarg>
#include <string>

namespace platform {

namespace {

GLogLevelFlags glibLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return G_LOG_LEVEL_DEBUG;
    case LogLevel::Message: return G_LOG_LEVEL_MESSAGE;
    case LogLevel::Warning: return G_LOG_LEVEL_WARNING;
    }
    // Reached only for a value outside the enum, which logs as Message.
    return G_LOG_LEVEL_MESSAGE;
}

void logv(LogLevel level, const char* format, va_list args)
{
    GPtr<char> text(g_strdup_vprintf(format, args));
    log(text.get(), level);
}

} // namespace

void log(std::string_view message, LogLevel level, const char* domain)
{
    const std::string text(message);
    // The text goes in as the argument of "%s", so percent signs in the message are printed as
    // they are.
    g_log_structured(domain, glibLevel(level), "MESSAGE", "%s", text.c_str());
}

void logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(LogLevel::Message, format, args);
    va_end(args);
}

void logDebugf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(LogLevel::Debug, format, args);
    va_end(args);
}

} // namespace platform
