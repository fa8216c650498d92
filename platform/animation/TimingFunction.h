#pragma once

namespace platform {

// The pace of an animation: a cubic Bezier from (0, 0) to (1, 1) through two control points,
// mapping the fraction of time elapsed to the fraction of the change made.
class TimingFunction {
public:
    // Linear unless told otherwise.
    constexpr TimingFunction() = default;
    // Control x values outside 0...1 would make time run backwards; they are clamped.
    TimingFunction(double c1x, double c1y, double c2x, double c2y);

    static TimingFunction linear() { return {}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The curve of animations that name none in the platform's implicit animations.
    static TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }

    double c1x() const { return m_c1x; }
    double c1y() const { return m_c1y; }
    double c2x() const { return m_c2x; }
    double c2y() const { return m_c2y; }
    bool isLinear() const { return m_linear; }

    // The fraction of the change at the fraction `x` of the time (clamped to 0...1).
    double evaluate(double x) const;

    bool operator==(const TimingFunction&) const = default;

private:
    double m_c1x {0};
    double m_c1y {0};
    double m_c2x {1};
    double m_c2y {1};
    bool m_linear {true};
};

} // namespace platform
