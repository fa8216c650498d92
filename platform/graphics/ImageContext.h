#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsHandles.h"

#include <memory>

namespace platform {

class Image;

// An offscreen picture to draw into: a transparent ARGB surface of a size in points (one pixel a
// point, sizes rounded up), with a drawing context whose origin is its top left.
class ImageContext {
public:
    explicit ImageContext(Size size);

    GraphicsContext& context() { return *m_context; }
    Size size() const { return m_size; }

    // A copy of what has been drawn so far; nullptr for an empty or oversized context.
    std::shared_ptr<const Image> image() const;
    // Ends drawing and hands over the pixels without copying; the context draws nowhere afterwards.
    std::shared_ptr<const Image> takeImage();

private:
    Size m_size;
    int m_pixelWidth {0};
    int m_pixelHeight {0};
    CairoSurfacePtr m_surface;
    std::unique_ptr<GraphicsContext> m_context;
};

} // namespace platform
