/*
 * Tests how OrvexAd reads the answers of a fake ad network that serves edge-catalog.json, and what
 * it does afterwards with pictures, pixels, clicks and colours. EdgeAnswerTest passes the catalog
 * to the AdCoreTest base fixture, and loadAdNamed creates a host for each catalog id before
 * loading an ad through it. Every test then checks the recorder's load, failure and click counts,
 * the ad's state, and the requests that adnet logged.
 */
#include "platform/ui/ActivityIndicatorView.h"
#include "tests/adcore/AdCoreFixture.h"
#include "json/CJSONDeserializer.h"

using namespace adcoretest;
using orvex::OrvexAd;

namespace {

// Against a network that serves the answers of edge-catalog.json.
class EdgeAnswerTest : public AdCoreTest {
protected:
    // Hands the edge-catalog options to the base fixture, so the fake network serves that catalog
    // for the whole test.
    EdgeAnswerTest()
        : AdCoreTest(edgeCatalog())
    {
    }

    static AdnetServer::Options edgeCatalog()
    {
        // Only catalogPath differs from the default options.
        AdnetServer::Options options;
        options.catalogPath = ORVEX_ADCORE_EDGE_CATALOG;
        return options;
    }

    // Each call adds a new host. The vector holds unique_ptrs, so a host already given to loadAd
    // keeps its address when a later push_back grows the vector, and every host lives until the
    // fixture is destroyed.
    std::shared_ptr<OrvexAd> loadAdNamed(const std::string& id, AdRecorder& recorder)
    {
        m_hosts.push_back(std::make_unique<TestHost>(TestHost::askingFor(id)));
        return loadAd(*m_hosts.back(), recorder);
    }

private:
    std::vector<std::unique_ptr<TestHost>> m_hosts;
};

// Only id and loads are read for a case that fails. A loading case defaults to a text ad whose
// action icon is expected.
struct AnswerCase {
    std::string id;
    bool loads;
    orvex::OrvexAdMedium medium {orvex::OrvexAdMediumText};
    std::string picturePath {};
    bool hasActionIcon {true};
};

TEST_F(EdgeAnswerTest, AnswersAreReadIntoTheRightKindOfAdOrFail)
{
    const std::vector<AnswerCase> cases {
        {"text", true, orvex::OrvexAdMediumText, "/static/iphone/ads/icon.png"},
        // "banner" wins over "204" for the picture, "20" over "banner" for the kind.
        {"banner-and-search", true, orvex::OrvexAdMediumSearch, "/static/iphone/ads/wide.png"},
        {"picture-without-text", false},
        {"search-without-text", true, orvex::OrvexAdMediumSearch, "/static/iphone/ads/icon.png"},
        {"markup-array", true, orvex::OrvexAdMediumText, "/static/iphone/ads/icon.png"},
        {"search-icon-name", true, orvex::OrvexAdMediumText, "/static/iphone/ads/icon.png", false},
        {"search-action", true, orvex::OrvexAdMediumText, "/static/iphone/ads/icon.png", false},
        {"no-click-address", false},
        {"no-action", false},
        {"missing-picture", false},
    };
    // The log is cleared for each case, so requestsTo counts only the requests of the current id.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.id);
        adnet.clearLog();
        AdRecorder recorder;
        auto ad = loadAdNamed(testCase.id, recorder);
        settle();
        // A failing answer gives exactly one failure and no load, leaves the ad Failed, and leaves
        // no download running.
        if (!testCase.loads) {
            EXPECT_EQ(recorder.failures, 1);
            EXPECT_EQ(recorder.loads, 0);
            EXPECT_EQ(ad->state(), orvex::OrvexAdStateFailed);
            EXPECT_EQ(ad->activeDownloadCount(), 0u);
            continue;
        }
        // ASSERT stops this case before the later checks can read an ad that never loaded;
        // description() is printed to help diagnose it.
        ASSERT_EQ(recorder.loads, 1) << ad->description();
        EXPECT_EQ(recorder.failures, 0);
        EXPECT_TRUE(ad->readyForDisplay());
        EXPECT_EQ(ad->medium(), testCase.medium);
        EXPECT_TRUE(ad->userImage());
        // The picture is fetched exactly once from the path the case names; for example,
        // "banner-and-search" must fetch wide.png and not icon.png.
        EXPECT_EQ(requestsTo(testCase.picturePath).size(), 1u);
        EXPECT_EQ(bool(ad->actionImage()), testCase.hasActionIcon);
        // Without an action image the ad keeps only the name "search", and nothing is fetched
        // under /static/iphone/img/.
        if (!testCase.hasActionIcon) {
            EXPECT_EQ(ad->actionImageName(), "search");
            EXPECT_EQ(countRequestsBeginningWith("/static/iphone/img/"), 0u);
        }
    }
}

