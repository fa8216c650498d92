/*
 * Parses JSON text from a byte buffer into values whose strings, arrays and dictionaries live in
 * an arena owned by the scanner. setData first checks the first four bytes for UTF-16 or UTF-32
 * and converts such input to UTF-8 held by the scanner, so every grammar rule reads UTF-8. The
 * recursive parse functions return RawValue records, with a failure kind in place of exceptions,
 * and put back the cursor when they fail. Containers push their children onto a shared scratch
 * stack, hand the finished slice to the arena, and cut the stack back to where they began. The
 * public scan methods turn the final record into a Value through deliver, and the scratch stack
 * passes between scanners on one thread through a thread-local spare.
 */
#include "json/CJSONScanner.h"

#include "json/Arena.h"
#include "json/NumberText.h"
#include "json/Unicode.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

using detail::RawValue;

namespace {

// Room for the nodes of a typical document in the first arena chunk: UTF-16 text takes twice the
// bytes of its ASCII source, and each value a slot of 16 bytes.
constexpr std::size_t kArenaBytesPerInputByte = 2;
constexpr std::size_t kArenaExtraBytes = 1024;
// The first chunk is twice the input length plus 1024 bytes, capped at 2^18. For example, 10 000
// input bytes ask for 21 024 bytes, and any input of 130 560 bytes or more gets the 262 144-byte
// cap.
constexpr std::size_t kArenaFirstChunkLimit = std::size_t(1) << 18;

// Digit value of a hexadecimal digit, -1 for any other byte.
constexpr auto kHexDigitValues = [] {
    // The array is wrapped in a struct so the constexpr lambda can return it by value. Every entry
    // starts at -1, then digits and both cases of A to F get their values, so 'c' maps to 12.
    struct Table {
        signed char values[256];
    } table {};
    for (int i = 0; i < 256; ++i)
        table.values[i] = -1;
    for (int i = 0; i < 10; ++i)
        table.values['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        table.values['A' + i] = static_cast<signed char>(10 + i);
        table.values['a' + i] = static_cast<signed char>(10 + i);
    }
    return table;
}();

// Only the kind is set here. Cast from kFailed, the same helper also builds the failure record
// that every parse rule returns.
RawValue scalar(Value::Kind kind)
{
    RawValue raw;
    raw.kind = static_cast<std::uint8_t>(kind);
    return raw;
}

enum class TextEncoding { UTF8, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

// Decides from which of the first four bytes are zero. For example, `{"` in UTF-16LE is 7B 00 22
// 00, which gives the pattern nonzero, zero, nonzero, zero. Inputs shorter than four bytes, and
// any other pattern, are treated as UTF-8.
TextEncoding detectEncoding(std::span<const std::uint8_t> data)
{
    if (data.size() < 4)
        return TextEncoding::UTF8;
    const bool z0 = data[0] == 0, z1 = data[1] == 0, z2 = data[2] == 0, z3 = data[3] == 0;
    if (z0 && z1 && z2 && !z3)
        return TextEncoding::UTF32BE;
    if (z0 && !z1 && z2 && !z3)
        return TextEncoding::UTF16BE;
    if (!z0 && z1 && z2 && z3)
        return TextEncoding::UTF32LE;
    if (!z0 && z1 && !z2 && z3)
        return TextEncoding::UTF16LE;
    return TextEncoding::UTF8;
}

// Decodes UTF-16 or UTF-32 into UTF-8; false when the bytes are not well-formed text.
bool convertToUTF8(std::span<const std::uint8_t> data, TextEncoding encoding, std::string& out)
{
    out.clear();
    const bool bigEndian = encoding == TextEncoding::UTF16BE || encoding == TextEncoding::UTF32BE;
    if (encoding == TextEncoding::UTF16BE || encoding == TextEncoding::UTF16LE) {
        // An odd byte count cannot be whole UTF-16 units.
        if (data.size() % 2)
            return false;
        // Half the byte count is the UTF-8 size of text that is all ASCII.
        out.reserve(data.size() / 2);
        auto unitAt = [&](std::size_t i) -> char32_t {
            return bigEndian ? (data[i] << 8) | data[i + 1] : (data[i + 1] << 8) | data[i];
        };
        for (std::size_t i = 0; i < data.size(); i += 2) {
            char32_t c = unitAt(i);
            // A high surrogate needs a low one right after it. The pair becomes one code point and
            // the loop steps over both units; for example, D83D DE00 gives U+1F600.
            if (isHighSurrogate(c)) {
                if (i + 2 >= data.size())
                    return false;
                const char32_t low = unitAt(i + 2);
                if (!isLowSurrogate(low))
                    return false;
                c = codePointFromSurrogates(c, low);
                i += 2;
            } else if (isLowSurrogate(c)) {
                return false;
            }
            appendUTF8(out, c);
        }
        return true;
    }
    // UTF-32 input must be a whole number of four-byte units.
    if (data.size() % 4)
        return false;
    out.reserve(data.size() / 4);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const char32_t c = bigEndian
            ? (char32_t(data[i]) << 24) | (data[i + 1] << 16) | (data[i + 2] << 8) | data[i + 3]
            : (char32_t(data[i + 3]) << 24) | (data[i + 2] << 16) | (data[i + 1] << 8) | data[i];
        // Values above U+10FFFF and surrogate values are not code points, so the conversion fails.
        if (c > 0x10FFFF || isSurrogate(c))
            return false;
        appendUTF8(out, c);
    }
    return true;
}

} // namespace

