/*
 * Builds and reads immutable JSON values. Scalars live inside the RawValue itself, while strings,
 * arrays, dictionaries, data and foreign values point at a node inside an Arena. Copying or
 * assigning a value retains that arena, and destroying one releases it. Each factory creates one
 * arena sized for its payload, and the accessors read the node layout back through the detail
 * helpers. Accessors on a value of the wrong kind, or lookups that find nothing, give empty
 * results, nullptr or the shared null rather than failing.
 */
#include "json/Value.h"

#include "json/Arena.h"
#include "json/Unicode.h"

#include <algorithm>

namespace json {

using detail::Arena;
using detail::RawValue;

namespace {

// A default RawValue already has size 0 and a zero payload, so only the kind needs setting.
RawValue rawOfKind(Value::Kind kind)
{
    RawValue raw;
    raw.kind = static_cast<std::uint8_t>(kind);
    return raw;
}

// UTF-8 key decoded into code units on the stack when short.
class KeyUnits {
public:
    // ASCII keys of at most kInline bytes are widened into the inline buffer. Any other key, or a
    // longer one, is decoded with utf16FromUTF8 into m_heapUnits, which may throw.
    explicit KeyUnits(std::string_view key)
    {
        if (key.size() <= kInline) {
            // ASCII keys are the rule: widen them without the general decoder.
            std::size_t i = 0;
            for (; i < key.size() && static_cast<unsigned char>(key[i]) < 0x80; ++i)
                m_inlineUnits[i] = static_cast<char16_t>(key[i]);
            // A non-ASCII byte stops the loop early, and the partly filled buffer is then
            // overwritten by the general decode.
            if (i == key.size()) {
                m_view = std::u16string_view(m_inlineUnits, i);
                return;
            }
        }
        m_heapUnits = utf16FromUTF8(key);
        m_view = m_heapUnits;
    }
    std::u16string_view view() const { return m_view; }

private:
    static constexpr std::size_t kInline = 64;
    char16_t m_inlineUnits[kInline];
    std::u16string m_heapUnits;
    // May point into this object's own m_inlineUnits, so a copy of a KeyUnits would still view the
    // original's buffer.
    std::u16string_view m_view;
};

} // namespace

Value& Value::operator=(const Value& other) noexcept
{
    // Retaining before releasing keeps self-assignment from dropping the arena's count to zero
    // while its node is still in use.
    other.retain();
    release();
    m_raw = other.m_raw;
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        release();
        m_raw = other.m_raw;
        // Leaving the source as a node-less null means its destructor releases nothing, so the
        // reference is handed over rather than counted twice.
        other.m_raw = RawValue();
    }
    return *this;
}

Value Value::adopt(const RawValue& raw) noexcept
{
    Value value;
    value.m_raw = raw;
    return value;
}

const Value& Value::null() noexcept
{
    // A function-local static gives one shared null, so operator[] can return a reference that
    // outlives the call.
    static const Value shared;
    return shared;
}

Value Value::boolean(bool value) noexcept
{
    RawValue raw = rawOfKind(Kind::Boolean);
    raw.boolean = value;
    return adopt(raw);
}

Value Value::number(double value) noexcept
{
    RawValue raw = rawOfKind(Kind::Number);
    raw.number = value;
    return adopt(raw);
}

Value Value::fromUTF16(std::u16string_view units)
{
    // An empty string has no node, so hasNode is false for it and it never touches an arena.
    if (units.empty())
        return adopt(rawOfKind(Kind::String));
    Arena* arena = Arena::create(sizeof(detail::StringNode) + units.size() * sizeof(char16_t));
    Value value = adopt(arena->makeString(units.data(), units.size()));
    return value; // the arena's first reference now belongs to the value
}

Value Value::fromUTF8(std::string_view text)
{
    return fromUTF16(utf16FromUTF8(text));
}

Value Value::array(std::span<const Value> elements)
{
    if (elements.empty())
        return adopt(rawOfKind(Kind::Array));
    // The arena gets only raw copies of the elements, so each element is first passed to
    // keepAlive, because the RawValue copies do not go through Value::retain.
    Arena* arena = Arena::create(sizeof(detail::ArrayNode) + elements.size() * sizeof(Value));
    std::vector<RawValue> raws;
    raws.reserve(elements.size());
    for (const Value& element : elements) {
        arena->keepAlive(element.m_raw);
        raws.push_back(element.m_raw);
    }
    return adopt(arena->makeArray(raws.data(), raws.size()));
}

