/*
 * Builds the preference map behind UserDefaults. reload first fills the language list and locale
 * from a map of locale variables, then lets each key of the settings file's group overwrite or add
 * to them. processEnvironment gathers those variables from the process and settingsFilePath names
 * the file; standardUserDefaults and reloadFromProcess feed both to reload. valueFromSettings
 * picks a value's kind from its text, and the typed getters return a copy only when the stored
 * kind matches. setObject and removeObjectForKey change the map only until the next reload.
 */
#include "platform/base/UserDefaults.h"

#include "platform/base/Files.h"
#include "platform/base/GLibPtr.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// The only variables processEnvironment copies, so others such as LC_CTYPE never reach the
// derivations.
constexpr std::array<const char*, 4> kLocaleVariables {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// An absent variable and one set to empty text both give an empty view, so callers treat them
// alike; the view points into the map's string and lives only as long as `environment`.
std::string_view lookup(const UserDefaults::Environment& environment, const char* name)
{
    auto it = environment.find(name);
    return it == environment.end() ? std::string_view() : std::string_view(it->second);
}

// The locale that governs messages: LC_ALL overrides LC_MESSAGES overrides LANG.
std::string_view effectiveLocale(const UserDefaults::Environment& environment)
{
    // A variable that is set but empty is skipped, so LC_ALL="" falls through to LC_MESSAGES.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = lookup(environment, name); !value.empty())
            return value;
    }
    // Empty when none is set; callers then add no language and store no locale.
    return {};
}

// "de_DE.UTF-8@euro" -> "de_DE": drops code set and modifier.
std::string_view localeWithoutCodesetAndModifier(std::string_view locale)
{
    // A locale with neither mark, such as "en", is returned whole.
    const auto end = locale.find_first_of(".@");
    return end == std::string_view::npos ? locale : locale.substr(0, end);
}

bool isPortableLocale(std::string_view name)
{
    return name == "C" || name == "POSIX";
}

std::string lowercase(std::string_view text)
{
    std::string out(text);
    // g_ascii_tolower changes only ASCII letters and ignores the current C locale.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return g_ascii_tolower(c); });
    return out;
}

std::string uppercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return g_ascii_toupper(c); });
    return out;
}

bool isLanguageSubtag(std::string_view text)
{
    // Two or three ASCII letters: "en" and "fil" pass, while "e", "english" and "x1" fail.
    return text.size() >= 2 && text.size() <= 3
        && std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isalpha(c); });
}

UserDefaults::Value valueFromSettings(GKeyFile* file, const char* group, const char* key)
{
    // The languages key is always read as a list, even with one entry and no ';', so
    // "AppleLanguages=fr" gives ["fr"] and not text; empty entries are skipped.
    if (key == UserDefaults::kLanguagesKey) {
        gsize length = 0;
        GPtr<char*> list(g_key_file_get_string_list(file, group, key, &length, nullptr));
        UserDefaults::Array items;
        for (gsize i = 0; list && i < length; ++i) {
            if (*list.get()[i])
                items.emplace_back(list.get()[i]);
        }
        return items;
    }
    // A key that cannot be read as a string gives empty text, which falls through to the final
    // return.
    GPtr<char> raw(g_key_file_get_string(file, group, key, nullptr));
    const std::string text = raw ? raw.get() : "";
    // Any other value holding ';' becomes a list, and here empty items are kept. This check runs
    // before the boolean and number tests, so "1;2" is a list and not a number.
    if (text.find(';') != std::string::npos) {
        gsize length = 0;
        GPtr<char*> list(g_key_file_get_string_list(file, group, key, &length, nullptr));
        UserDefaults::Array items;
        for (gsize i = 0; list && i < length; ++i)
            items.emplace_back(list.get()[i]);
        return items;
    }
    // Exact, case-sensitive match: "True" stays text.
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    if (!text.empty()) {
        char* end = nullptr;
        // g_ascii_strtod reads '.' as the decimal point whatever the locale. The whole text must
        // be consumed and the result finite, so "12px" and "inf" stay text while "1.5" becomes
        // 1.5.
        const double number = g_ascii_strtod(text.c_str(), &end);
        if (end && *end == '\0' && std::isfinite(number))
            return number;
    }
    return text;
}

} // namespace

// Built on the first call from the process's variables and settings file; later changes to either
// are seen only after reloadFromProcess.
UserDefaults& UserDefaults::standardUserDefaults()
{
    // Leaked: read by code that may run during exit.
    static auto* defaults = new UserDefaults(processEnvironment(), settingsFilePath());
    return *defaults;
}

UserDefaults::UserDefaults(const Environment& environment, const std::optional<std::string>& settingsFile)
{
    reload(environment, settingsFile);
}

