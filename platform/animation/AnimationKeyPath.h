#pragma once

#include "platform/animation/AnimationValue.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct LayerValues;

// A layer property an animation acts on, named as key paths name it: "opacity", "position",
// "position.x", "bounds", "bounds.size", "anchorPoint", "backgroundColor", "transform" and its parts
// ("transform.scale", "transform.scale.x", "transform.rotation", "transform.rotation.z",
// "transform.translation.x" and so on). A key path that names nothing else is unknown: reading it
// gives nothing and writing it changes nothing.
//
// The transform's parts are read from and written into the transform taken apart, so animating
// one part keeps the others (a rotation animation on a scaled layer stays scaled).
class AnimationKeyPath {
public:
    enum class Property : std::uint8_t {
        Unknown,
        Opacity,
        Position,
        PositionX,
        PositionY,
        Bounds,
        BoundsOrigin,
        BoundsSize,
        AnchorPoint,
        BackgroundColor,
        Transform,
        Scale,
        ScaleX,
        ScaleY,
        ScaleZ,
        RotationX,
        RotationY,
        RotationZ,
        Translation,
        TranslationX,
        TranslationY,
        TranslationZ,
    };

    AnimationKeyPath() = default;
    explicit AnimationKeyPath(std::string_view path);

    Property property() const { return m_property; }
    bool isKnown() const { return m_property != Property::Unknown; }
    AnimationValueKind kind() const;

    // The property's value in `values`, of the kind's type; nullopt for an unknown key path.
    std::optional<AnimationValue> read(const LayerValues& values) const;
    // Sets the property from a value of the kind's type; anything else is ignored.
    void write(LayerValues& values, const AnimationValue& value) const;

private:
    Property m_property {Property::Unknown};
};

} // namespace platform
