/*
 * File helpers over GLib and POSIX calls. Failures become Error values in kFileErrorDomain with
 * negated errno codes, taken from errno directly or mapped from GLib file errors. App directories
 * are derived from XDG environment variables, read on every call and joined with joinPath.
 * writeFileAtomically relies on GLib's consistent mode. writeCacheFile does the
 * temporary-and-rename itself, without a sync. Reads and stat queries return none or false instead
 * of an Error.
 */
#include "platform/base/Files.h"

#include "platform/base/ApplicationId.h"
#include "platform/base/GLibPtr.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Requested modes; the process umask still applies.
constexpr int kDirectoryMode = 0755;
constexpr int kFileMode = 0644;

// The code is negated, e.g. ENOENT becomes -ENOENT. The message reads "<what> <path>: " followed
// by strerror's text.
Error errnoError(int code, std::string_view what, const std::string& path)
{
    return Error {std::string(kFileErrorDomain), -code, std::string(what) + " " + path + ": " + std::strerror(code)};
}

// A null error, a non-file domain or an unlisted GLib code all become -EIO.
Error glibError(GError* error, std::string_view what, const std::string& path)
{
    int code = EIO;
    if (error && error->domain == G_FILE_ERROR) {
        switch (error->code) {
        case G_FILE_ERROR_NOENT: code = ENOENT; break;
        case G_FILE_ERROR_ACCES: code = EACCES; break;
        case G_FILE_ERROR_PERM: code = EPERM; break;
        case G_FILE_ERROR_ISDIR: code = EISDIR; break;
        case G_FILE_ERROR_NOTDIR: code = ENOTDIR; break;
        case G_FILE_ERROR_NOSPC: code = ENOSPC; break;
        case G_FILE_ERROR_ROFS: code = EROFS; break;
        default: break;
        }
    }
    return Error {std::string(kFileErrorDomain), -code,
                  std::string(what) + " " + path + ": " + (error ? error->message : "unknown error")};
}

std::string homeDirectory()
{
    // A set, non-empty HOME wins; otherwise GLib's notion of the home directory is used.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    return g_get_home_dir();
}

// An XDG base directory read afresh from the environment (GLib caches its own answer for the
// process, which tests cannot move).
std::string baseDirectory(const char* variable, std::string_view fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    // An unset or relative value is ignored and the fallback under home is used.
    if (value && g_path_is_absolute(value))
        return value;
    return joinPath(homeDirectory(), fallbackUnderHome);
}

} // namespace

std::string joinPath(std::string_view directory, std::string_view component)
{
    // joinPath("", "x") gives "x" and joinPath("/a", "") gives "/a". joinPath("/a//", "/b") trims
    // both sides to give "/a/b". joinPath("/", "x") gives "/x", because the loop keeps a lone root
    // slash. Trailing slashes of the component are kept.
    if (directory.empty())
        return std::string(component);
    if (component.empty())
        return std::string(directory);
    std::string result(directory);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    if (result.back() != '/')
        result += '/';
    result += component;
    return result;
}

std::string documentsDirectory()
{
    return joinPath(baseDirectory("XDG_DATA_HOME", ".local/share"), applicationId());
}

std::string configDirectory()
{
    return joinPath(baseDirectory("XDG_CONFIG_HOME", ".config"), applicationId());
}

ErrorOr<void> createDirectory(const std::string& path)
{
    // Also succeeds when the directory already exists; on failure errno holds the cause.
    if (g_mkdir_with_parents(path.c_str(), kDirectoryMode) != 0)
        return errnoError(errno, "Cannot create directory", path);
    return {};
}

ErrorOr<void> writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    GPtr<GError> error;
    const auto* contents = reinterpret_cast<const gchar*>(bytes.data());
    // CONSISTENT writes a temporary file beside the target and renames it over the target.
    const bool written
        = g_file_set_contents_full(path.c_str(), bytes.empty() ? "" : contents, static_cast<gssize>(bytes.size()),
                                   G_FILE_SET_CONTENTS_CONSISTENT, kFileMode, outPtr(error));
    if (!written)
        return glibError(error.get(), "Cannot write file", path);
    return {};
}

ErrorOr<void> writeFileAtomically(const std::string& path, std::string_view text)
{
    return writeFileAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

ErrorOr<void> writeCacheFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // mkstemp replaces the X's in place. The temporary sits beside the target, so the rename stays
    // on one file system and replaces the file in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY, kFileMode);
    if (fd < 0)
        return errnoError(errno, "Cannot create a file beside", path);
    int failure = 0;
    // Partial writes continue from where they stopped and EINTR retries. A write of zero bytes
    // counts as EIO, so the loop cannot spin.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A close error is recorded only when nothing failed before it, and the rename runs only when
    // all writes and the close succeeded.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && g_rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (!failure)
        return {};
    // On any failure the temporary is removed and the target keeps its old content.
    g_remove(temporary.c_str());
    return errnoError(failure, "Cannot write file", path);
}

ErrorOr<void> writeCacheFile(const std::string& path, std::string_view text)
{
    return writeCacheFile(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<Data> readFile(const std::string& path)
{
    GPtr<char> contents;
    gsize length = 0;
    // Any GLib error is discarded. length counts bytes, so content with NUL bytes is kept whole.
    if (!g_file_get_contents(path.c_str(), outPtr(contents), &length, nullptr))
        return std::nullopt;
    const auto* begin = reinterpret_cast<const std::uint8_t*>(contents.get());
    return Data(begin, begin + length);
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a dangling link counts as missing.
    return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<double> fileModificationDate(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // Seconds plus nanoseconds, e.g. 5 s and 250000000 ns give 5.25.
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

ErrorOr<void> setFileModificationDate(const std::string& path, double secondsSince1970)
{
    double whole = 0;
    // modf splits toward zero: -1.25 gives whole -1 and fraction -0.25, so nsec is -250000000. The
    // first fix-up turns that into sec -2 and nsec 750000000, still -1.25. Rounding can reach a
    // full second, e.g. 1.9999999999 gives nsec 1000000000, which the second fix-up turns into sec
    // 2 and nsec 0.
    const double fraction = std::modf(secondsSince1970, &whole);
    timespec time {};
    time.tv_sec = static_cast<time_t>(whole);
    time.tv_nsec = static_cast<long>(std::lround(fraction * 1e9));
    if (time.tv_nsec < 0) {
        time.tv_sec -= 1;
        time.tv_nsec += 1'000'000'000L;
    }
    if (time.tv_nsec >= 1'000'000'000L) {
        time.tv_sec += 1;
        time.tv_nsec -= 1'000'000'000L;
    }
    // Access and modification times get the same value; flag 0 follows symbolic links.
    const timespec times[2] {time, time};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return errnoError(errno, "Cannot set the modification date of", path);
    return {};
}

ErrorOr<void> removeFile(const std::string& path)
{
    // A path that is already gone counts as removed.
    if (g_remove(path.c_str()) != 0 && errno != ENOENT)
        return errnoError(errno, "Cannot remove", path);
    return {};
}

} // namespace platform
