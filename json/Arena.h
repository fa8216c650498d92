#pragma once

// Internal to json/: the storage behind Value. Not part of the library's interface.

#include "json/Value.h"

#include <cstring>
#include <new>

namespace json::detail {

// Dictionaries up to this size are searched linearly; larger ones carry a hash index.
inline constexpr std::uint32_t kLinearLookupLimit = 8;

struct StringNode {
    NodeHeader header;
    // followed by the code units
};

struct ArrayNode {
    NodeHeader header;
    // followed by the elements (Value)
};

struct DictionaryNode {
    NodeHeader header;
    const std::uint32_t* index {nullptr}; // slots of member index + 1, 0 when free; null when small
    std::uint32_t indexMask {0};
    std::uint32_t reserved {0};
    // followed by the members (Value::Member)
};

struct ForeignNode {
    NodeHeader header;
    std::uint32_t typeLength {0};
    std::uint32_t descriptionLength {0};
    // followed by the type name and the description (UTF-8)
};

static_assert(sizeof(Value) == 16);
static_assert(sizeof(NodeHeader) % alignof(Value) == 0 && sizeof(DictionaryNode) % alignof(Value) == 0);

inline const char16_t* unitsOf(const RawValue& raw)
{
    return raw.node ? reinterpret_cast<const char16_t*>(raw.node + 1) : nullptr;
}
inline const Value* elementsOf(const RawValue& raw)
{
    return raw.node ? reinterpret_cast<const Value*>(raw.node + 1) : nullptr;
}
inline const DictionaryNode* dictionaryOf(const RawValue& raw)
{
    return reinterpret_cast<const DictionaryNode*>(raw.node);
}
inline const Value::Member* membersOf(const RawValue& raw)
{
    return raw.node ? reinterpret_cast<const Value::Member*>(dictionaryOf(raw) + 1) : nullptr;
}

// A hash of code units, four at a time.
inline std::uint32_t hashUnits(const char16_t* units, std::size_t count)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = count * kMultiplier;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (i < count) {
        std::uint64_t word = 0;
        std::memcpy(&word, units + i, (count - i) * sizeof(char16_t));
        hash = (hash ^ word) * kMultiplier;
    }
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

inline bool sameString(const RawValue& a, const RawValue& b)
{
    return a.size == b.size && (a.size == 0 || std::memcmp(unitsOf(a), unitsOf(b), a.size * sizeof(char16_t)) == 0);
}

// A bump allocator in chunks, reference counted as a whole. Values stored inside an arena do not
// count references to it; references to other arenas are kept in keepAlive.
class Arena {
public:
    static Arena* create(std::size_t firstChunkBytes);

    void* allocate(std::size_t bytes)
    {
        bytes = (bytes + 7) & ~std::size_t(7);
        if (static_cast<std::size_t>(m_limit - m_cursor) < bytes)
            grow(bytes);
        void* result = m_cursor;
        m_cursor += bytes;
        return result;
    }

    // Open-ended writing at the end of the current chunk, for a string whose length is known only
    // once it has been scanned: tail() is where it starts, tailBytes() the room there.
    char* tail() const { return m_cursor; }
    std::size_t tailBytes() const { return static_cast<std::size_t>(m_limit - m_cursor) & ~std::size_t(7); }
    // Room for more bytes after the used bytes already written at the tail; when the chunk is too
    // small they move to the start of a new one. Returns the tail.
    char* extendTail(std::size_t used, std::size_t more)
    {
        if (static_cast<std::size_t>(m_limit - m_cursor) < used + more)
            moveTail(used, more);
        return m_cursor;
    }
    // The first bytes of the tail become an allocation.
    void commitTail(std::size_t bytes) { m_cursor += (bytes + 7) & ~std::size_t(7); }

    // Takes one reference to the arena of a value stored here, unless it is this one.
    void keepAlive(const RawValue& raw);

    // Places a value into arena memory without counting a reference.
    static void place(Value* where, const RawValue& raw)
    {
        Value* value = new (where) Value();
        value->m_raw = raw;
    }
    static const RawValue& rawOf(const Value& value) { return value.m_raw; }
    // A value that owns one new reference to this arena.
    Value adopt(const RawValue& raw)
    {
        retainArena(this);
        return Value::adopt(raw);
    }

    RawValue makeString(const char16_t* units, std::size_t count);
    RawValue makeArray(const RawValue* elements, std::size_t count);
    // Members are key, value pairs of raws, 2 * count of them; repeated keys are merged.
    RawValue makeDictionary(const RawValue* keysAndValues, std::size_t count);

private:
    friend void retainArena(Arena*) noexcept;
    friend void releaseArena(Arena*) noexcept;
    struct Chunk {
        Chunk* next;
        std::size_t size;
    };

    Arena() = default;
    ~Arena();
    void grow(std::size_t bytes);
    void moveTail(std::size_t used, std::size_t more);

    std::atomic<std::uint32_t> m_references {1};
    Chunk* m_chunks {nullptr};
    char* m_cursor {nullptr};
    char* m_limit {nullptr};
    std::size_t m_nextChunkBytes {0};
    std::vector<Arena*> m_keptArenas;
};

} // namespace json::detail
