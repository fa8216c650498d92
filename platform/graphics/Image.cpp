/*
 * Turns PNG, JPEG or GIF bytes, other cairo surfaces or ready image surfaces into immutable
 * images, and crops, samples and PNG-encodes them. Decoding checks the signature, then the end
 * marker, then runs a gdk-pixbuf loader of that one type. That loader's size-prepared callback
 * flags oversized pictures through a LoaderState on the caller's stack, and the pixbuf is finally
 * converted to premultiplied cairo pixels. Code that writes pixels directly flushes the new
 * surface first and marks it dirty afterwards.
 */
#include "platform/graphics/Image.h"

#include "platform/base/Files.h"
#include "platform/base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform {

namespace {

// The loader is chosen by signature so that only the three picture kinds we accept are decoded,
// whatever other gdk-pixbuf modules are installed.
const char* loaderTypeFor(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    auto startsWith = [&](std::span<const std::uint8_t> magic) {
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    if (startsWith(png))
        return "png";
    if (startsWith(jpeg))
        return "jpeg";
    if (bytes.size() >= 6
        && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0))
        return "gif";
    return nullptr;
}

// gdk-pixbuf hands back the rows it got from a PNG or a JPEG cut short and closes without an error,
// so a picture only counts as whole when its end marker arrived: the IEND chunk of a PNG, the EOI
// marker of a JPEG (0xFF is never followed by 0xD9 inside the coded data). The GIF decoder reports
// a missing trailer itself.
bool hasEndMarker(std::string_view type, std::span<const std::uint8_t> bytes)
{
    // The predicate casts each marker char to a byte, so a char such as '\xFF', which is negative
    // where char is signed, still matches the byte 0xFF.
    auto contains = [&](std::string_view marker) {
        return std::find_end(
                   bytes.begin(), bytes.end(), marker.begin(), marker.end(),
                   [](std::uint8_t byte, char expected) { return byte == static_cast<std::uint8_t>(expected); })
            != bytes.end();
    };
    if (type == "png")
        return contains("IEND");
    if (type == "jpeg")
        return contains("\xFF\xD9");
    return true;
}

// Sides are taken as 64-bit so their product cannot overflow. For example 5000 x 5000 is exactly
// 25,000,000 and passes, while 16384 x 16384 passes the side limits but is refused by the pixel
// count.
bool isAcceptableSize(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= Image::maximumSide && height <= Image::maximumSide
        && width * height <= Image::maximumPixelCount;
}

// Shared between imageWithData and onSizePrepared through the signal's user data; it lives on
// imageWithData's stack, which outlasts the loader's writes and its close.
struct LoaderState {
    bool tooLarge {false};
};

// Runs once the loader knows the dimensions and before it allocates the pixels; it only records
// the refusal, which imageWithData checks after closing.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    if (!isAcceptableSize(width, height)) {
        static_cast<LoaderState*>(data)->tooLarge = true;
        // Keeps the loader from allocating the full picture; the result is discarded anyway.
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}

// Accepts only 8-bit RGB pixbufs with three channels, or four with alpha, and returns nullptr for
// anything else. Each pixel becomes one native 32-bit word with alpha in the top byte, which is
// how cairo's ARGB32 and RGB24 formats store it on any byte order.
CairoSurfacePtr surfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return nullptr;
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if ((hasAlpha && channels != 4) || (!hasAlpha && channels != 3))
        return nullptr;
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);

    CairoSurfacePtr surface(
        cairo_image_surface_create(hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guint8* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            std::uint32_t a = hasAlpha ? in[3] : 255;
            // Rounds to nearest: with a = 128 and c = 100, (12800 + 127) / 255 = 50; with a = 255
            // every c comes back unchanged.
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Cairo's PNG writer calls this for each chunk it produces; closure is the Data passed by
// pngRepresentation, and each call appends in order.
cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length)
{
    auto* data = static_cast<Data*>(closure);
    data->insert(data->end(), bytes, bytes + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Image::Image(CairoSurfacePtr imageSurface)
    : m_surface(std::move(imageSurface))
    , m_width(cairo_image_surface_get_width(m_surface.get()))
    , m_height(cairo_image_surface_get_height(m_surface.get()))
{
}

std::shared_ptr<const Image> Image::imageWithData(std::span<const std::uint8_t> bytes)
{
    const char* type = loaderTypeFor(bytes);
    if (!type || !hasEndMarker(type, bytes))
        return nullptr;

    GPtr<GError> error;
    GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, outPtr(error)));
    if (!loader) {
        logf("Image: no %s decoder: %s", type, error ? error->message : "unknown error");
        return nullptr;
    }
    LoaderState state;
    // Connected before writing, because the loader emits size-prepared while it parses the header
    // during the write.
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &state);

    bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), outPtr(error));
    // Closing is required even after a failed write; its verdict covers bodies cut short.
    bool closed = gdk_pixbuf_loader_close(loader.get(), outPtr(error));
    // tooLarge must be checked even when both calls succeed, since the loader then hands back a 1
    // x 1 picture.
    if (!written || !closed || state.tooLarge)
        return nullptr;

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf || !isAcceptableSize(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)))
        return nullptr;
    CairoSurfacePtr surface = surfaceFromPixbuf(pixbuf);
    if (!surface)
        return nullptr;
    return std::make_shared<const Image>(std::move(surface));
}

