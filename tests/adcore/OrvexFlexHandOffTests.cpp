/*
 * Checks that flex ads of the simulated network load with their flex ad already stored when the
 * load is reported, and that a failed asset fails the whole ad. In a banner, the flex container
 * view becomes the live view, holds its ad and controller, and posts clicks like any other view. A
 * later fresh flex ad flips in silently. Weak pointers show that the container and its ad, which
 * hold each other, are still freed with the flip and the banner.
 */
#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/landing/OrvexBrowserController.h"
#include "tests/adcore/AdCoreFixture.h"
#include "json/CJSONDeserializer.h"

using namespace adcoretest;
using orvex::OrvexAd;

namespace {

// Notes whether the ad's flex ad is already there when the ad reports its load.
class FlexAdLoadRecorder : public AdRecorder {
public:
    // Stays empty until adDidLoad runs, so a missing load report is told apart from one without a
    // flex ad.
    std::optional<bool> flexAdStoredWhenLoaded;
    void adDidLoad(OrvexAd& ad) override
    {
        flexAdStoredWhenLoaded = ad.flexAd() != nullptr;
        AdRecorder::adDidLoad(ad);
    }
};

using FlexHandOffTest = AdCoreTest;

TEST_F(FlexHandOffTest, EveryFlexAdOfTheNetworkLoadsWithItsFlexAdStored)
{
    cacheIcons({});
    struct Case {
        const char* adId;
        std::size_t topLevelViews;
    };
    // The paged ad: its backdrop and the paged view.
    const Case cases[] = {{"flex-labels", 5}, {"flex-pages", 2}, {"flex-animated", 3}, {"flex-plain", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adId);
        auto host = TestHost::askingFor(c.adId);
        FlexAdLoadRecorder recorder;
        auto ad = loadAd(host, recorder);
        EXPECT_EQ(recorder.loads, 1);
        EXPECT_EQ(recorder.failures, 0);
        EXPECT_EQ(recorder.flexAdStoredWhenLoaded, true);
        EXPECT_EQ(ad->state(), orvex::OrvexAdStateReady);
        ASSERT_TRUE(ad->flexAd());
        // Every container is 320 by 48 whatever its kind.
        EXPECT_EQ(ad->flexAd()->containerView()->frame(), (platform::Rect {0, 0, 320, 48}));
        EXPECT_EQ(ad->flexAd()->containerView()->subviews().size(), c.topLevelViews);
    }
}

TEST_F(FlexHandOffTest, FailedFlexAdFailsTheAd)
{
    cacheIcons({});
    // A missing icon makes the flex ad fail, and the ad fails with it instead of loading.
    adnet.setFault("/static/iphone/ads/flex-icon.png", AdnetFault().withStatus(404));
    auto host = TestHost::askingFor("flex-labels");
    AdRecorder recorder;
    auto ad = loadAd(host, recorder);
    settle();
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.loads, 0);
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateFailed);
}

TEST_F(FlexHandOffTest, BannerShowsTheFlexContainerAndSendsItsClicks)
{
    auto host = TestHost::askingFor("flex-plain");
    auto banner = requestBanner(host);
    ASSERT_TRUE(waitFor([&] { return host.received + host.failed > 0; }));
    ASSERT_EQ(host.received, 1);
    auto& controller = controllerOf(*banner);
    auto ad = controller.currentlyDisplayedAd();
    ASSERT_TRUE(ad && ad->flexAd());
    auto container = ad->flexAd()->containerView();
    // The container itself is the banner's live view, not a wrapper around it.
    EXPECT_EQ(liveView(*banner), container);
    EXPECT_EQ(container->ad(), ad);
    EXPECT_EQ(container->controller().get(), &controller);

    container->click();
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/click/flex-plain").empty(); }));
    const auto click = requestsTo("/click/flex-plain").front();
    EXPECT_EQ(click.method, "POST");
    auto body = json::CJSONDeserializer().deserializeAsDictionary(click.body);
    ASSERT_TRUE(body) << click.body;
    // A flex click posts an interactions dictionary in its JSON body.
    EXPECT_TRUE((*body)["interactions"].isDictionary()) << click.body;
    // The click ends either in a platform open or with the ad back in the ready state.
    ASSERT_TRUE(waitFor([&] { return !openedURLs.empty() || ad->state() == orvex::OrvexAdStateReady; }));
    // A web click's browser holds the banner until it closes, for the way back to it.
    if (auto browser = controller.browser())
        browser->relinquishScreen();

    // A fresh flex ad flips in like any other ad.
    settle();
    // Steps past the throttle so the fresh request below loads.
    loop->advanceBy(orvex::OrvexController::kFreshAdThrottleInterval + 1);
    banner->requestFreshAd();
    ASSERT_TRUE(controller.loadingAd());
    ASSERT_TRUE(waitFor([&] { return !controller.loadingAd(); }));
    auto freshAd = controller.currentlyDisplayedAd();
    ASSERT_NE(freshAd, ad);
    ASSERT_TRUE(freshAd->flexAd());
    EXPECT_EQ(liveView(*banner), freshAd->flexAd()->containerView());
    EXPECT_EQ(host.received, 1);

    // The container holds its ad, whose flex ad holds the container: both go with the banner.
    std::weak_ptr<OrvexAd> firstAd = ad;
    std::weak_ptr<OrvexAd> shownAd = freshAd;
    ad.reset();
    freshAd.reset();
    container.reset();
    loop->advanceBy(orvex::OrvexController::kNewAdFlipDuration);
    settle();
    // The first ad goes when the flip ends; the shown ad goes only when the banner does.
    EXPECT_TRUE(firstAd.expired()) << "the outgoing ad goes when its flip ends";
    banner.reset();
    settle();
    EXPECT_TRUE(shownAd.expired());
}

} // namespace
