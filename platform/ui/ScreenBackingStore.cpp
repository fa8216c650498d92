#include "platform/ui/ScreenBackingStore.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenRenderer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Beyond this many separate boxes one box around them all costs less than a pass for each.
constexpr std::size_t maximumBoxes = 8;

bool touch(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

cairo_rectangle_int_t boxAround(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b)
{
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// The damage as boxes that neither overlap nor touch, each drawn in a pass clipped to it alone: cairo
// composites under a clip of one pixel-aligned box exactly as without a clip, while a clip of several
// boxes goes through a mask and can round differently from the full frame it patches.
std::vector<cairo_rectangle_int_t> separateBoxes(const cairo_region_t* region)
{
    std::vector<cairo_rectangle_int_t> boxes(std::size_t(cairo_region_num_rectangles(region)));
    for (std::size_t i = 0; i < boxes.size(); ++i)
        cairo_region_get_rectangle(region, int(i), &boxes[i]);
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                if (touch(boxes[i], boxes[j])) {
                    boxes[i] = boxAround(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    if (boxes.size() > maximumBoxes) {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(region, &extents);
        boxes.assign(1, extents);
    }
    return boxes;
}

} // namespace

ScreenBackingStore::ScreenBackingStore(double scale)
    : m_scale(scale)
    , m_lastDamage(cairo_region_create())
{
    allocateSurface();
}

void ScreenBackingStore::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    allocateSurface();
}

void ScreenBackingStore::allocateSurface()
{
    m_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(Screen::size.width * m_scale)),
                                               int(std::ceil(Screen::size.height * m_scale))));
    m_tracker.invalidate();
}

std::vector<NativeViewPlacement> ScreenBackingStore::update(ViewRenderer::Plane plane)
{
    m_lastDamage = m_tracker.collectDamage(m_scale);
    bool nativeViews = m_tracker.sawNativeViews();
    if (nativeViews) {
        cairo_rectangle_int_t whole {0, 0, cairo_image_surface_get_width(m_surface.get()),
                                     cairo_image_surface_get_height(m_surface.get())};
        m_lastDamage.reset(cairo_region_create_rectangle(&whole));
        // What this pass leaves to another plane is missing from the image; the update after the
        // native views have gone must not build on it.
        m_tracker.invalidate();
    } else if (cairo_region_is_empty(m_lastDamage.get())) {
        Screen::main().didRedraw();
        return {};
    }

    auto boxes = separateBoxes(m_lastDamage.get());
    std::vector<NativeViewPlacement> placements;
    m_lastDamage.reset(cairo_region_create());
    for (auto& box : boxes) {
        cairo_region_union_rectangle(m_lastDamage.get(), &box);
        CairoPtr cr(cairo_create(m_surface.get()));
        cairo_rectangle(cr.get(), box.x, box.y, box.width, box.height);
        cairo_clip(cr.get());
        cairo_scale(cr.get(), m_scale, m_scale);
        GraphicsContext context(cr.get());
        // Without native views every plane draws the same, and Plane::All may skip whole faded groups
        // that lie outside the box.
        placements = ScreenRenderer::render(context, nativeViews ? plane : ViewRenderer::Plane::All);
    }
    cairo_surface_flush(m_surface.get());
    return placements;
}

void ScreenBackingStore::present(cairo_t* cr) const
{
    cairo_save(cr);
    cairo_scale(cr, 1 / m_scale, 1 / m_scale);
    cairo_set_source_surface(cr, m_surface.get(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(m_surface.get()),
                    cairo_image_surface_get_height(m_surface.get()));
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace platform
