/*
 * Tests OrvexController through an OrvexView banner on the simulated ad network. The host hears
 * about the first ad once, as received or failed, and only after the request call has returned.
 * Fresh ads are throttled, flipped in and never reported to the host. A click posts its
 * interaction data, restores the live view and then leads to a browser, a platform open or a
 * confirmation. The virtual clock `loop` is advanced by hand so throttle and flip times are
 * checked at their exact limits. Weak pointers check lifetimes: banners dropped inside notices,
 * outgoing views kept until the flip ends, and replaced loads.
 */
#include "ads/banner/OrvexOldSchoolSingleAdView.h"
#include "ads/landing/OrvexBrowserController.h"
#include "platform/host/sim/ScriptedWebView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/adcore/AdCoreFixture.h"
#include "tests/support/LogCapture.h"
#include "json/CJSONDeserializer.h"

using namespace adcoretest;
using orvex::OrvexController;
using orvex::OrvexView;

namespace {

// Tests step one second past this interval so that a request is let through again.
constexpr double kThrottle = OrvexController::kFreshAdThrottleInterval;

class ControllerTest : public AdCoreTest {
protected:
    // A banner whose first ad has arrived.
    std::shared_ptr<OrvexView> shownBanner(TestHost& host)
    {
        // Waits for either notice and expects a receipt, so callers begin with a live ad view in
        // the banner.
        auto banner = requestBanner(host);
        EXPECT_TRUE(waitFor([&] { return host.received + host.failed > 0; }));
        EXPECT_EQ(host.received, 1);
        return banner;
    }
    // Waits until the controller has no fresh ad loading any more.
    bool freshAdSettled(OrvexController& controller)
    {
        // Returns the wait's result so callers can assert that the load ended before the time
        // limit.
        return waitFor([&] { return !controller.loadingAd(); });
    }
    // Counts ad requests in the network's log; the banner's own first request makes this 1.
    std::size_t adRequests() const { return requestsTo("/ad_source.php").size(); }
};

TEST_F(ControllerTest, FirstAdIsShownAfterTheHostHasSizedTheBanner)
{
    EXPECT_EQ(OrvexView::version(), "20090617");
    auto host = TestHost::askingFor("text-url");
    std::shared_ptr<platform::View> viewWhenTold;
    // The notice records whether a content view already exists and resizes the banner to 70 points
    // high. The checks below show the view is made after the notice and takes the new size.
    host.onReceive = [&](OrvexView& banner) {
        viewWhenTold = liveView(banner);
        banner.setFrame({{0, 390}, {320, 70}});
    };
    auto banner = requestBanner(host);
    // Straight after the request the banner has its 320x48 default frame, and the controller
    // already holds an ad that has not arrived yet.
    EXPECT_EQ(banner->frame(), (platform::Rect {{0, 0}, {320, 48}}));
    EXPECT_EQ(banner->autoresizingMask() & (platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight),
              0u);
    EXPECT_EQ(banner->backgroundColor(), platform::Color::clearColor());
    EXPECT_TRUE(controllerOf(*banner).currentlyDisplayedAd());

    // The first-ad notice is only awaited here, never delivered inside requestBanner.
    ASSERT_TRUE(waitFor([&] { return host.received == 1; }));
    EXPECT_FALSE(viewWhenTold) << "the content view comes after the host's notice";
    auto live = std::dynamic_pointer_cast<orvex::OrvexOldSchoolSingleAdView>(liveView(*banner));
    ASSERT_TRUE(live);
    // The content view and adSize follow the 70-point frame set inside the notice, not the
    // 48-point default.
    EXPECT_EQ(live->frame(), (platform::Rect {{0, 0}, {320, 70}}));
    EXPECT_EQ(live->ad(), controllerOf(*banner).currentlyDisplayedAd());
    EXPECT_EQ(live->controller().get(), &controllerOf(*banner));
    EXPECT_EQ(controllerOf(*banner).adSize(), (platform::Size {320, 70}));
    // Settling and counting again would catch a second, late notice.
    settle();
    EXPECT_EQ(host.received, 1);
    EXPECT_EQ(host.failed, 0);
}

TEST_F(ControllerTest, HostMayDropTheBannerInsideItsNotices)
{
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failed first ad" : "received first ad");
        // The fault applies once, so only the first ad request of the failing pass gets the 500.
        if (failing)
            adnet.setFault("/ad_source.php", AdnetFault().withStatus(500).withTimes(1));
        auto host = TestHost::askingFor("text-url");
        std::shared_ptr<OrvexView> banner;
        // Both notices drop the test's only strong reference, so the expiry check shows the
        // controller survives its own callback and the banner is then freed.
        host.onReceive = host.onFail = [&](OrvexView&) { banner.reset(); };
        banner = requestBanner(host);
        std::weak_ptr<OrvexView> weak = banner;
        ASSERT_TRUE(waitFor([&] { return host.received + host.failed == 1; }));
        settle();
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(ControllerTest, FirstAdFailureTellsTheHostOnce)
{
    struct FailureCase {
        std::string name;
        std::function<void(TestHost&)> configure;
    };
    // Four ways the first ad can fail: a server error, a body that is not JSON, an empty publisher
    // id and an endpoint that does not parse as an address.
    const std::vector<FailureCase> cases {
        {"server error",
         [&](TestHost&) { adnet.setFault("/ad_source.php", AdnetFault().withStatus(500).withTimes(1)); }},
        {"answer not JSON",
         [&](TestHost&) { adnet.setFault("/ad_source.php", AdnetFault().withNotJSON().withTimes(1)); }},
        {"no publisher id", [](TestHost& host) { host.publisher = ""; }},
        {"endpoint that is no address", [](TestHost& host) { host.endpoint = "not an address"; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto host = TestHost::askingFor("text-url");
        testCase.configure(host);
        std::shared_ptr<OrvexView> banner;
        bool bannerKnownWhenTold = false;
        // This only holds if the failure comes after requestBanner has returned and `banner` has
        // been assigned.
        host.onFail = [&](OrvexView& view) { bannerKnownWhenTold = banner.get() == &view; };
        banner = requestBanner(host);
        EXPECT_EQ(host.failed, 0) << "never from inside the request for the banner";
        ASSERT_TRUE(waitFor([&] { return host.failed > 0; }));
        settle();
        EXPECT_TRUE(bannerKnownWhenTold);
        EXPECT_EQ(host.failed, 1);
        EXPECT_EQ(host.received, 0);
        // A failed first ad leaves no current ad and no subview behind.
        EXPECT_FALSE(controllerOf(*banner).currentlyDisplayedAd());
        EXPECT_TRUE(banner->subviews().empty());
    }
}

TEST_F(ControllerTest, FreshAdsAreThrottledToOneInThirtySecondsAndFlippedIn)
{
    auto host = TestHost::askingFor("text-url");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);
    auto firstAd = controller.currentlyDisplayedAd();
    std::weak_ptr<platform::View> firstView = liveView(*banner);
    ASSERT_EQ(adRequests(), 1u);

    // The first ad does not start the throttle, so this request goes through at once and stamps
    // the current virtual time.
    banner->requestFreshAd();
    ASSERT_TRUE(controller.loadingAd());
    EXPECT_EQ(controller.lastRequestForFreshAd(), loop->now());
    auto freshAd = controller.loadingAd();
    ASSERT_TRUE(freshAdSettled(controller));

    // Swapped in with a flip; the outgoing view lives until the flip ends; the host hears nothing.
    EXPECT_EQ(controller.currentlyDisplayedAd(), freshAd);
    auto live = std::dynamic_pointer_cast<orvex::OrvexSingleAdView>(liveView(*banner));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->ad(), freshAd);
    // Only the live view is counted; the outgoing view has already left its superview but is kept
    // alive under the outgoing tag.
    EXPECT_EQ(adViewCount(*banner), 1u);
    ASSERT_FALSE(firstView.expired());
    EXPECT_EQ(firstView.lock()->tag(), OrvexController::kOutgoingAdViewTag);
    EXPECT_FALSE(firstView.lock()->superview());
    // The outgoing ad's delegate is cleared at the swap, so it can no longer reach the host.
    EXPECT_EQ(firstAd->delegate(), nullptr);
    // Dropping the test's reference leaves the flip as the only thing that might keep outgoing
    // objects alive.
    firstAd.reset();
    // The outgoing view lives until the flip's full duration: 0.01 s before the end it still
    // exists, and at the end it is freed.
    loop->advanceBy(OrvexController::kNewAdFlipDuration - 0.01);
    EXPECT_FALSE(firstView.expired());
    loop->advanceBy(0.01);
    EXPECT_TRUE(firstView.expired());
    EXPECT_EQ(banner->subviews().size(), 1u);
    EXPECT_EQ(host.received, 1);

    // 10 s after the let-through request: throttled. 31 s after it: let through.
    loop->advanceBy(10 - OrvexController::kNewAdFlipDuration);
    banner->requestFreshAd();
    EXPECT_FALSE(controller.loadingAd());
    loop->advanceBy(21);
    banner->requestFreshAd();
    EXPECT_TRUE(controller.loadingAd());
    ASSERT_TRUE(freshAdSettled(controller));
    // Three requests: the first ad, the first fresh ad and the one let through at 31 s; the
    // throttled request sent none.
    EXPECT_EQ(adRequests(), 3u);
    EXPECT_EQ(host.received, 1);
    EXPECT_EQ(host.failed, 0);
}

TEST_F(ControllerTest, ClickInFlightWhenAFreshAdFlipsInStillLeadsToItsDestination)
{
    auto host = TestHost::askingFor("text-url");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);
    auto clickedAd = controller.currentlyDisplayedAd();
    auto live = std::dynamic_pointer_cast<orvex::OrvexSingleAdView>(liveView(*banner));
    ASSERT_TRUE(live);

    // The click response is slow; a fresh ad arrives and flips in before it.
    adnet.setFault("/click/text-url", AdnetFault().withDelay(1.0).withTimes(1));
    controller.click(*live);
    banner->requestFreshAd();
    ASSERT_TRUE(freshAdSettled(controller));
    ASSERT_NE(controller.currentlyDisplayedAd(), clickedAd);
    EXPECT_EQ(clickedAd->delegate(), nullptr) << "the host hears no more of the outgoing ad";
    // During the flip the clicked ad is kept as the outgoing ad, so its late click answer still
    // opens the browser below.
    EXPECT_EQ(controller.outgoingAd(), clickedAd);

    ASSERT_TRUE(waitFor([&] { return controller.browser() != nullptr; }));
    EXPECT_EQ(controller.browser()->webView()->requestURL(),
              platform::URL::fromString(adnet.url("/landing/lip-balm.html")));

    // Once the flip is over the outgoing ad reports to nobody.
    loop->advanceBy(OrvexController::kNewAdFlipDuration);
    EXPECT_FALSE(controller.outgoingAd());
    EXPECT_EQ(clickedAd->adDelegate(), nullptr);
}

TEST_F(ControllerTest, TouchEndingOnAnOutgoingViewAfterTheBannerIsGoneReachesNoController)
{
    auto host = TestHost::askingFor("text-url");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);
    auto outgoing = liveView(*banner);
    banner->requestFreshAd();
    ASSERT_TRUE(freshAdSettled(controller));

