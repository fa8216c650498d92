#pragma once

#include "json/CharacterSet.h"
#include "json/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace json {

// A cursor over an immutable byte buffer with small, general scanning operations. The scanner
// works on the caller's bytes without copying them: the buffer must outlive the scanner (or the
// next setData). Every operation keeps start <= current <= end and never reads at or past end.
// Operations that hand back text decode the bytes as UTF-8 (invalid sequences as U+FFFD).
class CDataScanner {
public:
    // The characters a number is scanned from: digits, e, E, minus and full stop (no plus sign).
    static constexpr std::string_view kDefaultDoubleCharacters = "0123456789eE-.";

    CDataScanner() = default;
    virtual ~CDataScanner() = default;
    CDataScanner(const CDataScanner&) = delete;
    CDataScanner& operator=(const CDataScanner&) = delete;

    static std::unique_ptr<CDataScanner> scannerWithData(std::span<const std::uint8_t> data);

    std::span<const std::uint8_t> data() const { return m_data; }
    // Setting the buffer already held does nothing (the cursor stays); any other buffer starts the
    // cursor at its first byte, and an empty one leaves the scanner with no input.
    virtual void setData(std::span<const std::uint8_t> data);

    std::size_t scanLocation() const { return static_cast<std::size_t>(m_current - m_start); }
    // Offsets past the end are clamped to the end.
    void setScanLocation(std::size_t location) { m_current = m_start + (location < m_length ? location : m_length); }
    bool isAtEnd() const { return scanLocation() >= m_length; }
    std::size_t length() const { return m_length; }

    // The byte at the cursor, zero-extended; 0 at the end of input.
    char16_t currentCharacter() const { return m_current < m_end ? *m_current : 0; }
    // The byte at the cursor, advancing past it; 0 at the end of input (without advancing).
    char16_t scanCharacter() { return m_current < m_end ? *m_current++ : 0; }
    // Advances past the byte at the cursor if it equals the character.
    bool scanCharacter(char16_t character)
    {
        if (m_current < m_end && *m_current == character) {
            ++m_current;
            return true;
        }
        return false;
    }
    // Advances past the bytes of a NUL-terminated literal if the input continues with them.
    bool scanUTF8String(const char* string, std::u16string* intoString = nullptr);
    // The same with the UTF-8 bytes of the string; hands back the argument itself.
    bool scanString(std::u16string_view string, std::u16string* intoString = nullptr);
    // Advances over the longest non-empty run of bytes in (or not in) the set.
    bool scanCharactersFromSet(const CharacterSet& set, std::u16string* intoString = nullptr);
    bool scanUpToCharactersFromSet(const CharacterSet& set, std::u16string* intoString = nullptr);
    // Advances to the first occurrence of the string's UTF-8 bytes, handing back the bytes before
    // it (possibly none); fails without moving when there is none.
    bool scanUpToString(std::u16string_view string, std::u16string* intoString = nullptr);
    // The longest non-empty run of doubleCharacters, read as strtod reads a number in the "C"
    // locale (the longest prefix that is a decimal number; 0 when none is), as a number value.
    bool scanNumber(Value* number = nullptr);
    // Advances over space, tab, line feed, vertical tab, form feed and carriage return.
    void skipWhitespace()
    {
        if (m_current < m_end && *m_current <= ' ')
            skipWhitespaceRun();
    }
    // The bytes from the cursor to the end; does not advance.
    std::u16string remainingString() const;

    const CharacterSet& doubleCharacters() const { return m_doubleCharacters; }
    void setDoubleCharacters(const CharacterSet& characters);

protected:
    static bool isWhitespace(std::uint8_t byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }
    // Scans a number as scanNumber does, into a double.
    bool scanDouble(double& value);
    void skipWhitespaceRun();
    bool usesDefaultDoubleCharacters() const { return m_usesDefaultDoubleCharacters; }
    void setBuffer(std::span<const std::uint8_t> data);

    std::span<const std::uint8_t> m_data;
    const std::uint8_t* m_start {nullptr};
    const std::uint8_t* m_end {nullptr};
    const std::uint8_t* m_current {nullptr};
    std::size_t m_length {0};

private:
    CharacterSet m_doubleCharacters {kDefaultDoubleCharacters};
    bool m_usesDefaultDoubleCharacters {true};
};

} // namespace json
