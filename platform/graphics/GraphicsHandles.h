/*
 * Gives each cairo and pango object the graphics code keeps a stateless deleter that calls that
 * library's own release function, and names a std::unique_ptr alias for each. One owner then
 * releases the object exactly once, on reset or at scope exit. std::unique_ptr never calls its
 * deleter on a null pointer, so an empty handle releases nothing.
 */
#pragma once

#include "platform/base/GLibPtr.h"

#include <memory>

#include <cairo.h>
#include <pango/pango.h>

namespace platform {

// Owning handles for the cairo and pango objects the graphics code keeps; GObjects use GPtr.
struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct CairoPatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
struct CairoRegionDeleter {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
struct CairoPathDeleter {
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
};
struct CairoFontOptionsDeleter {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
struct PangoFontDescriptionDeleter {
    // Font descriptions are freed outright rather than unreferenced, so the handle must hold a
    // description that nothing else frees.
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct PangoFontMetricsDeleter {
    // Metrics are reference counted; this drops the one reference the handle owns.
    void operator()(PangoFontMetrics* metrics) const { pango_font_metrics_unref(metrics); }
};

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using CairoPatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;
using CairoRegionPtr = std::unique_ptr<cairo_region_t, CairoRegionDeleter>;
using CairoPathPtr = std::unique_ptr<cairo_path_t, CairoPathDeleter>;
using CairoFontOptionsPtr = std::unique_ptr<cairo_font_options_t, CairoFontOptionsDeleter>;
using PangoFontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;
using PangoFontMetricsPtr = std::unique_ptr<PangoFontMetrics, PangoFontMetricsDeleter>;

} // namespace platform