    // The host drops the banner mid-flip, while a finger is still on the outgoing view.
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->addSubview(outgoing);
    auto touch = std::make_shared<platform::Touch>(window, outgoing, platform::Point {10, 10}, 0, 1);
    outgoing->touchesBegan(platform::TouchSet({touch}), platform::Event(0, platform::TouchSet({touch})));
    // The banner, and with it the controller, goes between the touch's start and end.
    banner.reset();
    touch->update(platform::TouchPhase::Ended, {12, 12}, 0.1);
    outgoing->touchesEnded(platform::TouchSet({touch}), platform::Event(0.1, platform::TouchSet({touch})));
    settle();
    // The touch end finds no controller, so no click is posted.
    EXPECT_TRUE(requestsTo("/click/text-url").empty());
}

TEST_F(ControllerTest, PictureBannerIsNeverReplacedThoughTheDateIsRenewed)
{
    auto host = TestHost::askingFor("banner-canvas");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);
    // Only a picture-medium ad shows that fresh requests never replace it.
    ASSERT_EQ(controller.currentlyDisplayedAd()->medium(), orvex::OrvexAdMediumPicture);
    // Each pass steps past the throttle, so the throttle is not what stops the load; the request
    // time is still renewed each time.
    for (int i = 0; i < 2; ++i) {
        banner->requestFreshAd();
        EXPECT_FALSE(controller.loadingAd());
        EXPECT_EQ(controller.lastRequestForFreshAd(), loop->now());
        loop->advanceBy(kThrottle + 1);
    }
    settle();
    // Only the banner's first request ever reached the network.
    EXPECT_EQ(adRequests(), 1u);
}

