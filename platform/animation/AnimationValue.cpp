/*
 * Converts animation values to the shape a property expects, blends two values of the same
 * alternative, and combines a value with an offset. Numbers, points, sizes, rectangles and colours
 * are blended component by component. Transforms are first taken apart with DecomposedTransform so
 * that rotations turn by angle. If a transform cannot be taken apart, its matrix entries are
 * blended one by one.
 */
#include "platform/animation/AnimationValue.h"

#include "platform/animation/DecomposedTransform.h"

namespace platform {

namespace {

// t outside 0..1 extrapolates. For example, mix(2, 4, -1) is 0; BasicAnimation relies on this to
// step backwards.
double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Blends every entry, including the perspective column.
Transform3D mixEntries(const Transform3D& a, const Transform3D& b, double t)
{
    return {mix(a.m11, b.m11, t), mix(a.m12, b.m12, t), mix(a.m13, b.m13, t), mix(a.m14, b.m14, t),
            mix(a.m21, b.m21, t), mix(a.m22, b.m22, t), mix(a.m23, b.m23, t), mix(a.m24, b.m24, t),
            mix(a.m31, b.m31, t), mix(a.m32, b.m32, t), mix(a.m33, b.m33, t), mix(a.m34, b.m34, t),
            mix(a.m41, b.m41, t), mix(a.m42, b.m42, t), mix(a.m43, b.m43, t), mix(a.m44, b.m44, t)};
}

Transform3D interpolateTransforms(const Transform3D& a, const Transform3D& b, double t)
{
    // Equal transforms are returned as they are, which avoids rounding from a decompose and
    // recompose round trip.
    if (a == b)
        return a;
    DecomposedTransform da;
    DecomposedTransform db;
    // If either transform has a zero or non-finite m44, the matrices are blended entry by entry.
    if (!DecomposedTransform::decompose(a, da) || !DecomposedTransform::decompose(b, db))
        return mixEntries(a, b, t);
    return DecomposedTransform::interpolate(da, db, t).recompose();
}

} // namespace

std::optional<AnimationValue> convertAnimationValue(const AnimationValue& value, AnimationValueKind kind)
{
    // Point and Size stand in for each other with their components swapped in order. A 2-D
    // transform is lifted to 3-D. Each other kind accepts only its own type.
    switch (kind) {
    case AnimationValueKind::Number:
        if (auto* number = std::get_if<double>(&value))
            return *number;
        return std::nullopt;
    case AnimationValueKind::Point:
        if (auto* point = std::get_if<Point>(&value))
            return *point;
        if (auto* size = std::get_if<Size>(&value))
            return Point {size->width, size->height};
        return std::nullopt;
    case AnimationValueKind::Size:
        if (auto* size = std::get_if<Size>(&value))
            return *size;
        if (auto* point = std::get_if<Point>(&value))
            return Size {point->x, point->y};
        return std::nullopt;
    case AnimationValueKind::Rect:
        if (auto* rect = std::get_if<Rect>(&value))
            return *rect;
        return std::nullopt;
    case AnimationValueKind::Transform:
        if (auto* transform = std::get_if<Transform3D>(&value))
            return *transform;
        if (auto* affine = std::get_if<AffineTransform>(&value))
            return Transform3D::makeAffine(*affine);
        return std::nullopt;
    case AnimationValueKind::Color:
        if (auto* color = std::get_if<Color>(&value))
            return *color;
        return std::nullopt;
    }
    // Reached only for a kind value outside the enumerators.
    return std::nullopt;
}

AnimationValue interpolateAnimationValues(const AnimationValue& from, const AnimationValue& to, double t)
{
    // Values of different types are not blended. The result is `from` until t reaches 1, then
    // `to`.
    if (from.index() != to.index())
        return t < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            // Safe because both variants were checked to hold the same alternative.
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>) {
                return mix(a, b, t);
            } else if constexpr (std::is_same_v<T, Point>) {
                return Point {mix(a.x, b.x, t), mix(a.y, b.y, t)};
            } else if constexpr (std::is_same_v<T, Size>) {
                return Size {mix(a.width, b.width, t), mix(a.height, b.height, t)};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return Rect(mix(a.origin.x, b.origin.x, t), mix(a.origin.y, b.origin.y, t),
                            mix(a.size.width, b.size.width, t), mix(a.size.height, b.size.height, t));
            } else if constexpr (std::is_same_v<T, AffineTransform>) {
                // The 2-D transforms are blended as 3-D ones and then brought back to 2-D.
                return interpolateTransforms(Transform3D::makeAffine(a), Transform3D::makeAffine(b), t).affine();
            } else if constexpr (std::is_same_v<T, Transform3D>) {
                return interpolateTransforms(a, b, t);
            } else {
                // The remaining alternative is Color. Its components are blended without clamping,
                // so t outside 0..1 can leave the 0..1 range.
                return Color {mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t),
                              mix(a.alpha, b.alpha, t)};
            }
        },
        from);
}

AnimationValue addAnimationValues(const AnimationValue& value, const AnimationValue& by)
{
    // If the types differ, `by` is dropped and `value` is returned unchanged.
    if (value.index() != by.index())
        return value;
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(by);
            if constexpr (std::is_same_v<T, double>) {
                return a + b;
            } else if constexpr (std::is_same_v<T, Point>) {
                return Point {a.x + b.x, a.y + b.y};
            } else if constexpr (std::is_same_v<T, Size>) {
                return Size {a.width + b.width, a.height + b.height};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return Rect(a.origin.x + b.origin.x, a.origin.y + b.origin.y, a.size.width + b.size.width,
                            a.size.height + b.size.height);
            } else if constexpr (std::is_same_v<T, AffineTransform> || std::is_same_v<T, Transform3D>) {
                return a.concat(b);
            } else {
                // Sums are not clamped. For example, alpha 0.8 plus 0.5 gives 1.3.
                return Color {a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
            }
        },
        value);
}

} // namespace platform
