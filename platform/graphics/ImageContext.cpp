#include "platform/graphics/ImageContext.h"

#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

int pixelsFor(double points)
{
    if (!std::isfinite(points) || points <= 0)
        return 0;
    return static_cast<int>(std::min(std::ceil(points - 1e-9), double(Image::maximumSide + 1)));
}

} // namespace

ImageContext::ImageContext(Size size)
    : m_size(size)
    , m_pixelWidth(pixelsFor(size.width))
    , m_pixelHeight(pixelsFor(size.height))
{
    // An oversized picture gets a surface of nothing; drawing into it is harmless.
    bool acceptable = std::int64_t(m_pixelWidth) * m_pixelHeight <= Image::maximumPixelCount;
    m_surface.reset(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, acceptable ? m_pixelWidth : 0, acceptable ? m_pixelHeight : 0));
    if (!acceptable)
        m_pixelWidth = m_pixelHeight = 0;
    CairoPtr cr(cairo_create(m_surface.get()));
    m_context = std::make_unique<GraphicsContext>(cr.get());
}

std::shared_ptr<const Image> ImageContext::image() const
{
    if (!m_surface || m_pixelWidth == 0 || m_pixelHeight == 0)
        return nullptr;
    cairo_surface_flush(m_surface.get());
    return Image::imageWithSurface(m_surface.get(), m_pixelWidth, m_pixelHeight);
}

std::shared_ptr<const Image> ImageContext::takeImage()
{
    if (!m_surface)
        return nullptr;
    // The context keeps its cairo_t (and a reference to the surface) but the pixels are handed
    // over; drawing afterwards goes to a throwaway surface.
    CairoSurfacePtr dummy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
    CairoPtr cr(cairo_create(dummy.get()));
    m_context = std::make_unique<GraphicsContext>(cr.get());
    if (m_pixelWidth == 0 || m_pixelHeight == 0) {
        m_surface.reset();
        return nullptr;
    }
    return Image::adoptSurface(std::move(m_surface));
}

} // namespace platform