TEST_F(ControllerTest, FailedFreshAdLeavesTheBannerAndTheHostUntouched)
{
    auto host = TestHost::askingFor("text-url");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);
    auto shownAd = controller.currentlyDisplayedAd();
    auto shownView = liveView(*banner);

    // The fault applies once, to the fresh ad request only; the first ad has already arrived.
    adnet.setFault("/ad_source.php", AdnetFault().withStatus(500).withTimes(1));
    banner->requestFreshAd();
    ASSERT_TRUE(controller.loadingAd());
    ASSERT_TRUE(freshAdSettled(controller));
    settle();
    // After a failed fresh load the same ad and view stay in place and the host is not told.
    EXPECT_EQ(controller.currentlyDisplayedAd(), shownAd);
    EXPECT_EQ(liveView(*banner), shownView);
    EXPECT_EQ(adViewCount(*banner), 1u);
    EXPECT_EQ(host.received, 1);
    EXPECT_EQ(host.failed, 0);
}

TEST_F(ControllerTest, AfterAFailedFirstAdAFreshAdIsPutInSilently)
{
    // The first ad fails, then the fresh ad below is put in without a receipt notice, even after
    // its flip time.
    adnet.setFault("/ad_source.php", AdnetFault().withStatus(500).withTimes(1));
    auto host = TestHost::askingFor("text-url");
    auto banner = requestBanner(host);
    ASSERT_TRUE(waitFor([&] { return host.failed == 1; }));

    banner->requestFreshAd();
    auto& controller = controllerOf(*banner);
    ASSERT_TRUE(freshAdSettled(controller));
    ASSERT_TRUE(controller.currentlyDisplayedAd());
    EXPECT_TRUE(liveView(*banner));
    loop->advanceBy(OrvexController::kNewAdFlipDuration);
    EXPECT_EQ(host.received, 0);
    EXPECT_EQ(host.failed, 1);
}

