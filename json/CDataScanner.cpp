/*
 * Scans UTF-8 bytes held as a non-owning span, with m_current as the cursor between m_start and
 * m_end. Each scan method checks the bytes at the cursor, moves it forward only when it succeeds,
 * and decodes any matched run to UTF-16 only when the caller passes an output string. Number
 * scanning takes a fast path while the default number characters are in use, and
 * setDoubleCharacters decides whether that path still applies. Whitespace runs are skipped sixteen
 * bytes at a time when SSE2 is available.
 */
#include "json/CDataScanner.h"

#include "json/NumberText.h"
#include "json/Unicode.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

// Built once, so that setDoubleCharacters can compare against the default set.
const CharacterSet kDefaultDoubleCharacterSet {CDataScanner::kDefaultDoubleCharacters};

std::u16string decode(const std::uint8_t* first, const std::uint8_t* last)
{
    // Decodes the bytes from first up to last as UTF-8.
    return utf16FromUTF8(
        std::string_view(reinterpret_cast<const char*>(first), static_cast<std::size_t>(last - first)));
}

} // namespace

std::unique_ptr<CDataScanner> CDataScanner::scannerWithData(std::span<const std::uint8_t> data)
{
    auto scanner = std::make_unique<CDataScanner>();
    scanner->setData(data);
    return scanner;
}

void CDataScanner::setData(std::span<const std::uint8_t> data)
{
    // Passing the same span again keeps the current scan location; only a different span resets
    // it.
    if (data.data() == m_data.data() && data.size() == m_data.size())
        return;
    setBuffer(data);
}

void CDataScanner::setBuffer(std::span<const std::uint8_t> data)
{
    // An empty span leaves every pointer null, so m_end - m_current is 0 and each scan fails
    // without touching memory.
    if (data.empty()) {
        m_data = {};
        m_start = m_end = m_current = nullptr;
        m_length = 0;
        return;
    }
    m_data = data;
    m_start = data.data();
    m_end = m_start + data.size();
    m_current = m_start;
    m_length = data.size();
}

bool CDataScanner::scanUTF8String(const char* string, std::u16string* intoString)
{
    const std::size_t count = std::strlen(string);
    // Compares raw bytes, so the match is exact and case-sensitive; on a mismatch the cursor does
    // not move.
    if (static_cast<std::size_t>(m_end - m_current) < count || std::memcmp(m_current, string, count) != 0)
        return false;
    if (intoString)
        *intoString = decode(m_current, m_current + count);
    m_current += count;
    return true;
}

bool CDataScanner::scanString(std::u16string_view string, std::u16string* intoString)
{
    // The search string is converted to UTF-8 so that it can be compared with the raw bytes; on
    // success the output is a copy of the argument rather than a decode of the input.
    const std::string bytes = utf8FromUTF16(string);
    if (static_cast<std::size_t>(m_end - m_current) < bytes.size()
        || std::memcmp(m_current, bytes.data(), bytes.size()) != 0)
        return false;
    m_current += bytes.size();
    if (intoString)
        *intoString = std::u16string(string);
    return true;
}

bool CDataScanner::scanCharactersFromSet(const CharacterSet& set, std::u16string* intoString)
{
    const std::uint8_t* p = m_current;
    // The set is tested one byte at a time, so a multibyte UTF-8 character is taken only if each
    // of its bytes is in the set.
    while (p < m_end && set.contains(*p))
        ++p;
    // A run of zero bytes counts as failure, so the caller can tell that nothing was consumed.
    if (p == m_current)
        return false;
    if (intoString)
        *intoString = decode(m_current, p);
    m_current = p;
    return true;
}

bool CDataScanner::scanUpToCharactersFromSet(const CharacterSet& set, std::u16string* intoString)
{
    const std::uint8_t* p = m_current;
    while (p < m_end && !set.contains(*p))
        ++p;
    if (p == m_current)
        return false;
    if (intoString)
        *intoString = decode(m_current, p);
    m_current = p;
    return true;
}

bool CDataScanner::scanUpToString(std::u16string_view string, std::u16string* intoString)
{
    const std::string bytes = utf8FromUTF16(string);
    const std::uint8_t* found = std::search(m_current, m_end, bytes.begin(), bytes.end(),
                                            [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    // An empty search string is found at the cursor and succeeds. A string that is found right at
    // the cursor also succeeds, with an empty result and no movement, unlike the set-based scans.
    if (found == m_end && !bytes.empty())
        return false;
    if (intoString)
        *intoString = decode(m_current, found);
    m_current = found;
    return true;
}

bool CDataScanner::scanDouble(double& value)
{
    const std::uint8_t* p = m_current;
    if (m_usesDefaultDoubleCharacters) {
        // The fast path needs at least one character that can start a number run; scanNumberRun
        // returns where the run ended.
        if (p == m_end || !detail::isNumberRunCharacter(*p))
            return false;
        p = detail::scanNumberRun(p, m_end, value);
    } else {
        // With custom characters, the longest run of bytes in the set goes to strtodValue.
        while (p < m_end && m_doubleCharacters.contains(*p))
            ++p;
        if (p == m_current)
            return false;
        value = detail::strtodValue(reinterpret_cast<const char*>(m_current), reinterpret_cast<const char*>(p));
    }
    m_current = p;
    return true;
}

bool CDataScanner::scanNumber(Value* number)
{
    double value = 0;
    if (!scanDouble(value))
        return false;
    if (number)
        *number = Value::number(value);
    return true;
}

// Indentation makes long runs of spaces; they are skipped sixteen bytes at a time.
void CDataScanner::skipWhitespaceRun()
{
    const std::uint8_t* p = m_current;
#if defined(__SSE2__)
    // The checks for 0x09 to 0x0D rely on wraparound: subtracting 0x09 maps those bytes to 0 to 4
    // and every other byte above 4 (0x00 becomes 0xF7, 'A' becomes 0x38), and min(offset, 4)
    // equals offset only for those five.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8(0x09);
    const __m128i controlRange = _mm_set1_epi8(0x0D - 0x09);
    while (m_end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i offset = _mm_sub_epi8(bytes, tab); // tab to carriage return become 0 to 4
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(offset, controlRange), offset);
        const __m128i whitespace = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), control);
        // movemask sets one bit per whitespace byte; inverting it and keeping the low 16 bits
        // marks the other bytes, so if byte 5 is the first that is not whitespace, ctz gives 5.
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(whitespace)) & 0xFFFF;
        if (other) {
            m_current = p + __builtin_ctz(other);
            return;
        }
        p += 16;
    }
#endif
    // Fewer than sixteen bytes are left, or there is no SSE2: the rest is checked byte by byte.
    while (p < m_end && isWhitespace(*p))
        ++p;
    m_current = p;
}

std::u16string CDataScanner::remainingString() const
{
    // Decodes everything after the cursor without moving it.
    return decode(m_current, m_end);
}

void CDataScanner::setDoubleCharacters(const CharacterSet& characters)
{
    m_doubleCharacters = characters;
    // Going back to a set equal to the default restores the fast path in scanDouble.
    m_usesDefaultDoubleCharacters = characters == kDefaultDoubleCharacterSet;
}

} // namespace json