// Gives the fixed message for each scanner error code. Any code not listed gives an empty view.
std::string_view CJSONScanner::messageForCode(int code)
{
    switch (code) {
    case DictionaryNotStarted: return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case DictionaryKey: return "Could not scan dictionary. Failed to scan a key.";
    case DictionaryKeyNotTerminated: return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case DictionaryValue: return "Could not scan dictionary. Failed to scan a value.";
    case DictionaryDelimiter: return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
    case DictionaryNotTerminated: return "Could not scan dictionary. Dictionary not terminated by a '}' character.";
    case ArrayNotStarted: return "Could not scan array. Array not started by a '{' character.";
    case ArrayValue: return "Could not scan array. Could not scan a value.";
    case ArrayDelimiter:
    case ArrayNotTerminated: return "Could not scan array. Array not terminated by a ']' character.";
    case StringNotStarted: return "Could not scan string constant. String not started by a '\"' character.";
    case StringUnicodeEscape: return "Could not scan string constant. Unicode character could not be decoded.";
    case StringUnknownEscape: return "Could not scan string constant. Unknown escape code.";
    case NumberNotScanned: return "Could not scan number constant.";
    case NoValue: return "Could not scan value. Expected an object, an array, a string, a number, true, false or null.";
    case StringNotTerminated: return "Could not scan string constant. String not terminated by a '\"' character.";
    case StringInvalidUTF8: return "Could not scan string constant. String is not valid UTF-8.";
    case NestingTooDeep: return "Could not scan value. Arrays and dictionaries nested deeper than 512 levels.";
    }
    return {};
}

namespace {

// Scratch larger than this is given back to the system rather than kept for the next parse.
constexpr std::size_t kKeptScratchBytes = 1 << 20;

// One spare scratch stack per thread. Scanners created one after another on that thread reuse its
// capacity instead of growing a new stack for each parse.
struct SpareScratch {
    bool available {false};
    std::vector<RawValue> stack;
};

// Being thread_local, the spare needs no locking. A scanner takes it in its constructor and hands
// it back in its destructor.
thread_local SpareScratch spareScratch;

} // namespace

CJSONScanner::CJSONScanner()
{
    SpareScratch& spare = spareScratch;
    // Only one scanner at a time can hold the spare. Other scanners on the same thread start with
    // an empty stack.
    if (spare.available) {
        spare.available = false;
        m_stack = std::move(spare.stack);
    }
}

CJSONScanner::~CJSONScanner()
{
    if (m_arena)
        detail::releaseArena(m_arena);
    SpareScratch& spare = spareScratch;
    // The stack goes back only if no other scanner has already returned one and its capacity is at
    // most 1 MiB. It is cleared first, so the next scanner starts empty but keeps the capacity.
    if (!spare.available && m_stack.capacity() * sizeof(RawValue) <= kKeptScratchBytes) {
        m_stack.clear();
        spare.stack = std::move(m_stack);
        spare.available = true;
    }
}

