#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/graphics/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace flexpreview {

// One finger that comes down and lifts at a point of the ad, some seconds after its first render.
struct Tap {
    platform::Point point;
    double seconds {0};
};

// A finger that comes down at one point, moves steadily to another and lifts there.
struct Swipe {
    static constexpr double kDefaultDuration = 0.2;

    platform::Point from;
    platform::Point to;
    double seconds {0};
    double duration {kDefaultDuration};
};

struct Options {
    std::string markupPath;
    platform::Size size {320, 48};
    double scale {1};
    double seconds {0};
    std::optional<std::string> pngPath;
    std::vector<Tap> taps;
    std::vector<Swipe> swipes;
    // Prints the paged views' page-change records at the end.
    bool pageRecords {false};
    // Replaces "{base}" in the markup, so that markups written for the local ad network run as is.
    std::optional<std::string> base;
};

inline constexpr int kExitLoaded = 0;
inline constexpr int kExitFailedToLoad = 1;
inline constexpr int kExitUsage = 2;

// Reads the command line; the error is the line to print before the usage.
platform::ErrorOr<Options> parseArguments(const std::vector<std::string>& arguments);

// Loads the markup as the client does, renders it in virtual time, delivers the taps, writes the
// picture, and prints one "click JSON" line per click to standard output (and, when asked, one
// "pages JSON" line with the page records at the end). Returns the exit status.
int run(const Options& options);

} // namespace flexpreview
