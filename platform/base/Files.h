#pragma once

#include "platform/base/Data.h"
#include "platform/base/ErrorOr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Files and directories of the app. Paths are plain file-system paths (bytes, usually UTF-8).
// Errors of this module use this domain; codes are negated errno values.
inline constexpr std::string_view kFileErrorDomain = "platform.files";

// The app's Documents directory: $XDG_DATA_HOME/<application id>, or ~/.local/share/<application
// id> when XDG_DATA_HOME is unset or not absolute. Read afresh on every call (tests move it). It is
// not created here.
std::string documentsDirectory();
// The app's settings directory: $XDG_CONFIG_HOME/<application id> (fallback ~/.config/<id>).
std::string configDirectory();

// `directory` + "/" + `component`, without doubling separators.
std::string joinPath(std::string_view directory, std::string_view component);

// Creates the directory and any missing parents. Succeeds when it already exists.
ErrorOr<void> createDirectory(const std::string& path);

// Writes the whole file atomically: the bytes go to a temporary file in the same directory, which
// then replaces `path`, so a reader sees the old or the new content, never a part. The directory
// must exist. Returns the error, or none on success.
ErrorOr<void> writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
ErrorOr<void> writeFileAtomically(const std::string& path, std::string_view text);

// Writes a cache file whole: like writeFileAtomically, a temporary file beside `path` replaces it,
// but nothing is synced to disk. A cache needs its files whole, not durable, and a sync stalls the
// main thread for milliseconds whenever the disk is busy; after a power failure the file may be
// empty or cut short, which a cache reads as nothing stored.
ErrorOr<void> writeCacheFile(const std::string& path, std::span<const std::uint8_t> bytes);
ErrorOr<void> writeCacheFile(const std::string& path, std::string_view text);

// The whole content of a regular file, or none when it is missing or unreadable.
std::optional<Data> readFile(const std::string& path);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

// Last modification time in seconds since 1970, or none when the file is missing.
std::optional<double> fileModificationDate(const std::string& path);
// Sets the modification (and access) time, e.g. to date a fixture in the past.
ErrorOr<void> setFileModificationDate(const std::string& path, double secondsSince1970);

// Removes a file or an empty directory. Removing what does not exist is not an error.
ErrorOr<void> removeFile(const std::string& path);

} // namespace platform
