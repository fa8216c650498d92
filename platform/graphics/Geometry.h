#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

// Points on the 320 x 480 screen; y grows downwards.
struct Point {
    double x {0};
    double y {0};

    bool operator==(const Point&) const = default;
};

struct Size {
    double width {0};
    double height {0};

    bool operator==(const Size&) const = default;
};

// Insets from each edge of a rectangle (positive values shrink it).
struct EdgeInsets {
    double top {0};
    double left {0};
    double bottom {0};
    double right {0};

    bool operator==(const EdgeInsets&) const = default;
};

// A rectangle with the platform's rules: a negative size is read as extending towards smaller
// coordinates, a point lies inside when minX <= x < maxX and minY <= y < maxY, and the "null"
// rectangle (infinite origin) is what an empty intersection gives.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    constexpr Rect(double x, double y, double width, double height)
        : origin {x, y}
        , size {width, height}
    {
    }

    static constexpr Rect null()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return Rect(inf, inf, 0, 0);
    }
    static constexpr Rect zero() { return Rect(); }

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    // Null, or without area.
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2; }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    Point center() const { return {midX(), midY()}; }

    // The same rectangle with a non-negative size.
    Rect standardized() const;
    // The smallest rectangle with whole-number edges that holds this one.
    Rect integral() const;

    bool contains(Point p) const;
    bool contains(const Rect& other) const;
    // True when the two share some area (touching edges do not count).
    bool intersects(const Rect& other) const;
    // The common part, or null() when the two do not meet.
    Rect intersection(const Rect& other) const;
    // The smallest rectangle holding both; a null rectangle is ignored.
    Rect unionWith(const Rect& other) const;
    // Shrinks by dx on the left and right and dy on the top and bottom (negative values grow it);
    // null when nothing is left.
    Rect insetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& insets) const;
    Rect offsetBy(double dx, double dy) const;

    // Exact comparison of origin and size, with all null rectangles equal.
    bool operator==(const Rect& other) const;
};

} // namespace platform
