/*
 * Implements GraphicsContext on cairo. Transforms, path building and painting go to the wrapped
 * cairo_t, while stroke and fill colours and the global alpha live in m_state and are applied only
 * when something is painted. saveGState and restoreGState keep cairo's stack and m_savedStates at
 * the same depth. Operations that build their own shape in cairo's path (rectangle fills,
 * rectangle clips, gradients, pictures, text) wrap it in a PathKeeper so the caller's path comes
 * back afterwards. Several of them bracket changes to the operator, transform or clip with
 * cairo_save and cairo_restore.
 */
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Keeps the current path across an operation that needs cairo's path for itself, since the
// platform's rectangle fills, clips to rectangles and picture drawing do not touch the path.
class PathKeeper {
public:
    // Copies the path only when there is one, then clears it so the operation starts from an empty
    // path.
    explicit PathKeeper(cairo_t* cr)
        : m_cr(cr)
    {
        if (cairo_has_current_point(cr)) {
            m_path.reset(cairo_copy_path(cr));
            cairo_new_path(cr);
        }
    }
    ~PathKeeper()
    {
        // Always clears whatever the operation left behind, then re-adds the saved path if there
        // was one, so the caller's path comes back on every way out of the scope.
        cairo_new_path(m_cr);
        if (m_path)
            cairo_append_path(m_cr, m_path.get());
    }
    PathKeeper(const PathKeeper&) = delete;
    PathKeeper& operator=(const PathKeeper&) = delete;

private:
    cairo_t* m_cr;
    CairoPathPtr m_path;
};

// Passes the fields in cairo_matrix_init's order (xx, yx, xy, yy, x0, y0). ctm() reads them back
// in the same order, so the two convert back and forth consistently.
cairo_matrix_t toCairo(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

} // namespace

// Takes a reference of its own on cr with cairo_reference.
GraphicsContext::GraphicsContext(cairo_t* cr)
    : m_cr(cairo_reference(cr))
{
}

GraphicsContext::~GraphicsContext() = default;

void GraphicsContext::saveGState()
{
    // The cairo save and the push onto m_savedStates always happen together, so each restore can
    // undo both.
    cairo_save(m_cr.get());
    m_savedStates.push_back(m_state);
}

void GraphicsContext::restoreGState()
{
    // An unbalanced restore is ignored, as the platform did, rather than corrupting cairo's stack.
    if (m_savedStates.empty())
        return;
    // cairo's restore would also drop the path, which is not part of the graphics state here.
    CairoPathPtr path;
    if (cairo_has_current_point(m_cr.get()))
        path.reset(cairo_copy_path(m_cr.get()));
    cairo_restore(m_cr.get());
    // Pops the colours and alpha along with cairo's transform, clip and line settings.
    m_state = m_savedStates.back();
    m_savedStates.pop_back();
    if (path) {
        cairo_new_path(m_cr.get());
        cairo_append_path(m_cr.get(), path.get());
    }
}

// A singular or non-finite transform would put cairo into an error state that stops all further
// drawing on the context, so such transforms are ignored.
void GraphicsContext::translate(double dx, double dy)
{
    // Only non-finite offsets are refused, since a translation is always invertible.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    cairo_translate(m_cr.get(), dx, dy);
}

void GraphicsContext::scale(double sx, double sy)
{
    // A zero factor would make the matrix singular.
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    cairo_scale(m_cr.get(), sx, sy);
}

void GraphicsContext::rotate(double radians)
{
    if (!std::isfinite(radians))
        return;
    cairo_rotate(m_cr.get(), radians);
}

void GraphicsContext::concatCTM(const AffineTransform& transform)
{
    const double values[] = {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty};
    // Every entry must be finite, and so must the determinant, which can overflow even from finite
    // entries. The matrix must also be invertible. Otherwise the call does nothing.
    if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); })
        || !std::isfinite(transform.determinant()) || !transform.isInvertible())
        return;
    cairo_matrix_t m = toCairo(transform);
    cairo_transform(m_cr.get(), &m);
}

AffineTransform GraphicsContext::ctm() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr.get(), &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::beginPath()
{
    cairo_new_path(m_cr.get());
}

void GraphicsContext::moveTo(double x, double y)
{
    cairo_move_to(m_cr.get(), x, y);
}

