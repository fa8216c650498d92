#pragma once

#include "platform/graphics/Color.h"

#include <vector>

namespace platform {

// Where a linear gradient paints beyond its two end points (flags, combinable).
enum GradientDrawingOptions : unsigned {
    GradientDrawsNeither = 0,
    GradientDrawsBeforeStartLocation = 1 << 0,
    GradientDrawsAfterEndLocation = 1 << 1,
};

// Colours at locations from 0 to 1 along a gradient axis (device RGB).
class Gradient {
public:
    struct Stop {
        double location {0};
        Color color;

        bool operator==(const Stop&) const = default;
    };

    // Colours with their locations; without locations the colours are spread evenly from 0 to 1.
    // Locations are clamped to 0..1 and the stops kept in location order.
    explicit Gradient(std::vector<Color> colors, std::vector<double> locations = {});

    const std::vector<Stop>& stops() const { return m_stops; }
    bool isEmpty() const { return m_stops.empty(); }

private:
    std::vector<Stop> m_stops;
};

} // namespace platform
