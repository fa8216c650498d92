#pragma once

#include "platform/base/Data.h"
#include "platform/base/ErrorOr.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsHandles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

// An immutable picture: a cairo image surface in premultiplied ARGB (or RGB when opaque) whose
// pixels are its points (scale 1). Shared as std::shared_ptr<const Image>.
class Image {
public:
    // Pictures larger than this are refused rather than decoded.
    static constexpr int maximumSide = 16384;
    static constexpr std::int64_t maximumPixelCount = 25'000'000;

    // Decodes PNG, JPEG or GIF bytes (the first frame of an animated GIF). Anything else, a body
    // cut short or an oversized picture gives nullptr.
    static std::shared_ptr<const Image> imageWithData(std::span<const std::uint8_t> bytes);
    // A copy of the pixels of any cairo surface of the given pixel size (for example a rendered
    // snapshot); nullptr for an empty size or a surface in an error state.
    static std::shared_ptr<const Image> imageWithSurface(cairo_surface_t* surface, int pixelWidth, int pixelHeight);
    // Takes over an image surface without copying; nobody may draw into it afterwards.
    static std::shared_ptr<const Image> adoptSurface(CairoSurfacePtr imageSurface);

    Size size() const { return {static_cast<double>(m_width), static_cast<double>(m_height)}; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return 1; }
    bool isOpaque() const;

    // PNG bytes of the picture; empty when encoding fails.
    Data pngRepresentation() const;
    // Writes the PNG encoding to a file, replacing it whole.
    ErrorOr<void> writePNG(const std::string& path) const;
    // The pixels inside a rectangle in pixel coordinates (made whole outwards and cut to the
    // picture); nullptr when nothing of the picture lies inside.
    std::shared_ptr<const Image> imageInRect(const Rect& pixelRect) const;
    // The unpremultiplied colour of one pixel; clear outside the picture.
    Color colorAt(int x, int y) const;

    // The surface to draw from. It must not be drawn into.
    cairo_surface_t* cairoSurface() const { return m_surface.get(); }

    explicit Image(CairoSurfacePtr imageSurface);

private:
    CairoSurfacePtr m_surface;
    int m_width {0};
    int m_height {0};
};

} // namespace platform