std::unique_ptr<CJSONScanner> CJSONScanner::scannerWithData(std::span<const std::uint8_t> data)
{
    auto scanner = std::make_unique<CJSONScanner>();
    scanner->setData(data);
    return scanner;
}

void CJSONScanner::setData(std::span<const std::uint8_t> data)
{
    // Passing the same buffer again keeps the cursor, the converted text and the decoding flag as
    // they are.
    if (data.data() == m_data.data() && data.size() == m_data.size())
        return;
    m_textDecodingFailed = false;
    const TextEncoding encoding = detectEncoding(data);
    // UTF-8 input is scanned in place, so the caller's bytes must stay alive while scanning.
    if (encoding == TextEncoding::UTF8) {
        setBuffer(data);
        return;
    }
    std::string converted;
    // On a failed conversion the scanner is left with no input and the flag set; the deserializer
    // checks that flag before scanning.
    if (!convertToUTF8(data, encoding, converted)) {
        m_textDecodingFailed = true;
        m_convertedText.clear();
        setBuffer({});
        return;
    }
    // The converted text belongs to the scanner, so the buffer set here stays valid until the next
    // setData or until the scanner is destroyed.
    m_convertedText = std::move(converted);
    setBuffer({reinterpret_cast<const std::uint8_t*>(m_convertedText.data()), m_convertedText.size()});
}

detail::Arena& CJSONScanner::arena()
{
    // The arena is created on first use, with its first chunk sized from m_length. setData must
    // therefore run before any string or container is scanned.
    if (!m_arena)
        m_arena = detail::Arena::create(
            std::min(m_length * kArenaBytesPerInputByte + kArenaExtraBytes, kArenaFirstChunkLimit));
    return *m_arena;
}

bool CJSONScanner::deliver(const RawValue& raw, Value* value)
{
    if (raw.kind == kFailed)
        return false;
    // Kinds numbered from String upward that carry a node are taken from the arena. Scalars and
    // empty strings, whose node is null, are adopted directly. On failure the function returns
    // false and leaves *value untouched.
    if (value)
        *value = raw.kind >= static_cast<std::uint8_t>(Value::Kind::String) && raw.node ? m_arena->adopt(raw)
                                                                                        : Value::adopt(raw);
    return true;
}

RawValue CJSONScanner::fail(platform::Error* error, int code)
{
    // Setting this flag means the enclosing containers keep the depth error instead of writing
    // their own code over it.
    if (code == NestingTooDeep)
        m_nestingTooDeep = true;
    if (error)
        *error = platform::Error {kErrorDomain, code, std::string(messageForCode(code))};
    return scalar(static_cast<Value::Kind>(kFailed));
}

// Puts the cursor back at the container's opening bracket and drops the children it pushed. Apart
// from the depth error, it then writes its own code over the inner one. For example, `{"a":[1,}`
// first fails with NoValue, then ArrayValue, and the caller finally sees DictionaryValue.
RawValue CJSONScanner::failContainer(const std::uint8_t* start, std::size_t stackBase, platform::Error* error, int code)
{
    m_current = start;
    m_stack.resize(stackBase);
    if (m_nestingTooDeep)
        return scalar(static_cast<Value::Kind>(kFailed)); // the depth error stands
    return fail(error, code);
}

// --- public operations

bool CJSONScanner::scanJSONObject(Value* value, platform::Error* error)
{
    // The depth flag only lasts for one parse, so each top-level scan of a possibly nested value
    // resets it.
    m_nestingTooDeep = false;
    return deliver(parseValue(error, 0), value);
}

bool CJSONScanner::scanJSONDictionary(Value* value, platform::Error* error)
{
    m_nestingTooDeep = false;
    return deliver(parseDictionary(error, 0), value);
}

bool CJSONScanner::scanJSONArray(Value* value, platform::Error* error)
{
    m_nestingTooDeep = false;
    return deliver(parseArray(error, 0), value);
}