void GraphicsContext::lineTo(double x, double y)
{
    // Without a current point a line has no start, so the point begins a new subpath instead.
    if (!cairo_has_current_point(m_cr.get()))
        cairo_move_to(m_cr.get(), x, y);
    else
        cairo_line_to(m_cr.get(), x, y);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    cairo_t* cr = m_cr.get();
    // A negative radius adds nothing at all, unlike a zero radius, which falls through to a
    // straight line.
    if (!cairo_has_current_point(cr) || radius < 0)
        return;
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);

    // Unit vectors from the corner towards the current point and towards the second point.
    double ux = x0 - x1, uy = y0 - y1;
    double vx = x2 - x1, vy = y2 - y1;
    double uLength = std::hypot(ux, uy);
    double vLength = std::hypot(vx, vy);
    // If a point coincides with the corner or the radius is zero, the path goes straight to the
    // corner.
    if (uLength == 0 || vLength == 0 || radius == 0) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    ux /= uLength;
    uy /= uLength;
    vx /= vLength;
    vy /= vLength;
    double cross = ux * vy - uy * vx;
    double cosine = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
    // Collinear points, whether running straight on or doubling back, have no circle tangent to
    // both lines, so only a line to the corner is added.
    if (std::abs(cross) < 1e-12) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    // For example, from (0,0) with corner (10,0), end (10,10) and radius 2: u = (-1,0) and v =
    // (0,1), so the angle is pi/2. The tangent distance is 2 and the centre distance about 2.83,
    // giving centre (8,2) and tangent points (8,0) and (10,2).
    double angle = std::acos(cosine); // between the two lines, in (0, pi)
    double tangentDistance = radius / std::tan(angle / 2);
    double centreDistance = radius / std::sin(angle / 2);
    // The sum of the two unit vectors points along the bisector of the corner, on which the centre
    // lies.
    double bx = ux + vx, by = uy + vy;
    double bLength = std::hypot(bx, by);
    double cx = x1 + bx / bLength * centreDistance;
    double cy = y1 + by / bLength * centreDistance;
    double t1x = x1 + ux * tangentDistance, t1y = y1 + uy * tangentDistance;
    double t2x = x1 + vx * tangentDistance, t2y = y1 + vy * tangentDistance;
    double startAngle = std::atan2(t1y - cy, t1x - cx);
    double endAngle = std::atan2(t2y - cy, t2x - cx);

    cairo_line_to(cr, t1x, t1y);
    // The arc runs the short way round, which is the way that turns like the corner does.
    double sweep = std::remainder(endAngle - startAngle, 2 * std::numbers::pi);
    // remainder brings the difference into [-pi, pi]. In the example, start -pi/2 and end 0 give a
    // sweep of pi/2, so cairo_arc turns from heading right to heading down.
    if (sweep >= 0)
        cairo_arc(cr, cx, cy, radius, startAngle, startAngle + sweep);
    else
        cairo_arc_negative(cr, cx, cy, radius, startAngle, startAngle + sweep);
}