std::shared_ptr<const Image> Image::imageWithSurface(cairo_surface_t* source, int pixelWidth, int pixelHeight)
{
    if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS || !isAcceptableSize(pixelWidth, pixelHeight))
        return nullptr;
    // Colour-only content gets the opaque RGB24 format, so isOpaque holds for the copy; any
    // content with alpha gets ARGB32.
    cairo_format_t format
        = cairo_surface_get_content(source) == CAIRO_CONTENT_COLOR ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    CairoSurfacePtr copy(cairo_image_surface_create(format, pixelWidth, pixelHeight));
    if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    CairoPtr cr(cairo_create(copy.get()));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), source, 0, 0);
    cairo_paint(cr.get());
    // The cairo context is released before the flush, so all its drawing has reached the surface
    // that the Image takes.
    cr.reset();
    cairo_surface_flush(copy.get());
    return std::make_shared<const Image>(std::move(copy));
}

std::shared_ptr<const Image> Image::adoptSurface(CairoSurfacePtr imageSurface)
{
    // Only image surfaces are taken, because Image reads their pixel data directly.
    if (!imageSurface || cairo_surface_status(imageSurface.get()) != CAIRO_STATUS_SUCCESS
        || cairo_surface_get_type(imageSurface.get()) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    cairo_surface_flush(imageSurface.get());
    return std::make_shared<const Image>(std::move(imageSurface));
}

bool Image::isOpaque() const
{
    // Opacity is decided by format alone: an ARGB32 picture whose alphas are all 255 still reports
    // false.
    return cairo_image_surface_get_format(m_surface.get()) == CAIRO_FORMAT_RGB24;
}

ErrorOr<void> Image::writePNG(const std::string& path) const
{
    auto png = pngRepresentation();
    if (png.empty())
        return Error {"ImageErrorDomain", -1, "the picture could not be encoded as PNG"};
    return writeFileAtomically(path, png);
}

Data Image::pngRepresentation() const
{
    Data data;
    if (cairo_surface_write_to_png_stream(m_surface.get(), appendToData, &data) != CAIRO_STATUS_SUCCESS)
        return {};
    return data;
}

std::shared_ptr<const Image> Image::imageInRect(const Rect& pixelRect) const
{
    Rect area = pixelRect.integral().intersection(Rect(0, 0, m_width, m_height));
    if (area.isEmpty())
        return nullptr;
    int x = static_cast<int>(area.minX());
    int y = static_cast<int>(area.minY());
    int width = static_cast<int>(area.width());
    int height = static_cast<int>(area.height());

    cairo_format_t format = cairo_image_surface_get_format(m_surface.get());
    // The cut keeps the source's format, so its 4-byte pixels can be copied row by row with
    // memcpy, starting x pixels into each source row.
    CairoSurfacePtr cut(cairo_image_surface_create(format, width, height));
    if (cairo_surface_status(cut.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(cut.get());
    const unsigned char* source = cairo_image_surface_get_data(m_surface.get());
    int sourceStride = cairo_image_surface_get_stride(m_surface.get());
    unsigned char* target = cairo_image_surface_get_data(cut.get());
    int targetStride = cairo_image_surface_get_stride(cut.get());
    for (int row = 0; row < height; ++row) {
        std::memcpy(target + static_cast<std::ptrdiff_t>(row) * targetStride,
                    source + static_cast<std::ptrdiff_t>(y + row) * sourceStride + static_cast<std::ptrdiff_t>(x) * 4,
                    static_cast<std::size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(cut.get());
    return std::make_shared<const Image>(std::move(cut));
}

Color Image::colorAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return Color::clearColor();
    const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
    int stride = cairo_image_surface_get_stride(m_surface.get());
    std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride
                                                                  + static_cast<std::ptrdiff_t>(x) * 4);
    // The top byte of an RGB24 pixel is unused, so opaque pictures take alpha 255 instead of
    // reading it.
    double a = isOpaque() ? 255 : (pixel >> 24) & 0xFF;
    if (a == 0)
        return Color::clearColor();
    // Dividing by alpha undoes premultiplication: a stored red of 64 with alpha 128 gives 0.5,
    // with alpha about 0.502; min caps any rounding overshoot at 1.
    auto channel = [&](int shift) { return std::min(1.0, ((pixel >> shift) & 0xFF) / a); };
    return {channel(16), channel(8), channel(0), a / 255};
}

} // namespace platform
