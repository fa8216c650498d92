#pragma once

#include "ads/core/OrvexStringsTable.h"
#include "ads/core/OrvexURLDownload.h"
#include "platform/base/Singleton.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform {
class UserDefaults;
}

namespace orvex {

// Translates the client's user-visible texts (their English wording is the key) with one string
// table per language, downloaded once from the media server and kept under the Documents
// directory. The process's one instance is sharedLocalizer(); it is never destroyed.
class OrvexLocalizer final : public platform::Singleton<OrvexLocalizer>, public OrvexURLDownloadDelegate {
public:
    // Under the Documents directory.
    static constexpr std::string_view kCacheSubdirectory = "orvex/localization_cache";
    // On the media server, followed by the build date, "/" and the language code + ".strings".
    static constexpr std::string_view kStringTablesPath = "/static/iphone/i18n/";
    static constexpr std::string_view kFallbackLanguage = "en";

    static OrvexLocalizer& sharedLocalizer() { return shared(); }

    // The user's preferred language code ("en", "de", "zh-Hans"), fixed when the localizer is made.
    const std::string& preferredLanguage() const { return m_preferredLanguage; }
    // The text stored under "AppleLocale" ("en_US"), read afresh; none when absent or not text.
    static std::optional<std::string> currentLocale();
    // The first entry of "AppleLanguages", or "en" when there is none.
    static std::string preferredLanguageFrom(const platform::UserDefaults& defaults);

    // Documents/orvex/localization_cache/<build date>
    const std::string& localizationCacheDirectory() const { return m_cacheDirectory; }
    std::string stringsPathForLanguage(std::string_view language) const;
    // The media server address of a language's table.
    static std::string stringsURLForLanguage(std::string_view language);

    // Fetches the preferred language's table unless its file exists (even empty).
    void downloadResourcesIfNecessary();
    void downloadDidSucceed(OrvexURLDownload& download);
    void downloadDidFail(OrvexURLDownload& download);

    // Loads the preferred language's table once; a missing, empty or malformed file gives an empty
    // table, kept for the life of the process.
    void loadStrings();
    // The translation of `key`, or `key` itself when the table has none or an empty one.
    std::string localizedStringForKey(std::string_view key);

    std::size_t activeDownloadCount() const { return m_downloads.size(); }

private:
    friend class platform::Singleton<OrvexLocalizer>;
    friend class OrvexServicesTesting;
    OrvexLocalizer();
    OrvexLocalizer(std::string cacheDirectory, std::string preferredLanguage);
    ~OrvexLocalizer() = default;

    void endDownload(OrvexURLDownload& download);

    std::string m_cacheDirectory;
    std::string m_preferredLanguage;
    std::optional<OrvexStringsTable::Table> m_strings;
    // Each download lives until its success or failure operation ends it.
    std::set<std::shared_ptr<OrvexURLDownload>> m_downloads;
};

} // namespace orvex
