/*
 * Steps a property through a list of values. The timed progress picks a segment between two
 * neighbouring values, from the key times when there is one per value and otherwise from even
 * spacing. An optional per-segment timing function then reshapes the fraction within that segment.
 * The segment's two values are converted to the property's kind, blended and written.
 */
#include "platform/animation/KeyframeAnimation.h"

#include <algorithm>

namespace platform {

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(std::string_view keyPath)
{
    return std::make_shared<KeyframeAnimation>(keyPath);
}

void KeyframeAnimation::applyAtLocalTime(LayerValues& values, double localTime) const
{
    auto& property = animatedProperty();
    std::size_t count = m_values.size();
    if (!property.isKnown() || count == 0)
        return;
    auto kind = property.kind();
    // A single value is written unchanged at every time.
    if (count == 1) {
        if (auto value = convertAnimationValue(m_values[0], kind))
            property.write(values, *value);
        return;
    }

    double progress = progressAt(localTime);
    std::size_t segment = 0;
    double fraction = 0;
    // Key times are used only when there are exactly as many as values; otherwise the values are
    // evenly spaced.
    if (m_keyTimes.size() == count) {
        if (progress <= m_keyTimes.front()) {
            fraction = 0;
        } else if (progress >= m_keyTimes.back()) {
            segment = count - 2;
            fraction = 1;
        } else {
            // The last segment that starts at or before the progress; key times out of order still
            // give some segment.
            for (std::size_t i = 0; i + 1 < count; ++i) {
                if (m_keyTimes[i] <= progress)
                    segment = i;
            }
            double start = m_keyTimes[segment];
            double span = m_keyTimes[segment + 1] - start;
            // A zero-length segment jumps straight to its end value.
            fraction = span > 0 ? (progress - start) / span : 1;
        }
    } else {
        // For example, three values at progress 0.75 give position 1.5, which is segment 1 with
        // fraction 0.5. Progress 1 gives segment 1 with fraction 1.
        double position = progress * double(count - 1);
        segment = std::min(static_cast<std::size_t>(position), count - 2);
        fraction = position - double(segment);
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Segments beyond the list of timing functions keep a linear fraction.
    if (segment < m_timingFunctions.size())
        fraction = m_timingFunctions[segment].evaluate(fraction);

    auto from = convertAnimationValue(m_values[segment], kind);
    auto to = convertAnimationValue(m_values[segment + 1], kind);
    // If either end value does not fit the property, nothing is written for this segment.
    if (!from || !to)
        return;
    property.write(values, interpolateAnimationValues(*from, *to, fraction));
}

} // namespace platform
