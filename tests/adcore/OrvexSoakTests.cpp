#include "tests/adcore/AdCoreFixture.h"

#include <cstdlib>

using namespace adcoretest;
using orvex::OrvexController;

namespace {

// A banner refreshed every minute, as the app does, for a long while against a network that fails
// one refresh in ten. Run under the sanitizers, the end of the program shows nothing left behind;
// the process's memory over the same run is measured by bench/adcycle.
TEST_F(AdCoreTest, BannerSurvivesThousandsOfRefreshesWithFailures)
{
    constexpr int kRefreshes = 2000;
    constexpr int kFailureEvery = 10;
    constexpr double kRefreshInterval = 60;

    auto host = TestHost::askingFor("text-url");
    auto banner = orvex::OrvexView::requestAdWithDelegate(&host);
    ASSERT_TRUE(waitFor([&] { return host.received == 1; }));
    auto& controller = controllerOf(*banner);

    int swapped = 0;
    int failed = 0;
    for (int i = 1; i <= kRefreshes; ++i) {
        loop->advanceBy(kRefreshInterval);
        const bool failing = i % kFailureEvery == 0;
        if (failing)
            adnet.setFault("/ad_source.php", AdnetFault().withStatus(500).withTimes(1));
        auto shown = controller.currentlyDisplayedAd();
        banner->requestFreshAd();
        ASSERT_TRUE(controller.loadingAd()) << "refresh " << i;
        ASSERT_TRUE(waitFor([&] { return !controller.loadingAd(); })) << "refresh " << i;
        if (controller.currentlyDisplayedAd() == shown)
            ++failed;
        else
            ++swapped;
        ASSERT_EQ(adViewCount(*banner), 1u) << "refresh " << i;
    }
    loop->advanceBy(kRefreshInterval);
    EXPECT_EQ(failed, kRefreshes / kFailureEvery);
    EXPECT_EQ(swapped, kRefreshes - kRefreshes / kFailureEvery);
    EXPECT_EQ(host.received, 1);
    EXPECT_EQ(host.failed, 0);
    EXPECT_EQ(loop->scheduledTimerCount(), 0u);
}

} // namespace
