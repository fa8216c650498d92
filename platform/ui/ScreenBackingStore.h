#pragma once

#include "platform/graphics/GraphicsHandles.h"
#include "platform/ui/DamageTracker.h"
#include "platform/ui/ViewRenderer.h"

#include <vector>

namespace platform {

// The screen kept in an image at a device scale and brought up to date by redrawing only what
// changed since the last update; a host presents it by copying it out whole.
//
// While a native view is on screen every update redraws everything: which of our views fall below
// or above the native views can change without any of them changing, so damage cannot be trusted
// across the planes.
class ScreenBackingStore {
public:
    explicit ScreenBackingStore(double scale = 1);

    double scale() const { return m_scale; }
    // A new scale redraws everything at the next update.
    void setScale(double scale);

    // Redraws what changed, or everything after invalidate(), a scale change and the first time;
    // returns where the native views stand (always empty for Plane::All).
    std::vector<NativeViewPlacement> update(ViewRenderer::Plane plane = ViewRenderer::Plane::All);
    void invalidate() { m_tracker.invalidate(); }

    // What the last update redrew, in device pixels.
    const cairo_region_t* lastDamage() const { return m_lastDamage.get(); }
    cairo_surface_t* surface() const { return m_surface.get(); }

    // Copies the image into `cr` with its top left at the current origin, a screen point to a unit.
    void present(cairo_t* cr) const;

private:
    void allocateSurface();

    double m_scale;
    CairoSurfacePtr m_surface;
    DamageTracker m_tracker;
    CairoRegionPtr m_lastDamage;
};

} // namespace platform
