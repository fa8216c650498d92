#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/ui/NativeViewHost.h"

#include <memory>
#include <vector>

namespace platform {

class GraphicsContext;
class Image;
class View;
struct LayerValues;

// Draws view trees as the screen shows them now: each layer's presentation values, background,
// drawRect and sublayers, with clipping and group opacity.
//
// A host that shows native views as widgets draws in two planes: one pass for everything painted
// before the first native view, one for everything after it. The first pass also collects where the
// native views stand.
class ViewRenderer {
public:
    enum class Plane { All, BelowNativeViews, AboveNativeViews };

    // A layer this transparent is not drawn at all.
    static constexpr double invisibleOpacity = 1.0 / 512;

    // The context's current transform is taken as screen points (native view placements are
    // reported in that space).
    explicit ViewRenderer(GraphicsContext& context, Plane plane = Plane::All);

    // Draws the view placed by its position and transform in the context's current space.
    void render(View& view);
    // Draws the view in its own bounds coordinates, as a snapshot of it.
    void renderInOwnCoordinates(View& view);

    // A picture of the view and its subviews as shown now, the size of its bounds (rounded up to
    // whole points); nullptr for a view without area.
    static std::shared_ptr<const Image> snapshot(View& view);

    // Whether what is drawn now belongs to this pass's plane (for drawing outside views, such as
    // the status bar).
    bool isDrawing() const;
    const std::vector<NativeViewPlacement>& nativeViews() const { return m_nativeViews; }

    // Whether a layer that places its bounds with `transform` can be drawn: one scaled to nothing
    // (or placed at no number) shows nothing, and its matrix would put cairo in an error state that
    // ends all drawing of the frame.
    static bool isDrawableTransform(const AffineTransform& transform);
    // Whether paint in `rect` (in the context's current space) can reach the clip; what cannot is
    // not drawn at all, so that redrawing a small part of the screen costs little.
    bool mayPaint(const Rect& rect) const;

private:
    void renderContent(View& view, const LayerValues& values, double alpha);
    // The area, in the view's bounds coordinates, that the view and its subviews can paint.
    static Rect paintedExtent(const View& view, const LayerValues& values);

    GraphicsContext& m_context;
    Plane m_plane;
    AffineTransform m_deviceToScreen;
    // The clip when the renderer was made, in device space.
    std::vector<Rect> m_deviceClip;
    bool m_passedNativeView {false};
    std::vector<NativeViewPlacement> m_nativeViews;
};

} // namespace platform
