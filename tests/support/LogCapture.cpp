#include "tests/support/LogCapture.h"

#include <glib.h>

#include <cstring>
#include <mutex>

namespace testsupport {

namespace {

// GLib takes one writer for the life of the process, so it is installed once and forwards to the
// capture in scope, if any. Only the main thread logs through it while a capture runs.
std::vector<std::string>* g_activeLines {nullptr};

GLogWriterOutput writeLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if (g_activeLines) {
        const char* domain = nullptr;
        const char* message = nullptr;
        for (gsize i = 0; i < count; ++i) {
            if (!std::strcmp(fields[i].key, "GLIB_DOMAIN"))
                domain = static_cast<const char*>(fields[i].value);
            else if (!std::strcmp(fields[i].key, "MESSAGE"))
                message = static_cast<const char*>(fields[i].value);
        }
        if (domain && message && !std::strcmp(domain, "Orvex"))
            g_activeLines->emplace_back(message);
    }
    return g_log_writer_default(level, fields, count, data);
}

} // namespace

LogCapture::LogCapture()
{
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(writeLog, nullptr, nullptr); });
    g_assert(!g_activeLines);
    g_activeLines = &m_lines;
}

LogCapture::~LogCapture()
{
    g_activeLines = nullptr;
}

std::vector<std::string> LogCapture::linesContaining(const std::string& text) const
{
    std::vector<std::string> found;
    for (const auto& line : m_lines) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

} // namespace testsupport
