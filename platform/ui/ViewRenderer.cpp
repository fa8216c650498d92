#include "platform/ui/ViewRenderer.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/View.h"

#include <cmath>

namespace platform {

namespace {

// Antialiased edges reach into the device pixel around a shape's box.
constexpr double antialiasingMargin = 1;

AffineTransform currentTransform(cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void applyTransform(cairo_t* cr, const AffineTransform& t)
{
    cairo_matrix_t m {t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr, &m);
}

std::vector<Rect> deviceClip(cairo_t* cr)
{
    std::vector<Rect> rects;
    auto toDevice = currentTransform(cr);
    std::unique_ptr<cairo_rectangle_list_t, decltype(&cairo_rectangle_list_destroy)> list(
        cairo_copy_clip_rectangle_list(cr), cairo_rectangle_list_destroy);
    if (list->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            auto& r = list->rectangles[i];
            rects.push_back(toDevice.apply(Rect(r.x, r.y, r.width, r.height)));
        }
        return rects;
    }
    // A clip that is no list of rectangles: its bounding box.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    rects.push_back(toDevice.apply(Rect(x0, y0, x1 - x0, y1 - y0)));
    return rects;
}

} // namespace

ViewRenderer::ViewRenderer(GraphicsContext& context, Plane plane)
    : m_context(context)
    , m_plane(plane)
    , m_deviceToScreen(currentTransform(context.cairo()).inverted())
    , m_deviceClip(deviceClip(context.cairo()))
{
}

bool ViewRenderer::isDrawableTransform(const AffineTransform& transform)
{
    return std::isfinite(transform.determinant()) && transform.isInvertible() && std::isfinite(transform.tx)
        && std::isfinite(transform.ty);
}

bool ViewRenderer::mayPaint(const Rect& rect) const
{
    Rect device = currentTransform(m_context.cairo()).apply(rect).insetBy(-antialiasingMargin, -antialiasingMargin);
    for (auto& clip : m_deviceClip) {
        if (device.intersects(clip))
            return true;
    }
    return false;
}

bool ViewRenderer::isDrawing() const
{
    switch (m_plane) {
    case Plane::All: return true;
    case Plane::BelowNativeViews: return !m_passedNativeView;
    case Plane::AboveNativeViews: return m_passedNativeView;
    }
    return true;
}

void ViewRenderer::render(View& view)
{
    auto values = view.layer().presentationValues();
    if (values.hidden || values.opacity < invisibleOpacity)
        return;
    auto transform = values.transformToSuperlayer();
    if (!isDrawableTransform(transform))
        return;
    cairo_t* cr = m_context.cairo();
    cairo_save(cr);
    applyTransform(cr, transform);
    renderContent(view, values, values.opacity);
    cairo_restore(cr);
}

void ViewRenderer::renderInOwnCoordinates(View& view)
{
    auto values = view.layer().presentationValues();
    if (values.hidden || values.opacity < invisibleOpacity)
        return;
    cairo_t* cr = m_context.cairo();
    cairo_save(cr);
    // The bounds origin is the top left of the snapshot.
    cairo_translate(cr, -values.bounds.origin.x, -values.bounds.origin.y);
    renderContent(view, values, values.opacity);
    cairo_restore(cr);
}

std::shared_ptr<const Image> ViewRenderer::snapshot(View& view)
{
    ImageContext imageContext(view.bounds().size);
    ViewRenderer(imageContext.context()).renderInOwnCoordinates(view);
    return imageContext.takeImage();
}

Rect ViewRenderer::paintedExtent(const View& view, const LayerValues& values)
{
    // A view paints within its bounds; its subviews may reach further unless it clips them.
    Rect extent = values.bounds;
    if (values.masksToBounds)
        return extent;
    for (auto& subview : view.subviews()) {
        auto subviewValues = subview->layer().presentationValues();
        if (subviewValues.hidden)
            continue;
        auto transform = subviewValues.transformToSuperlayer();
        if (!transform.isInvertible())
            continue;
        extent = extent.unionWith(transform.apply(paintedExtent(*subview, subviewValues)));
    }
    return extent;
}

void ViewRenderer::renderContent(View& view, const LayerValues& values, double alpha)
{
    cairo_t* cr = m_context.cairo();
    bool group = alpha < 1;
    if (group) {
        // The group's surface need only cover what the view and its subviews can paint, not the
        // whole target; a full-screen group per faded view would cost more than the drawing.
        auto extent = paintedExtent(view, values);
        // Nothing of it shows; a pass that collects native views must still walk it.
        if (m_plane == Plane::All && !mayPaint(extent))
            return;
        cairo_save(cr);
        cairo_rectangle(cr, extent.origin.x, extent.origin.y, extent.size.width, extent.size.height);
        cairo_clip(cr);
        cairo_push_group(cr);
    }
    if (values.masksToBounds) {
        cairo_rectangle(cr, values.bounds.origin.x, values.bounds.origin.y, values.bounds.size.width,
                        values.bounds.size.height);
        cairo_clip(cr);
    }

    auto* native = m_plane != Plane::All ? dynamic_cast<NativeView*>(&view) : nullptr;
    if (native) {
        auto toScreen = currentTransform(cr).concat(m_deviceToScreen);
        double cumulativeAlpha = alpha;
        for (auto superview = view.superview(); superview; superview = superview->superview())
            cumulativeAlpha *= superview->layer().presentationValues().opacity;
        m_nativeViews.push_back({native, toScreen.apply(values.bounds), cumulativeAlpha});
        m_passedNativeView = true;
    } else if (isDrawing() && mayPaint(values.bounds)) {
        if (values.backgroundColor && !values.backgroundColor->isClear()) {
            auto& c = *values.backgroundColor;
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            cairo_rectangle(cr, values.bounds.origin.x, values.bounds.origin.y, values.bounds.size.width,
                            values.bounds.size.height);
            cairo_fill(cr);
        }
        cairo_save(cr);
        // A view draws into its bounds as into a layer of that size: what drawRect paints beyond them
        // (a gradient fills the whole clip, a shadow falls outside) is not shown.
        cairo_rectangle(cr, values.bounds.origin.x, values.bounds.origin.y, values.bounds.size.width,
                        values.bounds.size.height);
        cairo_clip(cr);
        GraphicsContext viewContext(cr);
        view.drawRect(viewContext, values.bounds);
        cairo_restore(cr);
    }

    // Drawing may change the tree (rarely): index the live list and hold each subview while it
    // draws, which costs no copy of the list every frame.
    for (std::size_t i = 0; i < view.subviews().size(); ++i) {
        auto subview = view.subviews()[i];
        render(*subview);
    }

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }
}

} // namespace platform
