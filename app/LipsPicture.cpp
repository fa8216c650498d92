/*
 * Draws the two lip pictures with cairo: pale lips, and a redder kiss with a white shine. Both
 * pictures come from one draw routine that fills and outlines the upper lip, then the lower lip,
 * and draws a highlight if asked. Each picture is drawn once, on the first call, and the same
 * image is shared by every later call.
 */
#include "app/LipsPicture.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

#include <cairo.h>
#include <glib.h>

namespace lipmeter {

namespace {

// RGB triples from 0 to 1: upper fill, lower fill and outline.
struct LipColors {
    double upper[3];
    double lower[3];
    double line[3];
};

// Upper and lower lip as two closed curves in a 220 x 120 box, mouth line at y 58.
void upperLipPath(cairo_t* cr)
{
    cairo_move_to(cr, 10, 60);
    // The upper lip rises to peaks near x 90 and 130 with a dip at x 110, then its lower edge
    // returns along the mouth line.
    cairo_curve_to(cr, 40, 40, 65, 12, 90, 14);
    cairo_curve_to(cr, 100, 15, 106, 24, 110, 28);
    cairo_curve_to(cr, 114, 24, 120, 15, 130, 14);
    cairo_curve_to(cr, 155, 12, 180, 40, 210, 60);
    cairo_curve_to(cr, 170, 62, 140, 56, 110, 60);
    cairo_curve_to(cr, 80, 56, 50, 62, 10, 60);
    cairo_close_path(cr);
}

void lowerLipPath(cairo_t* cr)
{
    cairo_move_to(cr, 10, 60);
    // The top edge follows the mouth line; the lower curve bottoms out at y 110.
    cairo_curve_to(cr, 50, 64, 80, 62, 110, 66);
    cairo_curve_to(cr, 140, 62, 170, 64, 210, 60);
    cairo_curve_to(cr, 180, 95, 150, 110, 110, 110);
    cairo_curve_to(cr, 70, 110, 40, 95, 10, 60);
    cairo_close_path(cr);
}

std::shared_ptr<const platform::Image> draw(const LipColors& colors, bool shine)
{
    platform::ImageContext image(LipsPicture::kSize);
    cairo_t* cr = image.context().cairo();
    // This width and the round joins apply to both outlines.
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    upperLipPath(cr);
    cairo_set_source_rgb(cr, colors.upper[0], colors.upper[1], colors.upper[2]);
    // fill_preserve keeps the path so that the stroke can outline the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, colors.line[0], colors.line[1], colors.line[2]);
    cairo_stroke(cr);

    lowerLipPath(cr);
    cairo_set_source_rgb(cr, colors.lower[0], colors.lower[1], colors.lower[2]);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, colors.line[0], colors.line[1], colors.line[2]);
    cairo_stroke(cr);

    if (shine) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
        cairo_save(cr);
        // Scaling a unit circle gives an ellipse 48 wide and 14 high, centred at (125, 88) on the
        // lower lip, right of the centre.
        cairo_translate(cr, 125, 88);
        cairo_scale(cr, 24, 7);
        cairo_arc(cr, 0, 0, 1, 0, 2 * G_PI);
        // Restoring the matrix before the fill leaves the path already built, and the fill uses
        // the 0.45 white set above.
        cairo_restore(cr);
        cairo_fill(cr);
    }
    return image.takeImage();
}

} // namespace

std::shared_ptr<const platform::Image> LipsPicture::lips()
{
    // The static is drawn once, and C++ initialises it only once even when several threads call at
    // the same time.
    static const auto picture = draw({{0.85, 0.36, 0.45}, {0.93, 0.45, 0.53}, {0.55, 0.12, 0.2}}, false);
    return picture;
}

std::shared_ptr<const platform::Image> LipsPicture::kiss()
{
    // Darker reds than lips, with the shine turned on.
    static const auto picture = draw({{0.8, 0.02, 0.12}, {0.9, 0.05, 0.16}, {0.45, 0, 0.05}}, true);
    return picture;
}

} // namespace lipmeter
