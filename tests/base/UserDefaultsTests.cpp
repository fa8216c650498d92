/*
 * Exercises UserDefaults, which derives a language list and a locale from locale environment
 * variables, lets the [defaults] section of a settings file override them, and offers typed
 * accessors over the values it stores. Most tests build instances from an explicit Environment, so
 * their results do not depend on the process environment. The last test uses the shared
 * process-wide instance and puts its derived values back with reloadFromProcess.
 */
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using platform::UserDefaults;
using Array = UserDefaults::Array;

TEST(UserDefaults, MapsLocaleNamesToLanguageCodes)
{
    // A territory after "_", a codeset after "." and a modifier after "@" are dropped, except for
    // Chinese, where the territory picks the script: CN, SG or none give zh-Hans, while TW and HK
    // give zh-Hant. C, C.UTF-8, POSIX, an empty name and a digit-only name give no language.
    const std::pair<const char*, std::optional<std::string>> cases[] {
        {"fr_FR.UTF-8", "fr"}, {"en_US", "en"},           {"de_DE@euro", "de"},
        {"de", "de"},          {"pt_BR.UTF-8", "pt"},     {"zh_CN.UTF-8", "zh-Hans"},
        {"zh_SG", "zh-Hans"},  {"zh", "zh-Hans"},         {"zh_TW.Big5", "zh-Hant"},
        {"zh_HK", "zh-Hant"},  {"sr_RS@latin", "sr"},     {"ast_ES", "ast"},
        {"C", std::nullopt},   {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt},
        {"", std::nullopt},    {"1234", std::nullopt},
    };
    // Streaming the locale names the failing case in the gtest output.
    for (const auto& [locale, expected] : cases)
        EXPECT_EQ(UserDefaults::languageCodeForLocale(locale), expected) << locale;
}

TEST(UserDefaults, DerivesLanguagesAndLocaleFromTheEnvironment)
{
    // One environment with the language list and locale expected from it.
    struct Case {
        UserDefaults::Environment environment;
        Array languages;
        std::optional<std::string> locale;
    };
    // LANGUAGE is a colon-separated list that supplies the languages, and the locale comes from
    // LC_ALL, then LC_MESSAGES, then LANG. For example, "de_DE:fr:en_GB" gives de, fr, en while
    // LANG gives en_US, and "de_DE@euro" yields the locale de_DE. In the third case fr_CA maps to
    // fr, which is already listed. "::" holds only empty entries, so it adds nothing.
    const Case cases[] {
        {{{"LANG", "fr_FR.UTF-8"}}, {"fr"}, "fr_FR"},
        {{{"LANGUAGE", "de_DE:fr:en_GB"}, {"LANG", "en_US.UTF-8"}}, {"de", "fr", "en"}, "en_US"},
        {{{"LANGUAGE", "fr:fr_CA:en"}, {"LANG", "fr_FR.UTF-8"}}, {"fr", "en"}, "fr_FR"}, // duplicates dropped
        {{{"LC_ALL", "zh_TW.UTF-8"}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "en_US"}}, {"zh-Hant"}, "zh_TW"},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_US"}}, {"ja"}, "ja_JP"},
        {{{"LC_ALL", ""}, {"LANG", "de_DE@euro"}}, {"de"}, "de_DE"}, // empty means unset
        {{{"LANG", "C"}}, {}, std::nullopt},
        {{{"LANGUAGE", "::"}, {"LC_ALL", "POSIX"}}, {}, std::nullopt},
        {{}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh instance per case keeps values from one case out of the next.
        UserDefaults defaults(c.environment);
        // Comparing with an Array, even {}, requires the key to be present: when nothing maps, the
        // list is empty rather than absent.
        EXPECT_EQ(defaults.arrayForKey(UserDefaults::kLanguagesKey), c.languages);
        EXPECT_EQ(defaults.stringForKey(UserDefaults::kLocaleKey), c.locale);
    }
}

