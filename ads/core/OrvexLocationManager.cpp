#include "ads/core/OrvexLocationManager.h"

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

#include <charconv>
#include <cmath>

namespace orvex {

namespace {

// Six decimals and a decimal point, as "%f" writes in the C locale, whatever the process's locale.
void appendDecimal(std::string& text, double value)
{
    char digits[400]; // the longest double in fixed notation
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    text.append(digits, result.ptr);
}

// A number as appendDecimal writes it: a decimal point, never a comma or an exponent.
bool isDecimal(std::string_view text)
{
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// "latitude,longitude" with decimal points, read without the process's locale.
bool isPositionText(std::string_view text)
{
    const auto comma = text.find(',');
    return comma != std::string_view::npos && isDecimal(text.substr(0, comma)) && isDecimal(text.substr(comma + 1));
}

} // namespace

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
    std::string text;
    appendDecimal(text, location.latitude);
    text += ',';
    appendDecimal(text, location.longitude);
    return text;
}

std::string OrvexLocationManager::stringForTimestamp(platform::Date date)
{
    std::string text;
    appendDecimal(text, date.timeIntervalSince1970());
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

std::optional<std::string> OrvexLocationManager::positionTextInCacheFile() const
{
    const auto bytes = platform::readFile(m_cachePath);
    if (!bytes)
        return std::nullopt;
    std::string text = platform::stringFromData(*bytes);
    if (!isPositionText(text))
        return std::nullopt;
    return text;
}

std::optional<std::string> OrvexLocationManager::locationString()
{
    if (!m_locationString)
        m_locationString = positionTextInCacheFile();
    return m_locationString;
}

std::optional<platform::Date> OrvexLocationManager::lastUpdated()
{
    if (!m_lastUpdated) {
        // A file without a position (one written under a decimal comma, say) dates nothing, so it
        // does not hold off the update that replaces it.
        if (auto modified = platform::fileModificationDate(m_cachePath); modified && positionTextInCacheFile())
            m_lastUpdated = platform::Date(*modified);
    }
    return m_lastUpdated;
}

void OrvexLocationManager::writeLocationStringToCache()
{
    const double now = platform::RunLoop::main().now();
    if (m_locationString && !platform::writeCacheFile(m_cachePath, std::string_view(*m_locationString)).isError()) {
        // The file's date stands for lastUpdated after a restart, on the run loop's clock.
        platform::setFileModificationDate(m_cachePath, now);
    }
    m_lastUpdated = platform::Date(now);
}

void OrvexLocationManager::didUpdateToLocation(platform::LocationManager& manager,
                                               const platform::Location& newLocation,
                                               const std::optional<platform::Location>&)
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
