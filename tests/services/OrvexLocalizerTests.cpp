/*
 * Tests the localizer, which downloads the strings table for the preferred language from the media
 * server into a cache directory and answers lookups from that table. SetUp points the server
 * settings at a local test HTTP server and TearDown clears them. Downloads run on the simulated
 * loop, and downloadsEnd spins it until no download is active. Any file on disk, even an empty or
 * malformed one, stops further downloads, while a failed connection leaves no file, so the next
 * call retries. A table that arrives after the first lookup serves only a newly made localizer.
 */
#include "ads/core/OrvexServerSettings.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "tests/net/TestHTTPServer.h"
#include "tests/services/OrvexServicesTesting.h"

#include <gtest/gtest.h>

using namespace orvex;
using testing_support::TestHTTPServer;

namespace {

constexpr const char* kFrenchPath = "/static/iphone/i18n/20090617/fr.strings";
// One comment line, one translated entry and one entry whose value is empty.
constexpr const char* kFrenchTable = "/* French */\n\"Cancel\" = \"Annuler\";\n\"Ok\" = \"\";\n";

class OrvexLocalizerTest : public ::testing::Test {
protected:
    void SetUp() override { OrvexServerSettings::setMediaServerBaseURL(server.baseURL()); }
    void TearDown() override { OrvexServerSettings::setMediaServerBaseURL(std::nullopt); }

    OrvexServicesTesting::Owned<OrvexLocalizer> makeLocalizer(const std::string& language = "fr")
    {
        return OrvexServicesTesting::makeLocalizer(directory, language);
    }
    bool downloadsEnd(OrvexLocalizer& localizer)
    {
        // runUntil returns false if no download ends within ten seconds, and callers turn that
        // into a failed assertion.
        return loop->runUntil([&] { return localizer.activeDownloadCount() == 0; }, std::chrono::seconds(10));
    }
    std::string frenchFile() const { return platform::joinPath(directory, "fr.strings"); }