bool CJSONScanner::scanJSONStringConstant(Value* value, platform::Error* error)
{
    // Strings and numbers cannot nest, so these scans leave the depth flag alone.
    return deliver(parseString(error), value);
}

bool CJSONScanner::scanJSONNumberConstant(Value* value, platform::Error* error)
{
    return deliver(parseNumber(error), value);
}

// Reads up to the next quote or backslash, decoding UTF-8 to UTF-16 without interpreting escapes.
// An empty run or an invalid byte sequence fails without moving the cursor.
bool CJSONScanner::scanNotQuoteCharactersIntoString(std::u16string* intoString)
{
    const std::uint8_t* p = m_current;
    while (p < m_end && *p != '"' && *p != '\\')
        ++p;
    if (p == m_current)
        return false;
    std::u16string run;
    for (const std::uint8_t* q = m_current; q < p;) {
        char32_t c;
        const int length = decodeUTF8(q, p, c);
        if (length == 0)
            return false;
        appendUTF16(run, c);
        q += length;
    }
    if (intoString)
        *intoString = std::move(run);
    m_current = p;
    return true;
}

// --- the grammar

// A failed value scan also gives back the whitespace skipped before the value.
RawValue CJSONScanner::restoreOnFailure(const std::uint8_t* start, const RawValue& value)
{
    if (value.kind == kFailed)
        m_current = start;
    return value;
}

RawValue CJSONScanner::parseValue(platform::Error* error, unsigned depth)
{
    const std::uint8_t* start = m_current;
    skipWhitespace();
    const std::size_t remaining = static_cast<std::size_t>(m_end - m_current);
    // With no bytes left, the switch sees 0 and falls through to NoValue.
    switch (remaining ? *m_current : 0) {
    case 't':
        // A literal is matched by its bytes alone, so `truex` scans as true and leaves the x for
        // the next rule.
        if (remaining >= 4 && std::memcmp(m_current, "true", 4) == 0) {
            m_current += 4;
            RawValue value = scalar(Value::Kind::Boolean);
            value.boolean = true;
            return value;
        }
        break;
    case 'f':
        if (remaining >= 5 && std::memcmp(m_current, "false", 5) == 0) {
            m_current += 5;
            RawValue value = scalar(Value::Kind::Boolean);
            value.boolean = false;
            return value;
        }
        break;
    case 'n':
        if (remaining >= 4 && std::memcmp(m_current, "null", 4) == 0) {
            m_current += 4;
            return scalar(Value::Kind::Null);
        }
        break;
    case '"':
    case '\'': return restoreOnFailure(start, parseString(error));
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return parseNumber(error);
    case '{': return restoreOnFailure(start, parseDictionary(error, depth));
    case '[': return restoreOnFailure(start, parseArray(error, depth));
    default: break;
    }
    // When nothing matches, the skipped whitespace is given back before failing.
    m_current = start;
    return fail(error, NoValue);
}

RawValue CJSONScanner::parseDictionary(platform::Error* error, unsigned depth)
{
    const std::uint8_t* start = m_current;
    if (!scanCharacter('{'))
        return fail(error, DictionaryNotStarted);
    // The depth check comes after the brace so that kMaximumDepth nested levels are accepted. The
    // top level has depth 0 and each child gets depth + 1.
    if (depth >= kMaximumDepth) {
        m_current = start;
        return fail(error, NestingTooDeep);
    }
    const std::size_t base = m_stack.size();
    // Each pass reads one pair. The loop ends at a '}' right after the opening brace or right
    // after a comma, so `{"a":1,}` is accepted.
    while (currentCharacter() != '}') {
        skipWhitespace();
        if (currentCharacter() == '}')
            break;
        // Keys must be double-quoted strings; parseString skips the whitespace in front of the
        // key.
        const RawValue key = parseString(error);
        if (key.kind == kFailed)
            return failContainer(start, base, error, DictionaryKey);
        skipWhitespace();
        if (!scanCharacter(':'))
            return failContainer(start, base, error, DictionaryKeyNotTerminated);
        skipWhitespace();
        // With the default number characters, a value that starts with a digit or minus takes the
        // quick path, which cannot fail.
        const RawValue value = startsNumber(currentCharacter()) ? scanNumberQuickly() : parseValue(error, depth + 1);
        if (value.kind == kFailed)
            return failContainer(start, base, error, DictionaryValue);
        // Each pair takes two stack slots, key then value, so the pair count below is half the
        // slots. For example, two pairs push four slots and give a count of 2.
        m_stack.push_back(key);
        m_stack.push_back(value);
        skipWhitespace();
        if (scanCharacter(',')) {
            skipWhitespace();
            if (currentCharacter() == '}')
                break;
        } else if (currentCharacter() != '}') {
            return failContainer(start, base, error, DictionaryDelimiter);
        }
    }
    if (!scanCharacter('}'))
        return failContainer(start, base, error, DictionaryNotTerminated);
    const RawValue dictionary = arena().makeDictionary(m_stack.data() + base, (m_stack.size() - base) / 2);
    // Cutting the stack back only after makeDictionary has taken the slice lets later siblings
    // reuse the same slots.
    m_stack.resize(base);
    return dictionary;
}

