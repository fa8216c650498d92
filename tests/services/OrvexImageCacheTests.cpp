/*
 * Exercises the on-disk image cache, which stores pictures as PNG files under exactly the given
 * name in its directory. It judges freshness by each file's modification date against the
 * simulated run loop's clock, and decodes a file again only when it has changed. The fixture gives
 * each test a simulated loop, a temporary root and a cache over orvex/image_cache inside that
 * root. Members are built in declaration order, so the directory string exists before the cache is
 * made from it.
 */
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "tests/services/OrvexServicesTesting.h"

#include <cairo.h>
#include <gtest/gtest.h>

using namespace orvex;

namespace {

// Seconds in one day, used to move the simulated clock.
constexpr double kDay = 86'400.0;

// Builds a width by height ARGB32 surface painted with one opaque colour; the cairo context is
// destroyed here while the surface itself moves into the returned image.
std::shared_ptr<const platform::Image> solidImage(int width, int height)
{
    platform::CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return platform::Image::adoptSurface(std::move(surface));
}

class OrvexImageCacheTest : public ::testing::Test {
protected:
    // Declared first so it is built before the cache and destroyed after it.
    platform::ScopedSimulatedRunLoop loop;
    TemporaryDirectory root;
    std::string directory = platform::joinPath(root.path(), "orvex/image_cache");
    OrvexServicesTesting::Owned<OrvexImageCache> cache = OrvexServicesTesting::makeImageCache(directory);
};

TEST_F(OrvexImageCacheTest, CreatesItsDirectoryAndStoresPNGUnderTheExactName)
{
    EXPECT_TRUE(platform::isDirectory(directory));
    EXPECT_FALSE(cache->imageIsInCache("back"));
    EXPECT_FALSE(cache->fetchImageNamed("back"));

    cache->storeImage(*solidImage(20, 10), "back");
    auto bytes = platform::readFile(platform::joinPath(directory, "back"));
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 8u);
    // Bytes 1 to 3 of the 8-byte PNG signature spell "PNG"; the size assertion makes those indices
    // valid.
    EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
    EXPECT_TRUE(cache->imageIsInCache("back"));
    auto fetched = cache->fetchImageNamed("back");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->pixelWidth(), 20);
    EXPECT_EQ(fetched->pixelHeight(), 10);
}

TEST_F(OrvexImageCacheTest, KeepsDownloadedPNGBytesAndEncodesAnythingElse)
{
    auto picture = solidImage(6, 3);
    const auto png = picture->pngRepresentation();
    // Bytes that are already PNG are written to disk exactly as supplied.
    cache->storeImage(*picture, "as-downloaded", png);
    EXPECT_EQ(platform::readFile(platform::joinPath(directory, "as-downloaded")), png);

    // A GIF (or any other encoding) is stored as the picture's PNG encoding.
    const platform::Data gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    cache->storeImage(*picture, "from-gif", gif);
    auto stored = platform::readFile(platform::joinPath(directory, "from-gif"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, png);
    // The fetched picture comes from the re-encoded file and keeps the original width of 6.
    ASSERT_TRUE(cache->fetchImageNamed("from-gif"));
    EXPECT_EQ(cache->fetchImageNamed("from-gif")->pixelWidth(), 6);
}

TEST_F(OrvexImageCacheTest, FreshForThirtySixDaysNotThirtySevenThoughStillFetchable)
{
    cache->storeImage(*solidImage(4, 4), "icon");
    // After 36 days the file is still fresh, and after 37 it is not, yet fetching still returns
    // the picture: staleness does not remove anything.
    loop->advanceBy(36 * kDay);
    EXPECT_TRUE(cache->imageIsInCache("icon"));
    loop->advanceBy(1 * kDay);
    EXPECT_FALSE(cache->imageIsInCache("icon"));
    EXPECT_TRUE(cache->fetchImageNamed("icon"));

    // Storing again replaces the file and restarts its period.
    cache->storeImage(*solidImage(6, 6), "icon");
    EXPECT_TRUE(cache->imageIsInCache("icon"));
    EXPECT_EQ(cache->fetchImageNamed("icon")->pixelWidth(), 6);
    // An age of exactly kFreshnessInterval still counts as fresh; one second more does not.
    loop->advanceBy(OrvexImageCache::kFreshnessInterval);
    EXPECT_TRUE(cache->imageIsInCache("icon"));
    loop->advanceBy(1);
    EXPECT_FALSE(cache->imageIsInCache("icon"));
}

TEST_F(OrvexImageCacheTest, FileDatedInTheFutureIsFresh)
{
    cache->storeImage(*solidImage(2, 2), "later");
    // A date 1000 days ahead gives a negative age, which still counts as fresh.
    platform::setFileModificationDate(platform::joinPath(directory, "later"), loop->now() + 1000 * kDay);
    EXPECT_TRUE(cache->imageIsInCache("later"));
}

TEST_F(OrvexImageCacheTest, UndecodableFileIsNoImage)
{
    platform::writeFileAtomically(platform::joinPath(directory, "broken"), std::string_view("not a picture"));
    // A file that will not decode still counts as in the cache, but fetching it yields no image.
    EXPECT_TRUE(cache->imageIsInCache("broken"));
    EXPECT_FALSE(cache->fetchImageNamed("broken"));
}

TEST_F(OrvexImageCacheTest, UnchangedFileIsDecodedOnceAndAChangedOneAgain)
{
    const auto path = platform::joinPath(directory, "icon");
    cache->storeImage(*solidImage(4, 4), "icon");
    auto first = cache->fetchImageNamed("icon");
    ASSERT_TRUE(first);
    // Equality compares the shared pointers, so an unchanged file yields the very same decoded
    // object on the second fetch.
    EXPECT_EQ(cache->fetchImageNamed("icon"), first) << "the same picture, not a second decode";

    // Stored again at the same (virtual) time, with another size: the new file is read.
    cache->storeImage(*solidImage(6, 6), "icon");
    auto replaced = cache->fetchImageNamed("icon");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->pixelWidth(), 6);

    // Replaced by bytes of the same length that no longer read as a picture, dated as before.
    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes);
    const auto modified = platform::fileModificationDate(path);
    ASSERT_TRUE(modified);
    // The length stays the same and the old date is restored, so the failed fetch below shows that
    // a matching size and date are not enough for the earlier decoded picture to be reused.
    bytes->front() = 'X';
    ASSERT_FALSE(platform::writeFileAtomically(path, *bytes).isError());
    platform::setFileModificationDate(path, *modified);
    EXPECT_FALSE(cache->fetchImageNamed("icon"));

    cache->storeImage(*solidImage(8, 8), "icon");
    ASSERT_TRUE(cache->fetchImageNamed("icon"));
    ASSERT_FALSE(platform::removeFile(path).isError());
    // After the file is removed, fetching yields nothing, even though a decoded picture was held.
    EXPECT_FALSE(cache->fetchImageNamed("icon"));
}

