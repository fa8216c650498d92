/*
 * Turns the bytes of a string table into a map from keys to values. The byte overload first
 * decodes to UTF-8 by the byte-order mark, the text overload rejects NUL characters, and then a
 * Parser walks the text once with a single cursor, reading each entry as a key, an optional '='
 * and value, and a ';'. Any malformed part makes the whole result none rather than a partial
 * table.
 */
#include "ads/core/OrvexStringsTable.h"

#include "platform/base/GLibPtr.h"

#include <glib.h>

namespace orvex {

namespace {

bool isUnquotedCharacter(char c)
{
    return g_ascii_isalnum(c) || c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

void appendUTF8(std::string& out, gunichar c)
{
    char buffer[6];
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    // Empty text, or text of only space and comments, gives an empty table. After a leading '{'
    // the table must close with '}' followed by nothing but space and comments; reaching the end
    // without it fails.
    std::optional<OrvexStringsTable::Table> parse()
    {
        OrvexStringsTable::Table table;
        if (!skipSpaceAndComments())
            return std::nullopt;
        bool braced = false;
        if (peek() == '{') {
            braced = true;
            ++m_pos;
        }
        for (;;) {
            if (!skipSpaceAndComments())
                return std::nullopt;
            if (atEnd())
                break;
            if (braced && peek() == '}') {
                ++m_pos;
                if (!skipSpaceAndComments() || !atEnd())
                    return std::nullopt;
                return table;
            }
            auto key = readString();
            if (!key || !skipSpaceAndComments())
                return std::nullopt;
            std::string value;
            if (peek() == '=') {
                ++m_pos;
                if (!skipSpaceAndComments())
                    return std::nullopt;
                auto read = readString();
                if (!read || !skipSpaceAndComments())
                    return std::nullopt;
                value = std::move(*read);
            } else {
                // A bare key is its own value: "key"; maps key to key.
                value = *key;
            }
            if (peek() != ';')
                return std::nullopt;
            ++m_pos;
            table.insert_or_assign(std::move(*key), std::move(value));
        }
        if (braced)
            return std::nullopt;
        return table;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end peek gives '\0'; parse(string_view) rejects text holding NUL, so '\0' here only
    // means the end and never matches '=', ';' or '}'.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    // False on a comment that never ends.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                const auto end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos)
                    return false;
                m_pos = end + 2;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                // A line comment may end the text without a newline; it then runs to the end.
                const auto end = m_text.find('\n', m_pos);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<std::string> readString()
    {
        if (peek() == '"')
            return readQuoted();
        const auto start = m_pos;
        while (!atEnd() && isUnquotedCharacter(m_text[m_pos]))
            ++m_pos;
        // No word character here, such as an '=' or ';' where a key was expected, fails the parse.
        if (m_pos == start)
            return std::nullopt;
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::optional<std::string> readQuoted()
    {
        ++m_pos; // opening quote
        std::string out;
        // A high surrogate waiting for its low half; 0 when none (0 is no surrogate).
        gunichar pendingHighSurrogate = 0;
        // A high surrogate not followed at once by a low one becomes U+FFFD; every path that
        // appends something else flushes it first.
        auto flushSurrogate = [&] {
            if (pendingHighSurrogate)
                appendUTF8(out, 0xFFFD);
            pendingHighSurrogate = 0;
        };
        while (!atEnd()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                flushSurrogate();
                return out;
            }
            if (c != '\\') {
                flushSurrogate();
                // Unescaped bytes are copied as they are; text that came through the byte overload
                // is already valid UTF-8.
                out.push_back(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const char e = m_text[m_pos++];
            if (e == 'U' || e == 'u') {
                gunichar2 unit = 0;
                int digits = 0;
                while (digits < 4 && !atEnd() && g_ascii_isxdigit(m_text[m_pos])) {
                    unit = static_cast<gunichar2>(unit * 16 + g_ascii_xdigit_value(m_text[m_pos++]));
                    ++digits;
                }
                if (digits == 0)
                    return std::nullopt;
                if (unit >= 0xD800 && unit < 0xDC00) {
                    flushSurrogate();
                    pendingHighSurrogate = unit;
                } else if (unit >= 0xDC00 && unit < 0xE000) {
                    if (pendingHighSurrogate) {
                        appendUTF8(out, 0x10000 + ((pendingHighSurrogate - 0xD800) << 10) + (unit - 0xDC00u));
                        pendingHighSurrogate = 0;
                    } else {
                        appendUTF8(out, 0xFFFD);
                    }
                } else {
                    flushSurrogate();
                    appendUTF8(out, unit);
                }
                continue;
            }
            flushSurrogate();
            if (e >= '0' && e <= '7') {
                unsigned value = static_cast<unsigned>(e - '0');
                // One to three octal digits: "\101" is 1*64 + 0*8 + 1 = 65.
                for (int i = 0; i < 2 && !atEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '7'; ++i)
                    value = value * 8 + static_cast<unsigned>(m_text[m_pos++] - '0');
                appendUTF8(out, value);
                continue;
            }
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'v': out.push_back('\v'); break;
            default: out.push_back(e); break; // \" \\ \' and any other character stand for themselves
            }
        }
        return std::nullopt; // no closing quote
    }

    std::string_view m_text;
    std::size_t m_pos {0};
};

std::optional<std::string> decodeToUTF8(std::span<const std::uint8_t> bytes)
{
    const auto* raw = reinterpret_cast<const char*>(bytes.data());
    const char* charset = nullptr;
    std::size_t skip = 0;
    // A UTF-16 byte-order mark selects a conversion; a UTF-8 one is only skipped; without either
    // the bytes are taken as UTF-8 and must validate.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        charset = "UTF-16LE";
        skip = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        charset = "UTF-16BE";
        skip = 2;
    } else if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        skip = 3;
    }
    if (!charset) {
        std::string text(raw + skip, bytes.size() - skip);
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return std::nullopt;
        return text;
    }
    gsize written = 0;
    platform::GPtr<char> converted(
        g_convert(raw + skip, static_cast<gssize>(bytes.size() - skip), "UTF-8", charset, nullptr, &written, nullptr));
    // A conversion failure gives none, and so no table.
    if (!converted)
        return std::nullopt;
    return std::string(converted.get(), written);
}

} // namespace

std::optional<OrvexStringsTable::Table> OrvexStringsTable::parse(std::span<const std::uint8_t> bytes)
{
    // Bytes not valid in their encoding give none before any parsing.
    auto text = decodeToUTF8(bytes);
    if (!text)
        return std::nullopt;
    return parse(std::string_view(*text));
}

std::optional<OrvexStringsTable::Table> OrvexStringsTable::parse(std::string_view text)
{
    // Text with a NUL cannot be a table, and would cut keys short where C strings are used.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    return Parser(text).parse();
}

} // namespace orvex