TEST_F(ControllerTest, ReplacedLoadingAdIsDroppedAndNeverHeard)
{
    auto host = TestHost::askingFor("text-url");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);

    // The first fresh ad's answer is slow; a later request replaces it while it is still loading.
    adnet.setFault("/ad_source.php", AdnetFault().withDelay(1.0).withTimes(1));
    banner->requestFreshAd();
    std::weak_ptr<orvex::OrvexAd> replaced = controller.loadingAd();
    ASSERT_FALSE(replaced.expired());
    // Stepping past the throttle lets the second request through.
    loop->advanceBy(kThrottle + 1);
    banner->requestFreshAd();
    // Replacing the loading ad frees the old one at once.
    EXPECT_TRUE(replaced.expired());
    auto fresh = controller.loadingAd();
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(freshAdSettled(controller));
    EXPECT_EQ(controller.currentlyDisplayedAd(), fresh);
    // Let the slow answer come in: nobody is left to take it.
    loop->runUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(controller.currentlyDisplayedAd(), fresh);
    EXPECT_EQ(adViewCount(*banner), 1u);
    EXPECT_EQ(host.received, 1);
}

struct DispatchCase {
    // The ad the host asks for; its click is posted to "/click/" followed by this id.
    std::string adId;
    // The link handed to the platform, relative to the network's base when it starts with "/";
    // none when nothing may be opened.
    std::optional<std::string> opened;
    // The destination that took the click, as its log line names it; none for the platform itself.
    std::optional<std::string> destination;
};

