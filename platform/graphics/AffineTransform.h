#pragma once

#include "platform/graphics/Geometry.h"

namespace platform {

// A 2-D affine transform acting on row vectors: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
// With y pointing down, a positive rotation angle turns clockwise on screen.
struct AffineTransform {
    double a {1};
    double b {0};
    double c {0};
    double d {1};
    double tx {0};
    double ty {0};

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform makeTranslation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static constexpr AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double radians);

    bool isIdentity() const { return *this == identity(); }

    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const;
    // The platform's "modify" helpers: the new step is applied before this transform.
    AffineTransform translatedBy(double dx, double dy) const { return makeTranslation(dx, dy).concat(*this); }
    AffineTransform scaledBy(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform rotatedBy(double radians) const { return makeRotation(radians).concat(*this); }

    double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return determinant() != 0; }
    // The inverse; a transform that cannot be inverted is returned unchanged.
    AffineTransform inverted() const;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Applies to the vector only (no translation).
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed corners.
    Rect apply(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
};

} // namespace platform
