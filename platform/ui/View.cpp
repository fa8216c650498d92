/*
 * Implements the view tree. Views own their subviews in back-to-front order, refer to their
 * superview weakly, and share a raw Window pointer that moveToWindow pushes down whole subtrees.
 * Geometry lives in the layer: setFrame derives the bounds size and the layer position from the
 * anchor point, and a size change marks layout and resizes subviews by their autoresizing masks.
 * Hit testing walks subviews from front to back through each layer transform, and conversion
 * composes transforms up to the window or the screen. Redraw and layout requests only bump
 * counters or set flags and ask the Screen for a frame.
 */
#include "platform/ui/View.h"

#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {

// Views this transparent take no touches.
constexpr double minimumHitTestAlpha = 0.01;

// Splits a change of the superview's length among the flexible parts of one axis, in proportion
// to their current lengths (evenly when those are all zero).
void distribute(double delta, bool flexibleBefore, bool flexibleSize, bool flexibleAfter, double& before, double& size,
                double after)
{
    // Only the flexible parts count toward the proportions. `after` is read but never written,
    // because the trailing margin is whatever the superview's length leaves.
    double parts[3] = {flexibleBefore ? before : 0, flexibleSize ? size : 0, flexibleAfter ? after : 0};
    int count = int(flexibleBefore) + int(flexibleSize) + int(flexibleAfter);
    if (count == 0 || delta == 0)
        return;
    double total = parts[0] + parts[1] + parts[2];
    auto share = [&](int index, bool flexible) {
        if (!flexible)
            return 0.0;
        // Example: delta 40 with a flexible left margin of 20 and a flexible width of 60 gives 10
        // and 30. If both were 0, each would get 20.
        return total > 0 ? delta * parts[index] / total : delta / count;
    };
    before += share(0, flexibleBefore);
    size += share(1, flexibleSize);
}

std::vector<std::shared_ptr<View>>::iterator findSubview(std::vector<std::shared_ptr<View>>& subviews, const View& view)
{
    return std::find_if(subviews.begin(), subviews.end(), [&](auto& subview) { return subview.get() == &view; });
}

