/*
 * Maps a key path string to a Property and reads or writes that property on a LayerValues. Plain
 * properties go straight to their LayerValues field. Transform parts go another way: the layer's
 * transform is taken apart with DecomposedTransform, one part is read or replaced, and for a write
 * the whole transform is put back together. kind() tells callers which AnimationValue alternative
 * read() returns and write() accepts, so they convert values with convertAnimationValue before
 * calling write().
 */
#include "platform/animation/AnimationKeyPath.h"

#include "platform/animation/DecomposedTransform.h"
#include "platform/ui/Layer.h"

#include <array>
#include <utility>

namespace platform {

namespace {

using Property = AnimationKeyPath::Property;

// Names are matched exactly and case-sensitively. Both "transform.rotation" and
// "transform.rotation.z" map to RotationZ, so either one animates the in-plane turn.
constexpr std::array<std::pair<std::string_view, Property>, 22> propertyNames {{
    {"opacity", Property::Opacity},
    {"position", Property::Position},
    {"position.x", Property::PositionX},
    {"position.y", Property::PositionY},
    {"bounds", Property::Bounds},
    {"bounds.origin", Property::BoundsOrigin},
    {"bounds.size", Property::BoundsSize},
    {"anchorPoint", Property::AnchorPoint},
    {"backgroundColor", Property::BackgroundColor},
    {"transform", Property::Transform},
    {"transform.scale", Property::Scale},
    {"transform.scale.x", Property::ScaleX},
    {"transform.scale.y", Property::ScaleY},
    {"transform.scale.z", Property::ScaleZ},
    {"transform.rotation", Property::RotationZ},
    {"transform.rotation.x", Property::RotationX},
    {"transform.rotation.y", Property::RotationY},
    {"transform.rotation.z", Property::RotationZ},
    {"transform.translation", Property::Translation},
    {"transform.translation.x", Property::TranslationX},
    {"transform.translation.y", Property::TranslationY},
    {"transform.translation.z", Property::TranslationZ},
}};

bool isTransformPart(Property property)
{
    // Depends on the enum's order: Scale through TranslationZ are consecutive. A property inserted
    // among them would be treated as a transform part.
    return property >= Property::Scale && property <= Property::TranslationZ;
}

// An identity transform skips decomposition and gets the struct's default parts: scale 1, no
// shear, identity quaternion, zero translation.
DecomposedTransform decomposedOrIdentity(const Transform3D& transform)
{
    DecomposedTransform parts;
    if (!transform.isIdentity())
        DecomposedTransform::decompose(transform, parts);
    return parts;
}

} // namespace

// Linear search; the first matching name wins. A path with no match leaves m_property as Unknown.
AnimationKeyPath::AnimationKeyPath(std::string_view path)
{
    for (auto& [name, property] : propertyNames) {
        if (name == path) {
            m_property = property;
            return;
        }
    }
}

AnimationValueKind AnimationKeyPath::kind() const
{
    // Everything not listed is a single number: opacity, position.x/y and the scalar transform
    // parts. "transform.translation" is a Size holding the x and y translation.
    switch (m_property) {
    case Property::Position:
    case Property::BoundsOrigin:
    case Property::AnchorPoint: return AnimationValueKind::Point;
    case Property::Bounds: return AnimationValueKind::Rect;
    case Property::BoundsSize:
    case Property::Translation: return AnimationValueKind::Size;
    case Property::BackgroundColor: return AnimationValueKind::Color;
    case Property::Transform: return AnimationValueKind::Transform;
    default: return AnimationValueKind::Number;
    }
}

std::optional<AnimationValue> AnimationKeyPath::read(const LayerValues& values) const
{
    if (isTransformPart(m_property)) {
        auto parts = decomposedOrIdentity(values.transform);
        switch (m_property) {
        // The mean of the three scales. For example, a transform scaled (2, 2, 1) reads 5/3.
        case Property::Scale: return (parts.scale[0] + parts.scale[1] + parts.scale[2]) / 3;
        case Property::ScaleX: return parts.scale[0];
        case Property::ScaleY: return parts.scale[1];
        case Property::ScaleZ: return parts.scale[2];
        // The angles are recomputed from the quaternion on each read, in the x, y, z order
        // DecomposedTransform uses.
        case Property::RotationX: return parts.eulerAngles()[0];
        case Property::RotationY: return parts.eulerAngles()[1];
        case Property::RotationZ: return parts.eulerAngles()[2];
        case Property::Translation: return Size {parts.translation[0], parts.translation[1]};
        case Property::TranslationX: return parts.translation[0];
        case Property::TranslationY: return parts.translation[1];
        case Property::TranslationZ: return parts.translation[2];
        default: return std::nullopt;
        }
    }
    switch (m_property) {
    case Property::Opacity: return values.opacity;
    case Property::Position: return values.position;
    case Property::PositionX: return values.position.x;
    case Property::PositionY: return values.position.y;
    case Property::Bounds: return values.bounds;
    case Property::BoundsOrigin: return values.bounds.origin;
    case Property::BoundsSize: return values.bounds.size;
    case Property::AnchorPoint: return values.anchorPoint;
    // A layer with no background colour reads as clear, so an animation can start from that.
    case Property::BackgroundColor: return values.backgroundColor.value_or(Color::clearColor());
    case Property::Transform: return values.transform;
    default: return std::nullopt;
    }
}

void AnimationKeyPath::write(LayerValues& values, const AnimationValue& value) const
{
    if (isTransformPart(m_property)) {
        auto* number = std::get_if<double>(&value);
        auto* size = std::get_if<Size>(&value);
        // No conversion happens here. Translation needs a Size and every other part needs a
        // double; any other value leaves the transform untouched.
        if (m_property == Property::Translation ? !size : !number)
            return;
        auto parts = decomposedOrIdentity(values.transform);
        switch (m_property) {
        // Writing the overall scale sets x, y and z to the same value.
        case Property::Scale: parts.scale = {*number, *number, *number}; break;
        case Property::ScaleX: parts.scale[0] = *number; break;
        case Property::ScaleY: parts.scale[1] = *number; break;
        case Property::ScaleZ: parts.scale[2] = *number; break;
        case Property::RotationX:
        case Property::RotationY:
        case Property::RotationZ: {
            auto angles = parts.eulerAngles();
            // Depends on RotationX, RotationY and RotationZ being consecutive in the enum. For
            // example, RotationZ gives index 2.
            angles[static_cast<int>(m_property) - static_cast<int>(Property::RotationX)] = *number;
            parts.setEulerAngles(angles);
            break;
        }
        case Property::Translation:
            parts.translation[0] = size->width;
            parts.translation[1] = size->height;
            break;
        case Property::TranslationX: parts.translation[0] = *number; break;
        case Property::TranslationY: parts.translation[1] = *number; break;
        case Property::TranslationZ: parts.translation[2] = *number; break;
        default: return;
        }
        // The transform is rebuilt from all its parts, so the parts that were not written keep
        // their values.
        values.transform = parts.recompose();
        return;
    }

    // Assigns only when the variant holds exactly the field's own type. Any other alternative is
    // silently ignored.
    auto set = [&value]<typename T>(T& field) {
        if (auto* typed = std::get_if<T>(&value))
            field = *typed;
    };
    switch (m_property) {
    case Property::Opacity: set(values.opacity); break;
    case Property::Position: set(values.position); break;
    case Property::PositionX: set(values.position.x); break;
    case Property::PositionY: set(values.position.y); break;
    case Property::Bounds: set(values.bounds); break;
    case Property::BoundsOrigin: set(values.bounds.origin); break;
    case Property::BoundsSize: set(values.bounds.size); break;
    case Property::AnchorPoint: set(values.anchorPoint); break;
    case Property::BackgroundColor:
        // Handled apart from the other properties because the field is an optional<Color>, which
        // is not an alternative of AnimationValue.
        if (auto* color = std::get_if<Color>(&value))
            values.backgroundColor = *color;
        break;
    case Property::Transform: set(values.transform); break;
    default: break;
    }
}

} // namespace platform
