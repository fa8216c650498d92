/*
 * Wraps the json library's serializer and deserializer, and turns raw bytes into JSON string
 * values. A failure to write stops the program through g_error. A failure to read comes back as a
 * message. sanitizedString replaces the bytes that would make a string unreadable.
 */
#include "tools/adnet/JsonText.h"

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/GenericException.h"

#include <glib.h>

namespace adnet {

std::string writeJSON(const json::Value& value)
{
    try {
        return json::CJSONSerializer().serializeObject(value);
    } catch (const json::GenericException& exception) {
        // Only values built from sanitized text reach the writer; this is a programming error.
        g_error("orvex-adnet: cannot write JSON: %s", exception.what());
    }
}

std::optional<json::Value> readJSON(std::string_view text, std::string& error)
{
    platform::Error scanError;
    auto value = json::CJSONDeserializer().deserialize(text, &scanError);
    if (!value) {
        // A scan error without a message is described by its domain and code instead, so `error`
        // gets text on every failure.
        error = scanError.message.empty() ? scanError.domain + " error " + std::to_string(scanError.code)
                                          : scanError.message;
        return std::nullopt;
    }
    return value;
}

json::Value sanitizedString(std::string_view text, bool* clean)
{
    const char* end = nullptr;
    bool valid = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end);
    bool hasControl = false;
    // Scans byte by byte. Bytes 0x80 and above are not counted as control characters here; they
    // are left to the UTF-8 check.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
            hasControl = true;
    if (clean)
        *clean = valid && !hasControl;
    if (valid && !hasControl)
        return json::Value::fromUTF8(text);

    // In this copy only the control bytes and DEL are replaced, each by the three UTF-8 bytes of
    // U+FFFD. For example, a, 0x01, b becomes a, U+FFFD, b.
    std::string copy;
    copy.reserve(text.size());
    constexpr std::string_view kReplacement = "\xef\xbf\xbd";
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
            copy += kReplacement;
        else
            copy += static_cast<char>(c);
    }
    return json::Value::fromUTF8(copy); // invalid sequences become U+FFFD here
}

} // namespace adnet
