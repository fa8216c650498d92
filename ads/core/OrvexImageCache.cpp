#include "ads/core/OrvexImageCache.h"

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"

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
    if (!isAcceptableImageName(name))
        return;
    const auto png = image.pngRepresentation();
    if (png.empty())
        return;
    const auto path = pathForName(name);
    if (platform::writeFileAtomically(path, png))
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