TEST_F(EdgeAnswerTest, AnswerThatIsNoJSONObjectFails)
{
    // The ad answer is sent in three broken forms: bytes that are not JSON, a body cut to zero
    // bytes, and status 500. Each must end in one failure and no load, and clearFaults resets the
    // network before the next form.
    for (auto fault : {AdnetFault().withNotJSON(), AdnetFault().withTruncate(0), AdnetFault().withStatus(500)}) {
        adnet.setFault("/ad_source.php", fault);
        AdRecorder recorder;
        auto ad = loadAdNamed("text", recorder);
        EXPECT_EQ(recorder.failures, 1) << fault.toJSON();
        EXPECT_EQ(recorder.loads, 0);
        adnet.clearFaults();
    }
}

TEST_F(EdgeAnswerTest, PixelsFireOnceEachAndKeepTheAdAlive)
{
    AdRecorder recorder;
    auto ad = loadAdNamed("pixels", recorder);
    ASSERT_EQ(recorder.loads, 1);
    ASSERT_EQ(ad->medium(), orvex::OrvexAdMediumPicture);

    // Drawn twice, then dropped by everyone: the pixels still go out, once each.
    ad->loadAccountingPixel();
    // Calling it a second time must not send the pixels again; each path is expected exactly once
    // below.
    ad->loadAccountingPixel();
    EXPECT_TRUE(ad->accountingPixelLoaded());
    std::weak_ptr<OrvexAd> weak = ad;
    // The caller's last reference is dropped here, so only the pixel downloads can still keep the
    // ad alive until they finish.
    ad.reset();
    EXPECT_FALSE(weak.expired()) << "the pixel downloads hold the ad";
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
    EXPECT_EQ(requestsTo("/pixel/cpm/pixels").size(), 1u);
    EXPECT_EQ(requestsTo("/pixel/track/pixels").size(), 1u);

    // An empty "cpm_url" means no accounting pixel; the tracking pixel still fires.
    AdRecorder second;
    // Nothing below clears the log, so the single /pixel/cpm/ request counted at the end is the
    // earlier "pixels" one; this ad adds none.
    auto trackingOnly = loadAdNamed("empty-cpm-url", second);
    ASSERT_EQ(second.loads, 1);
    EXPECT_FALSE(trackingOnly->accountingPixelUrl());
    trackingOnly->loadAccountingPixel();
    // Waiting for pixelDownloadCount to reach zero makes sure the tracking pixel has ended before
    // the log is read.
    ASSERT_TRUE(waitFor([&] { return trackingOnly->pixelDownloadCount() == 0; }));
    settle();
    EXPECT_EQ(requestsTo("/pixel/track/empty-cpm-url").size(), 1u);
    EXPECT_EQ(countRequestsBeginningWith("/pixel/cpm/"), 1u);
}

TEST_F(EdgeAnswerTest, ClickPostsTheInteractionsAndCanBeRepeated)
{
    AdRecorder recorder;
    auto ad = loadAdNamed("text", recorder);
    ASSERT_EQ(recorder.loads, 1);
    // Clicks are sent to the path of the ad's jsonp_url, so faults and log lookups use that path.
    const std::string clickPath = platform::URL::fromString(ad->jsonpUrl())->path();

    // The two interaction strings must reach the server as a compact JSON body, in their given
    // order and unchanged.
    const json::Value data = json::Value::dictionary(
        {{"interactions",
          json::Value::array({json::Value::fromUTF8("0,12,30,0.250000"), json::Value::fromUTF8("1,12,31,0.400000")})}});
    ad->clickWithData(&data);
    // The state is ClickSent right after the call, and the ad stays ready for display. Once the
    // click ends, the state goes back to Ready.
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateClickSent);
    EXPECT_TRUE(ad->readyForDisplay());
    ASSERT_TRUE(waitFor([&] { return recorder.clicksEnded() == 1; }));
    EXPECT_EQ(recorder.clickSuccesses, 1);
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateReady);
    ASSERT_TRUE(recorder.lastResponse);
    // The redirect_url in the response must be the catalog's landing path, resolved against the
    // fake server's address.
    EXPECT_EQ((*recorder.lastResponse)["redirect_url"].toUTF8(), adnet.url("/landing/text.html"));

    auto clicks = requestsTo(clickPath);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_EQ(clicks[0].body, R"({"interactions":["0,12,30,0.250000","1,12,31,0.400000"]})");
    EXPECT_FALSE(clicks[0].header("Content-Type"));

    // Without data the click is a GET; a failed click leaves the ad ready as well.
    ad->click();
    ASSERT_TRUE(waitFor([&] { return recorder.clicksEnded() == 2; }));
    // Without withTimes this fault stays set, so the third click gets status 500.
    adnet.setFault(clickPath, AdnetFault().withStatus(500));
    ad->click();
    ASSERT_TRUE(waitFor([&] { return recorder.clicksEnded() == 3; }));
    EXPECT_EQ(recorder.clickSuccesses, 2);
    EXPECT_EQ(recorder.clickFailures, 1);
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateReady);
    clicks = requestsTo(clickPath);
    // The failed click is logged as well, so three requests reach the click path.
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[1].method, "GET");
    EXPECT_EQ(clicks[1].body, "");

    // A click answer that is no JSON still succeeds, with no response to read; an empty one fails.
    adnet.setFault(clickPath, AdnetFault().withNotJSON().withTimes(1));
    // A non-empty response is set first, so the EXPECT_FALSE below proves that the successful
    // click cleared it.
    recorder.lastResponse = json::Value::dictionary({});
    ad->click();
    ASSERT_TRUE(waitFor([&] { return recorder.clicksEnded() == 4; }));
    EXPECT_EQ(recorder.clickSuccesses, 3);
    EXPECT_FALSE(recorder.lastResponse);
    // This fault has no withTimes, so it stays set; the empty body makes the click fail while the
    // ad returns to Ready.
    adnet.setFault(clickPath, AdnetFault().withTruncate(0));
    ad->click();
    ASSERT_TRUE(waitFor([&] { return recorder.clicksEnded() == 5; }));
    EXPECT_EQ(recorder.clickFailures, 2);
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateReady);
}

