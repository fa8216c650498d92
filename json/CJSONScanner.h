#pragma once

#include "platform/base/Error.h"
#include "json/CDataScanner.h"

#include <memory>
#include <string>
#include <string_view>

namespace json {

namespace detail {
class Arena;
}

// Recognises JSON by recursive descent, one operation per construct. Each scan operation takes an
// optional value slot and an optional error slot and returns whether it succeeded. On failure the
// cursor is back where the construct began, the value slot is untouched and, if a slot was given,
// the error slot holds the error of the outermost construct that failed (a container's own error
// replaces the one of the value inside it); scanJSONObject also gives back the whitespace it
// skipped. More is accepted than strict JSON: a comma before a closing bracket, leading zeros, and
// numbers as the longest prefix strtod reads from a run of digits, e, E, minus and full stop.
//
// Choices made where the rules of this format leave room:
// - A value position that starts no value (any other character, the end of input, or a t, f or n
//   that does not continue with the full literal) is a failed value scan, NoValue (-15). Inside a
//   container the container's error applies (-4, -8), so no container ever holds an absent value.
// - Input that ends inside a string fails with StringNotTerminated (-16), cursor before the string.
// - String content that is not valid UTF-8 (overlong forms, encoded surrogates, values above
//   U+10FFFF, cut sequences) fails with StringInvalidUTF8 (-17); nothing is substituted.
// - UTF-16 and UTF-32 input (detected from the zero bytes of the first four) that does not decode
//   (odd length, unpaired surrogates, values above U+10FFFF) leaves the scanner with no input, so
//   every scan fails; textDecodingFailed() tells this case apart.
// - Containers nest at most kMaximumDepth deep. Deeper input fails with NestingTooDeep (-18), and
//   that error reaches the caller unchanged: the enclosing containers fail too but do not replace
//   it, so the message says what went wrong.
class CJSONScanner : public CDataScanner {
public:
    static constexpr const char* kErrorDomain = "CJSONScannerErrorDomain";
    static constexpr unsigned kMaximumDepth = 512;

    enum ErrorCode : int {
        DictionaryNotStarted = -1,
        DictionaryKey = -2,
        DictionaryKeyNotTerminated = -3,
        DictionaryValue = -4,
        DictionaryDelimiter = -5,
        DictionaryNotTerminated = -6,
        ArrayNotStarted = -7,
        ArrayValue = -8,
        ArrayDelimiter = -9,
        ArrayNotTerminated = -10,
        StringNotStarted = -11,
        StringUnicodeEscape = -12,
        StringUnknownEscape = -13,
        NumberNotScanned = -14,
        NoValue = -15,
        StringNotTerminated = -16,
        StringInvalidUTF8 = -17,
        NestingTooDeep = -18,
    };
    static std::string_view messageForCode(int code);

    CJSONScanner();
    ~CJSONScanner() override;

    static std::unique_ptr<CJSONScanner> scannerWithData(std::span<const std::uint8_t> data);

    // Detects the encoding (UTF-32 or UTF-16, either byte order, from the zero bytes of the first
    // four; anything else, a byte-order mark included, is UTF-8) and scans UTF-8: other encodings
    // are converted once into a copy the scanner keeps.
    void setData(std::span<const std::uint8_t> data) override;
    bool textDecodingFailed() const { return m_textDecodingFailed; }

    // Any value, after skipping whitespace.
    bool scanJSONObject(Value* value, platform::Error* error);
    // An object; the cursor must stand on the '{'.
    bool scanJSONDictionary(Value* value, platform::Error* error);
    // An array; the cursor must stand on the '['.
    bool scanJSONArray(Value* value, platform::Error* error);
    // A string, after skipping whitespace.
    bool scanJSONStringConstant(Value* value, platform::Error* error);
    bool scanJSONNumberConstant(Value* value, platform::Error* error);
    // One run of string content up to the next '"' or '\' or the end; fails without moving when
    // the run is empty or is not valid UTF-8.
    bool scanNotQuoteCharactersIntoString(std::u16string* intoString);

private:
    using RawValue = detail::RawValue;

    // The grammar. Each returns the value, or a value of kind kFailed. Values come back in
    // registers rather than through memory, which keeps the element loops free of store stalls.
    static constexpr std::uint8_t kFailed = 0xFF;
    RawValue parseValue(platform::Error* error, unsigned depth);
    RawValue parseDictionary(platform::Error* error, unsigned depth);
    RawValue parseArray(platform::Error* error, unsigned depth);
    RawValue parseString(platform::Error* error);
    RawValue parseNumber(platform::Error* error);
    // A number where the cursor stands on a digit or minus and the number characters are the
    // default ones: the same as parseNumber, without its checks.
    bool startsNumber(char16_t c) const;
    RawValue scanNumberQuickly();
    // Scans string content after the opening quote; on failure sets the error code.
    RawValue scanStringContent(int& code);
    RawValue restoreOnFailure(const std::uint8_t* start, const RawValue& value);
    RawValue fail(platform::Error* error, int code);
    RawValue failContainer(const std::uint8_t* start, std::size_t stackBase, platform::Error* error, int code);
    bool deliver(const RawValue& raw, Value* value);
    detail::Arena& arena();

    std::string m_convertedText;
    bool m_textDecodingFailed {false};
    bool m_nestingTooDeep {false};
    detail::Arena* m_arena {nullptr};
    // Scratch space of the parse: the elements of the open containers. A thread keeps the last
    // scanner's scratch for the next one.
    std::vector<RawValue> m_stack;
};

} // namespace json
