#pragma once

#include <cstdint>
#include <string_view>

namespace json {

// A set of characters as the byte scanner uses it: each input byte is taken as a character 0 to
// 255 and tested for membership. Characters above 255 can never match a byte and are ignored.
class CharacterSet {
public:
    constexpr CharacterSet() = default;
    // The characters of a Latin-1 text (ASCII in practice).
    constexpr explicit CharacterSet(std::string_view characters)
    {
        for (char c : characters)
            add(static_cast<unsigned char>(c));
    }
    constexpr explicit CharacterSet(std::u16string_view characters)
    {
        for (char16_t c : characters)
            if (c < 256)
                add(static_cast<std::uint8_t>(c));
    }

    constexpr bool contains(std::uint8_t byte) const { return (m_bits[byte >> 6] >> (byte & 63)) & 1; }
    constexpr void add(std::uint8_t byte) { m_bits[byte >> 6] |= std::uint64_t(1) << (byte & 63); }
    constexpr bool operator==(const CharacterSet&) const = default;

private:
    std::uint64_t m_bits[4] {};
};

} // namespace json
