/*
 * Implements a reference-counted bump allocator that holds parsed JSON strings, arrays and
 * dictionaries. An arena starts as a single malloc block holding the Arena object and its first
 * chunk; grow pushes further chunks onto m_chunks, and the tail calls let a string be written
 * first and sized afterwards. Nodes record their owning arena, so keepAlive can retain any other
 * arena a stored value points into and the destructor can release it. The last releaseArena runs
 * the destructor, which frees the grown chunks and kept arenas, and then frees the block itself.
 */
#include "json/Arena.h"

#include <algorithm>
#include <cstdlib>

namespace json::detail {

namespace {
// Floor for the first chunk: create(100) still reserves 256 bytes.
constexpr std::size_t kMinimumChunkBytes = 256;
// Chunks stay well below the size from which the C library maps memory afresh for every
// allocation, so a parse of a large document reuses the memory of the previous one.
constexpr std::size_t kMaximumGrowthChunkBytes = std::size_t(1) << 18;
// Copies values in eight-byte words: they were just stored that way, and a wider load of them would
// have to wait for the stores to retire.
void copyRaw(void* destination, const RawValue* source, std::size_t count)
{
    // Both sides are byte pointers and each word goes through memcpy, so neither the node nor the
    // source has to be eight-byte aligned; the byte count is a multiple of eight because each
    // RawValue is.
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = reinterpret_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < count * sizeof(RawValue); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
    }
}

} // namespace

void retainArena(Arena* arena) noexcept
{
    // Relaxed ordering is enough to add a reference, because the caller already holds one.
    arena->m_references.fetch_add(1, std::memory_order_relaxed);
}

void releaseArena(Arena* arena) noexcept
{
    // acq_rel makes every write by any earlier holder visible to the thread that sees the count
    // fall from 1 and destroys the arena.
    if (arena->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        arena->~Arena();
        // The first chunk sits inside this same block, so freeing the arena frees it too; the
        // destructor frees only the chunks added by grow.
        std::free(arena);
    }
}

// The arena and its first chunk are one allocation.
Arena* Arena::create(std::size_t firstChunkBytes)
{
    // The first chunk starts right after the Arena object, so that object's size must keep the
    // chunk eight-byte aligned.
    static_assert(sizeof(Arena) % 8 == 0 && alignof(Arena) <= alignof(std::max_align_t));
    // Rounds up to a multiple of eight after applying the floor: 1001 becomes 1008, 1000 stays
    // 1000 and 100 becomes 256.
    const std::size_t bytes = (std::max(firstChunkBytes, kMinimumChunkBytes) + 7) & ~std::size_t(7);
    void* block = std::malloc(sizeof(Arena) + bytes);
    if (!block)
        throw std::bad_alloc();
    auto* arena = new (block) Arena();
    arena->m_cursor = static_cast<char*>(block) + sizeof(Arena);
    arena->m_limit = arena->m_cursor + bytes;
    // The next chunk is twice the first, capped at 256 KiB: a 1008-byte first chunk makes the next
    // one 2016.
    arena->m_nextChunkBytes = std::min(bytes * 2, kMaximumGrowthChunkBytes);
    return arena;
}

Arena::~Arena()
{
    // Releases one reference for each push in keepAlive; the same arena may sit in the list more
    // than once, and each entry was retained once.
    for (Arena* other : m_keptArenas)
        releaseArena(other);
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        std::free(m_chunks);
        m_chunks = next;
    }
}

void Arena::grow(std::size_t bytes)
{
    // The chunk must hold its own header as well as the request. With next 512 and a 2000-byte
    // request, size is 2000 + sizeof(Chunk).
    std::size_t size = std::max(m_nextChunkBytes, bytes + sizeof(Chunk));
    auto* chunk = static_cast<Chunk*>(std::malloc(size));
    if (!chunk)
        throw std::bad_alloc();
    chunk->next = m_chunks;
    chunk->size = size;
    m_chunks = chunk;
    // Any room left in the previous chunk is abandoned; that chunk stays on the list until the
    // destructor runs.
    m_cursor = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
    m_limit = reinterpret_cast<char*>(chunk) + size;
    // Doubles the size just allocated, capped, and never shrinks: size 2016 with next 512 gives
    // 4032 for the next chunk.
    m_nextChunkBytes = std::max(std::min(size * 2, kMaximumGrowthChunkBytes), m_nextChunkBytes);
}

void Arena::moveTail(std::size_t used, std::size_t more)
{
    // grow replaces m_cursor, so the start of the bytes already written is saved first; the old
    // chunk is not freed, so the copy can still read from it.
    const char* written = m_cursor;
    grow(used + more);
    if (used)
        std::memcpy(m_cursor, written, used);
}

