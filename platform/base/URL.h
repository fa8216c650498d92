#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// An absolute address, parsed with GLib's GUri. Made only from text that is a valid absolute
// address: with a scheme, only characters that may stand in an address, and well-formed percent
// escapes (as the phone platform's address type, which gave nothing for anything else).
class URL {
public:
    enum class Encoding { ASCII, UTF8 };
    using QueryItem = std::pair<std::string, std::string>;

    static std::optional<URL> fromString(std::string_view text);

    // The address as it was given.
    const std::string& absoluteString() const { return m_text; }
    // Lower-case scheme ("http").
    const std::string& scheme() const { return m_scheme; }
    // User and password of the authority as written, empty when absent.
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    // Host as written (without brackets for IPv6 literals); empty when absent.
    const std::string& host() const { return m_host; }
    // Port, or -1 when the address names none.
    int port() const { return m_port; }
    // Path with percent escapes replaced (UTF-8); the escaped form when they do not decode.
    std::string path() const;
    const std::string& percentEncodedPath() const { return m_path; }
    // Query and fragment as written (still escaped); none when the address has no "?" or "#".
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    // The query split at "&" into key/value pairs in order, both still escaped (see parseQuery).
    std::vector<QueryItem> queryItems() const;

    // Resolves a reference (absolute, or relative to this address); none when it is not valid.
    std::optional<URL> resolve(std::string_view reference) const;

    bool operator==(const URL& other) const { return m_text == other.m_text; }

    // Address escaping: escapes only the characters that may not stand in an address at all (control
    // characters, space, '"', '<', '>', '\\', '^', '`', '{', '|', '}', DEL and every non-ASCII
    // character) as "%XX" with upper-case hex digits of the bytes in the given encoding. Letters,
    // digits and the reserved characters (":/?#[]@!$&'()*+,;=") and "%" stay as they are, so the
    // result is not safe as a query value. None when the text cannot be written in the encoding
    // (non-ASCII text in ASCII; invalid UTF-8).
    static std::optional<std::string> addingPercentEscapes(std::string_view text, Encoding encoding);

    // Component escaping for query keys and values and path segments: every byte of the UTF-8
    // text other than A-Z a-z 0-9 - . _ ~ becomes "%XX".
    static std::string escapeComponent(std::string_view text);

    // Replaces "%XX" escapes by their bytes; none when an escape is malformed or the bytes are not
    // valid text in the encoding (a byte above 0x7F in ASCII). A plus sign stays a plus sign.
    static std::optional<std::string> replacingPercentEscapes(std::string_view text, Encoding encoding);

    // Splits a query text at every "&"; key is the text before the first "=", value the rest (may be
    // empty). Pieces without "=" or beginning with "=" are skipped. Nothing is unescaped.
    static std::vector<QueryItem> parseQuery(std::string_view query);

private:
    URL() = default;

    std::string m_text;
    std::string m_scheme;
    std::string m_user;
    std::string m_password;
    std::string m_host;
    int m_port {-1};
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

} // namespace platform
