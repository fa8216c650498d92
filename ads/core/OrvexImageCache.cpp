/*
 * Stores pictures as PNG files in one directory and reads them back, keeping decoded pictures in
 * memory. Each picture's name becomes its file name once isAcceptableImageName allows it.
 * Freshness comes from the file's modification date, which storeImage sets from the main run
 * loop's clock and imageIsInCache compares against that same clock. fetchImageNamed remembers each
 * decoded picture together with the file's identity, size and times, and decodes the file again
 * only when those change, keeping at most kMaximumFetchedPictures entries.
 */
#include "ads/core/OrvexImageCache.h"

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

OrvexImageCache::OrvexImageCache()
    : OrvexImageCache(platform::joinPath(platform::documentsDirectory(), kCacheSubdirectory))
{
}

OrvexImageCache::OrvexImageCache(std::string directory)
    : m_directory(std::move(directory))
{
    // The result is not checked; if the directory is missing, later writes fail and nothing is
    // stored.
    platform::createDirectory(m_directory);
}

bool OrvexImageCache::isAcceptableImageName(std::string_view name)
{
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

std::string OrvexImageCache::pathForName(std::string_view name) const
{
    return platform::joinPath(m_directory, name);
}

void OrvexImageCache::storeImage(const platform::Image& image, std::string_view name)
{
    storeImage(image, name, {});
}

void OrvexImageCache::storeImage(const platform::Image& image, std::string_view name,
                                 std::span<const std::uint8_t> encoded)
{
    if (!isAcceptableImageName(name))
        return;
    static constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The bytes must be longer than the eight-byte PNG signature, so a buffer of exactly eight
    // bytes is encoded again from the picture.
    const bool isPNG = encoded.size() > sizeof pngSignature
        && std::equal(std::begin(pngSignature), std::end(pngSignature), encoded.begin());
    // Declared outside the branch because `encoded` may be pointed at its bytes and must stay
    // valid until the write.
    platform::Data reencoded;
    if (!isPNG) {
        reencoded = image.pngRepresentation();
        if (reencoded.empty())
            return;
        encoded = reencoded;
    }
    const auto& png = encoded;
    const auto path = pathForName(name);
    // After a failed write the date is not set, so a file left from an earlier store keeps its old
    // freshness.
    if (platform::writeCacheFile(path, png).isError())
        return;
    // Dated by the run loop's clock, which is what freshness is measured against.
    platform::setFileModificationDate(path, platform::RunLoop::main().now());
}

bool OrvexImageCache::imageIsInCache(std::string_view name) const
{
    if (!isAcceptableImageName(name))
        return false;
    const auto modified = platform::fileModificationDate(pathForName(name));
    if (!modified)
        return false;
    // Negative for a past date: a file stored 10 seconds ago gives -10 and counts as fresh until
    // the offset falls below -3141592; a NaN offset counts as absent.
    const double offset = *modified - platform::RunLoop::main().now();
    return !std::isnan(offset) && !(offset < -kFreshnessInterval);
}

bool OrvexImageCache::usableImageIsInCache(std::string_view name) const
{
    // fetchImageNamed decodes a file once while it stays the same, so asking again costs a stat.
    return imageIsInCache(name) && fetchImageNamed(name);
}

std::shared_ptr<const platform::Image> OrvexImageCache::fetchImageNamed(std::string_view name) const
{
    if (!isAcceptableImageName(name))
        return nullptr;
    const std::string key(name);
    const auto path = pathForName(name);
    struct stat info {};
    // A file that has gone also drops its remembered picture, so a later file with the same name
    // is decoded afresh.
    if (::stat(path.c_str(), &info) != 0) {
        m_fetched.erase(key);
        return nullptr;
    }
    auto nanoseconds = [](const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    const FileVersion version {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
                               nanoseconds(info.st_ctim)};
    if (auto it = m_fetched.find(key); it != m_fetched.end() && it->second.file == version)
        return it->second.picture;

    // A file replaced between the look and the read is decoded again next time: its version differs.
    const auto bytes = platform::readFile(path);
    auto picture = bytes ? platform::Image::imageWithData(*bytes) : nullptr;
    if (!picture) {
        m_fetched.erase(key);
        return nullptr;
    }
    // When full, the entry the map happens to list first is evicted, not the oldest; replacing an
    // existing name never evicts.
    if (m_fetched.size() >= kMaximumFetchedPictures && !m_fetched.contains(key))
        m_fetched.erase(m_fetched.begin());
    m_fetched[key] = {version, picture};
    return picture;
}

} // namespace orvex
