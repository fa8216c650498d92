#pragma once

#include <string_view>

namespace platform {

// One position fix.
struct Location {
    double latitude {0}; // degrees, south negative
    double longitude {0}; // degrees, west negative
    double timestamp {0}; // when the fix was taken, seconds since 1970
    double horizontalAccuracy {-1}; // radius in metres; negative when unknown

    bool operator==(const Location&) const = default;
};

// Errors of the location service use the phone platform's domain and codes.
inline constexpr std::string_view kLocationErrorDomain = "kCLErrorDomain";
inline constexpr int kLocationErrorLocationUnknown = 0;
inline constexpr int kLocationErrorDenied = 1;

} // namespace platform
