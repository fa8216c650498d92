#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// The user's preferences as key/value pairs. Two keys are derived from the locale environment:
//   "AppleLanguages": the ordered language codes ("fr", "zh-Hans", ...) from LANGUAGE (a colon
//     list) followed by the effective messages locale (LC_ALL, else LC_MESSAGES, else LANG);
//     "C" and "POSIX" give none; duplicates are dropped.
//   "AppleLocale": the effective locale without code set and modifier ("en_US" from
//     "en_US.UTF-8"); absent for "C" and "POSIX".
// The [defaults] group of the app's settings file ($XDG_CONFIG_HOME/<application id>/settings.ini)
// overrides them and may add other keys: "AppleLanguages" and any value holding ";" is a list,
// a value that reads fully as a number is a number, "true"/"false" a boolean, anything else text.
//
// Used on the main thread.
class UserDefaults {
public:
    using Array = std::vector<std::string>;
    using Value = std::variant<std::string, double, bool, Array>;
    using Environment = std::map<std::string, std::string>;

    static constexpr std::string_view kLanguagesKey = "AppleLanguages";
    static constexpr std::string_view kLocaleKey = "AppleLocale";
    static constexpr std::string_view kSettingsFileName = "settings.ini";
    static constexpr std::string_view kSettingsGroup = "defaults";

    // The process's defaults, loaded on first use from the process environment and settings file.
    static UserDefaults& standardUserDefaults();

    // Defaults derived from `environment` and, when given, the settings file at `settingsFile`
    // (a missing or unreadable file is ignored).
    explicit UserDefaults(const Environment& environment, const std::optional<std::string>& settingsFile = {});

    std::optional<Value> objectForKey(std::string_view key) const;
    // The value when it is text; none when absent or of another kind.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // The value when it is a list; none when absent or of another kind.
    std::optional<Array> arrayForKey(std::string_view key) const;

    void setObject(std::string_view key, Value value);
    void removeObjectForKey(std::string_view key);

    // Derives everything again from `environment` and `settingsFile`, dropping values set since.
    void reload(const Environment& environment, const std::optional<std::string>& settingsFile = {});
    // The same from this process's environment and settings file (tests restore the standard
    // defaults with it).
    void reloadFromProcess() { reload(processEnvironment(), settingsFilePath()); }

    // The derivations, for callers and tests.
    static Array languagesFromEnvironment(const Environment& environment);
    static std::optional<std::string> localeFromEnvironment(const Environment& environment);
    // "fr_FR.UTF-8" -> "fr", "zh_TW" -> "zh-Hant"; none for "C", "POSIX" and empty text.
    static std::optional<std::string> languageCodeForLocale(std::string_view locale);

    // The locale variables of this process (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
    static Environment processEnvironment();
    // $XDG_CONFIG_HOME/<application id>/settings.ini
    static std::string settingsFilePath();

private:
    std::map<std::string, Value, std::less<>> m_values;
};

} // namespace platform
