#pragma once

#include "platform/graphics/Transform3D.h"

#include <array>

namespace platform {

// A 4x4 transform taken apart into scale, shear, rotation, translation and perspective, so that
// transforms can be interpolated part by part (rotations by angle rather than by matrix entries)
// and one part can be changed while the others stay, as the transform's key path parts need.
//
// Recomposed, the parts act on a point in this order: scale, shear, rotation, translation; the
// perspective column is kept as it was.
struct DecomposedTransform {
    std::array<double, 3> scale {1, 1, 1};
    // xy, xz and yz shear factors.
    std::array<double, 3> shear {0, 0, 0};
    // Unit quaternion (x, y, z, w).
    std::array<double, 4> quaternion {0, 0, 0, 1};
    std::array<double, 3> translation {0, 0, 0};
    // m14, m24, m34 and m44.
    std::array<double, 4> perspective {0, 0, 0, 1};

    // Fails only for a transform with a zero or non-finite m44. A mirror is kept as a negative x
    // scale; a zero scale keeps the other parts.
    static bool decompose(const Transform3D& transform, DecomposedTransform& out);
    Transform3D recompose() const;

    // Part-wise: scales, shears, translations and perspective linearly, the rotation along the
    // shorter arc.
    static DecomposedTransform interpolate(const DecomposedTransform& from, const DecomposedTransform& to, double t);

    // Rotation angles about x, y and z, applied in that order (the z angle is the rotation in the
    // screen's plane).
    std::array<double, 3> eulerAngles() const;
    void setEulerAngles(const std::array<double, 3>& angles);
};

} // namespace platform
