/*
 * Tests the store link cleaner, which sorts store links by exact scheme and host and rewrites them
 * onto the store's primary host over http. Links on store hosts open at once through the platform,
 * with no request and no report. Other links are followed through their redirects, and the cleaned
 * last redirecting address, or the user's own link, is reported to the delegate. The recorder
 * releases the cleaner inside the report, as the controller does. Cancelling or releasing a
 * cleaner stops any report, and a controller takes its cleaners with it when it is freed.
 */
#include "ads/core/OrvexITunesURLCleaner.h"
#include "tests/adcore/AdCoreFixture.h"

using namespace adcoretest;
using orvex::OrvexITunesURLCleaner;

namespace {

constexpr std::string_view kAffiliate = "http://click.affiliate.orvex.test";

// Records what the cleaner reports; may let the cleaner go inside the report, as the controller does.
class CleanerRecorder : public orvex::OrvexITunesURLCleanerDelegate {
public:
    // Each report adds one entry, holding nullopt when the cleaner reports no URL.
    std::vector<std::optional<std::string>> reported;
    std::shared_ptr<OrvexITunesURLCleaner> held;

    void cleaner(OrvexITunesURLCleaner&, const std::optional<platform::URL>& url) override
    {
        reported.push_back(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt);
        // Freeing the cleaner inside its own report is what the controller does, so the cleaner
        // must survive it.
        held.reset();
    }
};

platform::URL url(std::string_view text)
{
    // An unparseable case fails the test and then gets a fixed fallback URL, so the other cases
    // still run.
    auto parsed = platform::URL::fromString(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*platform::URL::fromString("http://unparsed.test/"));
}

class CleanerTest : public AdCoreTest {
protected:
    // Runs a cleaner for `link` until it reports (or the network has had its chance).
    CleanerRecorder clean(const std::optional<platform::URL>& link)
    {
        CleanerRecorder recorder;
        recorder.held = OrvexITunesURLCleaner::create(link, &recorder);
        // A cleaner that opened its link at once is not working and never reports, so there is
        // nothing to wait for.
        if (recorder.held && recorder.held->isWorking())
            waitFor([&] { return !recorder.reported.empty(); });
        settle();
        return recorder;
    }
};

TEST(OrvexITunesURLCleaner, RecognisesStoreLinksByExactHostAndScheme)
{
    // Matching is case-sensitive, so "Store" and "ITMS" do not count. The itms scheme alone makes
    // a store link. Every case whose host is not an exact store host might have redirects,
    // whatever its scheme.
    const std::pair<const char*, std::pair<bool, bool>> cases[] = {
        // link, {isITunesURL, iTunesURLMightHaveRedirects}
        {"http://store.orvex.test/app/id1?mt=8", {true, false}},
        {"https://buy.store.orvex.test/app/id1", {true, false}},
        {"http://click.affiliate.orvex.test/affiliate/click?id=1", {true, true}},
        {"itms://elsewhere.test/app/id1", {true, true}},
        {"itms://www.store.orvex.test/app/id1", {true, false}},
        {"http://Store.orvex.test/app/id1", {false, true}},
        {"http://click.Affiliate.orvex.test/affiliate/click", {false, true}},
        {"ITMS://elsewhere.test/app/id1", {false, true}},
        {"itms-apps://store.orvex.test/app/id1", {true, false}},
        {"http://127.0.0.1/landing/x.html", {false, true}},
    };
    for (const auto& [link, expected] : cases) {
        EXPECT_EQ(OrvexITunesURLCleaner::isITunesURL(url(link)), expected.first) << link;
        EXPECT_EQ(OrvexITunesURLCleaner::iTunesURLMightHaveRedirects(url(link)), expected.second) << link;
    }
}

TEST(OrvexITunesURLCleaner, CleanedLinkKeepsPathAndQueryOnThePrimaryHost)
{
    const std::pair<const char*, const char*> cases[] = {
        {"itms://user:pw@www.store.orvex.test:8080/app/id1?mt=8&a=b#top", "http://store.orvex.test/app/id1?mt=8&a=b"},
        {"https://elsewhere.test/app/id%20one", "http://store.orvex.test/app/id%20one?"},
        {"http://store.orvex.test", "http://store.orvex.test?"},
        {"http://elsewhere.test/?", "http://store.orvex.test/?"},
    };
    for (const auto& [link, cleaned] : cases) {
        auto result = OrvexITunesURLCleaner::cleanITunesURLWithURL(url(link));
        ASSERT_TRUE(result) << link;
        EXPECT_EQ(result->absoluteString(), cleaned) << link;
    }
}

TEST_F(CleanerTest, StoreLinksOpenCleanedAtOnceWithoutARequest)
{
    for (const char* link :
         {"http://www.store.orvex.test:81/app/id5?mt=8#x", "itms://apps.store.orvex.test/app/id5?mt=8"}) {
        SCOPED_TRACE(link);
        openedURLs.clear();
        adnet.clearLog();
        auto recorder = clean(url(link));
        // The www host with port 81 and the apps host under itms both end as the same http
        // primary-host link.
        EXPECT_EQ(openedURLs, std::vector<std::string> {"http://store.orvex.test/app/id5?mt=8"});
        EXPECT_TRUE(recorder.reported.empty());
        EXPECT_TRUE(adnet.requests().empty());
    }
}

struct FollowCase {
    std::string link;
    std::optional<std::string> reported;
};

TEST_F(CleanerTest, FollowedLinksReportTheCleanedLastRedirectingAddressOrTheUsersLink)
{
    const std::string affiliate(kAffiliate);
    const std::vector<FollowCase> cases {
        // Two redirects: the second address of the chain redirected last.
        {affiliate + "/affiliate/click?id=7", "http://store.orvex.test/affiliate/click?id=7&hops=1"},
        // One redirect, or none: the user's own link, cleaned.
        {affiliate + "/affiliate/click?id=7&hops=1", "http://store.orvex.test/affiliate/click?id=7&hops=1"},
        {affiliate + "/affiliate/click?id=7&hops=0", "http://store.orvex.test/affiliate/click?id=7&hops=0"},
        // The network's own address, redirecting on itself.
        {adnet.url("/affiliate/click?id=9&hops=2"), "http://store.orvex.test/affiliate/click?id=9&hops=1"},
        // Requests that fail hand the user's link back unchanged: another scheme, a server that
        // cannot be reached, and no link at all.
        {"itms://elsewhere.test/app/id7?mt=8", "itms://elsewhere.test/app/id7?mt=8"},
        {"http://elsewhere.invalid/app/id7", "http://elsewhere.invalid/app/id7"},
        {"", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.link);
        openedURLs.clear();
        // An empty link means no URL at all, which is reported as nullopt.
        auto recorder = clean(testCase.link.empty() ? std::nullopt : std::optional(url(testCase.link)));
        EXPECT_EQ(recorder.reported, std::vector<std::optional<std::string>> {testCase.reported});
        // Followed links are only reported; opening them is left to the delegate.
        EXPECT_TRUE(openedURLs.empty());
    }

    // The whole chain ran on the played hosts.
    auto store = requestsTo("/store/app/id7");
    ASSERT_FALSE(store.empty());
    EXPECT_EQ(store.front().header("Host"), "store.orvex.test");
}

TEST_F(CleanerTest, CancelledOrReleasedCleanersReportNothing)
{
    // Every affiliate request is slowed by 0.3 s, so the cleaner is still working when it is
    // cancelled or released.
    adnet.setFault("/affiliate/click", AdnetFault().withDelay(0.3));
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "cancelled");
        for (const std::string& link :
             {std::string(kAffiliate) + "/affiliate/click?id=7", std::string("itms://elsewhere.test/")}) {
            CleanerRecorder recorder;
            auto cleaner = OrvexITunesURLCleaner::create(url(link), &recorder);
            EXPECT_TRUE(cleaner->isWorking());
            if (release)
                cleaner.reset();
            else
                cleaner->cancel();
            // Runs 0.6 s, twice the delay, so any report that could still come would have arrived.
            loop->runUntil([] { return false; }, std::chrono::milliseconds(600));
            EXPECT_TRUE(recorder.reported.empty()) << link;
        }
    }
}

