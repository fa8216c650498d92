/*
 * Makes the de_DE.UTF-8 locale usable for LC_NUMERIC in tests. makeAvailable first tries the
 * installed locale; otherwise it compiles one with localedef into a temporary folder, which it
 * puts at the front of LOCPATH. The outcome is cached once for the process. ScopedCommaLocale then
 * switches LC_NUMERIC to that locale, checks that its decimal point really is a comma, and puts
 * the earlier LC_NUMERIC back when destroyed, keeping any failure as text that isSet reports.
 */
#include "tests/support/CommaLocale.h"

#include "platform/base/GLibPtr.h"

#include "tests/support/TemporaryDirectory.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <glib.h>

namespace testsupport {

namespace {

// glibc looks a locale up under LOCPATH by its normalised name.
constexpr const char* kCompiledName = "de_DE.utf8";

// Allocated and never freed, so the path is still valid when the atexit handler runs at process
// exit, whatever order static objects are destroyed in.
std::string& privateLocaleFolder()
{
    static auto* folder = new std::string;
    return *folder;
}

bool canLoad(const char* name)
{
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call; only LC_NUMERIC is probed and restored.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const bool loaded = std::setlocale(LC_NUMERIC, name) != nullptr;
    std::setlocale(LC_NUMERIC, previous.c_str());
    return loaded;
}

std::string compileIntoPrivateFolder()
{
    platform::GPtr<char> made(g_dir_make_tmp("orvex-locale-XXXXXX", nullptr));
    if (!made)
        return "cannot make a temporary folder for the locale";
    privateLocaleFolder() = made.get();
    // Registered as soon as the folder exists, so it is removed at exit even when localedef then
    // fails.
    std::atexit([] { removeTree(privateLocaleFolder()); });

    const std::string output = privateLocaleFolder() + "/" + kCompiledName;
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", output.c_str(), nullptr};
    platform::GPtr<char> errors;
    gint waitStatus = 0;
    platform::GPtr<GError> spawnError;
    // localedef exits non-zero for mere warnings; whether the locale then loads is what counts.
    const bool ran
        = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                       nullptr, platform::outPtr(errors), &waitStatus, platform::outPtr(spawnError));
    // Kept before the error checks so that localedef's standard error can go into the failure text
    // when the locale still does not load.
    std::string diagnostics = errors ? errors.get() : "";
    if (!ran)
        return std::string("cannot run localedef (") + spawnError->message + ")";

    std::string path = privateLocaleFolder();
    // The private folder goes first and a non-empty existing LOCPATH is kept after a colon, e.g.
    // "/tmp/orvex-locale-ab12:/opt/locales".
    if (const char* existing = std::getenv("LOCPATH"); existing && *existing)
        path += std::string(":") + existing;
    ::setenv("LOCPATH", path.c_str(), 1);
    if (canLoad(CommaLocale::kName))
        return {};
    return "localedef -i de_DE -f UTF-8 did not make a loadable locale: " + diagnostics;
}

} // namespace

const std::string& CommaLocale::makeAvailable()
{
    // A function-local static runs the lambda only once, even with concurrent callers, so
    // localedef runs at most once per process and every later call returns the same text.
    static const std::string error = [] {
        if (canLoad(kName))
            return std::string();
        const std::string failure = compileIntoPrivateFolder();
        if (failure.empty())
            return std::string();
        return std::string("the decimal-comma locale ") + kName + " is not installed and cannot be made: " + failure
            + " (scripts/setup installs the Debian package 'locales', whose locale sources localedef needs)";
    }();
    return error;
}

// m_previous is read before makeAvailable runs; makeAvailable itself leaves LC_NUMERIC as it found
// it.
ScopedCommaLocale::ScopedCommaLocale()
    : m_previous(std::setlocale(LC_NUMERIC, nullptr))
    , m_error(CommaLocale::makeAvailable())
{
    if (!m_error.empty())
        return;
    if (!std::setlocale(LC_NUMERIC, CommaLocale::kName))
        m_error = std::string("cannot set LC_NUMERIC to ") + CommaLocale::kName;
    else if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        m_error = std::string(CommaLocale::kName) + " does not write a decimal comma";
}

ScopedCommaLocale::~ScopedCommaLocale()
{
    std::setlocale(LC_NUMERIC, m_previous.c_str());
}

::testing::AssertionResult ScopedCommaLocale::isSet() const
{
    if (m_error.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << m_error;
}

} // namespace testsupport
