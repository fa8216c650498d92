/*
 * Checks that Image encodes and decodes pictures. Pictures are built on cairo surfaces or with
 * gdk-pixbuf, turned into PNG or JPEG bytes, and read back through imageWithData. That must return
 * the same size and pixels, or nothing when the bytes are empty, cut short, corrupt, in a format
 * it does not take, or too large. Helpers make a two-pixel surface with partial alpha, a
 * single-colour JPEG and a noisy PNG whose data spans many bytes; expectColor compares each
 * channel within a tolerance. imageInRect is checked for widening fractional rectangles to whole
 * pixels and clipping them to the picture.
 */
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

using namespace platform;

namespace {

// A 2 x 1 picture: an opaque red pixel and a half-transparent blue one.
std::shared_ptr<const Image> twoPixelImage()
{
    // ARGB32 has an alpha channel, so the half-transparent second pixel survives and the decoded
    // copy can be reported as not opaque.
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1));
    CairoPtr cr(cairo_create(surface.get()));
    cairo_set_source_rgba(cr.get(), 1, 0, 0, 1);
    cairo_rectangle(cr.get(), 0, 0, 1, 1);
    cairo_fill(cr.get());
    cairo_set_source_rgba(cr.get(), 0, 0, 1, 0.5);
    cairo_rectangle(cr.get(), 1, 0, 1, 1);
    cairo_fill(cr.get());
    // The drawing context is released first, so no context still draws into the surface when Image
    // adopts it.
    cr.reset();
    return Image::adoptSurface(std::move(surface));
}

Data jpegBytes(int width, int height)
{
    // FALSE means no alpha channel, so the decoded JPEG is expected to be opaque.
    GPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0x00C000FF); // green
    GPtr<char> buffer;
    gsize size = 0;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(
        gdk_pixbuf_save_to_buffer(pixbuf.get(), outPtr(buffer), &size, "jpeg", nullptr, "quality", "95", nullptr));
    return Data(buffer.get(), buffer.get() + size);
}

// A 64 x 64 picture of many colours, so that its coded data runs over many bytes.
Data noisyPng()
{
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64));
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    std::uint32_t seed = 12345;
    for (int i = 0; i < 64 * 64; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is forced to 0xFF so every pixel is fully opaque; with full alpha, any
        // premultiplied colour value in the low 24 bits is valid.
        pixels[i] = 0xFF000000u | (seed >> 8);
    }
    // The pixels were written through the raw data pointer behind cairo's back, so the surface
    // must be marked dirty before it is encoded.
    cairo_surface_mark_dirty(surface.get());
    return Image::adoptSurface(std::move(surface))->pngRepresentation();
}

// A 1 x 1 GIF whose only colour is red.
const Data redGif
    = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
       0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

void expectColor(Color actual, Color expected, double tolerance = 0.02)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

} // namespace

TEST(Image, PngRoundTripKeepsSizeAndPixels)
{
    auto image = twoPixelImage();
    ASSERT_TRUE(image);
    Data png = image->pngRepresentation();
    ASSERT_GT(png.size(), 8u);

    auto decoded = Image::imageWithData(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (Size {2, 1}));
    EXPECT_FALSE(decoded->isOpaque());
    expectColor(decoded->colorAt(0, 0), Color::redColor());
    expectColor(decoded->colorAt(1, 0), Color::blueColor().colorWithAlphaComponent(0.5));
    // A read one past the right edge gives clear rather than failing.
    expectColor(decoded->colorAt(2, 0), Color::clearColor());
}

TEST(Image, DecodesJpegAndGif)
{
    auto jpeg = Image::imageWithData(jpegBytes(30, 20));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), (Size {30, 20}));
    EXPECT_TRUE(jpeg->isOpaque());
    // JPEG is lossy, so the green is compared with a wider tolerance of 0.05.
    expectColor(jpeg->colorAt(15, 10), Color::colorWithRGBA(0, 0xC0 / 255.0, 0), 0.05);

    auto gif = Image::imageWithData(redGif);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->size(), (Size {1, 1}));
    expectColor(gif->colorAt(0, 0), Color::redColor());
}

TEST(Image, BodiesThatDoNotDecodeGiveNothing)
{
    Data png = twoPixelImage()->pngRepresentation();
    Data jpeg = jpegBytes(40, 40);
    Data noisy = noisyPng();
    // The whole noisy PNG must decode, so the cut copies below fail because of the cut and not
    // because of the picture.
    ASSERT_TRUE(Image::imageWithData(noisy));
    struct Case {
        const char* name;
        Data bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", dataFromString("<html>not a picture</html>")},
        {"png signature only", Data(png.begin(), png.begin() + 8)},
        {"png cut in half", Data(png.begin(), png.begin() + png.size() / 2)},
        {"jpeg cut short", Data(jpeg.begin(), jpeg.begin() + 100)},
        {"gif header only", Data(redGif.begin(), redGif.begin() + 13)},
        // The decoder gives back the rows it got from these; they are still pictures cut short.
        {"png cut after 60 bytes", Data(noisy.begin(), noisy.begin() + 60)},
        {"png cut in the middle of its data", Data(noisy.begin(), noisy.begin() + noisy.size() / 2)},
        {"png without its end chunk", Data(noisy.begin(), noisy.end() - 12)},
        {"jpeg without its end marker", Data(jpeg.begin(), jpeg.end() - 2)},
        {"png signature then garbage",
         [&] {
             Data d(png.begin(), png.begin() + 8);
             // Keeps the eight signature bytes and pads the rest up to 200 bytes with 0xAB, so
             // only what follows the signature is wrong.
             d.resize(200, 0xAB);
             return d;
         }()},
        // Formats other decoders would take are not accepted.
        {"bmp", dataFromString("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Image::imageWithData(c.bytes)) << c.name;
}

TEST(Image, RefusesOversizedPictures)
{
    auto encode = [](int width, int height) {
        // A new surface is blank, so it encodes small and only its width is tested: exactly
        // maximumSide is accepted and one more is refused.
        CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        return Image::adoptSurface(std::move(surface))->pngRepresentation();
    };
    EXPECT_TRUE(Image::imageWithData(encode(Image::maximumSide, 1)));
    EXPECT_FALSE(Image::imageWithData(encode(Image::maximumSide + 1, 1)));
}

TEST(Image, CutsAPixelRectangle)
{
    // RGB24 has no alpha, so the cut is expected to be opaque.
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
    CairoPtr cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // One black pixel at (2, 1) on white; in a cut starting at (1, 1) it lands at (1, 0).
    cairo_rectangle(cr.get(), 2, 1, 1, 1);
    cairo_fill(cr.get());
    cr.reset();
    auto image = Image::adoptSurface(std::move(surface));

    auto cut = image->imageInRect(Rect(1.5, 1, 2, 2)); // widened outwards to whole pixels: (1, 1, 3, 2)
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), (Size {3, 2}));
    EXPECT_TRUE(cut->isOpaque());
    expectColor(cut->colorAt(0, 0), Color::whiteColor());
    expectColor(cut->colorAt(1, 0), Color::blackColor());
    expectColor(cut->colorAt(1, 1), Color::whiteColor());

    // The rectangle reaches past the 4 x 4 picture, so only the pixel at (3, 3) is kept.
    auto clipped = image->imageInRect(Rect(3, 3, 10, 10));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->size(), (Size {1, 1}));
    // This one starts at x 4, the right edge, so it overlaps nothing and no image is returned; a
    // null rectangle gives none either.
    EXPECT_FALSE(image->imageInRect(Rect(4, 0, 2, 2)));
    EXPECT_FALSE(image->imageInRect(Rect::null()));
}
