/*
 * Draws the network's PNG pictures in memory with cairo and keeps their bytes by path. The
 * constructor draws the browser back and forward icons, each in an enabled and a "_disable" form,
 * one badged icon per action and a 1×1 transparent pixel. addAdPicture adds catalog pictures
 * later, and find hands out the stored bytes. Every picture is produced by drawPNG. Every glyph
 * goes through drawGlyph, which looks its name up in kGlyphs and sets the shared stroke style
 * first.
 */
#include "tools/adnet/PictureStore.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace adnet {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

constexpr int kBrowserIconSide = 24;
constexpr int kActionIconSide = 30;
constexpr double kGlyphShare = 0.62; // of the picture's smaller side
constexpr PictureStore::Colour kEnabledIconColour {1, 1, 1, 1};
constexpr PictureStore::Colour kDisabledIconColour {0.55, 0.55, 0.55, 0.6};
constexpr PictureStore::Colour kActionBadgeColour {0, 0, 0, 0.35};

// Glyph of each action icon; the icon's file name is the action.
constexpr std::pair<std::string_view, std::string_view> kActionIcons[] = {
    {"url", "globe"}, {"canvas", "frame"}, {"call", "phone"}, {"contact", "person"},
    {"app", "app"},   {"itunes", "note"},  {"video", "play"},
};

void setColour(cairo_t* cr, const PictureStore::Colour& c)
{
    cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
}

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // The radius is limited to half the smaller side: w 100, h 40 and r 30 give r 20, a pill
    // shape. A radius of 0 or less draws a plain rectangle.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    constexpr double kQuarter = std::numbers::pi / 2;
    // A new sub-path keeps the first arc from being joined by a line to the current point. The
    // arcs then run clockwise from the top-right corner, because cairo's y axis points down.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kQuarter, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kQuarter);
    cairo_arc(cr, x + r, y + h - r, r, kQuarter, 2 * kQuarter);
    cairo_arc(cr, x + r, y + r, r, 2 * kQuarter, 3 * kQuarter);
    cairo_close_path(cr);
}

// Each glyph is drawn centred on (cx, cy) with half side h, in the current source, with round caps
// and joins and a line width of `stroke` already set.

void drawLips(cairo_t* cr, double cx, double cy, double h, double)
{
    // Upper lip with its bow, then the lower lip.
    cairo_move_to(cr, cx - h, cy);
    cairo_curve_to(cr, cx - h * 0.6, cy - h * 0.7, cx - h * 0.25, cy - h * 0.75, cx, cy - h * 0.35);
    cairo_curve_to(cr, cx + h * 0.25, cy - h * 0.75, cx + h * 0.6, cy - h * 0.7, cx + h, cy);
    cairo_curve_to(cr, cx + h * 0.5, cy - h * 0.05, cx - h * 0.5, cy - h * 0.05, cx - h, cy);
    cairo_fill(cr);
    cairo_move_to(cr, cx - h, cy + h * 0.08);
    cairo_curve_to(cr, cx - h * 0.5, cy + h * 0.12, cx + h * 0.5, cy + h * 0.12, cx + h, cy + h * 0.08);
    cairo_curve_to(cr, cx + h * 0.6, cy + h * 0.8, cx - h * 0.6, cy + h * 0.8, cx - h, cy + h * 0.08);
    cairo_fill(cr);
}

void drawHeart(cairo_t* cr, double cx, double cy, double h, double)
{
    // Starts at the bottom tip and draws each half as one curve up to the notch at cy - 0.35h.
    cairo_move_to(cr, cx, cy + h * 0.85);
    cairo_curve_to(cr, cx - h * 1.2, cy, cx - h * 0.6, cy - h * 1.0, cx, cy - h * 0.35);
    cairo_curve_to(cr, cx + h * 0.6, cy - h * 1.0, cx + h * 1.2, cy, cx, cy + h * 0.85);
    cairo_fill(cr);
}

