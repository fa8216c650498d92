/*
 * Builds the location-sorted stop list that Gradient exposes. Each colour takes its given location
 * or an evenly spread one, clamped to 0..1.
 */
#include "platform/graphics/Gradient.h"

#include <algorithm>

namespace platform {

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations)
{
    m_stops.reserve(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // For example, three colours with no locations get 0, 0.5 and 1.
        double location;
        if (i < locations.size())
            location = locations[i];
        else if (colors.size() == 1)
            location = 0;
        else
            location = static_cast<double>(i) / static_cast<double>(colors.size() - 1);
        m_stops.push_back({std::clamp(location, 0.0, 1.0), colors[i]});
    }
    // The sort is stable, so stops at equal locations keep their colour order.
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

} // namespace platform
