#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class GraphicsContext;
class ViewController;
class Window;

// How a view follows its superview's size changes: which margins and sizes stretch.
enum AutoresizingMask : std::uint32_t {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// A rectangle on screen that draws itself and takes touches. Views live in std::shared_ptr; a view
// owns its subviews and refers to its superview weakly. Geometry, alpha, hidden, background colour
// and clipping live in the view's layer, where animations can act on them.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    ~View() override;

    Layer& layer() const { return *m_layer; }

    // Geometry, in the superview's coordinates (frame, center) or the view's own (bounds).
    Rect frame() const { return m_layer->frame(); }
    void setFrame(const Rect& frame);
    Rect bounds() const { return m_layer->bounds(); }
    void setBounds(const Rect& bounds);
    Point center() const { return m_layer->position(); }
    void setCenter(Point center) { m_layer->setPosition(center); }
    // The layer's transform seen as a 2-D transform (its x-y part).
    AffineTransform transform() const { return m_layer->transform().affine(); }
    void setTransform(const AffineTransform& transform) { m_layer->setTransform(Transform3D::makeAffine(transform)); }

    double alpha() const { return m_layer->opacity(); }
    void setAlpha(double alpha) { m_layer->setOpacity(alpha); }
    bool isHidden() const { return m_layer->isHidden(); }
    void setHidden(bool hidden) { m_layer->setHidden(hidden); }
    const std::optional<Color>& backgroundColor() const { return m_layer->backgroundColor(); }
    void setBackgroundColor(std::optional<Color> color) { m_layer->setBackgroundColor(std::move(color)); }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }

    // A hint that the view fills its bounds with opaque paint; drawing does not rely on it.
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    std::uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(std::uint32_t mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }

    // The tree. Subviews are kept back to front.
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    Window* window() const { return m_window; }
    // On top of the other subviews; a view already in another superview is moved here.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View& sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View& sibling);
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& view) const;
    // This view or the first of its descendants (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    // Converting between coordinate spaces. A null view stands for the window's base coordinates;
    // views in different windows are converted through the screen.
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;
    // From the view's bounds to screen points.
    AffineTransform transformToScreen() const;

    // The deepest visible, interactive descendant under `point` (in this view's coordinates).
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Drawing: drawRect paints the view's content in its bounds coordinates over its background.
    void setNeedsDisplay();
    // True while the view's drawing changes with time (a spinning indicator); hosts keep rendering
    // frames while a view on screen says so.
    virtual bool needsAnimationFrames() const { return false; }

    // Layout: layoutSubviews runs before the next frame after setNeedsLayout (and after a resize).
    void setNeedsLayout();
    void layoutIfNeeded();

    // The view sizes and moves itself within its superview after a size change of the superview.
    void resizeWithOldSuperviewSize(Size oldSize);
    virtual Size sizeThatFits(Size size) const
    {
        (void)size;
        return bounds().size;
    }
    void sizeToFit();

    // The controller whose view this is, if any.
    ViewController* viewController() const { return m_viewController; }

    Responder* nextResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // The screen needs a new frame when this view is shown in a window.
    void requestRedraw() const;

    virtual void drawRect(GraphicsContext& context, const Rect& rect);

protected:
    virtual void layoutSubviews() {}
    virtual void willMoveToSuperview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window*) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View&) {}
    virtual void willRemoveSubview(View&) {}

private:
    friend class DamageTracker;
    friend class ViewController;
    friend class Window;

    void insertSubviewAt(std::shared_ptr<View> view, std::size_t index);
    void moveToWindow(Window* window);
    void resizeSubviews(Size oldSize);
    // Maps the view's bounds coordinates to its top view's: the window's base coordinates, or for a
    // view outside any window its root's superview space.
    AffineTransform transformToRoot() const;

    std::shared_ptr<Layer> m_layer;
    // Tells views apart across frames, even when a new view takes the address of a gone one.
    std::uint64_t m_identifier;
    // Bumped whenever the view asks to be redrawn, and whenever it takes a new place among its
    // siblings: what the damage tracker compares between frames.
    mutable std::uint64_t m_displayVersion {0};
    std::uint64_t m_orderVersion {0};
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    Window* m_window {nullptr};
    ViewController* m_viewController {nullptr};
    int m_tag {0};
    bool m_opaque {true};
    bool m_userInteractionEnabled {true};
    bool m_autoresizesSubviews {true};
    bool m_needsLayout {true};
    std::uint32_t m_autoresizingMask {AutoresizingNone};
};

} // namespace platform
