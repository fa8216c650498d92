/*
 * Keeps one string table per language for the user's preferred language, stored under a directory
 * named by the build date. downloadResourcesIfNecessary fetches a missing table from the media
 * server, and the success or failure callback writes the file and releases the download.
 * loadStrings parses that file once, on first lookup. localizedStringForKey then answers from the
 * table kept in memory, falling back to the key itself.
 */
#include "ads/core/OrvexLocalizer.h"

#include "ads/core/OrvexServerSettings.h"
#include "ads/core/OrvexVersion.h"
#include "platform/base/Files.h"
#include "platform/base/URL.h"
#include "platform/base/UserDefaults.h"

namespace orvex {

// The build-date directory means a new build does not use tables cached by an earlier one and
// downloads its own.
OrvexLocalizer::OrvexLocalizer()
    : OrvexLocalizer(
        platform::joinPath(platform::joinPath(platform::documentsDirectory(), kCacheSubdirectory), kOrvexBuildDate),
        preferredLanguageFrom(platform::UserDefaults::standardUserDefaults()))
{
}

OrvexLocalizer::OrvexLocalizer(std::string cacheDirectory, std::string preferredLanguage)
    : m_cacheDirectory(std::move(cacheDirectory))
    , m_preferredLanguage(std::move(preferredLanguage))
{
    // Failure only means the texts stay in English.
    platform::createDirectory(m_cacheDirectory);
}

std::optional<std::string> OrvexLocalizer::currentLocale()
{
    return platform::UserDefaults::standardUserDefaults().stringForKey(platform::UserDefaults::kLocaleKey);
}

std::string OrvexLocalizer::preferredLanguageFrom(const platform::UserDefaults& defaults)
{
    auto languages = defaults.arrayForKey(platform::UserDefaults::kLanguagesKey);
    // An empty first entry also falls back to English.
    if (!languages || languages->empty() || languages->front().empty())
        return std::string(kFallbackLanguage);
    return languages->front();
}

std::string OrvexLocalizer::stringsPathForLanguage(std::string_view language) const
{
    return platform::joinPath(m_cacheDirectory, std::string(language) + ".strings");
}

std::string OrvexLocalizer::stringsURLForLanguage(std::string_view language)
{
    // Text that cannot be written in ASCII has no escaped form; it stands as a missing object.
    const auto escaped = platform::URL::addingPercentEscapes(language, platform::URL::Encoding::ASCII);
    // For "de" this gives the media server base, then "/static/iphone/i18n/", the build date and
    // "/de.strings".
    return OrvexServerSettings::mediaServerBaseURL() + std::string(kStringTablesPath) + std::string(kOrvexBuildDate)
        + "/" + escaped.value_or("(null)") + ".strings";
}

void OrvexLocalizer::downloadResourcesIfNecessary()
{
    // Only the file is checked, so an empty file left by a failed download also stops the request.
    if (platform::fileExists(stringsPathForLanguage(m_preferredLanguage)))
        return;
    auto download = OrvexURLDownload::create();
    download->setDelegate(this);
    download->setSuccessSelector(*this, &OrvexLocalizer::downloadDidSucceed);
    download->setFailureSelector(*this, &OrvexLocalizer::downloadDidFail);
    // The identifier carries the language, so the callbacks write to that language's file.
    download->setIdentifier(m_preferredLanguage);
    // The set holds the only owning reference here, keeping the download alive until endDownload.
    m_downloads.insert(download);
    download->loadContentsOfURLAtString(stringsURLForLanguage(m_preferredLanguage));
}

void OrvexLocalizer::downloadDidSucceed(OrvexURLDownload& download)
{
    const auto& data = download.data();
    // A download with no data still writes an empty file, which stops later requests just as a
    // missing table does.
    platform::writeFileAtomically(stringsPathForLanguage(download.identifier()),
                                  data ? std::span<const std::uint8_t>(*data) : std::span<const std::uint8_t>());
    endDownload(download);
}

void OrvexLocalizer::downloadDidFail(OrvexURLDownload& download)
{
    // The server has no table for this language: an empty file stops later requests for it. Any
    // other failure leaves no file, so the next ad request tries again.
    if (download.error() && download.error()->code == OrvexURLDownloadErrorHTTPStatus)
        platform::writeFileAtomically(stringsPathForLanguage(download.identifier()), std::string_view());
    endDownload(download);
}

void OrvexLocalizer::endDownload(OrvexURLDownload& download)
{
    download.cancel();
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        if (it->get() == &download) {
            // Erasing may drop the last reference, so `download` must not be used after this and
            // the loop stops at once.
            m_downloads.erase(it);
            break;
        }
    }
}

void OrvexLocalizer::loadStrings()
{
    // A table downloaded after the first lookup is used only once the process starts again.
    if (m_strings)
        return;
    std::optional<OrvexStringsTable::Table> table;
    if (auto bytes = platform::readFile(stringsPathForLanguage(m_preferredLanguage)))
        table = OrvexStringsTable::parse(std::span<const std::uint8_t>(*bytes));
    m_strings = table.value_or(OrvexStringsTable::Table {});
}

std::string OrvexLocalizer::localizedStringForKey(std::string_view key)
{
    loadStrings();
    auto it = m_strings->find(key);
    // An empty translation counts as missing, so the English key is shown instead of blank text.
    if (it == m_strings->end() || it->second.empty())
        return std::string(key);
    return it->second;
}

} // namespace orvex
