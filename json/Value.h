#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

namespace detail {

// Shared, immutable storage of strings and containers. A parsed document keeps all of its nodes in
// one arena, so a parse costs a few allocations instead of one per value; every Value that points
// into the arena holds one reference to it, and the arena goes when the last such Value goes.
class Arena;

struct NodeHeader {
    Arena* owner;
};

struct RawValue {
    std::uint8_t kind {0};
    std::uint32_t size {0};
    union {
        double number;
        bool boolean;
        const NodeHeader* node;
    };
    RawValue()
        : number(0)
    {
    }
};

void retainArena(Arena* arena) noexcept;
void releaseArena(Arena* arena) noexcept;

} // namespace detail

// One JSON value: null, boolean, number (always a double), string of UTF-16 code units,
// array or dictionary. Values are immutable and cheap to copy: a copy shares the storage (one
// atomic reference count per parsed document), so a value can be kept by the ad, the flex builder
// and the views at the same time and be handed from the parsing thread to the main thread.
//
// Dictionaries enumerate their members in insertion order: the order in which the keys first
// appeared in the text (or in the builder's list). A key that occurs again keeps its first position
// and takes the later value.
//
// Booleans are their own kind (isBool) but, like the platform's boolean numbers, read as 1 and 0
// through asNumber. Strings may hold lone surrogates; toUTF8 writes U+FFFD for them.
//
// Two kinds exist only as input to the writer: Data (raw bytes, written as a string) and Foreign
// (a value of a type the writer cannot write, named by its type name).
class Value {
public:
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Dictionary, Data, Foreign };

    struct Member;

    Value() noexcept = default; // null
    Value(const Value& other) noexcept
        : m_raw(other.m_raw)
    {
        retain();
    }
    Value(Value&& other) noexcept
        : m_raw(other.m_raw)
    {
        other.m_raw = detail::RawValue();
    }
    Value& operator=(const Value& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ~Value() { release(); }

    // The single shared null.
    static const Value& null() noexcept;
    static Value boolean(bool value) noexcept;
    static Value number(double value) noexcept;
    static Value fromUTF16(std::u16string_view units);
    // Invalid UTF-8 sequences become U+FFFD.
    static Value fromUTF8(std::string_view text);
    static Value array(std::span<const Value> elements);
    static Value array(std::initializer_list<Value> elements)
    {
        return array(std::span(elements.begin(), elements.size()));
    }
    // Keys are UTF-8; a repeated key keeps its first position and takes the later value.
    static Value dictionary(std::initializer_list<std::pair<std::string_view, Value>> members);
    // Keys must be strings (a non-string key is written as its UTF-8 text, which is empty).
    static Value dictionaryFromMembers(std::span<const Member> members);
    static Value data(std::span<const std::uint8_t> bytes);
    static Value foreign(std::string_view typeName, std::string_view description);

    Kind kind() const noexcept { return static_cast<Kind>(m_raw.kind); }
    // A short name of the kind, as an error message names a type ("String", "Dictionary"...).
    std::string typeName() const;
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isBool() const noexcept { return kind() == Kind::Boolean; }
    bool isNumber() const noexcept { return kind() == Kind::Number; }
    bool isString() const noexcept { return kind() == Kind::String; }
    bool isArray() const noexcept { return kind() == Kind::Array; }
    bool isDictionary() const noexcept { return kind() == Kind::Dictionary; }
    bool isData() const noexcept { return kind() == Kind::Data; }

    // Number or boolean (1 or 0); anything else gives the fallback.
    double asNumber(double fallback = 0) const noexcept;
    // Boolean, or a number that is not zero; anything else gives the fallback.
    bool asBool(bool fallback = false) const noexcept;
    // The code units of a string; empty for anything else.
    std::u16string_view utf16() const noexcept;
    // A string as UTF-8 (lone surrogates as U+FFFD); anything else gives the fallback.
    std::string toUTF8(std::string_view fallback = {}) const;
    // The bytes of a Data value, or of a Foreign value's type name; empty for anything else.
    std::span<const std::uint8_t> bytes() const noexcept;
    // A Foreign value's description.
    std::string_view foreignDescription() const noexcept;

    // Elements of an array, members of a dictionary, code units of a string, bytes of data.
    std::size_t size() const noexcept { return m_raw.size; }
    bool empty() const noexcept { return m_raw.size == 0; }
    std::span<const Value> elements() const noexcept;
    std::span<const Member> members() const noexcept;

    // Array element, or the shared null when out of range or not an array.
    const Value& operator[](std::size_t index) const noexcept;
    // Dictionary lookup by UTF-8 or UTF-16 key: the member's value, or nullptr when the key is
    // absent or this is not a dictionary.
    const Value* find(std::string_view key) const noexcept;
    const Value* find(std::u16string_view key) const noexcept;
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    bool contains(std::u16string_view key) const noexcept { return find(key) != nullptr; }
    // The member's value, or the shared null when absent (use find or contains to tell a stored
    // null from an absent key).
    const Value& operator[](std::string_view key) const noexcept;

    // Same JSON value: dictionaries compare as key sets (not by order), numbers with ==, and a
    // boolean never equals a number.
    friend bool operator==(const Value& a, const Value& b) noexcept;

private:
    friend class detail::Arena;
    friend class CJSONScanner;

    static Value adopt(const detail::RawValue& raw) noexcept;
    bool hasNode() const noexcept { return m_raw.kind >= static_cast<std::uint8_t>(Kind::String) && m_raw.node; }
    void retain() const noexcept
    {
        if (hasNode())
            detail::retainArena(m_raw.node->owner);
    }
    void release() noexcept
    {
        if (hasNode())
            detail::releaseArena(m_raw.node->owner);
    }

    detail::RawValue m_raw;
};

struct Value::Member {
    Value key; // always a string in values built by the reader
    Value value;
};

} // namespace json
