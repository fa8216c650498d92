#pragma once

#include "platform/base/Date.h"
#include "platform/base/Singleton.h"
#include "platform/location/LocationManager.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The device's last known position for ad targeting, as text with the date it was taken. It asks
// the location service at most once a day, stops at a fix good to 200 m, and keeps the position in
// a small file under the Documents directory so that it survives restarts. The process's one
// instance is sharedManager(); it is never destroyed.
class OrvexLocationManager final : public platform::Singleton<OrvexLocationManager>,
                                   private platform::LocationManagerDelegate {
public:
    // Under the Documents directory.
    static constexpr std::string_view kCacheSubdirectory = "orvex/location_cache";
    static constexpr std::string_view kCacheFileName = "location.txt";
    // A stored position older than this is refreshed; a fix older than this is ignored.
    static constexpr double kUpdateInterval = 86'400.0;
    static constexpr double kMaximumFixAge = 86'400.0;
    // A fix within this many degrees of 0,0 on both axes is taken as no fix.
    static constexpr double kOriginTolerance = 0.001;
    // Metres; a fix at least this good ends the updates.
    static constexpr double kSufficientAccuracy = 200.0;

    static OrvexLocationManager& sharedManager() { return shared(); }

    // "%f,%f" of latitude and longitude, e.g. "12.345600,-0.500000", always with a decimal point:
    // the process's locale (a decimal comma) must not reach the server or the cache file.
    static std::string stringForLocation(const platform::Location& location);
    // "%f" of the seconds since 1970, e.g. "1700000000.000000", with a decimal point likewise.
    static std::string stringForTimestamp(platform::Date date);

    // The location service is on and the user has not denied access.
    bool locationServicesEnabled() const;
    // Starts updates if services are on and the stored position is missing or a day old.
    void updateIfAppropriate();

    // The stored position; read from the cache file when not yet known. A file that does not hold
    // a position text (two numbers with decimal points, as stringForLocation writes them) holds none.
    std::optional<std::string> locationString();
    void setLocationString(std::optional<std::string> text) { m_locationString = std::move(text); }
    // When the stored position was taken; the cache file's date when not yet known, unless the file
    // holds no position, so that an update is due at once.
    std::optional<platform::Date> lastUpdated();
    void setLastUpdated(std::optional<platform::Date> date) { m_lastUpdated = date; }
    // Writes the position to the cache file, not synced to disk (it runs on the main thread on every
    // fix), and dates it now.
    void writeLocationStringToCache();

    const std::string& locationCachePath() const { return m_cachePath; }
    platform::LocationManager& systemLocationManager() { return *m_systemLocationManager; }

private:
    friend class platform::Singleton<OrvexLocationManager>;
    friend class OrvexServicesTesting;
    OrvexLocationManager();
    OrvexLocationManager(std::string cacheDirectory, std::shared_ptr<platform::LocationSource> source);
    ~OrvexLocationManager() override = default;

    void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                             const std::optional<platform::Location>& oldLocation) override;
    void didFailWithError(platform::LocationManager& manager, const platform::Error& error) override;
    // The cache file's content when it is a position text.
    std::optional<std::string> positionTextInCacheFile() const;

    std::string m_cachePath;
    std::unique_ptr<platform::LocationManager> m_systemLocationManager;
    bool m_canceledByUser {false}; // never cleared while the process runs
    std::optional<platform::Date> m_lastUpdated;
    std::optional<std::string> m_locationString;
};

} // namespace orvex
