#include "ads/core/OrvexImageCache.h"

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>

namespace orvex {

OrvexImageCache::OrvexImageCache()
    : OrvexImageCache(platform::joinPath(platform::documentsDirectory(), kCacheSubdirectory))
{
}

OrvexImageCache::OrvexImageCache(std::string directory)
    : m_directory(std::move(directory))
{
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
    const bool isPNG = encoded.size() > sizeof pngSignature
        && std::equal(std::begin(pngSignature), std::end(pngSignature), encoded.begin());
    platform::Data reencoded;
    if (!isPNG) {
        reencoded = image.pngRepresentation();
        if (reencoded.empty())
            return;
        encoded = reencoded;
    }
    const auto& png = encoded;
    const auto path = pathForName(name);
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
    const double offset = *modified - platform::RunLoop::main().now();
    return !std::isnan(offset) && !(offset < -kFreshnessInterval);
}

bool OrvexImageCache::usableImageIsInCache(std::string_view name)
{
    if (!imageIsInCache(name))
        return false;
    const auto modified = platform::fileModificationDate(pathForName(name));
    if (!modified)
        return false;
    const std::string key(name);
    {
        std::lock_guard lock(m_verifiedLock);
        if (auto found = m_verifiedDates.find(key); found != m_verifiedDates.end() && found->second == *modified)
            return true;
    }
    if (!fetchImageNamed(name))
        return false;
    std::lock_guard lock(m_verifiedLock);
    m_verifiedDates[key] = *modified;
    return true;
}

std::shared_ptr<const platform::Image> OrvexImageCache::fetchImageNamed(std::string_view name) const
{
    if (!isAcceptableImageName(name))
        return nullptr;
    const auto bytes = platform::readFile(pathForName(name));
    if (!bytes)
        return nullptr;
    return platform::Image::imageWithData(*bytes);
}

} // namespace orvex