Value Value::dictionary(std::initializer_list<std::pair<std::string_view, Value>> members)
{
    std::vector<Member> list;
    list.reserve(members.size());
    for (const auto& [key, value] : members)
        list.push_back(Member {fromUTF8(key), value});
    return dictionaryFromMembers(list);
}

Value Value::dictionaryFromMembers(std::span<const Member> members)
{
    if (members.empty())
        return adopt(rawOfKind(Kind::Dictionary));
    // The size estimate adds eight 32-bit words per member on top of each member's size.
    std::size_t bytes = sizeof(detail::DictionaryNode) + members.size() * (sizeof(Member) + 8 * sizeof(std::uint32_t));
    Arena* arena = Arena::create(bytes);
    std::vector<RawValue> raws;
    raws.reserve(members.size() * 2);
    std::vector<Value> convertedKeys; // keys that were not strings, as strings
    // Reserving the full count means emplace_back never reallocates, so the `key` pointers taken
    // into this vector stay valid within the loop.
    convertedKeys.reserve(members.size());
    for (const Member& member : members) {
        const Value* key = &member.key;
        if (!key->isString())
            key = &convertedKeys.emplace_back(fromUTF8(member.key.toUTF8()));
        arena->keepAlive(key->m_raw);
        arena->keepAlive(member.value.m_raw);
        raws.push_back(key->m_raw);
        raws.push_back(member.value.m_raw);
    }
    // The count passed is the number of members; raws holds twice as many entries, as key, value
    // pairs.
    return adopt(arena->makeDictionary(raws.data(), members.size()));
}

Value Value::data(std::span<const std::uint8_t> bytes)
{
    RawValue raw = rawOfKind(Kind::Data);
    // The size is set before the empty check, so empty data keeps size 0 with a null node. hasNode
    // is false for it, and bytes() checks for the null node.
    raw.size = static_cast<std::uint32_t>(bytes.size());
    raw.node = nullptr;
    if (bytes.empty())
        return adopt(raw);
    Arena* arena = Arena::create(sizeof(detail::NodeHeader) + bytes.size());
    auto* node = static_cast<detail::NodeHeader*>(arena->allocate(sizeof(detail::NodeHeader) + bytes.size()));
    node->owner = arena;
    // The bytes are stored right after the header, which is where bytes() reads them (node + 1).
    std::memcpy(node + 1, bytes.data(), bytes.size());
    raw.node = node;
    return adopt(raw);
}

Value Value::foreign(std::string_view typeName, std::string_view description)
{
    const std::size_t bytes = sizeof(detail::ForeignNode) + typeName.size() + description.size();
    Arena* arena = Arena::create(bytes);
    auto* node = new (arena->allocate(bytes)) detail::ForeignNode();
    node->header.owner = arena;
    node->typeLength = static_cast<std::uint32_t>(typeName.size());
    node->descriptionLength = static_cast<std::uint32_t>(description.size());
    // The type name and description are stored back to back after the node. bytes() returns the
    // first typeLength bytes, and foreignDescription() returns the rest.
    auto* text = reinterpret_cast<char*>(node + 1);
    std::memcpy(text, typeName.data(), typeName.size());
    std::memcpy(text + typeName.size(), description.data(), description.size());
    RawValue raw = rawOfKind(Kind::Foreign);
    raw.node = &node->header;
    return adopt(raw);
}

std::string Value::typeName() const
{
    switch (kind()) {
    case Kind::Null: return "Null";
    case Kind::Boolean: return "Boolean";
    case Kind::Number: return "Number";
    case Kind::String: return "String";
    case Kind::Array: return "Array";
    case Kind::Dictionary: return "Dictionary";
    case Kind::Data: return "Data";
    case Kind::Foreign: {
        // For a Foreign value, bytes() yields the stored type name, so the name given to foreign()
        // is returned instead of a fixed kind name.
        auto type = bytes();
        return std::string(type.begin(), type.end());
    }
    }
    return {};
}

double Value::asNumber(double fallback) const noexcept
{
    if (isNumber())
        return m_raw.number;
    if (isBool())
        return m_raw.boolean ? 1 : 0;
    return fallback;
}

bool Value::asBool(bool fallback) const noexcept
{
    if (isBool())
        return m_raw.boolean;
    // Any non-zero number reads as true, including NaN, since NaN != 0 holds.
    if (isNumber())
        return m_raw.number != 0;
    return fallback;
}