TEST_F(ControllerTest, ClickPostsTheHistoryRestoresTheBannerAndLeadsWhereTheActionSays)
{
    // Destinations that are not there yet hand the address to the platform.
    const std::vector<DispatchCase> cases {
        // The embedded browser opens nothing itself.
        {"text-url", std::nullopt, std::nullopt},
        {"banner-canvas", "/landing/kiss-lab.html", "canvas page"},
        {"text-call", "tel:5550100", "call confirmation"},
        {"text-contact", std::nullopt, "contact confirmation"},
        // Through the store link cleaner: the store's primary host, the affiliate hop that redirected last.
        {"text-itunes", "http://store.orvex.test/affiliate/click?id=301724680&hops=1", std::nullopt},
        {"text-app", "http://store.orvex.test/affiliate/click?id=284417350&hops=1", std::nullopt},
        {"text-video", "/landing/slow-kiss.html", std::nullopt},
    };
    // The interaction payload passed to clickWithData; the posted body must deserialize to exactly
    // this value.
    const json::Value data
        = json::Value::dictionary({{"interactions",
                                    json::Value::array({json::Value::fromUTF8("0,100,20,1.500000"),
                                                        json::Value::fromUTF8("1,101,22,1.650000")})}});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.adId);
        openedURLs.clear();
        testsupport::LogCapture log;
        auto host = TestHost::askingFor(testCase.adId);
        auto banner = shownBanner(host);
        auto& controller = controllerOf(*banner);

        // A counting double replaces the live view and carries the live tag, so the controller's
        // animation and restore calls on the clicked view can be counted.
        auto view = std::make_shared<ContentViewDouble>(banner->bounds());
        view->setAd(controller.currentlyDisplayedAd());
        view->setController(controller.weak_from_this());
        view->setTag(OrvexController::kLiveAdViewTag);
        liveView(*banner)->removeFromSuperview();
        banner->addSubview(view);

        controller.clickWithData(*view, data);
        // The click animates the view at once; the restore comes only after the click's round
        // trip.
        EXPECT_EQ(view->animations, 1);
        EXPECT_EQ(view->restores, 0);
        ASSERT_TRUE(waitFor([&] { return view->restores == 1; }));

        auto clicks = requestsTo("/click/" + testCase.adId);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0].method, "POST");
        EXPECT_EQ(json::CJSONDeserializer().deserializeAsDictionary(clicks[0].body), data);
        if (testCase.opened) {
            EXPECT_TRUE(waitFor([&] { return !openedURLs.empty(); }));
            const std::string expected
                = testCase.opened->starts_with("/") ? adnet.url(*testCase.opened) : *testCase.opened;
            EXPECT_EQ(openedURLs, std::vector<std::string> {expected});
        } else {
            EXPECT_TRUE(openedURLs.empty());
        }
        // Each destination's log line must appear once for the case's own destination and never
        // for any other; cases with no destination expect none of them.
        for (const std::string destination :
             {"embedded browser", "canvas page", "call confirmation", "contact confirmation"})
            EXPECT_EQ(log.linesContaining(destination).size(), destination == testCase.destination ? 1u : 0u)
                << destination;
        EXPECT_EQ(host.received, 1);
    }
}

TEST_F(ControllerTest, WebClickShowsThePageInABrowserThatTheNextWebClickReplaces)
{
    auto host = TestHost::askingFor("text-url");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);
    auto view = std::dynamic_pointer_cast<orvex::OrvexSingleAdView>(liveView(*banner));
    ASSERT_TRUE(view);

    // A web click opens the landing page in the embedded browser, which keeps the banner as its ad
    // view and opens nothing through the platform.
    controller.click(*view);
    ASSERT_TRUE(waitFor([&] { return controller.browser() != nullptr; }));
    auto first = controller.browser();
    auto page = std::dynamic_pointer_cast<platform::ScriptedWebView>(first->webView());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->startedLoads(),
              std::vector<platform::URL> {*platform::URL::fromString(adnet.url("/landing/lip-balm.html"))});
    EXPECT_EQ(first->adView().get(), banner.get());
    EXPECT_TRUE(openedURLs.empty());

    std::weak_ptr<orvex::OrvexBrowserController> weakFirst = first;
    // With the test's reference gone, the next web click's replacement is the only thing left that
    // could free the first browser.
    first = nullptr;
    controller.click(*view);
    ASSERT_TRUE(waitFor([&] { return weakFirst.expired(); }));
    ASSERT_TRUE(controller.browser());
    EXPECT_EQ(controller.browser()->webView()->requestURL(),
              platform::URL::fromString(adnet.url("/landing/lip-balm.html")));
}

TEST_F(ControllerTest, ClickOnAViewThatIsNoLongerLiveRestoresNothing)
{
    auto host = TestHost::askingFor("text-url");
    auto banner = shownBanner(host);
    auto& controller = controllerOf(*banner);

    // A view of the shown ad that the banner does not show as its live view.
    auto stray = std::make_shared<ContentViewDouble>(banner->bounds());
    stray->setAd(controller.currentlyDisplayedAd());
    stray->setController(controller.weak_from_this());
    controller.click(*stray);
    ASSERT_TRUE(waitFor([&] { return controller.browser() != nullptr; }));
    // The click still animates the stray view and leads to the browser, but the view is not
    // restored because it is not the banner's live view.
    EXPECT_EQ(stray->animations, 1);
    EXPECT_EQ(stray->restores, 0);
}

} // namespace
