#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Transform3D.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class GraphicsContext;
class Layer;
class LayerAnimation;
class View;

// Everything a layer shows that can be animated.
struct LayerValues {
    Point position;
    Rect bounds;
    Point anchorPoint {0.5, 0.5};
    Transform3D transform;
    double opacity {1};
    bool hidden {false};
    std::optional<Color> backgroundColor;
    bool masksToBounds {false};

    // Maps the layer's bounds coordinates into its superlayer's: the bounds origin and the anchor
    // point go to `position`, with `transform` applied around the anchor point. A 3-D transform is
    // flattened to its x-y part.
    AffineTransform transformToSuperlayer() const;
    // The area the layer covers in its superlayer (the box around the transformed bounds).
    Rect frame() const;

    bool operator==(const LayerValues&) const = default;
};

// Told before any layer's model value changes; the animation engine uses it to turn the changes made
// inside a view-animation block into animations.
class LayerObserver {
public:
    virtual ~LayerObserver() = default;
    virtual void layerWillChange(Layer& layer, std::string_view key) = 0;
};

// The animated state of a view. The model values are what the code set; the presentation values
// are what the screen shows at the run loop's current time, with the layer's animations applied.
// Everything that draws reads presentationValues(); nothing else may read the animations.
//
// A layer belongs to one view (or to none, for tests of the animation engine) and its sublayers
// are the layers of that view's subviews.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    // Names of the animatable values, as key paths of animations spell them.
    static constexpr std::string_view positionKey = "position";
    static constexpr std::string_view boundsKey = "bounds";
    static constexpr std::string_view anchorPointKey = "anchorPoint";
    static constexpr std::string_view transformKey = "transform";
    static constexpr std::string_view opacityKey = "opacity";
    static constexpr std::string_view hiddenKey = "hidden";
    static constexpr std::string_view backgroundColorKey = "backgroundColor";
    static constexpr std::string_view masksToBoundsKey = "masksToBounds";

    Layer() = default;
    explicit Layer(View* view)
        : m_view(view)
    {
    }
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    View* view() const { return m_view; }
    Layer* superlayer() const;
    std::vector<Layer*> sublayers() const;

    const LayerValues& modelValues() const { return m_model; }
    // The values shown at the run loop's monotonic time now.
    LayerValues presentationValues() const;
    // The values shown at the monotonic `time`.
    LayerValues presentationValuesAt(double time) const;

    Point position() const { return m_model.position; }
    void setPosition(Point);
    const Rect& bounds() const { return m_model.bounds; }
    void setBounds(const Rect&);
    Point anchorPoint() const { return m_model.anchorPoint; }
    void setAnchorPoint(Point);
    const Transform3D& transform() const { return m_model.transform; }
    void setTransform(const Transform3D&);
    double opacity() const { return m_model.opacity; }
    void setOpacity(double);
    bool isHidden() const { return m_model.hidden; }
    void setHidden(bool);
    const std::optional<Color>& backgroundColor() const { return m_model.backgroundColor; }
    void setBackgroundColor(std::optional<Color>);
    bool masksToBounds() const { return m_model.masksToBounds; }
    void setMasksToBounds(bool);
    Rect frame() const { return m_model.frame(); }

    // Adds an animation under `key`, replacing one already there; an empty key adds it without a
    // name (it is then not listed by animationKeys() and cannot be removed by key).
    void addAnimation(std::shared_ptr<LayerAnimation> animation, std::string key = {});
    void removeAnimationForKey(std::string_view key);
    void removeAllAnimations();
    std::shared_ptr<LayerAnimation> animationForKey(std::string_view key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !m_animations.empty(); }
    // True while an animation of this layer (not of its sublayers) is running at `time`.
    bool hasRunningAnimations(double time) const;

    // Asks the screen for a new frame, if the layer is on screen.
    void setNeedsDisplay();

    // Draws the layer and its sublayers as they are shown now, in the layer's own bounds
    // coordinates (its position and transform are left out).
    void renderInContext(GraphicsContext& context);

    static void setObserver(LayerObserver* observer);
    static LayerObserver* observer();

private:
    friend class View;
    void detachFromView() { m_view = nullptr; }
    void willChange(std::string_view key);

    View* m_view {nullptr};
    LayerValues m_model;
    std::vector<std::pair<std::string, std::shared_ptr<LayerAnimation>>> m_animations;
};

} // namespace platform
