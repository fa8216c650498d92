/*
 * Gathers the facts a Device exposes from the files named in Sources plus uname(). The model comes
 * from the first line of the product-name file, the system name and version from NAME and
 * VERSION_ID in an os-release file, and the identifier from an HMAC-SHA256 over the application
 * id, keyed by the machine id. Each fact falls back on its own, so a missing or unreadable file
 * gives a default rather than an error. current() builds one instance on its first call, with
 * default Sources and the process's application id.
 */
#include "platform/base/Device.h"

#include "platform/base/ApplicationId.h"
#include "platform/base/Files.h"
#include "platform/base/GLibPtr.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sys/utsname.h>

namespace platform {

namespace {

constexpr std::size_t kMachineIdLength = 32;

// Strips ASCII whitespace from both ends; a string of only spaces becomes empty.
std::string trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return g_ascii_isspace(c); };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// None only when the file cannot be read; an empty file or a blank first line gives an empty
// string, which callers treat as absent.
std::optional<std::string> firstLineOf(const std::string& path)
{
    auto data = readFile(path);
    if (!data)
        return std::nullopt;
    std::string text = stringFromData(*data);
    if (auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    return trimmed(text);
}

// os-release is a list of shell-style assignments; values may be quoted and backslash-escaped.
std::map<std::string, std::string> parseOsRelease(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        const auto equals = line.find('=');
        // Blank lines, comments and lines without '=' are skipped; the key is everything before
        // the first '='.
        if (line.empty() || line.front() == '#' || equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        // Only a value whose first and last characters are the same quote is unquoted. Inside
        // double quotes a backslash drops out and keeps the next character, e.g. "a\"b" gives a"b;
        // the i + 2 check keeps the closing quote from being escaped. Single-quoted text is taken
        // literally.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                if (quote == '"' && value[i] == '\\' && i + 2 < value.size())
                    ++i;
                unquoted += value[i];
            }
            value = unquoted;
        }
        // A key that appears twice keeps its last value.
        fields[line.substr(0, equals)] = value;
    }
    return fields;
}

// Exactly 32 hex digits, in either case.
bool isMachineId(const std::string& text)
{
    return text.size() == kMachineIdLength
        && std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isxdigit(c); });
}

} // namespace

const Device& Device::current()
{
    // Built once and leaked: the facts cannot change while the process runs.
    static const auto* device = new Device(Sources {}, applicationId());
    return *device;
}

Device::Device(const Sources& sources, std::string_view applicationId)
{
    struct utsname names {};
    // When uname fails, machine stays empty and the kernel fallbacks below are not used.
    const bool haveUname = ::uname(&names) == 0;
    m_machine = haveUname ? names.machine : "";

    auto product = firstLineOf(sources.productNamePath);
    m_model = product && !product->empty() ? *product : std::string(kFallbackModel);

    auto osRelease = readFile(sources.osReleasePath);
    // The fallback file is read only when the first one is unreadable, not when it lacks a field.
    if (!osRelease)
        osRelease = readFile(sources.fallbackOsReleasePath);
    const auto fields = osRelease ? parseOsRelease(stringFromData(*osRelease)) : std::map<std::string, std::string>();
    auto field = [&fields](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    m_systemName = field("NAME");
    if (m_systemName.empty())
        m_systemName = haveUname ? names.sysname : "Linux";
    m_systemVersion = field("VERSION_ID");
    if (m_systemVersion.empty() && haveUname)
        m_systemVersion = names.release;

    auto machineId = firstLineOf(sources.machineIdPath);
    // The fallback is tried when the first id is missing or malformed. Its result is checked
    // again, so with neither valid there is no identifier.
    if (!machineId || !isMachineId(*machineId))
        machineId = firstLineOf(sources.fallbackMachineIdPath);
    if (machineId && isMachineId(*machineId)) {
        // The same machine id in either case gives the same identifier.
        std::string id = *machineId;
        std::transform(id.begin(), id.end(), id.begin(), [](char c) { return g_ascii_tolower(c); });
        const std::string message(applicationId);
        // The machine id is the key and the application id the message. GLib returns the digest as
        // a lower-case hex string, which GPtr frees with g_free.
        GPtr<char> digest(g_compute_hmac_for_string(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(id.data()),
                                                    id.size(), message.c_str(), static_cast<gssize>(message.size())));
        if (digest)
            m_uniqueIdentifier = std::string(digest.get());
    }
}

} // namespace platform