void UserDefaults::reload(const Environment& environment, const std::optional<std::string>& settingsFile)
{
    // Clearing first drops values stored by setObject and keys the file no longer has.
    m_values.clear();
    // The languages key is always present, possibly as an empty list; the locale key is only
    // stored when one can be derived.
    m_values.emplace(kLanguagesKey, languagesFromEnvironment(environment));
    if (auto locale = localeFromEnvironment(environment))
        m_values.emplace(kLocaleKey, *locale);

    // Without a path, or when loading fails, only the environment-derived values remain.
    if (!settingsFile)
        return;
    GPtr<GKeyFile> file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), settingsFile->c_str(), G_KEY_FILE_NONE, nullptr))
        return;
    const std::string group(kSettingsGroup);
    gsize count = 0;
    GPtr<char*> keys(g_key_file_get_keys(file.get(), group.c_str(), &count, nullptr));
    // insert_or_assign lets the file replace the two derived keys; when the group is absent, keys
    // is null and nothing is added.
    for (gsize i = 0; keys && i < count; ++i) {
        const char* key = keys.get()[i];
        m_values.insert_or_assign(std::string(key), valueFromSettings(file.get(), group.c_str(), key));
    }
}

std::optional<UserDefaults::Value> UserDefaults::objectForKey(std::string_view key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // Returns a copy, so later setObject calls do not change a value already handed out.
    return it->second;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // No conversion between kinds: a number or boolean under the key gives none, just like a
    // missing key.
    if (const auto* text = std::get_if<std::string>(&it->second))
        return *text;
    return std::nullopt;
}

std::optional<UserDefaults::Array> UserDefaults::arrayForKey(std::string_view key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    if (const auto* items = std::get_if<Array>(&it->second))
        return *items;
    return std::nullopt;
}

void UserDefaults::setObject(std::string_view key, Value value)
{
    m_values.insert_or_assign(std::string(key), std::move(value));
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    // Removing an absent key does nothing; a derived key removed here comes back on the next
    // reload.
    if (auto it = m_values.find(key); it != m_values.end())
        m_values.erase(it);
}

std::optional<std::string> UserDefaults::languageCodeForLocale(std::string_view locale)
{
    const std::string_view name = localeWithoutCodesetAndModifier(locale);
    // Trace: "zh_TW.UTF-8" becomes "zh_TW", the separator is at 2, language "zh" and region "TW"
    // give "zh-Hant". "pt_BR" gives "pt", since the region is used only for Chinese, and "C.UTF-8"
    // reduces to "C" and gives none.
    if (name.empty() || isPortableLocale(name))
        return std::nullopt;
    // With no separator, npos makes substr take the whole name as the language.
    const auto separator = name.find_first_of("_-");
    const std::string language = lowercase(name.substr(0, separator));
    if (!isLanguageSubtag(language))
        return std::nullopt;
    const std::string region
        = separator == std::string_view::npos ? std::string() : uppercase(name.substr(separator + 1));

    // Chinese is told apart by script, as the user's language list names it.
    if (language == "zh") {
        // The region is uppercased first, so "zh-hant" matches "HANT"; plain "zh" and "zh_CN" give
        // "zh-Hans".
        if (region == "TW" || region == "HK" || region == "MO" || region == "HANT")
            return std::string("zh-Hant");
        return std::string("zh-Hans");
    }
    return language;
}

UserDefaults::Array UserDefaults::languagesFromEnvironment(const Environment& environment)
{
    Array languages;
    auto add = [&languages](std::string_view locale) {
        auto code = languageCodeForLocale(locale);
        // Duplicates keep their first position: LANGUAGE="fr:de" with LANG="de_DE.UTF-8" gives
        // ["fr", "de"].
        if (code && std::find(languages.begin(), languages.end(), *code) == languages.end())
            languages.push_back(*code);
    };

    const std::string_view list = lookup(environment, "LANGUAGE");
    std::size_t start = 0;
    // Empty segments from "::" produce no code, and a trailing ':' ends the loop without another
    // segment.
    while (start < list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos)
            end = list.size();
        add(list.substr(start, end - start));
        start = end + 1;
    }
    // The effective locale is always appended last, even when LANGUAGE is set.
    add(effectiveLocale(environment));
    return languages;
}

std::optional<std::string> UserDefaults::localeFromEnvironment(const Environment& environment)
{
    // "en_US.UTF-8" gives "en_US"; "C" and "POSIX", with or without a code set, give none.
    const std::string_view name = localeWithoutCodesetAndModifier(effectiveLocale(environment));
    if (name.empty() || isPortableLocale(name))
        return std::nullopt;
    return std::string(name);
}

UserDefaults::Environment UserDefaults::processEnvironment()
{
    Environment environment;
    for (const char* name : kLocaleVariables) {
        // Unset variables are left out; variables set to empty text are stored as empty strings.
        if (const char* value = std::getenv(name))
            environment.emplace(name, value);
    }
    return environment;
}

std::string UserDefaults::settingsFilePath()
{
    return joinPath(configDirectory(), kSettingsFileName);
}

} // namespace platform