TEST_F(EdgeAnswerTest, AdPicturesThatDoNotDecodeFailTheAd)
{
    // Bytes that are no picture, and a picture cut short.
    for (auto fault : {AdnetFault().withNotJSON(), AdnetFault().withTruncate(60)}) {
        adnet.setFault("/static/iphone/ads/icon.png", fault);
        AdRecorder recorder;
        auto ad = loadAdNamed("text", recorder);
        settle();
        EXPECT_EQ(recorder.failures, 1) << fault.toJSON();
        EXPECT_EQ(recorder.loads, 0);
        EXPECT_EQ(ad->state(), orvex::OrvexAdStateFailed);
        EXPECT_FALSE(ad->userImage());
        adnet.clearFaults();
    }
}

// Four delegates are compared: a host that sets nothing, one that sets red, black and a gray
// spinner, one that only turns graySpinner off, and no delegate at all. Only the second one
// changes anything; all the others get the default background, white text and the White spinner.
TEST(OrvexAdLook, ColoursAndSpinnerFollowTheHostOrTheDefaults)
{
    const auto red = platform::Color::redColor();
    const auto black = platform::Color::blackColor();
    TestHost silent;
    TestHost answering;
    answering.background = red;
    answering.primaryText = black;
    answering.graySpinner = true;
    TestHost white;
    white.graySpinner = false;

    struct LookCase {
        TestHost* host;
        platform::Color background;
        platform::Color text;
        platform::ActivityIndicatorViewStyle spinner;
    };
    using enum platform::ActivityIndicatorViewStyle;
    for (const auto& [host, background, text, spinner] :
         {LookCase {&silent, OrvexAd::kDefaultBackgroundColor, platform::Color::whiteColor(), White},
          LookCase {&answering, red, black, Gray},
          LookCase {&white, OrvexAd::kDefaultBackgroundColor, platform::Color::whiteColor(), White},
          LookCase {nullptr, OrvexAd::kDefaultBackgroundColor, platform::Color::whiteColor(), White}}) {
        // The ad is never requested, so its look comes only from its delegate.
        auto ad = OrvexAd::initWithAdFormat(0);
        ad->setDelegate(host);
        EXPECT_EQ(ad->backgroundColor(), background);
        EXPECT_EQ(ad->textColor(), text);
        EXPECT_EQ(ad->spinnerStyle(), spinner);
    }
}

TEST_F(EdgeAnswerTest, ClickResponseThatIsNoAddressRestoresTheBannerAndOpensNothing)
{
    auto host = TestHost::askingFor("bad-redirect");
    auto banner = requestBanner(host);
    ASSERT_TRUE(waitFor([&] { return host.received == 1; }));
    auto& controller = controllerOf(*banner);

    // A ContentViewDouble counts animations and restores. It gets the displayed ad and the
    // controller, and the live-view tag, and replaces the banner's live view before the click.
    auto view = std::make_shared<ContentViewDouble>(banner->bounds());
    view->setAd(controller.currentlyDisplayedAd());
    view->setController(controller.weak_from_this());
    view->setTag(orvex::OrvexController::kLiveAdViewTag);
    liveView(*banner)->removeFromSuperview();
    banner->addSubview(view);

    controller.click(*view);
    EXPECT_EQ(view->animations, 1);
    // Restored on the response and again as a failed click.
    ASSERT_TRUE(waitFor([&] { return view->restores > 0; }));
    settle();
    EXPECT_EQ(view->restores, 2);
    // Besides the two restores, the response that is no address must open no URL and must leave
    // the ad Ready.
    EXPECT_TRUE(openedURLs.empty());
    EXPECT_EQ(controller.currentlyDisplayedAd()->state(), orvex::OrvexAdStateReady);
}

} // namespace