RawValue CJSONScanner::parseArray(platform::Error* error, unsigned depth)
{
    const std::uint8_t* start = m_current;
    if (!scanCharacter('['))
        return fail(error, ArrayNotStarted);
    if (depth >= kMaximumDepth) {
        m_current = start;
        return fail(error, NestingTooDeep);
    }
    const std::size_t base = m_stack.size();
    skipWhitespace();
    while (currentCharacter() != ']') {
        // Number arrays (coordinates, frames, colours) are the bulk of some documents.
        const RawValue value = startsNumber(currentCharacter()) ? scanNumberQuickly() : parseValue(error, depth + 1);
        if (value.kind == kFailed)
            return failContainer(start, base, error, ArrayValue);
        m_stack.push_back(value);
        skipWhitespace();
        // A comma followed by ']' ends the loop at the next check, so `[1,]` is accepted.
        if (scanCharacter(',')) {
            skipWhitespace();
        } else {
            skipWhitespace();
            if (currentCharacter() == ']')
                break;
            // Any other byte after a value, including the end of input, is a delimiter error.
            return failContainer(start, base, error, ArrayDelimiter);
        }
    }
    skipWhitespace();
    if (!scanCharacter(']'))
        return failContainer(start, base, error, ArrayNotTerminated);
    const RawValue array = arena().makeArray(m_stack.data() + base, m_stack.size() - base);
    m_stack.resize(base);
    return array;
}

// Skips whitespace before the opening quote itself. Any failure puts the cursor back where it was
// before that whitespace.
RawValue CJSONScanner::parseString(platform::Error* error)
{
    const std::uint8_t* start = m_current;
    skipWhitespace();
    if (!scanCharacter('"')) {
        m_current = start;
        return fail(error, StringNotStarted);
    }
    int code = 0;
    const RawValue value = scanStringContent(code);
    if (value.kind == kFailed) {
        m_current = start;
        return fail(error, code);
    }
    return value;
}

bool CJSONScanner::startsNumber(char16_t c) const
{
    // A custom set of number characters must go through scanDouble, so the quick path is used only
    // while the defaults are in effect.
    return ((c >= '0' && c <= '9') || c == '-') && usesDefaultDoubleCharacters();
}

RawValue CJSONScanner::scanNumberQuickly()
{
    double number;
    // No failure is checked here: callers only take this path after seeing a digit or minus.
    m_current = detail::scanNumberRun(m_current, m_end, number);
    RawValue value = scalar(Value::Kind::Number);
    value.number = number;
    return value;
}

RawValue CJSONScanner::parseNumber(platform::Error* error)
{
    double number = 0;
    // With the default characters the run scanner reads the number after its first byte is
    // checked. Otherwise the base class's strtod-style scanDouble reads it.
    if (usesDefaultDoubleCharacters()) {
        if (m_current == m_end || !detail::isNumberRunCharacter(*m_current))
            return fail(error, NumberNotScanned);
        m_current = detail::scanNumberRun(m_current, m_end, number);
    } else if (!scanDouble(number)) {
        return fail(error, NumberNotScanned);
    }
    RawValue value = scalar(Value::Kind::Number);
    value.number = number;
    return value;
}

