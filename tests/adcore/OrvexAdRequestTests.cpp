/*
 * Tests the ad request that OrvexAd sends to /ad_source.php: which query keys appear, in what
 * order and with what escaping, depending on what the host allows. Other tests cover which
 * endpoint is used, and what happens when no network is configured. The query and the X-ORVEX-ISU
 * header must name the same device, and the location comes from the provider with its date, always
 * with a decimal point. Before the ad request, the browser and action icons are fetched and
 * cached, and a broken cached icon is fetched again.
 */
#include "ads/core/OrvexAppData.h"
#include "ads/core/OrvexLocalizer.h"
#include "ads/core/OrvexLocationManager.h"
#include "ads/core/OrvexURLDownload.h"
#include "platform/base/Date.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/location/LocationManager.h"
#include "platform/location/ScriptedLocationSource.h"
#include "tests/adcore/AdCoreFixture.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TemporaryDirectory.h"

#include <glib.h>

#include <map>

using namespace adcoretest;
using orvex::OrvexAd;

namespace {

// The keys every request carries, then those of the facts this machine and program have.
std::vector<std::string> leadingKeys()
{
    // These six keys always come first. queryKeys is compared as an ordered list, so the order
    // here matters.
    std::vector<std::string> keys {"s", "f", "v", "ex", "client_sdk", "ad_type"};
    // Each optional key is expected only when this process has the fact it names; an empty bundle
    // name counts as none.
    if (platform::Device::current().uniqueIdentifier())
        keys.push_back("isu");
    const auto& app = orvex::OrvexAppData::sharedAppData();
    if (app.bundleDisplayName() && !app.bundleDisplayName()->empty())
        keys.push_back("pub_data[display_name]");
    if (app.bundleName() && !app.bundleName()->empty())
        keys.push_back("pub_data[name]");
    if (app.bundleIdentifier() && !app.bundleIdentifier()->empty())
        keys.push_back("pub_data[identifier]");
    return keys;
}

// a is taken by value, so the caller's vector is not changed.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// configure adjusts the host, or global settings, before the load. keysAfterFacts is appended
// after leadingKeys to give the exact ordered key list, and values checks only the keys it lists.
struct ParameterCase {
    std::string name;
    std::function<void(TestHost&, const AdnetServer&)> configure;
    std::vector<std::string> keysAfterFacts;
    std::map<std::string, std::string> values;
};

TEST_F(AdCoreTest, RequestCarriesExactlyTheParametersTheHostAllows)
{
    // "l" is expected to equal this language, so an empty language would make that check
    // meaningless.
    const std::string language = orvex::OrvexLocalizer::sharedLocalizer().preferredLanguage();
    ASSERT_FALSE(language.empty());
    // Local noon of 9 March 1975. Its timeIntervalSince1970 must go out as d[dob] "19750309".
    const auto birth = platform::Date::fromLocalComponents(1975, 3, 9, 12);
    ASSERT_TRUE(birth);

    const std::vector<ParameterCase> cases {
        {"answers nothing",
         [](TestHost&, const AdnetServer&) {},
         {"l"},
         {{"s", "adcore-tests"},
          {"f", "jsonp"},
          {"v", "99716146-zRJG-1681ck919digou67"},
          {"ex", "1"},
          {"client_sdk", "1"},
          {"ad_type", "bar"},
          {"l", language}}},
        {"answers everything",
         [&](TestHost& host, const AdnetServer& server) {
             // The host's endpoint wins over the built-in one, which here leads nowhere.
             orvex::OrvexServerSettings::setAdServerBaseURL("http://127.0.0.1:9");
             // The built-in server now points at a port that nothing serves, so a load only
             // succeeds if this endpoint is used.
             host.endpoint = server.adServerEndpoint();
             host.mayAsk = true;
             // The coordinates go out with six decimals: 52.52 and 13.405 become
             // "52.520000,13.405000".
             host.hostLocation = platform::Location {52.52, 13.405};
             host.postal = "10115";
             host.area = "030";
             host.birth = birth->timeIntervalSince1970();
             host.genderText = "f";
             // The "&" and "=" must be escaped, so "k" arrives as one value and adds no second
             // "s".
             host.keywordText = "lips&s=intruder";
             // Non-ASCII letters, "#", "+" and "=" must all round-trip unchanged through escaping.
             host.searchText = "baiser à l'été #1 + 2=3";
             host.testAd = true;
             host.action = "url";
         },
         {"m", "test_action", "d[coord]", "d[pc]", "d[ac]", "d[gender]", "d[dob]", "l", "search", "k"},
         {{"s", "adcore-tests"},
          {"m", "test"},
          {"test_action", "url"},
          {"d[coord]", "52.520000,13.405000"},
          {"d[pc]", "10115"},
          {"d[ac]", "030"},
          {"d[gender]", "f"},
          {"d[dob]", "19750309"},
          {"search", "baiser à l'été #1 + 2=3"},
          {"k", "lips&s=intruder"}}},
        {"declines",
         [](TestHost& host, const AdnetServer&) {
             // No test ad, so no test action; a location question answered with nothing; empty texts.
             host.testAd = false;
             // The action is set, but testAd is false, so neither "m" nor "test_action" may
             // appear.
             host.action = "url";
             host.mayAsk = true;
             // The host may ask for a location but has none, and its empty postal and keyword
             // texts are left out, so "l" is the only key after the facts.
             host.hostLocation = std::optional<platform::Location>();
             host.postal = "";
             host.keywordText = "";
         },
         {"l"},
         {{"s", "adcore-tests"}}},
        {"may not ask for location",
         [](TestHost& host, const AdnetServer&) {
             // A location without permission to ask is not sent; only "l" follows the facts.
             host.hostLocation = platform::Location {1, 2};
         },
         {"l"},
         {}},
    };

    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        adnet.clearLog();
        // Reset in every iteration, because "answers everything" points the built-in server at a
        // dead port.
        orvex::OrvexServerSettings::setAdServerBaseURL(adnet.baseURL());
        TestHost host;
        testCase.configure(host, adnet);
        AdRecorder recorder;
        auto ad = loadAd(host, recorder);

        auto logged = requestsTo("/ad_source.php");
        ASSERT_EQ(logged.size(), 1u);
        const auto& request = logged.front();
        EXPECT_EQ(request.method, "GET");
        // The exact ordered key list is checked, so any extra or reordered key fails the case; the
        // raw query is printed on mismatch.
        EXPECT_EQ(request.queryKeys(), concat(leadingKeys(), testCase.keysAfterFacts)) << request.rawQuery;
        for (const auto& [key, value] : testCase.values)
            EXPECT_EQ(request.queryValue(key), value) << key << " in " << request.rawQuery;
        // The request and its header name the device the same way.
        EXPECT_EQ(request.queryValue("isu"), request.header("X-ORVEX-ISU"));
    }
}

