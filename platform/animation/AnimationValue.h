#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Transform3D.h"

#include <optional>
#include <variant>

namespace platform {

// A value an animation takes a layer property through: a number, a point, a size, a rectangle, a
// 2-D or 3-D transform, or a colour.
using AnimationValue = std::variant<double, Point, Size, Rect, AffineTransform, Transform3D, Color>;

// The shape of value a layer property holds; animation values are converted to it before they are
// interpolated (a 2-D transform serves where a 3-D one is expected, a point where a size is).
enum class AnimationValueKind { Number, Point, Size, Rect, Transform, Color };

// The value as the kind, or nullopt when it cannot stand for one.
std::optional<AnimationValue> convertAnimationValue(const AnimationValue& value, AnimationValueKind kind);

// Both values must already have the kind's type. Transforms are taken apart and interpolated part
// by part (rotation by angle); a transform that cannot be taken apart is interpolated entry by entry.
AnimationValue interpolateAnimationValues(const AnimationValue& from, const AnimationValue& to, double t);

// `value` changed by `by` (both of one type): sums, and for transforms `value` followed by `by`.
AnimationValue addAnimationValues(const AnimationValue& value, const AnimationValue& by);

} // namespace platform