namespace {

// The code units of a string being scanned. They go straight to the end of the arena, behind room
// for the node's header; the node is committed once the closing quote is found.
class StringTail {
public:
    // Units one step of the scan writes at most, after the plain runs: a surrogate pair.
    static constexpr std::size_t kMaximumUnitsPerStep = 2;

    // Claims uncommitted room at the end of the arena for the header and the first units. m_limit
    // marks the end of what the arena actually granted, as reported by tailBytes.
    explicit StringTail(detail::Arena& storage)
        : m_storage(storage)
        , m_node(storage.extendTail(0, kHeaderBytes + kInitialRoom))
        , m_out(reinterpret_cast<char16_t*>(m_node + kHeaderBytes))
        , m_limit(reinterpret_cast<char16_t*>(m_node + storage.tailBytes()))
    {
    }

    void reserve(std::size_t units)
    {
        // When fewer than `units` slots remain, the tail is extended to keep the bytes written so
        // far. The node may move, so out and limit are rebuilt from the new base.
        if (static_cast<std::size_t>(m_limit - m_out) >= units)
            return;
        const std::size_t used = static_cast<std::size_t>(reinterpret_cast<char*>(m_out) - m_node);
        m_node = m_storage.extendTail(used, std::max(units * sizeof(char16_t), used)); // grows geometrically
        m_out = reinterpret_cast<char16_t*>(m_node + used);
        m_limit = reinterpret_cast<char16_t*>(m_node + m_storage.tailBytes());
    }
    // Where the next unit goes; the room must have been reserved.
    char16_t* out() const { return m_out; }
    void advance(std::size_t units) { m_out += units; }
    void append(char16_t unit) { *m_out++ = unit; }
    void appendCodePoint(char32_t codePoint) { m_out = writeUTF16(m_out, codePoint); }

    RawValue commit()
    {
        RawValue value = scalar(Value::Kind::String);
        // Counts the units written since the header. For example, "abc" gives 3 units and commits
        // the header size plus 6 bytes.
        const std::size_t units = static_cast<std::size_t>(m_out - reinterpret_cast<char16_t*>(m_node + kHeaderBytes));
        value.size = static_cast<std::uint32_t>(units);
        value.node = nullptr;
        // An empty string commits nothing and keeps a null node, which deliver adopts as a plain
        // Value.
        if (units) {
            reinterpret_cast<detail::StringNode*>(m_node)->header.owner = &m_storage;
            m_storage.commitTail(kHeaderBytes + units * sizeof(char16_t));
            value.node = reinterpret_cast<const detail::NodeHeader*>(m_node);
        }
        return value;
    }

private:
    static constexpr std::size_t kHeaderBytes = sizeof(detail::StringNode);
    static constexpr std::size_t kInitialRoom = 64;

    detail::Arena& m_storage;
    char* m_node;
    char16_t* m_out;
    char16_t* m_limit;
};

// The rules of string content. Each advances p past what it reads, or fails with the error code
// set (the caller gives the cursor back).

// Plain ASCII without quote or backslash, sixteen bytes at a time, widened to UTF-16; stops at the
// first other byte or where fewer than sixteen bytes are left.
void scanPlainRun(const std::uint8_t*& p, const std::uint8_t* end, StringTail& tail)
{
#if defined(__SSE2__)
    // ORing the bytes in makes movemask also flag bytes with the top bit set, alongside quotes and
    // backslashes. For example, in `ab"...` bit 2 is set, so two units are kept and p stops at the
    // quote. Without SSE2 this function does nothing, and each byte takes the per-byte path.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        // All sixteen widened units are written before the mask is checked, so room for all
        // sixteen is needed even when only a prefix is kept.
        tail.reserve(16);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), bytes);
        const int mask = _mm_movemask_epi8(special);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tail.out()), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tail.out() + 8), _mm_unpackhi_epi8(bytes, zero));
        if (mask == 0) {
            tail.advance(16);
            p += 16;
            continue;
        }
        const int plain = __builtin_ctz(static_cast<unsigned>(mask));
        tail.advance(plain);
        p += plain;
        return;
    }
#else
    (void)p;
    (void)end;
    (void)tail;