struct HandOffCase {
    std::string adId;
    std::optional<std::string> redirect;
    std::vector<std::string> opened;
};

TEST_F(CleanerTest, ControllerHandsStoreClicksToACleanerAndOpensWhatItSettlesOn)
{
    const std::string affiliate(kAffiliate);
    const std::vector<HandOffCase> cases {
        // A store address goes to the cleaner whatever the ad's action.
        {"text-url", "itms://www.store.orvex.test/app/id3?mt=8", {"http://store.orvex.test/app/id3?mt=8"}},
        {"text-url",
         affiliate + "/affiliate/click?id=3&hops=1",
         {"http://store.orvex.test/affiliate/click?id=3&hops=1"}},
        {"text-app",
         adnet.url("/affiliate/click?id=3&hops=2"),
         {"http://store.orvex.test/affiliate/click?id=3&hops=1"}},
        // A store ad whose click names no address: the cleaner has nothing to open.
        {"text-itunes", std::nullopt, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.adId + " " + testCase.redirect.value_or("no address"));
        openedURLs.clear();
        auto host = TestHost::askingFor(testCase.adId);
        AdRecorder recorder;
        auto ad = loadAd(host, recorder);
        // A fresh controller with no banner; clickDidSucceed alone passes the click answer's
        // redirect_url to a cleaner.
        auto controller = orvex::OrvexController::create();
        const json::Value response = testCase.redirect
            ? json::Value::dictionary({{"redirect_url", json::Value::fromUTF8(*testCase.redirect)}})
            : json::Value::dictionary({});
        controller->clickDidSucceed(*ad, &response);
        // The result is not checked because the case with no address must wait until the time
        // limit.
        waitFor([&] { return !openedURLs.empty(); });
        settle();
        EXPECT_EQ(openedURLs, testCase.opened);
    }

    // A controller that goes takes its cleaners with it.
    adnet.setFault("/affiliate/click", AdnetFault().withDelay(0.3));
    openedURLs.clear();
    auto host = TestHost::askingFor("text-app");
    AdRecorder recorder;
    auto ad = loadAd(host, recorder);
    auto controller = orvex::OrvexController::create();
    const json::Value response
        = json::Value::dictionary({{"redirect_url", json::Value::fromUTF8(affiliate + "/affiliate/click?id=3")}});
    controller->clickDidSucceed(*ad, &response);
    // Freeing the controller while the slowed affiliate request is in flight must free its cleaner
    // too, so nothing is opened.
    controller.reset();
    loop->runUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_TRUE(openedURLs.empty());
}

} // namespace