TEST_F(AdCoreTest, WithoutAConfiguredNetworkTheFirstAdFailsAndNothingGoesOut)
{
    // An empty endpoint answer counts as none: the configured ad server is asked.
    TestHost emptyEndpoint;
    // An empty endpoint falls back to the configured server, so the ad still loads and one request
    // reaches adnet.
    emptyEndpoint.endpoint = "";
    AdRecorder answered;
    loadAd(emptyEndpoint, answered);
    EXPECT_EQ(answered.loads, 1);
    EXPECT_EQ(requestsTo("/ad_source.php").size(), 1u);

    // Nobody configured a network: the built-in names never resolve.
    std::optional<std::string> savedVariables[2];
    const char* variables[2] = {orvex::OrvexServerSettings::kAdServerEnvironmentVariable,
                                orvex::OrvexServerSettings::kMediaServerEnvironmentVariable};
    for (int i = 0; i < 2; ++i) {
        if (const char* value = g_getenv(variables[i]))
            savedVariables[i] = value;
        g_unsetenv(variables[i]);
    }
    // With both variables unset and both overrides cleared, no ad server or media server is
    // configured.
    orvex::OrvexServerSettings::setAdServerBaseURL(std::nullopt);
    orvex::OrvexServerSettings::setMediaServerBaseURL(std::nullopt);
    adnet.clearLog();
    TestHost host;
    AdRecorder recorder;
    auto ad = loadAd(host, recorder);
    // The variables are restored before any check, so a failing check still leaves the environment
    // as it was found.
    for (int i = 0; i < 2; ++i) {
        if (savedVariables[i])
            g_setenv(variables[i], savedVariables[i]->c_str(), TRUE);
    }
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateFailed);
    // Not even an icon or picture request may reach the fake network.
    EXPECT_TRUE(adnet.requests().empty());
}

TEST_F(AdCoreTest, TheQueryAndTheHeaderNameTheDescribedDevice)
{
    // Another device than the machine's, as tools and tests describe one.
    testsupport::TemporaryDirectory facts;
    platform::Device::Sources sources;
    // Both machine-id paths point to the temporary file, so the described device never reads the
    // real machine's id.
    sources.machineIdPath = platform::joinPath(facts.path(), "machine-id");
    sources.fallbackMachineIdPath = sources.machineIdPath;
    ASSERT_FALSE(
        platform::writeFileAtomically(sources.machineIdPath, std::string_view("00112233445566778899aabbccddeeff\n"))
            .isError());
    auto device = std::make_shared<platform::Device>(sources, "org.example.Described");
    ASSERT_TRUE(device->uniqueIdentifier());
    // Downloads use this device until useDevice(nullptr) switches it back, right after the load.
    orvex::OrvexURLDownload::useDevice(device);

    TestHost host;
    AdRecorder recorder;
    auto ad = loadAd(host, recorder);
    orvex::OrvexURLDownload::useDevice(nullptr);
    auto logged = requestsTo("/ad_source.php");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].queryValue("isu"), device->uniqueIdentifier());
    EXPECT_EQ(logged[0].header("X-ORVEX-ISU"), device->uniqueIdentifier());
}