std::uint64_t nextViewIdentifier()
{
    // Identifiers start at 1 and increase for as long as the program runs.
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

View::View(const Rect& frame)
    : m_layer(std::make_shared<Layer>(this))
    , m_identifier(nextViewIdentifier())
{
    // Runs after the layer exists, because setFrame writes the frame into the layer.
    setFrame(frame);
}

View::~View()
{
    // The layer loses its pointer back to this view before the view is gone.
    m_layer->detachFromView();
    if (m_window && m_window->firstResponder() == this)
        m_window->setFirstResponder(nullptr);
    // Subviews that someone else keeps alive are no longer in any tree.
    for (auto& subview : m_subviews) {
        subview->m_superview.reset();
        // A subview with another owner survives this view, so it is also taken out of the window.
        // One owned only here dies with m_subviews.
        if (subview.use_count() > 1)
            subview->moveToWindow(nullptr);
    }
}

void View::setFrame(const Rect& frame)
{
    // A null frame becomes an empty rect; standardized turns negative sizes positive.
    Rect standard = frame.isNull() ? Rect() : frame.standardized();
    Rect bounds = this->bounds();
    // The bounds keep their origin; only the size comes from the frame.
    setBounds(Rect(bounds.origin, standard.size));
    Point anchor = m_layer->anchorPoint();
    // The position is the anchor point expressed in the superview. Example: anchor (0.5, 0.5) and
    // frame (10, 20, 100, 40) give position (60, 40).
    m_layer->setPosition(
        {standard.origin.x + anchor.x * standard.size.width, standard.origin.y + anchor.y * standard.size.height});
}

void View::setBounds(const Rect& bounds)
{
    Size oldSize = this->bounds().size;
    m_layer->setBounds(bounds);
    // If only the origin changed, there is no layout and no autoresizing.
    if (oldSize == bounds.size)
        return;
    setNeedsLayout();
    if (m_autoresizesSubviews)
        resizeSubviews(oldSize);
}

void View::resizeSubviews(Size oldSize)
{
    for (auto& subview : m_subviews)
        subview->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSize)
{
    auto superview = this->superview();
    if (!superview || m_autoresizingMask == AutoresizingNone)
        return;
    // The superview's layer already holds the new size, because setBounds writes the layer before
    // resizing its subviews.
    Size newSize = superview->bounds().size;
    Rect frame = this->frame();
    double x = frame.origin.x;
    double width = frame.size.width;
    distribute(newSize.width - oldSize.width, m_autoresizingMask & AutoresizingFlexibleLeftMargin,
               m_autoresizingMask & AutoresizingFlexibleWidth, m_autoresizingMask & AutoresizingFlexibleRightMargin, x,
               width, oldSize.width - frame.maxX());
    double y = frame.origin.y;
    double height = frame.size.height;
    distribute(newSize.height - oldSize.height, m_autoresizingMask & AutoresizingFlexibleTopMargin,
               m_autoresizingMask & AutoresizingFlexibleHeight, m_autoresizingMask & AutoresizingFlexibleBottomMargin,
               y, height, oldSize.height - frame.maxY());
    // Shrinking can push a flexible size below zero, so it is clamped.
    setFrame(Rect(x, y, std::max(0.0, width), std::max(0.0, height)));
}

void View::sizeToFit()
{
    // The current size is offered as the size to fit, and the origin is kept.
    Size size = sizeThatFits(bounds().size);
    Rect frame = this->frame();
    setFrame(Rect(frame.origin, size));
}

// MARK: The tree

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubviewAt(std::move(view), m_subviews.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    insertSubviewAt(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View& sibling)
{
    auto it = findSubview(m_subviews, sibling);
    // If the sibling is not a subview, the view goes on top.
    std::size_t index = it == m_subviews.end() ? m_subviews.size() : std::size_t(it - m_subviews.begin()) + 1;
    insertSubviewAt(std::move(view), index);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View& sibling)
{
    auto it = findSubview(m_subviews, sibling);
    // If the sibling is not a subview, the view goes at the back.
    std::size_t index = it == m_subviews.end() ? 0 : std::size_t(it - m_subviews.begin());
    insertSubviewAt(std::move(view), index);
}

void View::insertSubviewAt(std::shared_ptr<View> view, std::size_t index)
{
    // Inserting the view itself or one of its ancestors would make a cycle, so the call does
    // nothing.
    if (!view || view.get() == this || isDescendantOf(*view))
        return;
    // The bump tells the damage tracker that the view took a new place among its siblings.
    ++view->m_orderVersion;
    auto oldSuperview = view->superview();
    if (oldSuperview.get() == this) {
        // Moving within the same superview: only the order changes.
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::size_t oldIndex = std::size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        // Erasing first shifts later positions down by one. Example: moving a in [a, b, c] to
        // index 3 erases it to get [b, c], then inserts it at index 2, the end.
        if (index > oldIndex)
            --index;
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
        requestRedraw();
        return;
    }
    // Removing from the old superview first runs its removal callbacks and clears its first
    // responder before the view is linked here.
    if (oldSuperview)
        view->removeFromSuperview();

    // willMoveToSuperview runs before the link is made, and moveToWindow runs before
    // didMoveToSuperview, so didMoveToSuperview already sees the new window.
    view->willMoveToSuperview(this);
    view->m_superview = weak_from_this();
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
    view->moveToWindow(m_window);
    view->didMoveToSuperview();
    didAddSubview(*view);
    setNeedsLayout();
    requestRedraw();
}

void View::bringSubviewToFront(const View& view)
{
    auto it = findSubview(m_subviews, view);
    if (it == m_subviews.end())
        return;
    ++(*it)->m_orderVersion;
    // The end of the vector is the front.
    std::rotate(it, it + 1, m_subviews.end());
    requestRedraw();
}

void View::sendSubviewToBack(const View& view)
{
    auto it = findSubview(m_subviews, view);
    if (it == m_subviews.end())
        return;
    ++(*it)->m_orderVersion;
    // The start of the vector is the back.
    std::rotate(m_subviews.begin(), it, it + 1);
    requestRedraw();
}

void View::removeFromSuperview()
{
    auto superview = this->superview();
    if (!superview)
        return;
    // The superview may hold the last reference to us.
    auto protectedThis = shared_from_this();
    requestRedraw();
    superview->willRemoveSubview(*this);
    willMoveToSuperview(nullptr);
    if (m_window) {
        // A first responder inside the departing subtree is cleared while the view still knows its
        // window.
        auto* responder = dynamic_cast<View*>(m_window->firstResponder());
        if (responder && responder->isDescendantOf(*this))
            m_window->setFirstResponder(nullptr);
    }
    // This detaches the whole subtree from the window before the view leaves its siblings' list.
    moveToWindow(nullptr);
    auto& siblings = superview->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), protectedThis), siblings.end());
    m_superview.reset();
    didMoveToSuperview();
    superview->setNeedsLayout();
}

