#pragma once

#include "platform/graphics/AffineTransform.h"

#include <optional>

namespace platform {

// A 4x4 transform acting on row vectors [x y z 1] (translation in m41..m43, perspective in m34),
// laid out and composed like the layer transforms of the platform.
struct Transform3D {
    double m11 {1}, m12 {0}, m13 {0}, m14 {0};
    double m21 {0}, m22 {1}, m23 {0}, m24 {0};
    double m31 {0}, m32 {0}, m33 {1}, m34 {0};
    double m41 {0}, m42 {0}, m43 {0}, m44 {1};

    static constexpr Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz);
    static Transform3D makeScale(double sx, double sy, double sz);
    // Right-handed rotation about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D makeRotation(double radians, double x, double y, double z);
    static Transform3D makeAffine(const AffineTransform& t);

    bool isIdentity() const { return *this == identity(); }
    // True when the transform only acts in the x-y plane.
    bool isAffine() const;
    // The x-y part; meaningful when isAffine().
    AffineTransform affine() const { return {m11, m12, m21, m22, m41, m42}; }

    // This transform followed by `then`.
    Transform3D concat(const Transform3D& then) const;
    // The new step is applied before this transform, as the platform's helpers do.
    Transform3D translatedBy(double tx, double ty, double tz) const
    {
        return makeTranslation(tx, ty, tz).concat(*this);
    }
    Transform3D scaledBy(double sx, double sy, double sz) const { return makeScale(sx, sy, sz).concat(*this); }
    Transform3D rotatedBy(double radians, double x, double y, double z) const
    {
        return makeRotation(radians, x, y, z).concat(*this);
    }

    // The inverse, or nullopt for a singular matrix.
    std::optional<Transform3D> inverse() const;
    // The inverse; a transform that cannot be inverted is returned unchanged.
    Transform3D inverted() const { return inverse().value_or(*this); }

    // Maps a point of the plane z = 0, dividing by w for perspective.
    Point apply(Point p) const;

    bool operator==(const Transform3D&) const = default;
};

} // namespace platform
