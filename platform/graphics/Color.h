/*
 * Plain RGBA value type with named constant colours, alpha replacement, clamping and exact
 * comparison; everything is constexpr except the defaulted equality.
 */
#pragma once

#include <algorithm>

namespace platform {

// A colour as red, green, blue and alpha fractions from 0 to 1 (device RGB, not premultiplied).
struct Color {
    double red {0};
    double green {0};
    double blue {0};
    // Defaults to opaque black, so a value-initialized Color is visible.
    double alpha {1};

    static constexpr Color colorWithRGBA(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    // A grey of the given white level (0 black, 1 white).
    static constexpr Color colorWithWhite(double white, double a = 1) { return {white, white, white, a}; }

    static constexpr Color blackColor() { return colorWithWhite(0); }
    static constexpr Color darkGrayColor() { return colorWithWhite(1.0 / 3); }
    static constexpr Color grayColor() { return colorWithWhite(0.5); }
    static constexpr Color lightGrayColor() { return colorWithWhite(2.0 / 3); }
    static constexpr Color whiteColor() { return colorWithWhite(1); }
    // Black with zero alpha, so isClear() holds for it.
    static constexpr Color clearColor() { return colorWithWhite(0, 0); }
    static constexpr Color redColor() { return {1, 0, 0, 1}; }
    static constexpr Color greenColor() { return {0, 1, 0, 1}; }
    static constexpr Color blueColor() { return {0, 0, 1, 1}; }
    static constexpr Color cyanColor() { return {0, 1, 1, 1}; }
    static constexpr Color yellowColor() { return {1, 1, 0, 1}; }
    static constexpr Color magentaColor() { return {1, 0, 1, 1}; }
    static constexpr Color orangeColor() { return {1, 0.5, 0, 1}; }
    static constexpr Color purpleColor() { return {0.5, 0, 0.5, 1}; }
    static constexpr Color brownColor() { return {0.6, 0.4, 0.2, 1}; }

    // The same colour with another alpha.
    constexpr Color colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }
    // Components clamped to 0..1.
    constexpr Color clamped() const
    {
        // Each component is clamped on its own: red 1.2 gives 1 and alpha -0.5 gives 0, while hue
        // relations between components are not kept.
        return {std::clamp(red, 0.0, 1.0), std::clamp(green, 0.0, 1.0), std::clamp(blue, 0.0, 1.0),
                std::clamp(alpha, 0.0, 1.0)};
    }
    // Any alpha at or below zero counts, including negative values from unclamped arithmetic.
    constexpr bool isClear() const { return alpha <= 0; }

    // Defaulted member-wise comparison of doubles, so colours computed along different paths may
    // compare unequal.
    bool operator==(const Color&) const = default;
};

} // namespace platform