TEST_F(OrvexImageCacheTest, NamesThatWouldLeaveTheDirectoryAreRefused)
{
    using namespace std::string_literals;
    // A file just outside the cache that a hostile name would reach.
    const auto outside = platform::joinPath(root.path(), "orvex/victim");
    platform::writeFileAtomically(outside, std::string_view("keep"));

    // The list covers empty, leading-dot, slash-bearing, absolute and NUL-bearing names; each
    // store is dropped, and nothing is reported or fetched under that name.
    for (const std::string& name : {""s, "../victim"s, "../../x"s, ".hidden"s, ".."s, "."s, "a/b"s, "/abs"s, "a\0b"s}) {
        cache->storeImage(*solidImage(2, 2), name);
        EXPECT_FALSE(cache->imageIsInCache(name)) << name;
        EXPECT_FALSE(cache->fetchImageNamed(name)) << name;
    }
    EXPECT_EQ(platform::readFile(outside), platform::dataFromString("keep"));
    // The name "a/b" must not have created a subdirectory "a".
    EXPECT_FALSE(platform::fileExists(platform::joinPath(directory, "a")));

    // Any other name is kept exactly as given.
    for (const std::string& name : {"forward_disable"s, "icon.png"s, "with space"s, "caf\xC3\xA9"s, "a..b"s, "x."s}) {
        cache->storeImage(*solidImage(2, 2), name);
        EXPECT_TRUE(platform::fileExists(platform::joinPath(directory, name))) << name;
        EXPECT_TRUE(cache->imageIsInCache(name)) << name;
        EXPECT_TRUE(cache->fetchImageNamed(name)) << name;
    }
}

TEST(OrvexImageCacheSingleton, OneInstanceForTheProcess)
{
    TemporaryDirectory home;
    // XDG_DATA_HOME points at a temporary directory before the shared cache is asked for; the
    // check below only requires that its directory end in /orvex/image_cache.
    g_setenv("XDG_DATA_HOME", home.path().c_str(), TRUE);
    auto& first = OrvexImageCache::sharedCache();
    EXPECT_EQ(&first, &OrvexImageCache::sharedCache());
    EXPECT_EQ(OrvexImageCache::create(), nullptr);
    // rfind lands at size minus the suffix length only when the path ends with the suffix; for
    // example, a 30-character path must find it at 12, and npos never matches.
    EXPECT_EQ(first.imageCacheDirectory().rfind("/orvex/image_cache"),
              first.imageCacheDirectory().size() - std::string_view("/orvex/image_cache").size());
}

} // namespace
