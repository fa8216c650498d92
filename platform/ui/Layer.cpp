/*
 * Keeps a layer's model values and its ordered list of animations. Each setter ignores an
 * unchanged value, tells the one process-wide observer through willChange before storing, and then
 * asks the owning view to redraw. Presentation values are computed on request by copying the model
 * and letting each animation overwrite it in the order the animations were added. Superlayer and
 * sublayers are not stored; they are read from the owning view's hierarchy. Animations get
 * didAttach when added and didDetach when removed or when the layer is destroyed.
 */
#include "platform/ui/Layer.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"

#include <algorithm>

namespace platform {

namespace {

// One observer slot is shared by all layers. It is null until setObserver is called.
LayerObserver*& observerSlot()
{
    static LayerObserver* observer = nullptr;
    return observer;
}

} // namespace

AffineTransform LayerValues::transformToSuperlayer() const
{
    // The anchor in bounds coordinates: bounds (0,0,100,50) with anchor (0.5,0.5) gives (50,25).
    // With position (200,100) and no transform, the bounds origin then lands at (150,75).
    double anchorX = bounds.origin.x + anchorPoint.x * bounds.size.width;
    double anchorY = bounds.origin.y + anchorPoint.y * bounds.size.height;
    auto toAnchor = AffineTransform::makeTranslation(-anchorX, -anchorY);
    auto toPosition = AffineTransform::makeTranslation(position.x, position.y);
    // An identity transform skips the affine step and gives the same result.
    if (transform.isIdentity())
        return toAnchor.concat(toPosition);
    // The order is: move the anchor to the origin, apply the transform around it, then move it to
    // the position.
    return toAnchor.concat(transform.affine()).concat(toPosition);
}

Rect LayerValues::frame() const
{
    return transformToSuperlayer().apply(bounds);
}

Layer::~Layer()
{
    // Animations get their detach call so an engine can drop its bookkeeping.
    auto animations = std::move(m_animations);
    for (auto& [key, animation] : animations)
        animation->didDetach(*this);
}

Layer* Layer::superlayer() const
{
    // A layer without a view has no superlayer and no sublayers.
    if (!m_view)
        return nullptr;
    auto superview = m_view->superview();
    return superview ? &superview->layer() : nullptr;
}

std::vector<Layer*> Layer::sublayers() const
{
    std::vector<Layer*> layers;
    if (!m_view)
        return layers;
    for (auto& subview : m_view->subviews())
        layers.push_back(&subview->layer());
    return layers;
}

LayerValues Layer::presentationValues() const
{
    // With no animations the model is returned without reading the clock.
    if (m_animations.empty())
        return m_model;
    return presentationValuesAt(RunLoop::main().monotonicNow());
}

LayerValues Layer::presentationValuesAt(double time) const
{
    LayerValues values = m_model;
    // Later animations overwrite whatever earlier ones wrote for the same value.
    for (auto& [key, animation] : m_animations)
        animation->apply(values, time);
    return values;
}

void Layer::willChange(std::string_view key)
{
    if (auto* observer = observerSlot())
        observer->layerWillChange(*this, key);
}

void Layer::setPosition(Point position)
{
    if (m_model.position == position)
        return;
    // The observer is told before the store, so it can still read the old model value. The same
    // order holds in every setter.
    willChange(positionKey);
    m_model.position = position;
    setNeedsDisplay();
}

void Layer::setBounds(const Rect& bounds)
{
    if (m_model.bounds == bounds)
        return;
    willChange(boundsKey);
    m_model.bounds = bounds;
    setNeedsDisplay();
}

void Layer::setAnchorPoint(Point anchorPoint)
{
    if (m_model.anchorPoint == anchorPoint)
        return;
    willChange(anchorPointKey);
    m_model.anchorPoint = anchorPoint;
    setNeedsDisplay();
}

void Layer::setTransform(const Transform3D& transform)
{
    if (m_model.transform == transform)
        return;
    willChange(transformKey);
    m_model.transform = transform;
    setNeedsDisplay();
}

void Layer::setOpacity(double opacity)
{
    if (m_model.opacity == opacity)
        return;
    willChange(opacityKey);
    m_model.opacity = opacity;
    setNeedsDisplay();
}

void Layer::setHidden(bool hidden)
{
    if (m_model.hidden == hidden)
        return;
    willChange(hiddenKey);
    m_model.hidden = hidden;
    setNeedsDisplay();
}

void Layer::setBackgroundColor(std::optional<Color> color)
{
    if (m_model.backgroundColor == color)
        return;
    willChange(backgroundColorKey);
    m_model.backgroundColor = std::move(color);
    setNeedsDisplay();
}

void Layer::setMasksToBounds(bool masks)
{
    if (m_model.masksToBounds == masks)
        return;
    willChange(masksToBoundsKey);
    m_model.masksToBounds = masks;
    setNeedsDisplay();
}

void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, std::string key)
{
    if (!animation)
        return;
    // A named animation replaces the one under the same key, which gets didDetach before the new
    // one is added. Unnamed animations can pile up.
    if (!key.empty())
        removeAnimationForKey(key);
    // Appended at the end, so it applies after every animation already present.
    m_animations.emplace_back(std::move(key), animation);
    // The attach time is the run loop's current monotonic time.
    animation->didAttach(*this, RunLoop::main().monotonicNow());
    setNeedsDisplay();
}

void Layer::removeAnimationForKey(std::string_view key)
{
    // Unnamed animations cannot be removed by key; only removeAllAnimations drops them.
    if (key.empty())
        return;
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](auto& entry) { return entry.first == key; });
    if (it == m_animations.end())
        return;
    // It is erased from the list before didDetach, so the callback sees the list without it.
    auto animation = std::move(it->second);
    m_animations.erase(it);
    animation->didDetach(*this);
    setNeedsDisplay();
}

void Layer::removeAllAnimations()
{
    if (m_animations.empty())
        return;
    // The list is emptied before any didDetach call, so an animation added from a callback goes
    // into the fresh list and stays.
    auto animations = std::move(m_animations);
    m_animations.clear();
    for (auto& [key, animation] : animations)
        animation->didDetach(*this);
    setNeedsDisplay();
}

std::shared_ptr<LayerAnimation> Layer::animationForKey(std::string_view key) const
{
    if (key.empty())
        return nullptr;
    // Keys are unique because addAnimation replaces, so the first match is the only one.
    for (auto& [name, animation] : m_animations) {
        if (name == key)
            return animation;
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (auto& [name, animation] : m_animations) {
        // Unnamed animations are left out.
        if (!name.empty())
            keys.push_back(name);
    }
    return keys;
}

bool Layer::hasRunningAnimations(double time) const
{
    // Only this layer's own animations are checked, not those of its sublayers.
    return std::any_of(m_animations.begin(), m_animations.end(),
                       [time](auto& entry) { return entry.second->isRunning(time); });
}

void Layer::setNeedsDisplay()
{
    // A layer without a view still takes the change but asks for no redraw.
    if (m_view)
        m_view->requestRedraw();
}

void Layer::renderInContext(GraphicsContext& context)
{
    // Drawing goes through the owning view, so a layer without a view draws nothing.
    if (m_view)
        ViewRenderer(context).renderInOwnCoordinates(*m_view);
}

void Layer::setObserver(LayerObserver* observer)
{
    // Replaces any earlier observer; passing null stops the notifications.
    observerSlot() = observer;
}

LayerObserver* Layer::observer()
{
    return observerSlot();
}

} // namespace platform
