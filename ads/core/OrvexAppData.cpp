/*
 * Reads the host app's application id and, from the app's desktop entry, its plain and translated
 * names. The default constructor gathers the id and the XDG data directories, then hands both to
 * the second constructor. That constructor searches the directories in order and fills the two
 * names from the first entry that loads.
 */
#include "ads/core/OrvexAppData.h"

#include "platform/base/ApplicationId.h"
#include "platform/base/Files.h"
#include "platform/base/GLibPtr.h"

#include <gio/gio.h>
#include <memory>

namespace orvex {

namespace {

std::optional<std::string> takeText(platform::GPtr<char> text)
{
    // A null pointer and an empty string both give none, so an entry whose Name is empty reads as
    // having no name.
    if (!text || !*text)
        return std::nullopt;
    return std::string(text.get());
}

} // namespace

std::optional<std::string> OrvexAppData::hostApplicationId()
{
    if (GApplication* application = g_application_get_default()) {
        if (const char* id = g_application_get_application_id(application); id && *id)
            return std::string(id);
    }
    auto id = platform::applicationId();
    // An id equal to platform::kDefaultApplicationId counts as unset, just as an empty one does.
    if (id.empty() || id == platform::kDefaultApplicationId)
        return std::nullopt;
    return id;
}

std::vector<std::string> OrvexAppData::dataDirectories()
{
    std::vector<std::string> directories {g_get_user_data_dir()};
    // The system list ends at a null entry. The user's directory comes first, so the user's copy
    // of an entry wins over a system one.
    for (const char* const* system = g_get_system_data_dirs(); system && *system; ++system)
        directories.emplace_back(*system);
    return directories;
}

OrvexAppData::OrvexAppData()
    : OrvexAppData(hostApplicationId(), dataDirectories())
{
}

OrvexAppData::OrvexAppData(std::optional<std::string> applicationId, const std::vector<std::string>& directories)
    : m_bundleIdentifier(std::move(applicationId))
{
    if (!m_bundleIdentifier)
        return;
    // An id with a path separator cannot name a desktop entry.
    if (m_bundleIdentifier->find('/') != std::string::npos)
        return;
    const std::string entryName = *m_bundleIdentifier + ".desktop";
    for (const auto& directory : directories) {
        const auto path = platform::joinPath(platform::joinPath(directory, "applications"), entryName);
        platform::GPtr<GKeyFile> file(g_key_file_new());
        // A directory without a loadable entry is skipped. G_KEY_FILE_KEEP_TRANSLATIONS keeps the
        // translated Name keys that the locale lookup below reads.
        if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
            continue;
        m_bundleName = takeText(platform::GPtr<char>(
            g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr)));
        m_bundleDisplayName = takeText(platform::GPtr<char>(g_key_file_get_locale_string(
            file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr)));
        // Only the first entry that loads counts, even when its Name is missing.
        break;
    }
}

} // namespace orvex
