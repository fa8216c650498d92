#include "platform/base/Log.h"

#include "platform/base/GLibPtr.h"

#include <glib.h>

#include <cstdarg>
#include <string>

namespace platform {

void log(std::string_view message)
{
    const std::string text(message);
    g_log_structured("Orvex", G_LOG_LEVEL_MESSAGE, "MESSAGE", "%s", text.c_str());
}

void logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GPtr<char> text(g_strdup_vprintf(format, args));
    va_end(args);
    log(text.get());
}

} // namespace platform
