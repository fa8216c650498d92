#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Bytes as they come from the network or a file.
using Data = std::vector<std::uint8_t>;

inline Data dataFromString(std::string_view text)
{
    return Data(text.begin(), text.end());
}
inline std::string stringFromData(std::span<const std::uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace platform
