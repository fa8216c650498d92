/*
 * Converts code points and text between UTF-8 and UTF-16. decodeUTF8 accepts only well-formed
 * sequences and uses sequenceShape to narrow the range of the second byte. utf16FromUTF8 replaces
 * what it rejects with one U+FFFD for each part that maximalInvalidPart measures, and
 * utf8FromUTF16 replaces lone surrogates.
 */
#include "json/Unicode.h"

namespace json {

void appendUTF8(std::string& out, char32_t c)
{
    // The number of bytes follows the code point's range: U+00E9 gives C3 A9 and U+20AC gives E2
    // 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {
// Length of the sequence a lead byte begins and the allowed range of its second byte; 0 for a byte
// that begins none.
int sequenceShape(std::uint8_t lead, std::uint8_t& low, std::uint8_t& high)
{
    low = 0x80;
    high = 0xBF;
    // C0 and C1 are left out because they could only start overlong two-byte forms, and bytes from
    // F5 up start nothing.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
        return 4;
    }
    return 0;
}

// The length of the longest start of a valid sequence at p (at least 1), replaced as one unit.
int maximalInvalidPart(const std::uint8_t* p, const std::uint8_t* end)
{
    std::uint8_t low, high;
    const int length = sequenceShape(p[0], low, high);
    // A lead that starts nothing, or a second byte outside its range, is replaced on its own.
    // Otherwise continuation bytes are counted, so E2 82 followed by A gives one replacement for
    // two bytes, and A is read next.
    if (length == 0 || end - p < 2 || p[1] < low || p[1] > high)
        return 1;
    int n = 2;
    while (n < length && p + n < end && (p[n] & 0xC0) == 0x80)
        ++n;
    return n;
}
} // namespace

int decodeUTF8(const std::uint8_t* p, const std::uint8_t* end, char32_t& codePoint)
{
    if (p >= end)
        return 0;
    const std::uint8_t lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::uint8_t low, high;
    const int length = sequenceShape(lead, low, high);
    // The length check comes before p[1] is read, so a sequence cut off at the end fails without
    // reading past end.
    if (length == 0 || end - p < length || p[1] < low || p[1] > high)
        return 0;
    // The lead keeps 7 minus length payload bits: mask 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    codePoint = c;
    return length;
}

std::string utf8FromUTF16(std::u16string_view units)
{
    std::string out;
    // A lower bound, since every unit gives at least one byte.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            c = codePointFromSurrogates(c, units[i + 1]);
            ++i;
        } else if (isSurrogate(c)) {
            c = kReplacementCharacter;
        }
        appendUTF8(out, c);
    }
    return out;
}

std::u16string utf16FromUTF8(std::string_view text)
{
    std::u16string out;
    // An upper bound, since each byte yields at most one unit and a four-byte sequence yields two.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t c;
        int length = decodeUTF8(p, end, c);
        if (length == 0) {
            out.push_back(static_cast<char16_t>(kReplacementCharacter));
            p += maximalInvalidPart(p, end);
            continue;
        }
        appendUTF16(out, c);
        p += length;
    }
    return out;
}

} // namespace json