TEST(UserDefaults, SettingsFileOverridesDerivedValues)
{
    // The process id in the name keeps parallel test processes from sharing one file.
    const std::string file
        = (std::filesystem::temp_directory_path() / ("orvex-settings-" + std::to_string(::getpid()) + ".ini")).string();
    // The file checks the reader's rules: "#" lines are skipped, and only [defaults] is read, so
    // the [other] AppleLocale is ignored. ";" separates array items and a trailing ";" adds no
    // empty item. "0.5" becomes a number, "true" a boolean, and text with a space stays one
    // string.
    ASSERT_FALSE(platform::writeFileAtomically(file,
                                               "# user settings\n"
                                               "[defaults]\n"
                                               "AppleLanguages=es;en\n"
                                               "AppleLocale=es_MX\n"
                                               "Volume=0.5\n"
                                               "Muted=true\n"
                                               "Name=Lip meter\n"
                                               "Colors=red;green;\n"
                                               "[other]\n"
                                               "AppleLocale=xx_XX\n")
                     .isError());

    // From the environment alone this would give fr and fr_FR; the file's AppleLanguages and
    // AppleLocale lines win.
    UserDefaults defaults({{"LANG", "fr_FR.UTF-8"}}, file);
    EXPECT_EQ(defaults.arrayForKey(UserDefaults::kLanguagesKey), (Array {"es", "en"}));
    EXPECT_EQ(defaults.stringForKey(UserDefaults::kLocaleKey), "es_MX");
    EXPECT_EQ(defaults.objectForKey("Volume"), UserDefaults::Value(0.5));
    EXPECT_EQ(defaults.objectForKey("Muted"), UserDefaults::Value(true));
    EXPECT_EQ(defaults.stringForKey("Name"), "Lip meter");
    EXPECT_EQ(defaults.arrayForKey("Colors"), (Array {"red", "green"}));

    // A missing or unreadable file leaves the derived values.
    UserDefaults fallback({{"LANG", "fr_FR.UTF-8"}}, file + ".missing");
    EXPECT_EQ(fallback.arrayForKey(UserDefaults::kLanguagesKey), Array {"fr"});
    std::filesystem::remove(file);
}

TEST(UserDefaults, TypedAccessorsGiveNoneForOtherKinds)
{
    UserDefaults defaults(UserDefaults::Environment {{"LANG", "en_US.UTF-8"}});
    // A number stored under the locale key: the string and array accessors give nullopt for the
    // wrong kind, while objectForKey still returns the stored Value.
    defaults.setObject(UserDefaults::kLocaleKey, 42.0);
    EXPECT_EQ(defaults.stringForKey(UserDefaults::kLocaleKey), std::nullopt);
    EXPECT_EQ(defaults.objectForKey(UserDefaults::kLocaleKey), UserDefaults::Value(42.0));
    EXPECT_EQ(defaults.arrayForKey(UserDefaults::kLocaleKey), std::nullopt);

    // A stored empty array counts as present, unlike a removed key.
    defaults.setObject(UserDefaults::kLanguagesKey, Array {});
    EXPECT_EQ(defaults.arrayForKey(UserDefaults::kLanguagesKey), Array {});

    defaults.removeObjectForKey(UserDefaults::kLanguagesKey);
    EXPECT_EQ(defaults.objectForKey(UserDefaults::kLanguagesKey), std::nullopt);
    EXPECT_EQ(defaults.objectForKey("NeverSet"), std::nullopt);

    // reload re-derives both keys from the new environment, replacing the number and the removal
    // made above.
    defaults.reload({{"LANG", "it_IT"}});
    EXPECT_EQ(defaults.stringForKey(UserDefaults::kLocaleKey), "it_IT");
    EXPECT_EQ(defaults.arrayForKey(UserDefaults::kLanguagesKey), Array {"it"});
}

TEST(UserDefaults, StandardDefaultsComeFromTheProcessAndCanBeRestored)
{
    // Every call returns the same instance, built from the process environment.
    UserDefaults& standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(&standard, &UserDefaults::standardUserDefaults());
    const auto derived = standard.objectForKey(UserDefaults::kLanguagesKey);
    // Languages are always derived, so the restore check below compares two present values.
    ASSERT_TRUE(derived); // always a list, possibly empty

    // The shared instance outlives this test; reloadFromProcess puts back the derived list so
    // later tests see it unchanged.
    standard.setObject(UserDefaults::kLanguagesKey, Array {"fr", "en"});
    standard.reloadFromProcess();
    EXPECT_EQ(standard.objectForKey(UserDefaults::kLanguagesKey), derived);
}