void drawStar(cairo_t* cr, double cx, double cy, double h, double)
{
    // Ten points alternate between the outer radius h and the inner radius 0.42h. They are 36
    // degrees apart, starting straight up at -90 degrees.
    for (int i = 0; i < 10; ++i) {
        double radius = (i % 2 == 0) ? h : h * 0.42;
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        double x = cx + radius * std::cos(angle);
        double y = cy + radius * std::sin(angle);
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawCircle(cairo_t* cr, double cx, double cy, double h, double)
{
    cairo_arc(cr, cx, cy, h * 0.8, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

void drawGlobe(cairo_t* cr, double cx, double cy, double h, double)
{
    cairo_arc(cr, cx, cy, h * 0.85, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    cairo_save(cr);
    // The ellipse path is built under the scale and stroked after the restore. The path keeps its
    // 0.4 width, but the line is not thinned by the scale.
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 0.4, 1);
    cairo_arc(cr, 0, 0, h * 0.85, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - h * 0.85, cy);
    cairo_line_to(cr, cx + h * 0.85, cy);
    cairo_stroke(cr);
}

void drawFrame(cairo_t* cr, double cx, double cy, double h, double)
{
    roundedRectangle(cr, cx - h * 0.85, cy - h * 0.7, h * 1.7, h * 1.4, h * 0.2);
    cairo_stroke(cr);
    cairo_rectangle(cr, cx - h * 0.45, cy - h * 0.3, h * 0.9, h * 0.6);
    cairo_fill(cr);
}

void drawPhone(cairo_t* cr, double cx, double cy, double h, double stroke)
{
    // The wider line lasts only for this glyph, because drawGlyph restores its saved state
    // afterwards.
    cairo_set_line_width(cr, stroke * 1.6);
    cairo_arc(cr, cx + h * 0.35, cy - h * 0.35, h * 0.95, std::numbers::pi * 0.55, std::numbers::pi * 0.95);
    cairo_stroke(cr);
    cairo_arc(cr, cx - h * 0.55, cy - h * 0.2, h * 0.22, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_arc(cr, cx + h * 0.2, cy + h * 0.55, h * 0.22, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

void drawPerson(cairo_t* cr, double cx, double cy, double h, double)
{
    cairo_arc(cr, cx, cy - h * 0.35, h * 0.35, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy + h * 0.9, h * 0.75, std::numbers::pi, 2 * std::numbers::pi);
    cairo_fill(cr);
}

void drawApp(cairo_t* cr, double cx, double cy, double h, double)
{
    roundedRectangle(cr, cx - h * 0.85, cy - h * 0.85, h * 1.7, h * 1.7, h * 0.4);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy - h * 0.5);
    cairo_line_to(cr, cx + h * 0.45, cy + h * 0.45);
    cairo_line_to(cr, cx - h * 0.45, cy + h * 0.45);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawNote(cairo_t* cr, double cx, double cy, double h, double)
{
    cairo_save(cr);
    // Only the oval note head is drawn under the scale. The stem and flag are drawn after the
    // restore, in unscaled coordinates.
    cairo_translate(cr, cx - h * 0.3, cy + h * 0.55);
    cairo_scale(cr, 1.3, 1);
    cairo_arc(cr, 0, 0, h * 0.28, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_move_to(cr, cx + h * 0.05, cy + h * 0.55);
    cairo_line_to(cr, cx + h * 0.05, cy - h * 0.8);
    cairo_curve_to(cr, cx + h * 0.4, cy - h * 0.6, cx + h * 0.6, cy - h * 0.4, cx + h * 0.5, cy - h * 0.1);
    cairo_stroke(cr);
}

void drawPlay(cairo_t* cr, double cx, double cy, double h, double)
{
    cairo_arc(cr, cx, cy, h * 0.85, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - h * 0.3, cy - h * 0.45);
    cairo_line_to(cr, cx + h * 0.5, cy);
    cairo_line_to(cr, cx - h * 0.3, cy + h * 0.45);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A triangle pointing left (direction -1) or right (1).
void drawArrow(cairo_t* cr, double cx, double cy, double h, double direction)
{
    // With direction -1 the tip is at cx - 0.7h and the base at cx + 0.5h, so the triangle points
    // left; direction 1 mirrors it.
    cairo_move_to(cr, cx + direction * h * 0.7, cy);
    cairo_line_to(cr, cx - direction * h * 0.5, cy - h * 0.75);
    cairo_line_to(cr, cx - direction * h * 0.5, cy + h * 0.75);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawBack(cairo_t* cr, double cx, double cy, double h, double)
{
    drawArrow(cr, cx, cy, h, -1);
}

void drawForward(cairo_t* cr, double cx, double cy, double h, double)
{
    drawArrow(cr, cx, cy, h, 1);
}

void drawMagnifier(cairo_t* cr, double cx, double cy, double h, double stroke)
{
    cairo_arc(cr, cx - h * 0.2, cy - h * 0.2, h * 0.5, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    // The handle is drawn 1.5 times thicker than the lens ring; drawGlyph's restore undoes the
    // width.
    cairo_set_line_width(cr, stroke * 1.5);
    cairo_move_to(cr, cx + h * 0.18, cy + h * 0.18);
    cairo_line_to(cr, cx + h * 0.75, cy + h * 0.75);
    cairo_stroke(cr);
}

using GlyphDrawer = void (*)(cairo_t* cr, double cx, double cy, double h, double stroke);

// The glyphs a picture may name; "none" draws nothing.
constexpr std::pair<std::string_view, GlyphDrawer> kGlyphs[] = {
    {"none", nullptr},      {"lips", drawLips},       {"heart", drawHeart},         {"star", drawStar},
    {"circle", drawCircle}, {"globe", drawGlobe},     {"frame", drawFrame},         {"phone", drawPhone},
    {"person", drawPerson}, {"app", drawApp},         {"note", drawNote},           {"play", drawPlay},
    {"back", drawBack},     {"forward", drawForward}, {"magnifier", drawMagnifier},
};

// Draws `glyph` centred on (cx, cy) within a square of side `s`, in the current source.
void drawGlyph(cairo_t* cr, std::string_view glyph, double cx, double cy, double s)
{
    // The stroke is a tenth of the square, and at least one unit. A 24-pixel browser icon gives s
    // 14.88, h 7.44 and a stroke of about 1.49.
    const double stroke = std::max(1.0, s / 10);
    // Save and restore keep the line settings, and any width a drawer changes, from reaching the
    // caller.
    cairo_save(cr);
    cairo_set_line_width(cr, stroke);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // An unknown name and "none" both draw nothing.
    for (auto [name, draw] : kGlyphs)
        if (name == glyph && draw)
            draw(cr, cx, cy, s / 2, stroke);
    cairo_restore(cr);
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length)
{
    // Always reports success, so cairo passes every chunk of the PNG and the chunks build up in
    // order.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Runs `draw` on a transparent ARGB surface and returns the PNG bytes.
template <typename Draw> std::string drawPNG(int width, int height, Draw draw)
{
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    {
        // The context lives in its own block so that it is destroyed before the surface is flushed
        // and encoded.
        ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
        draw(cr.get());
    }
    cairo_surface_flush(surface.get());
    std::string png;
    cairo_surface_write_to_png_stream(surface.get(), appendToString, &png);
    return png;
}

std::string drawIcon(int side, std::string_view glyph, const PictureStore::Colour& colour,
                     const PictureStore::Colour* badge)
{
    return drawPNG(side, side, [&](cairo_t* cr) {
        const double c = side / 2.0;
        if (badge) {
            setColour(cr, *badge);
            // The badge radius is half the side less half a pixel, so its edge stays inside the
            // picture: 14.5 for a 30-pixel action icon.
            cairo_arc(cr, c, c, c - 0.5, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
        }
        setColour(cr, colour);
        // The glyph square is 62% of the side, for example 18.6 for a 30-pixel icon.
        drawGlyph(cr, glyph, c, c, side * kGlyphShare);
    });
}

} // namespace

PictureStore::PictureStore()
{
    const std::string browser(kBrowserIconFolder);
    for (std::string_view direction : {"back", "forward"}) {
        std::string name(direction);
        // Each path is the folder, the name and ".png", for example back.png and back_disable.png
        // in the browser icon folder.
        m_byPath[browser + name + ".png"] = drawIcon(kBrowserIconSide, direction, kEnabledIconColour, nullptr);
        m_byPath[browser + name + "_disable.png"] = drawIcon(kBrowserIconSide, direction, kDisabledIconColour, nullptr);
    }
    const std::string actions(kActionIconFolder);
    // An action icon is named after the action but drawn with that action's glyph, so url.png
    // shows the globe.
    for (auto [action, glyph] : kActionIcons)
        m_byPath[actions + std::string(action) + ".png"]
            = drawIcon(kActionIconSide, glyph, kEnabledIconColour, &kActionBadgeColour);
    // A drawing step that does nothing leaves the 1×1 surface cleared, giving a single transparent
    // pixel.
    m_pixel = drawPNG(1, 1, [](cairo_t*) {});
}

bool PictureStore::isKnownGlyph(std::string_view glyph)
{
    // The list includes "none", so a picture may ask for no glyph.
    return std::ranges::any_of(kGlyphs, [&](const auto& entry) { return entry.first == glyph; });
}

void PictureStore::addAdPicture(const std::string& name, const Spec& spec)
{
    // A picture added again under the same name replaces the earlier bytes.
    m_byPath[std::string(kAdPictureFolder) + name + ".png"] = drawPNG(spec.width, spec.height, [&](cairo_t* cr) {
        const double w = spec.width;
        const double h = spec.height;
        roundedRectangle(cr, 0, 0, w, h, spec.cornerRadius);
        // The gradient runs vertically, from the top colour at y 0 to the bottom colour at y h,
        // and fills the rounded rectangle. The unique_ptr releases the pattern when the lambda
        // ends.
        std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> gradient(
            cairo_pattern_create_linear(0, 0, 0, h), cairo_pattern_destroy);
        cairo_pattern_add_color_stop_rgba(gradient.get(), 0, spec.top[0], spec.top[1], spec.top[2], spec.top[3]);
        cairo_pattern_add_color_stop_rgba(gradient.get(), 1, spec.bottom[0], spec.bottom[1], spec.bottom[2],
                                          spec.bottom[3]);
        cairo_set_source(cr, gradient.get());
        cairo_fill(cr);
        setColour(cr, spec.glyphColour);
        // The glyph is centred, and its square is 62% of the smaller side: a 320 by 50 picture
        // gives 31.
        drawGlyph(cr, spec.glyph, w / 2, h / 2, std::min(w, h) * kGlyphShare);
    });
}

const std::string* PictureStore::find(std::string_view path) const
{
    auto it = m_byPath.find(path);
    // Returns null for an unknown path; otherwise a pointer to the stored bytes, not a copy.
    return it == m_byPath.end() ? nullptr : &it->second;
}

} // namespace adnet