TEST_F(AdCoreTest, HostWithoutALocationOfItsOwnSendsTheProvidersWithItsDate)
{
    // The default source has to be set before the location provider exists, so a provider that
    // already exists makes this test meaningless.
    if (orvex::OrvexLocationManager::existingInstance())
        GTEST_SKIP() << "the location provider of this process is already made";
    auto source = std::make_shared<platform::ScriptedLocationSource>(true);
    platform::LocationManager::setDefaultSource(source);
    // A position stored an hour ago: fresh enough that no update is started.
    const std::string directory = platform::joinPath(platform::documentsDirectory(), "orvex/location_cache");
    ASSERT_FALSE(platform::createDirectory(directory).isError());
    const std::string file = platform::joinPath(directory, "location.txt");
    ASSERT_FALSE(platform::writeFileAtomically(file, std::string_view("48.856600,2.352200")).isError());
    // The cache file's modification date is set one hour back; that date is what must go out as
    // d[coord_timestamp].
    const double stored = loop->now() - 3600;
    ASSERT_FALSE(platform::setFileModificationDate(file, stored).isError());
    char timestamp[64];
    // The expected timestamp is formatted before the comma locale is set, so it contains a decimal
    // point.
    std::snprintf(timestamp, sizeof timestamp, "%f", stored);
    // The position and its date go out with a decimal point whatever the process's locale is.
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.isSet());

    // With location services off, the cached position and its date must both be left out.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "services on" : "services off");
        source->setServicesEnabled(enabled);
        adnet.clearLog();
        TestHost host;
        host.mayAsk = true;
        AdRecorder recorder;
        auto ad = loadAd(host, recorder);
        auto logged = requestsTo("/ad_source.php");
        ASSERT_EQ(logged.size(), 1u);
        if (enabled) {
            EXPECT_EQ(logged[0].queryValue("d[coord]"), "48.856600,2.352200");
            EXPECT_EQ(logged[0].queryValue("d[coord_timestamp]"), std::string(timestamp));
        } else {
            EXPECT_FALSE(logged[0].queryValue("d[coord]"));
            EXPECT_FALSE(logged[0].queryValue("d[coord_timestamp]"));
        }
        // The cached position is fresh enough that in neither case is a location update started.
        EXPECT_EQ(source->startCount(), 0);
    }
    // Clears the scripted source so later tests do not use it.
    platform::LocationManager::setDefaultSource(nullptr);
}

TEST_F(AdCoreTest, RequestWithoutPublisherGoesOutEmptyAndFails)
{
    TestHost host;
    // An empty publisher still sends the request, but with an empty query, and the ad fails.
    host.publisher = "";
    AdRecorder recorder;
    auto ad = loadAd(host, recorder);
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateFailed);
    auto logged = requestsTo("/ad_source.php");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().rawQuery, "");
}

TEST_F(AdCoreTest, QueryEscapesEveryKeyAndValueAsAComponent)
{
    // Unreserved characters stay; everything else, non-ASCII letters included, is escaped in UTF-8.
    EXPECT_EQ(OrvexAd::queryStringFromDictionary({{"s", "pub-1_a.b~"}, {"k", "x&s=other"}, {"d[pc]", "a b+c#d/é"}}),
              "s=pub-1_a.b~&k=x%26s%3Dother&d%5Bpc%5D=a%20b%2Bc%23d%2F%C3%A9");
    // An empty dictionary gives an empty string, with no separators.
    EXPECT_EQ(OrvexAd::queryStringFromDictionary({}), "");
}

