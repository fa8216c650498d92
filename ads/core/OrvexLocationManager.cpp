#include "ads/core/OrvexLocationManager.h"

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

#include <cmath>
#include <cstdio>

namespace orvex {

OrvexLocationManager::OrvexLocationManager()
    : OrvexLocationManager(platform::joinPath(platform::documentsDirectory(), kCacheSubdirectory),
        platform::LocationManager::defaultSource())
{
}

OrvexLocationManager::OrvexLocationManager(std::string cacheDirectory, std::shared_ptr<platform::LocationSource> source)
    : m_cachePath(platform::joinPath(cacheDirectory, kCacheFileName))
    , m_systemLocationManager(std::make_unique<platform::LocationManager>(std::move(source)))
{
    platform::createDirectory(cacheDirectory);
}

std::string OrvexLocationManager::stringForLocation(const platform::Location& location)
{
    char text[96];
    std::snprintf(text, sizeof text, "%f,%f", location.latitude, location.longitude);
    return text;
}

bool OrvexLocationManager::locationServicesEnabled() const
{
    return m_systemLocationManager->locationServicesEnabled() && !m_canceledByUser;
}

void OrvexLocationManager::updateIfAppropriate()
{
    const auto updated = lastUpdated();
    const bool due = !updated || updated->timeIntervalSinceNow() < -kUpdateInterval;
    if (due && locationServicesEnabled()) {
        m_systemLocationManager->setDelegate(this);
        m_systemLocationManager->startUpdatingLocation();
    }
}

std::optional<std::string> OrvexLocationManager::locationString()
{
    if (!m_locationString) {
        // Only a non-empty ASCII text is a position; anything else in the file means none.
        if (auto bytes = platform::readFile(m_cachePath); bytes && !bytes->empty()) {
            bool ascii = true;
            for (auto byte : *bytes)
                ascii = ascii && byte > 0 && byte < 0x80;
            if (ascii)
                m_locationString = platform::stringFromData(*bytes);
        }
    }
    return m_locationString;
}

std::optional<platform::Date> OrvexLocationManager::lastUpdated()
{
    if (!m_lastUpdated) {
        if (auto modified = platform::fileModificationDate(m_cachePath))
            m_lastUpdated = platform::Date(*modified);
    }
    return m_lastUpdated;
}

void OrvexLocationManager::writeLocationStringToCache()
{
    const double now = platform::RunLoop::main().now();
    if (m_locationString && !platform::writeCacheFile(m_cachePath, std::string_view(*m_locationString))) {
        // The file's date stands for lastUpdated after a restart, on the run loop's clock.
        platform::setFileModificationDate(m_cachePath, now);
    }
    m_lastUpdated = platform::Date(now);
}

void OrvexLocationManager::didUpdateToLocation(
    platform::LocationManager& manager, const platform::Location& newLocation, const std::optional<platform::Location>&)
{
    if (std::fabs(newLocation.latitude) <= kOriginTolerance && std::fabs(newLocation.longitude) <= kOriginTolerance)
        return;
    if (newLocation.timestamp - platform::RunLoop::main().now() < -kMaximumFixAge)
        return;
    m_locationString = stringForLocation(newLocation);
    writeLocationStringToCache();
    if (newLocation.horizontalAccuracy <= kSufficientAccuracy)
        manager.stopUpdatingLocation();
}

void OrvexLocationManager::didFailWithError(platform::LocationManager& manager, const platform::Error& error)
{
    if (error.code == platform::kLocationErrorDenied) {
        m_canceledByUser = true;
        manager.stopUpdatingLocation();
    }
}

} // namespace orvex