    platform::ScopedSimulatedRunLoop loop;
    TestHTTPServer server;
    TemporaryDirectory root;
    std::string directory = platform::joinPath(root.path(), "orvex/localization_cache/20090617");
};

TEST_F(OrvexLocalizerTest, DownloadsTheTableOnceAndTranslates)
{
    server.setRoute(kFrenchPath, 200, kFrenchTable);
    auto localizer = makeLocalizer();
    EXPECT_TRUE(platform::isDirectory(directory));
    localizer->downloadResourcesIfNecessary();
    // The download starts at once and is counted until it finishes.
    EXPECT_EQ(localizer->activeDownloadCount(), 1u);
    ASSERT_TRUE(downloadsEnd(*localizer));
    EXPECT_EQ(platform::readFile(frenchFile()), platform::dataFromString(kFrenchTable));
    ASSERT_EQ(server.requestCount(kFrenchPath), 1);

    // The file now exists, so no second download starts, and the server saw only one request.
    localizer->downloadResourcesIfNecessary();
    EXPECT_EQ(localizer->activeDownloadCount(), 0u);

    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Annuler");
    // No entry, and an empty entry, both give the key.
    EXPECT_EQ(localizer->localizedStringForKey("Whoops"), "Whoops");
    EXPECT_EQ(localizer->localizedStringForKey("Ok"), "Ok");
}

TEST_F(OrvexLocalizerTest, ErrorStatusLeavesAnEmptyFileAndIsNotAskedAgain)
{
    server.setRoute(kFrenchPath, 404, "no such table");
    auto localizer = makeLocalizer();
    localizer->downloadResourcesIfNecessary();
    ASSERT_TRUE(downloadsEnd(*localizer));
    ASSERT_TRUE(platform::fileExists(frenchFile()));
    // A 404 leaves a zero-length file, which counts as present: nothing is fetched again and
    // lookups fall back to the key.
    EXPECT_EQ(platform::readFile(frenchFile())->size(), 0u);

    localizer->downloadResourcesIfNecessary();
    EXPECT_EQ(localizer->activeDownloadCount(), 0u);
    EXPECT_EQ(server.requestCount(kFrenchPath), 1);
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");
}

TEST_F(OrvexLocalizerTest, NetworkFailureLeavesNoFileAndTriesAgain)
{
    std::string closed;
    {
        TestHTTPServer gone;
        closed = gone.baseURL();
    }
    OrvexServerSettings::setMediaServerBaseURL(closed);
    auto localizer = makeLocalizer();
    localizer->downloadResourcesIfNecessary();
    ASSERT_TRUE(downloadsEnd(*localizer));
    // A failed connection writes no file, so once the live server is set, the next call starts a
    // download.
    EXPECT_FALSE(platform::fileExists(frenchFile()));

    OrvexServerSettings::setMediaServerBaseURL(server.baseURL());
    server.setRoute(kFrenchPath, 200, kFrenchTable);
    localizer->downloadResourcesIfNecessary();
    EXPECT_EQ(localizer->activeDownloadCount(), 1u);
    ASSERT_TRUE(downloadsEnd(*localizer));
    EXPECT_TRUE(platform::fileExists(frenchFile()));
}

TEST_F(OrvexLocalizerTest, TableArrivingAfterTheFirstLookupWaitsForTheNextLaunch)
{
    server.setRoute(kFrenchPath, 200, kFrenchTable);
    auto localizer = makeLocalizer();
    localizer->downloadResourcesIfNecessary();
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");
    ASSERT_TRUE(downloadsEnd(*localizer));
    // Once a lookup has found no table, this localizer keeps returning keys after the file
    // arrives; only a new localizer reads the file.
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");

    auto nextLaunch = makeLocalizer();
    EXPECT_EQ(nextLaunch->localizedStringForKey("Cancel"), "Annuler");
}

TEST_F(OrvexLocalizerTest, MalformedTableIsEmptyAndNotFetchedAgain)
{
    platform::createDirectory(directory);
    // The entry lacks its closing semicolon, so the table reads as empty, yet the file exists and
    // no download starts.
    platform::writeFileAtomically(frenchFile(), std::string_view("\"Cancel\" = \"Annuler\""));
    auto localizer = makeLocalizer();
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");
    localizer->downloadResourcesIfNecessary();
    EXPECT_EQ(localizer->activeDownloadCount(), 0u);
}

TEST_F(OrvexLocalizerTest, LanguageNamesTheFileAndTheAddress)
{
    struct Case {
        std::optional<platform::UserDefaults::Array> languages;
        std::string expected;
    };
    // The first entry of the languages array wins, so {"fr", "en"} gives "fr"; an empty or missing
    // array falls back to "en".
    const Case cases[] = {
        {platform::UserDefaults::Array {"fr", "en"}, "fr"},
        {platform::UserDefaults::Array {"zh-Hans"}, "zh-Hans"},
        {platform::UserDefaults::Array {}, "en"},
        {std::nullopt, "en"},
    };
    for (const auto& c : cases) {
        // Each case starts from defaults built over an empty Environment and removes the key, so
        // only that case's array can be seen.
        platform::UserDefaults defaults(platform::UserDefaults::Environment {});
        defaults.removeObjectForKey(platform::UserDefaults::kLanguagesKey);
        if (c.languages)
            defaults.setObject(platform::UserDefaults::kLanguagesKey, *c.languages);
        EXPECT_EQ(OrvexLocalizer::preferredLanguageFrom(defaults), c.expected);
    }

    auto localizer = makeLocalizer("fr");
    EXPECT_EQ(localizer->preferredLanguage(), "fr");
    EXPECT_EQ(localizer->stringsPathForLanguage("fr"), directory + "/fr.strings");
    EXPECT_EQ(OrvexLocalizer::stringsURLForLanguage("fr"), server.baseURL() + kFrenchPath);
    // The language is percent-encoded in the address, so the space in "a b" becomes %20.
    EXPECT_EQ(OrvexLocalizer::stringsURLForLanguage("a b"),
              server.baseURL() + "/static/iphone/i18n/20090617/a%20b.strings");
}

TEST(OrvexLocalizerLocale, CurrentLocaleIsTextOrNone)
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // The standard defaults outlive this test, so the previous locale value is saved here and put
    // back at the end.
    const auto saved = defaults.objectForKey(platform::UserDefaults::kLocaleKey);
    defaults.setObject(platform::UserDefaults::kLocaleKey, std::string("en_US"));
    EXPECT_EQ(OrvexLocalizer::currentLocale(), "en_US");
    defaults.setObject(platform::UserDefaults::kLocaleKey, 5.0);
    // A value that is not text, such as the number 5.0, gives no locale, just as a missing key
    // does.
    EXPECT_EQ(OrvexLocalizer::currentLocale(), std::nullopt);
    defaults.removeObjectForKey(platform::UserDefaults::kLocaleKey);
    EXPECT_EQ(OrvexLocalizer::currentLocale(), std::nullopt);
    if (saved)
        defaults.setObject(platform::UserDefaults::kLocaleKey, *saved);
}

} // namespace