TEST_F(AdCoreTest, BrowserAndActionIconsAreFetchedOnceThenTakenFromTheCache)
{
    auto host = TestHost::askingFor("text-url");
    {
        AdRecorder recorder;
        auto ad = loadAd(host, recorder);
        ASSERT_EQ(recorder.loads, 1) << ad->description();
        EXPECT_TRUE(ad->userImage());
        EXPECT_TRUE(ad->actionImage());
    }
    // A snapshot of the first load's requests, taken before the log is cleared further down.
    const auto first = adnet.requests();
    std::uint64_t lastIcon = 0;
    std::uint64_t adRequest = 0;
    for (auto name : OrvexAd::kBrowserIconNames) {
        const std::string path = "/static/iphone/browser/" + std::string(name) + ".png";
        EXPECT_EQ(requestsTo(path).size(), 1u) << path;
        EXPECT_TRUE(orvex::OrvexImageCache::sharedCache().imageIsInCache(name)) << name;
    }
    // seq orders the logged requests. The ad request must come after the last browser icon,
    // because it waits for all of them.
    for (const auto& request : first) {
        if (request.path.starts_with("/static/iphone/browser/"))
            lastIcon = std::max(lastIcon, request.seq);
        if (request.path == "/ad_source.php")
            adRequest = request.seq;
    }
    EXPECT_GT(adRequest, lastIcon) << "the ad request waits for the browser icons";
    // The action icon is fetched once from /static/iphone/img/url.png and cached under the name
    // "url".
    EXPECT_EQ(requestsTo("/static/iphone/img/url.png").size(), 1u);
    EXPECT_TRUE(orvex::OrvexImageCache::sharedCache().imageIsInCache("url"));

    // Everything is cached now: the ad request goes out at once and only the ad's picture is fetched.
    adnet.clearLog();
    AdRecorder recorder;
    // The ad is set up by hand instead of through loadAd, so that its state can be checked right
    // after request(). With every icon cached, it goes straight to WaitingForAnswer.
    auto ad = OrvexAd::initWithAdFormat(0);
    ad->setDelegate(&host);
    ad->setAdDelegate(&recorder);
    ad->request();
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateWaitingForAnswer);
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.loads, 1);
    EXPECT_TRUE(ad->actionImage());
    EXPECT_EQ(countRequestsBeginningWith("/static/iphone/browser/"), 0u);
    EXPECT_EQ(countRequestsBeginningWith("/static/iphone/img/"), 0u);
    EXPECT_EQ(requestsTo("/static/iphone/ads/lips-icon.png").size(), 1u);

    // A second request on the same ad does nothing.
    ad->request();
    settle();
    // The repeated request sends nothing new, so only the first ad request is logged.
    EXPECT_EQ(requestsTo("/ad_source.php").size(), 1u);

    // A cached icon that no longer reads as a picture is fetched again.
    const std::string iconPath = orvex::OrvexImageCache::sharedCache().imageCacheDirectory() + "/url";
    ASSERT_FALSE(platform::writeFileAtomically(iconPath, std::string_view("not a picture")).isError());
    adnet.clearLog();
    AdRecorder third;
    auto repaired = loadAd(host, third);
    EXPECT_EQ(third.loads, 1);
    EXPECT_TRUE(repaired->actionImage());
    EXPECT_EQ(requestsTo("/static/iphone/img/url.png").size(), 1u);
    EXPECT_TRUE(orvex::OrvexImageCache::sharedCache().fetchImageNamed("url"));

    // So is a browser icon cut short, though its file is fresh.
    const std::string browserIcon(OrvexAd::kBrowserIconNames[0]);
    const std::string browserIconPath = orvex::OrvexImageCache::sharedCache().imageCacheDirectory() + "/" + browserIcon;
    auto whole = platform::readFile(browserIconPath);
    // The icon must be longer than 40 bytes, so that keeping only its first half really cuts it
    // short.
    ASSERT_TRUE(whole && whole->size() > 40);
    ASSERT_FALSE(platform::writeFileAtomically(browserIconPath, std::span(whole->data(), whole->size() / 2)).isError());
    adnet.clearLog();
    AdRecorder fourth;
    loadAd(host, fourth);
    EXPECT_EQ(fourth.loads, 1);
    EXPECT_EQ(requestsTo("/static/iphone/browser/" + browserIcon + ".png").size(), 1u);
    // Only the cut icon is fetched again; the other browser icons still come from the cache.
    EXPECT_EQ(countRequestsBeginningWith("/static/iphone/browser/"), 1u);
    EXPECT_TRUE(orvex::OrvexImageCache::sharedCache().fetchImageNamed(browserIcon));
}

TEST_F(AdCoreTest, BrowserIconThatFailsFailsTheAdBeforeAnyAdRequest)
{
    // A 404 on a single browser icon must fail the ad before any ad request is sent.
    adnet.setFault("/static/iphone/browser/forward.png", AdnetFault().withStatus(404));
    auto host = TestHost::askingFor("text-url");
    AdRecorder recorder;
    auto ad = loadAd(host, recorder);
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.loads, 0);
    // The failed icon leaves no download running, and after settling, /ad_source.php was never
    // asked.
    EXPECT_EQ(ad->activeDownloadCount(), 0u);
    settle();
    EXPECT_EQ(requestsTo("/ad_source.php").size(), 0u);
}

} // namespace
