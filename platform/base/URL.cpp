/*
 * Parses and escapes absolute addresses. fromString first checks the text character by character
 * with isWellFormedAddressText, then hands it to GUri and copies each component into the URL's
 * fields: empty strings for absent parts, and an optional for the query and fragment. resolve
 * checks the reference the same way, lets GLib resolve it against the stored text, and passes the
 * result back through fromString so it meets the same checks. The static helpers escape and
 * unescape bytes themselves, using GLib only for hex digit values and UTF-8 validation.
 */
#include "platform/base/URL.h"

#include "platform/base/GLibPtr.h"

#include <glib.h>

#include <array>
#include <memory>

namespace platform {

namespace {

// ENCODED keeps percent escapes in the components as written, so the path, query and fragment stay
// escaped; HAS_PASSWORD splits the user info at ':' into user and password.
constexpr GUriFlags kParseFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isReserved(unsigned char c)
{
    static constexpr std::string_view reserved = ":/?#[]@!$&'()*+,;=";
    return reserved.find(static_cast<char>(c)) != std::string_view::npos;
}

// Characters that may stand in an address as they are.
bool isAddressCharacter(unsigned char c)
{
    return isUnreserved(c) || isReserved(c) || c == '%';
}

int hexValue(char c)
{
    return g_ascii_xdigit_value(c);
}

void appendEscaped(std::string& out, unsigned char byte)
{
    out += '%';
    // High nibble first, then low: byte 0xC3 becomes "%C3", and a space (0x20) becomes "%20".
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// What the phone platform's address type accepted: address characters only, well-formed escapes,
// and a single "#".
bool isWellFormedAddressText(std::string_view text)
{
    bool seenFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!isAddressCharacter(c))
            return false;
        if (c == '%') {
            // An escape needs two hex digits after '%': "a%4" fails because i + 2 reaches the end;
            // skipping them with i += 2 moves on to the character after the escape.
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
                return false;
            i += 2;
        } else if (c == '#') {
            // A second '#' makes the whole text invalid.
            if (seenFragment)
                return false;
            seenFragment = true;
        }
    }
    return true;
}

std::string stringOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

std::optional<URL> URL::fromString(std::string_view text)
{
    // Empty text is rejected before GLib sees it.
    if (text.empty() || !isWellFormedAddressText(text))
        return std::nullopt;
    const std::string owned(text);
    GPtr<GUri> uri(g_uri_parse(owned.c_str(), kParseFlags, nullptr));
    if (!uri)
        return std::nullopt;

    URL url;
    url.m_text = owned;
    url.m_scheme = stringOrEmpty(g_uri_get_scheme(uri.get()));
    url.m_user = stringOrEmpty(g_uri_get_user(uri.get()));
    url.m_password = stringOrEmpty(g_uri_get_password(uri.get()));
    url.m_host = stringOrEmpty(g_uri_get_host(uri.get()));
    url.m_port = g_uri_get_port(uri.get());
    url.m_path = stringOrEmpty(g_uri_get_path(uri.get()));
    // Left as none when GLib reports no query, unlike the other parts, which become empty strings.
    if (const char* query = g_uri_get_query(uri.get()))
        url.m_query = query;
    if (const char* fragment = g_uri_get_fragment(uri.get()))
        url.m_fragment = fragment;
    return url;
}

std::string URL::path() const
{
    // Falls back to the escaped form when an escape is malformed or the bytes are not valid UTF-8,
    // so "/a%FF" stays "/a%FF".
    if (auto decoded = replacingPercentEscapes(m_path, Encoding::UTF8))
        return *decoded;
    return m_path;
}

std::vector<URL::QueryItem> URL::queryItems() const
{
    if (!m_query)
        return {};
    return parseQuery(*m_query);
}

std::optional<URL> URL::resolve(std::string_view reference) const
{
    if (!isWellFormedAddressText(reference))
        return std::nullopt;
    const std::string owned(reference);
    GPtr<char> resolved(g_uri_resolve_relative(m_text.c_str(), owned.c_str(), kParseFlags, nullptr));
    if (!resolved)
        return std::nullopt;
    return fromString(resolved.get());
}

std::optional<std::string> URL::addingPercentEscapes(std::string_view text, Encoding encoding)
{
    // UTF-8 mode validates the whole text first, then escapes each byte of a multibyte character
    // separately: "é" becomes "%C3%A9".
    if (encoding == Encoding::UTF8 && !g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && encoding == Encoding::ASCII)
            return std::nullopt;
        if (isAddressCharacter(c))
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string URL::escapeComponent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c))
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

std::optional<std::string> URL::replacingPercentEscapes(std::string_view text, Encoding encoding)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the byte '/'.
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (encoding == Encoding::ASCII && byte >= 0x80)
            return std::nullopt;
        out += static_cast<char>(byte);
        i += 2;
    }
    // UTF-8 is checked only once all the bytes are joined, because the bytes of one character may
    // come from separate escapes.
    if (encoding == Encoding::UTF8 && !g_utf8_validate_len(out.data(), out.size(), nullptr))
        return std::nullopt;
    return out;
}

std::vector<URL::QueryItem> URL::parseQuery(std::string_view query)
{
    std::vector<QueryItem> items;
    std::size_t start = 0;
    // Using <= also visits the piece after the last '&'. For "a=1&&b" this gives ("a","1"); the
    // empty piece and "b", which has no '=', are skipped.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        // equals > 0 skips pieces such as "=x" that have no key.
        if (equals != std::string_view::npos && equals > 0)
            items.emplace_back(std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1)));
        start = end + 1;
    }
    return items;
}

} // namespace platform
