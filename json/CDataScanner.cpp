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

const CharacterSet kDefaultDoubleCharacterSet {CDataScanner::kDefaultDoubleCharacters};

std::u16string decode(const std::uint8_t* first, const std::uint8_t* last) {
    return utf16FromUTF8(std::string_view(reinterpret_cast<const char*>(first), static_cast<std::size_t>(last - first)));
}

} // namespace

std::unique_ptr<CDataScanner> CDataScanner::scannerWithData(std::span<const std::uint8_t> data) {
    auto scanner = std::make_unique<CDataScanner>();
    scanner->setData(data);
    return scanner;
}

void CDataScanner::setData(std::span<const std::uint8_t> data) {
    if (data.data() == data_.data() && data.size() == data_.size()) return;
    setBuffer(data);
}

void CDataScanner::setBuffer(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        data_ = {};
        start_ = end_ = current_ = nullptr;
        length_ = 0;
        return;
    }
    data_ = data;
    start_ = data.data();
    end_ = start_ + data.size();
    current_ = start_;
    length_ = data.size();
}

bool CDataScanner::scanUTF8String(const char* string, std::u16string* intoString) {
    const std::size_t count = std::strlen(string);
    if (static_cast<std::size_t>(end_ - current_) < count || std::memcmp(current_, string, count) != 0) return false;
    if (intoString) *intoString = decode(current_, current_ + count);
    current_ += count;
    return true;
}

bool CDataScanner::scanString(std::u16string_view string, std::u16string* intoString) {
    const std::string bytes = utf8FromUTF16(string);
    if (static_cast<std::size_t>(end_ - current_) < bytes.size() || std::memcmp(current_, bytes.data(), bytes.size()) != 0)
        return false;
    current_ += bytes.size();
    if (intoString) *intoString = std::u16string(string);
    return true;
}

bool CDataScanner::scanCharactersFromSet(const CharacterSet& set, std::u16string* intoString) {
    const std::uint8_t* p = current_;
    while (p < end_ && set.contains(*p)) ++p;
    if (p == current_) return false;
    if (intoString) *intoString = decode(current_, p);
    current_ = p;
    return true;
}

bool CDataScanner::scanUpToCharactersFromSet(const CharacterSet& set, std::u16string* intoString) {
    const std::uint8_t* p = current_;
    while (p < end_ && !set.contains(*p)) ++p;
    if (p == current_) return false;
    if (intoString) *intoString = decode(current_, p);
    current_ = p;
    return true;
}

bool CDataScanner::scanUpToString(std::u16string_view string, std::u16string* intoString) {
    const std::string bytes = utf8FromUTF16(string);
    const std::uint8_t* found = std::search(current_, end_, bytes.begin(), bytes.end(),
                                            [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (found == end_ && !bytes.empty()) return false;
    if (intoString) *intoString = decode(current_, found);
    current_ = found;
    return true;
}

bool CDataScanner::scanDouble(double& value) {
    const std::uint8_t* p = current_;
    if (defaultDoubleCharacters_) {
        if (p == end_ || !detail::isNumberRunCharacter(*p)) return false;
        p = detail::scanNumberRun(p, end_, value);
    } else {
        while (p < end_ && doubleCharacters_.contains(*p)) ++p;
        if (p == current_) return false;
        value = detail::strtodValue(reinterpret_cast<const char*>(current_), reinterpret_cast<const char*>(p));
    }
    current_ = p;
    return true;
}

bool CDataScanner::scanNumber(Value* number) {
    double value = 0;
    if (!scanDouble(value)) return false;
    if (number) *number = Value::number(value);
    return true;
}

// Indentation makes long runs of spaces; they are skipped sixteen bytes at a time.
void CDataScanner::skipWhitespaceRun() {
    const std::uint8_t* p = current_;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8(0x09);
    const __m128i controlRange = _mm_set1_epi8(0x0D - 0x09);
    while (end_ - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i offset = _mm_sub_epi8(bytes, tab); // tab to carriage return become 0 to 4
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(offset, controlRange), offset);
        const __m128i whitespace = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), control);
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(whitespace)) & 0xFFFF;
        if (other) {
            current_ = p + __builtin_ctz(other);
            return;
        }
        p += 16;
    }
#endif
    while (p < end_ && isWhitespace(*p)) ++p;
    current_ = p;
}

std::u16string CDataScanner::remainingString() const { return decode(current_, end_); }

void CDataScanner::setDoubleCharacters(const CharacterSet& characters) {
    doubleCharacters_ = characters;
    defaultDoubleCharacters_ = characters == kDefaultDoubleCharacterSet;
}

} // namespace json