void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise)
{
    // A negative radius or a non-finite angle adds nothing; a zero radius is passed on to cairo.
    if (radius < 0 || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    if (clockwise)
        cairo_arc_negative(m_cr.get(), x, y, radius, startAngle, endAngle);
    else
        cairo_arc(m_cr.get(), x, y, radius, startAngle, endAngle);
}

void GraphicsContext::addRect(const Rect& rect)
{
    // Only null is rejected, so a zero-size rectangle still adds a degenerate subpath and a
    // negative size reaches cairo as it is.
    if (rect.isNull())
        return;
    cairo_rectangle(m_cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void GraphicsContext::addRoundedRect(const Rect& rect, double radius)
{
    if (rect.isEmpty())
        return;
    // The empty check above makes the upper bound positive, as std::clamp requires lo <= hi. For
    // example, a 100 x 40 rectangle clamps radius 30 to 20.
    radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    double left = rect.minX();
    double top = rect.minY();
    double right = rect.maxX();
    double bottom = rect.maxY();
    // Starts just after the top-left corner and goes round right, bottom, left and top. Each
    // addArcToPoint adds the straight side up to its corner and then the rounded corner; a zero
    // radius gives square corners.
    moveTo(left + radius, top);
    addArcToPoint(right, top, right, bottom, radius);
    addArcToPoint(right, bottom, left, bottom, radius);
    addArcToPoint(left, bottom, left, top, radius);
    addArcToPoint(left, top, right, top, radius);
    closePath();
}

void GraphicsContext::addEllipseInRect(const Rect& rect)
{
    if (rect.isEmpty())
        return;
    cairo_t* cr = m_cr.get();
    // A new subpath keeps the ellipse from being joined to the previous current point by a line.
    cairo_new_sub_path(cr);
    // The scaling is used only while the unit circle is added. cairo stores path points in device
    // space, so restoring the matrix keeps the ellipse's shape while later strokes use the
    // unscaled line width.
    cairo_save(cr);
    cairo_translate(cr, rect.midX(), rect.midY());
    cairo_scale(cr, rect.width() / 2, rect.height() / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_close_path(cr);
}

void GraphicsContext::closePath()
{
    cairo_close_path(m_cr.get());
}

bool GraphicsContext::isPathEmpty() const
{
    // Any current point, even one left by a lone moveTo, counts as a non-empty path.
    return !cairo_has_current_point(m_cr.get());
}

std::optional<Point> GraphicsContext::currentPoint() const
{
    if (!cairo_has_current_point(m_cr.get()))
        return std::nullopt;
    Point p;
    cairo_get_current_point(m_cr.get(), &p.x, &p.y);
    return p;
}

void GraphicsContext::clip()
{
    cairo_clip(m_cr.get());
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    PathKeeper keeper(m_cr.get());
    // A null rectangle clips to nothing through a zero-size rectangle, so its infinite origin
    // never reaches cairo.
    if (rect.isNull()) {
        cairo_rectangle(m_cr.get(), 0, 0, 0, 0);
    } else {
        cairo_rectangle(m_cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    }
    cairo_clip(m_cr.get());
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents(m_cr.get(), &x1, &y1, &x2, &y2);
    // cairo gives the user-space corners, which are turned into an origin and a size.
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

void GraphicsContext::setLineWidth(double width)
{
    // Negative widths become 0.
    cairo_set_line_width(m_cr.get(), std::max(0.0, width));
}

void GraphicsContext::setLineCap(LineCap cap)
{
    // Indexed by the enum's value, so these entries must stay in LineCap's order.
    static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    cairo_set_line_cap(m_cr.get(), caps[static_cast<int>(cap)]);
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    // Indexed by the enum's value, so these entries must stay in LineJoin's order.
    static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_join(m_cr.get(), joins[static_cast<int>(join)]);
}

void GraphicsContext::setAlpha(double alpha)
{
    // Only stored here. It is applied later by setSource, drawLinearGradient and drawImage rather
    // than set on cairo now.
    m_state.alpha = std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::setSource(const Color& color)
{
    // For example, a colour with alpha 0.5 under a global alpha of 0.4 is set with alpha 0.2.
    Color c = color.clamped();
    cairo_set_source_rgba(m_cr.get(), c.red, c.green, c.blue, c.alpha * m_state.alpha);
}

void GraphicsContext::strokePath()
{
    // The colour is picked at paint time, so a setStrokeColor call made after the path was built
    // still counts.
    setSource(m_state.strokeColor);
    cairo_stroke(m_cr.get());
}

void GraphicsContext::fillPath()
{
    setSource(m_state.fillColor);
    cairo_fill(m_cr.get());
}

void GraphicsContext::fillRect(const Rect& rect)
{
    // Zero-area or null rectangles paint nothing and leave the path as it is.
    if (rect.isEmpty())
        return;
    PathKeeper keeper(m_cr.get());
    cairo_rectangle(m_cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    setSource(m_state.fillColor);
    cairo_fill(m_cr.get());
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    // Only null is skipped, so a zero-width rectangle still strokes as a line.
    if (rect.isNull())
        return;
    PathKeeper keeper(m_cr.get());
    cairo_rectangle(m_cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    setSource(m_state.strokeColor);
    cairo_stroke(m_cr.get());
}

void GraphicsContext::clearRect(const Rect& rect)
{
    if (rect.isEmpty())
        return;
    PathKeeper keeper(m_cr.get());
    cairo_save(m_cr.get());
    // CLEAR ignores the source colour and alpha. The surrounding save and restore keep the
    // operator from affecting later drawing.
    cairo_set_operator(m_cr.get(), CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(m_cr.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(m_cr.get());
    cairo_restore(m_cr.get());
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options)
{
    if (gradient.isEmpty())
        return;
    cairo_t* cr = m_cr.get();
    bool before = options & GradientDrawsBeforeStartLocation;
    bool after = options & GradientDrawsAfterEndLocation;
    PathKeeper keeper(cr);
    cairo_save(cr);

    double dx = end.x - start.x, dy = end.y - start.y;
    double length = std::hypot(dx, dy);
    if (length == 0) {
        // No axis: everything lies both before the start and after the end.
        if (after || before) {
            // When both options are set, after takes precedence and the last stop's colour is
            // painted. cairo_paint covers the whole clip.
            setSource(after ? gradient.stops().back().color : gradient.stops().front().color);
            cairo_paint(cr);
        }
        // The save taken above is undone on this early return too, keeping cairo's stack level
        // with m_savedStates.
        cairo_restore(cr);
        return;
    }

    CairoPatternPtr pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    for (const Gradient::Stop& stop : gradient.stops()) {
        Color c = stop.color.clamped();
        // Each stop's alpha is multiplied by the global alpha, as setSource does for plain
        // colours.
        cairo_pattern_add_color_stop_rgba(pattern.get(), stop.location, c.red, c.green, c.blue,
                                          c.alpha * m_state.alpha);
    }
    // NONE leaves everything beyond the axis ends transparent. PAD continues the end colours both
    // ways and is trimmed below when only one side is wanted.
    cairo_pattern_set_extend(pattern.get(), before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);

    if (before != after) {
        // Padding extends both ways; cut away the side that must stay unpainted with a half-plane
        // through the start (keeping what lies after it) or the end (keeping what lies before it).
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        // reach is more than twice the distance from start or end to any point of the clip box, so
        // the quad built below spans the whole clip on the side it keeps.
        double reach = 2
            * (std::hypot(x2 - x1, y2 - y1) + std::hypot(start.x - x1, start.y - y1)
               + std::hypot(end.x - x1, end.y - y1) + 1);
        double ax = dx / length, ay = dy / length; // along the axis
        double nx = -ay, ny = ax; // across it
        // The quad has one edge through base, across the axis, and extends reach along direction.
        // With after set it covers what lies beyond start towards end; otherwise it covers what
        // lies before end.
        Point base = after ? start : end;
        double direction = after ? 1 : -1;
        cairo_move_to(cr, base.x + nx * reach, base.y + ny * reach);
        cairo_line_to(cr, base.x + nx * reach + direction * ax * reach, base.y + ny * reach + direction * ay * reach);
        cairo_line_to(cr, base.x - nx * reach + direction * ax * reach, base.y - ny * reach + direction * ay * reach);
        cairo_line_to(cr, base.x - nx * reach, base.y - ny * reach);
        cairo_close_path(cr);
        // This clip is undone by the cairo_restore below.
        cairo_clip(cr);
    }
    cairo_set_source(cr, pattern.get());
    cairo_paint(cr);
    cairo_restore(cr);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect)
{
    // Nothing is drawn for an empty rectangle or a picture without pixels; the latter would also
    // divide by zero in the scale.
    if (rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0)
        return;
    cairo_t* cr = m_cr.get();
    Rect r = rect.standardized();
    PathKeeper keeper(cr);
    cairo_save(cr);
    cairo_translate(cr, r.origin.x, r.origin.y);
    // For example, a 50 x 20 pixel picture drawn into a 100 x 40 rectangle gives sx = sy = 2.
    double sx = r.size.width / image.pixelWidth();
    double sy = r.size.height / image.pixelHeight();
    bool scaled = sx != 1 || sy != 1;
    if (scaled)
        cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, image.cairoSurface(), 0, 0);
    if (scaled) {
        // Padding keeps the edges of a stretched picture from fading into transparency.
        cairo_pattern_t* pattern = cairo_get_source(cr);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    }
    // The rectangle is in pixel units in the scaled space, so it maps exactly onto the target
    // rectangle.
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    // At full alpha the rectangle is filled directly. Otherwise it becomes a clip, so that
    // paint_with_alpha can fade the picture inside it.
    if (m_state.alpha >= 1) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, m_state.alpha);
    }
    cairo_restore(cr);
}

void GraphicsContext::drawImage(const Image& image, Point topLeft)
{
    // The rectangle takes the picture's size(), which the other overload then scales the pixels
    // into.
    drawImage(image, Rect(topLeft, image.size()));
}

Size GraphicsContext::drawTextInRect(std::string_view text, const Rect& rect, const Font& font, LineBreakMode mode,
                                     TextAlignment alignment)
{
    // Null rectangles and empty text draw nothing and report a zero size.
    if (rect.isNull() || text.empty())
        return {};
    // The layout is bounded by the standardized size, so a rectangle with a negative size still
    // gives a usable box.
    auto layout = TextLayout::layout(text, font, rect.standardized().size, 0, mode);
    drawTextLayout(*layout, rect, alignment);
    return layout->size();
}

Size GraphicsContext::drawTextAtPoint(std::string_view text, Point topLeft, const Font& font)
{
    if (text.empty())
        return {};
    auto layout
        = TextLayout::layout(text, font, Size {TextLayout::unbounded, TextLayout::unbounded}, 1, LineBreakMode::Clip);
    // The rectangle is exactly the layout's size, so left alignment places the text with no spare
    // room.
    drawTextLayout(*layout, Rect(topLeft, layout->size()), TextAlignment::Left);
    return layout->size();
}

void GraphicsContext::drawTextLayout(const TextLayout& layout, const Rect& rect, TextAlignment alignment)
{
    // Keeps the caller's path around show. The fill colour, with the global alpha, is set as
    // cairo's source for the layout to paint with.
    PathKeeper keeper(m_cr.get());
    setSource(m_state.fillColor);
    layout.show(m_cr.get(), rect, alignment);
}

} // namespace platform