#endif
}

// \uXXXX from the first hexadecimal digit; a lone surrogate is kept as it is.
bool scanUnicodeEscape(const std::uint8_t*& p, const std::uint8_t* end, StringTail& tail, int& code)
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        // A missing digit at the end of input counts the same as a byte that is not a hex digit.
        const int digit = p < end ? kHexDigitValues.values[*p++] : -1;
        if (digit < 0) {
            code = CJSONScanner::StringUnicodeEscape;
            return false;
        }
        value = (value << 4) | static_cast<unsigned>(digit);
    }
    tail.append(static_cast<char16_t>(value));
    return true;
}

// An escape, from its backslash.
bool scanEscape(const std::uint8_t*& p, const std::uint8_t* end, StringTail& tail, int& code)
{
    // Steps over the backslash. A backslash as the last byte is an unknown escape.
    ++p;
    if (p >= end) {
        code = CJSONScanner::StringUnknownEscape;
        return false;
    }
    char16_t unit;
    switch (*p++) {
    case '"': unit = '"'; break;
    case '/': unit = '/'; break;
    case '\\': unit = '\\'; break;
    case 'b': unit = 0x08; break;
    case 'f': unit = 0x0C; break;
    case 'n': unit = 0x0A; break;
    case 'r': unit = 0x0D; break;
    case 't': unit = 0x09; break;
    case 'u': return scanUnicodeEscape(p, end, tail, code);
    default: code = CJSONScanner::StringUnknownEscape; return false;
    }
    tail.append(unit);
    return true;
}

// A character of two or more bytes: two- and three-byte sequences inline, the rest through the
// full decoder.
bool scanMultibyteCharacter(const std::uint8_t*& p, const std::uint8_t* end, StringTail& tail, int& code)
{
    const std::uint8_t c = *p;
    // Leads C2 to DF followed by a continuation byte form a two-byte character. For example, C3 A9
    // gives (0x03 << 6) | 0x29 = U+00E9.
    if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        tail.append(static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)));
        p += 2;
        return true;
    }
    // Leads E1 to EC have no overlong or surrogate forms, so only the continuation bits need
    // checking. E0, ED and all other leads go to decodeUTF8.
    if (c >= 0xE1 && c <= 0xEC && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        tail.append(static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
        p += 3;
        return true;
    }
    char32_t codePoint;
    const int length = decodeUTF8(p, end, codePoint);
    // A length of 0 means an invalid sequence. Four-byte characters come out as surrogate pairs
    // through appendCodePoint.
    if (length == 0) {
        code = CJSONScanner::StringInvalidUTF8;
        return false;
    }
    tail.appendCodePoint(codePoint);
    p += length;
    return true;
}

} // namespace

RawValue CJSONScanner::scanStringContent(int& code)
{
    // Units are written straight into the arena's tail. Nothing is committed unless the closing
    // quote is found.
    StringTail tail(arena());
    const std::uint8_t* p = m_current;
    for (;;) {
        scanPlainRun(p, m_end, tail);
        if (p >= m_end)
            break;
        const std::uint8_t c = *p;
        // Two units cover any single step: an escape writes one unit, and a multibyte character
        // writes at most a surrogate pair.
        tail.reserve(StringTail::kMaximumUnitsPerStep);
        if (c == '"') {
            // The cursor moves past the closing quote only on success. On failure m_current stays
            // put, so parseString can put the cursor back exactly.
            m_current = p + 1;
            return tail.commit();
        }
        // ASCII bytes other than backslash, including control characters, are copied as single
        // units. This covers the bytes the plain run leaves near the end of the buffer.
        if (c < 0x80 && c != '\\') {
            tail.append(c);
            ++p;
            continue;
        }
        if (c == '\\') {
            if (!scanEscape(p, m_end, tail, code))
                return scalar(static_cast<Value::Kind>(kFailed));
            continue;
        }
        if (!scanMultibyteCharacter(p, m_end, tail, code))
            return scalar(static_cast<Value::Kind>(kFailed));
    }
    // Input ran out before the closing quote.
    code = StringNotTerminated;
    return scalar(static_cast<Value::Kind>(kFailed));
}

} // namespace json