bool View::isDescendantOf(const View& view) const
{
    // The walk starts at the view itself, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->m_superview.lock().get()) {
        if (v == &view)
            return true;
    }
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    // Pre-order: this view first, then each subview's subtree from back to front.
    if (m_tag == tag)
        return shared_from_this();
    for (auto& subview : m_subviews) {
        if (auto found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void View::moveToWindow(Window* window)
{
    // Stops at a subtree already in that window; otherwise every descendant is notified.
    if (m_window == window)
        return;
    willMoveToWindow(window);
    m_window = window;
    for (auto& subview : m_subviews)
        subview->moveToWindow(window);
    didMoveToWindow();
}

// MARK: Coordinates

AffineTransform View::transformToRoot() const
{
    AffineTransform transform;
    for (const View* v = this; v; v = v->m_superview.lock().get()) {
        // The walk stops at the window, leaving out the window's own transform. A view outside any
        // window includes its root's transform.
        if (v == m_window)
            break;
        transform = transform.concat(v->layer().modelValues().transformToSuperlayer());
    }
    return transform;
}

AffineTransform View::transformToScreen() const
{
    AffineTransform transform = transformToRoot();
    if (m_window)
        transform = transform.concat(m_window->layer().modelValues().transformToSuperlayer());
    return transform;
}

Point View::convertPointTo(Point point, const View* view) const
{
    if (view == this)
        return point;
    if (!view)
        return transformToRoot().apply(point);
    // Views in the same window, or two views both outside a window, are converted through their
    // common root; any other pair goes through the screen.
    if (view->m_window == m_window)
        return transformToRoot().concat(view->transformToRoot().inverted()).apply(point);
    return transformToScreen().concat(view->transformToScreen().inverted()).apply(point);
}

Point View::convertPointFrom(Point point, const View* view) const
{
    if (view == this)
        return point;
    if (!view)
        return transformToRoot().inverted().apply(point);
    // Converting from another view is the same as that view converting to this one.
    return view->convertPointTo(point, this);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const
{
    // A null rect passes through every conversion unchanged.
    if (view == this || rect.isNull())
        return rect;
    if (!view)
        return transformToRoot().apply(rect);
    if (view->m_window == m_window)
        return transformToRoot().concat(view->transformToRoot().inverted()).apply(rect);
    return transformToScreen().concat(view->transformToScreen().inverted()).apply(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const
{
    if (view == this || rect.isNull())
        return rect;
    if (!view)
        return transformToRoot().inverted().apply(rect);
    return view->convertRectTo(rect, this);
}

// MARK: Touches

bool View::pointInside(Point point, const Event*) const
{
    return bounds().contains(point);
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event)
{
    // A hidden or non-interactive view, one with alpha below 0.01, or a point outside the view
    // excludes the whole subtree.
    if (isHidden() || !m_userInteractionEnabled || alpha() < minimumHitTestAlpha || !pointInside(point, event))
        return nullptr;
    // Subviews are tried from front to back, so the one drawn on top gets the touch.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto& subview = *it;
        auto transform = subview->layer().modelValues().transformToSuperlayer();
        if (!transform.isInvertible())
            continue; // scaled to nothing
        // The point is mapped from this view's bounds into the subview's bounds.
        Point local = transform.inverted().apply(point);
        if (auto hit = subview->hitTest(local, event))
            return hit;
    }
    // No subview took the point, so this view is the hit.
    return shared_from_this();
}

Responder* View::nextResponder() const
{
    // The view's controller comes before its superview in the responder chain.
    if (m_viewController)
        return m_viewController;
    return m_superview.lock().get();
}

bool View::becomeFirstResponder()
{
    if (!m_window || !canBecomeFirstResponder())
        return false;
    if (m_window->firstResponder() == this)
        return true;
    if (auto* current = m_window->firstResponder()) {
        // If the current first responder refuses to resign, this view does not take over.
        if (!current->resignFirstResponder())
            return false;
    }
    m_window->setFirstResponder(this);
    return true;
}

bool View::resignFirstResponder()
{
    if (m_window && m_window->firstResponder() == this)
        m_window->setFirstResponder(nullptr);
    // Always agrees to resign.
    return true;
}

bool View::isFirstResponder() const
{
    return m_window && m_window->firstResponder() == this;
}

// MARK: Drawing and layout

void View::setNeedsDisplay()
{
    requestRedraw();
}

void View::requestRedraw() const
{
    // The counter goes up even outside a window; the Screen is asked for a frame only when the
    // view is in one.
    ++m_displayVersion;
    if (m_window)
        Screen::main().setNeedsRedraw();
}

void View::setNeedsLayout()
{
    // A request that is already pending is not repeated.
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    // A frame to lay out in; what layout moves shows as damage by itself, nothing needs repainting.
    if (m_window)
        Screen::main().setNeedsRedraw();
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews, so a setNeedsLayout during layout sets it
        // again for a later pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // Layout may add or remove subviews; walk a copy.
    auto subviews = m_subviews;
    // Parents lay out before their children, so the children see the frames their parent just set.
    for (auto& subview : subviews)
        subview->layoutIfNeeded();
}

// Draws nothing by default; the background comes from the layer.
void View::drawRect(GraphicsContext&, const Rect&)
{
}

} // namespace platform