void Arena::keepAlive(const RawValue& raw)
{
    // Kinds ordered before String, and empty strings or containers with a null node, point into no
    // arena.
    if (raw.kind < static_cast<std::uint8_t>(Value::Kind::String) || !raw.node)
        return;
    Arena* other = raw.node->owner;
    // Only a repeat of the last kept arena is skipped, which is enough for runs of values from one
    // source; other repeats get a fresh reference and a fresh entry.
    if (other == this || (!m_keptArenas.empty() && m_keptArenas.back() == other))
        return;
    retainArena(other);
    m_keptArenas.push_back(other);
}

RawValue Arena::makeString(const char16_t* units, std::size_t count)
{
    RawValue raw;
    raw.kind = static_cast<std::uint8_t>(Value::Kind::String);
    raw.size = static_cast<std::uint32_t>(count);
    raw.node = nullptr;
    // An empty string keeps a null node and uses no arena memory.
    if (count == 0)
        return raw;
    auto* node = static_cast<StringNode*>(allocate(sizeof(StringNode) + count * sizeof(char16_t)));
    node->header.owner = this;
    std::memcpy(node + 1, units, count * sizeof(char16_t));
    raw.node = &node->header;
    return raw;
}

RawValue Arena::makeArray(const RawValue* elements, std::size_t count)
{
    RawValue raw;
    raw.kind = static_cast<std::uint8_t>(Value::Kind::Array);
    raw.size = static_cast<std::uint32_t>(count);
    raw.node = nullptr;
    if (count == 0)
        return raw;
    // Each element takes sizeof(Value) bytes, which the header asserts is 16, the same width
    // copyRaw moves per raw.
    auto* node = static_cast<ArrayNode*>(allocate(sizeof(ArrayNode) + count * sizeof(Value)));
    node->header.owner = this;
    copyRaw(node + 1, elements, count);
    raw.node = &node->header;
    return raw;
}

RawValue Arena::makeDictionary(const RawValue* keysAndValues, std::size_t count)
{
    RawValue raw;
    raw.kind = static_cast<std::uint8_t>(Value::Kind::Dictionary);
    // size ends up as the number of distinct keys, not count, and is set only once merging is
    // done.
    raw.size = 0;
    raw.node = nullptr;
    if (count == 0)
        return raw;
    // Room is reserved for count members even when repeated keys leave fewer.
    auto* node = static_cast<DictionaryNode*>(allocate(sizeof(DictionaryNode) + count * sizeof(Value::Member)));
    new (node) DictionaryNode();
    node->header.owner = this;
    auto* out = reinterpret_cast<Value::Member*>(node + 1);
    std::uint32_t kept = 0;
    // Small input is merged by a linear search. For the pairs a:1, b:2, a:3 the result is a:3, b:2
    // with size 2: a repeated key keeps its first position and takes the last value.
    if (count <= kLinearLookupLimit) {
        for (std::size_t i = 0; i < count; ++i) {
            const RawValue& key = keysAndValues[2 * i];
            const RawValue& value = keysAndValues[2 * i + 1];
            std::uint32_t j = 0;
            while (j < kept && !sameString(out[j].key.m_raw, key))
                ++j;
            if (j == kept) {
                place(&out[kept].key, key);
                ++kept;
            }
            // place overwrites the earlier value's raw without releasing anything, because values
            // in an arena hold no references.
            place(&out[j].value, value);
        }
    } else {
        // The capacity is a power of two of at least 16 and at least twice count, so the table is
        // at most half full: 9 pairs give 18 and then 32 slots.
        std::uint32_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        auto* slots = static_cast<std::uint32_t*>(allocate(capacity * sizeof(std::uint32_t)));
        // A zero slot is free, so stored indexes are member index + 1.
        std::memset(slots, 0, capacity * sizeof(std::uint32_t));
        const std::uint32_t mask = capacity - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const RawValue& key = keysAndValues[2 * i];
            const RawValue& value = keysAndValues[2 * i + 1];
            std::uint32_t slot = hashUnits(unitsOf(key), key.size) & mask;
            // Linear probing, wrapping with the mask, until a free slot or a slot whose key
            // matches.
            while (slots[slot] != 0 && !sameString(out[slots[slot] - 1].key.m_raw, key))
                slot = (slot + 1) & mask;
            if (slots[slot] == 0) {
                place(&out[kept].key, key);
                slots[slot] = ++kept;
            }
            place(&out[slots[slot] - 1].value, value);
        }
        // The slots live in the same arena as the node and last as long as it does.
        node->index = slots;
        node->indexMask = mask;
    }
    raw.size = kept;
    raw.node = &node->header;
    return raw;
}

} // namespace json::detail