std::u16string_view Value::utf16() const noexcept
{
    if (!isString() || m_raw.size == 0)
        return {};
    return std::u16string_view(detail::unitsOf(m_raw), m_raw.size);
}

std::string Value::toUTF8(std::string_view fallback) const
{
    if (!isString())
        return std::string(fallback);
    return utf8FromUTF16(utf16());
}

std::span<const std::uint8_t> Value::bytes() const noexcept
{
    if (isData() && m_raw.node)
        return {reinterpret_cast<const std::uint8_t*>(m_raw.node + 1), m_raw.size};
    if (kind() == Kind::Foreign) {
        auto* node = reinterpret_cast<const detail::ForeignNode*>(m_raw.node);
        return {reinterpret_cast<const std::uint8_t*>(node + 1), node->typeLength};
    }
    return {};
}

std::string_view Value::foreignDescription() const noexcept
{
    if (kind() != Kind::Foreign)
        return {};
    auto* node = reinterpret_cast<const detail::ForeignNode*>(m_raw.node);
    return {reinterpret_cast<const char*>(node + 1) + node->typeLength, node->descriptionLength};
}

std::span<const Value> Value::elements() const noexcept
{
    if (!isArray() || m_raw.size == 0)
        return {};
    return {detail::elementsOf(m_raw), m_raw.size};
}

std::span<const Value::Member> Value::members() const noexcept
{
    if (!isDictionary() || m_raw.size == 0)
        return {};
    return {detail::membersOf(m_raw), m_raw.size};
}

const Value& Value::operator[](std::size_t index) const noexcept
{
    if (!isArray() || index >= m_raw.size)
        return null();
    return detail::elementsOf(m_raw)[index];
}

const Value* Value::find(std::u16string_view key) const noexcept
{
    if (!isDictionary() || m_raw.size == 0)
        return nullptr;
    const Member* members = detail::membersOf(m_raw);
    auto matches = [&](const Member& member) {
        return member.key.m_raw.size == key.size()
            && (key.empty() || std::memcmp(detail::unitsOf(member.key.m_raw), key.data(), key.size() * 2) == 0);
    };
    const detail::DictionaryNode* node = detail::dictionaryOf(m_raw);
    if (!node->index) {
        // A dictionary without an index is searched linearly in member order, so the first
        // matching member wins.
        for (std::uint32_t i = 0; i < m_raw.size; ++i)
            if (matches(members[i]))
                return &members[i].value;
        return nullptr;
    }
    // Open addressing with linear probing: slots hold a 1-based member position and 0 marks an
    // empty slot. With indexMask 7, slot 7 probes on to (7 + 1) & 7 = 0.
    std::uint32_t slot = detail::hashUnits(key.data(), key.size()) & node->indexMask;
    while (std::uint32_t entry = node->index[slot]) {
        if (matches(members[entry - 1]))
            return &members[entry - 1].value;
        slot = (slot + 1) & node->indexMask;
    }
    return nullptr;
}

const Value* Value::find(std::string_view key) const noexcept
{
    // Checked before decoding so a non-dictionary never pays for the UTF-16 conversion.
    if (!isDictionary() || m_raw.size == 0)
        return nullptr;
    try {
        KeyUnits units(key);
        return find(units.view());
    } catch (...) {
        return nullptr;
    }
}

const Value& Value::operator[](std::string_view key) const noexcept
{
    const Value* value = find(key);
    return value ? *value : null();
}

bool operator==(const Value& a, const Value& b) noexcept
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::Null: return true;
    case Value::Kind::Boolean: return a.m_raw.boolean == b.m_raw.boolean;
    // Plain == on doubles, so NaN never equals itself and 0.0 equals -0.0.
    case Value::Kind::Number: return a.m_raw.number == b.m_raw.number;
    case Value::Kind::String: return a.utf16() == b.utf16();
    // Element-wise comparison recurses through this operator for nested values.
    case Value::Kind::Array: return std::ranges::equal(a.elements(), b.elements());
    case Value::Kind::Dictionary:
        // With equal sizes, finding each of a's keys in b with an equal value proves equality
        // whatever the member order.
        if (a.size() != b.size())
            return false;
        for (const Value::Member& member : a.members()) {
            const Value* other = b.find(member.key.utf16());
            if (!other || !(*other == member.value))
                return false;
        }
        return true;
    case Value::Kind::Data: return std::ranges::equal(a.bytes(), b.bytes());
    case Value::Kind::Foreign: return a.typeName() == b.typeName() && a.foreignDescription() == b.foreignDescription();
    }
    return false;
}

} // namespace json
