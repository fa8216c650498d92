/*
 * Runs the app on the simulated host and checks its taps, its verdicts and its ad banner.
 * LipmeterTest gives each test a temporary data folder, a simulated run loop and host, and a
 * launch that points both the ad and media server settings at one address before the app delegate
 * finishes launching. Tests that need no ads point at port 1 on loopback, where loading fails; the
 * others use a local AdnetServer. TearDown releases the app, lets queued work run, and then clears
 * both server settings.
 */
#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexController.h"
#include "ads/core/OrvexLocationManager.h"
#include "ads/core/OrvexServerSettings.h"
#include "ads/core/OrvexView.h"
#include "app/LipmeterAppDelegate.h"
#include "app/LipmeterViewController.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/host/sim/SimHost.h"
#include "platform/location/LocationManager.h"
#include "platform/location/ScriptedLocationSource.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/support/AdnetServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using lipmeter::LipmeterAppDelegate;
using lipmeter::LipmeterViewController;

namespace {

// The point every test touches.
constexpr platform::Point kLips {160, 270};

// The app on the simulated host with a fresh data folder, pointed at `server` (or at a closed port).
class LipmeterTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Releasing the app before running the loop lets work it queued run before the settings
        // are cleared.
        m_app.reset();
        m_loop->runUntilIdle();
        orvex::OrvexServerSettings::setAdServerBaseURL(std::nullopt);
        orvex::OrvexServerSettings::setMediaServerBaseURL(std::nullopt);
    }

    void launch(const std::string& baseURL)
    {
        orvex::OrvexServerSettings::setAdServerBaseURL(baseURL);
        orvex::OrvexServerSettings::setMediaServerBaseURL(baseURL);
        m_app = LipmeterAppDelegate::loadInterface();
        m_app->applicationDidFinishLaunching(platform::Application::sharedApplication());
    }

    // Valid only after launch.
    LipmeterViewController& screen() { return *m_app->viewController(); }

    // Declared first, so the temporary data folder exists before the loop and host are made, and
    // it outlives them.
    testsupport::TemporaryDataHome m_dataHome {"lipmeter-test"};
    platform::ScopedSimulatedRunLoop m_loop;
    platform::SimHost m_host;
    std::shared_ptr<LipmeterAppDelegate> m_app;
};

// True when text equals one of the kVerdictCount verdicts.
bool isVerdict(const std::string& text)
{
    for (int i = 0; i < LipmeterViewController::kVerdictCount; ++i) {
        if (text == LipmeterViewController::verdict(i))
            return true;
    }
    return false;
}

} // namespace

TEST_F(LipmeterTest, SingleTapShowsTheKissAndGivesAVerdictAfterFiveSeconds)
{
    launch("http://127.0.0.1:1");
    screen().love()->setText("earlier verdict");

    // A touch with tap count 1 shows kiss and clears the earlier verdict.
    m_host.touchDown(kLips, 1);
    EXPECT_FALSE(screen().kiss()->isHidden());
    EXPECT_EQ(screen().love()->text(), "");

    // Lifting the finger hides kiss and sets ttt animating until the verdict is due 5 s later.
    m_host.touchUp(kLips);
    EXPECT_TRUE(screen().kiss()->isHidden());
    EXPECT_TRUE(screen().ttt()->isAnimating());

    // 4.99 s is just short; the next 0.01 s reaches 5 s, when ttt stops and a verdict appears.
    m_loop->advanceBy(4.99);
    EXPECT_EQ(screen().love()->text(), "");
    m_loop->advanceBy(0.01);
    EXPECT_FALSE(screen().ttt()->isAnimating());
    EXPECT_TRUE(isVerdict(screen().love()->text())) << screen().love()->text();
}

TEST_F(LipmeterTest, SecondTapOfADoubleTapChangesNothing)
{
    launch("http://127.0.0.1:1");
    screen().love()->setText("kept");
    // A touch with tap count 2 shows nothing and starts nothing, and the label is unchanged even
    // ten seconds later.
    m_host.touchDown(kLips, 2);
    EXPECT_TRUE(screen().kiss()->isHidden());
    m_host.touchUp(kLips);
    EXPECT_FALSE(screen().ttt()->isAnimating());
    m_loop->advanceBy(10);
    EXPECT_EQ(screen().love()->text(), "kept");
}

TEST_F(LipmeterTest, EveryVerdictCanAppearAndTwoTestsRunSideBySide)
{
    launch("http://127.0.0.1:1");
    int next = 0;
    // Replaces randomness with a counter so that the i-th test picks verdict i; each pick asks for
    // a number below 5.
    screen().setRandomSource([&](std::uint32_t bound) {
        EXPECT_EQ(bound, 5u);
        return static_cast<std::uint32_t>(next++);
    });
    for (int i = 0; i < LipmeterViewController::kVerdictCount; ++i) {
        m_host.tap(kLips);
        m_loop->advanceBy(5);
        EXPECT_EQ(screen().love()->text(), LipmeterViewController::verdict(i));
    }

    // A second test within five seconds: the first timer shows a verdict, the second replaces it.
    next = 0;
    // Taps come at 0 s and 2 s. The second clears the label, the first one's timer shows verdict 0
    // at 5 s, and the second one's shows verdict 1 at 7 s, so both timers keep running.
    m_host.tap(kLips);
    m_loop->advanceBy(2);
    m_host.tap(kLips);
    EXPECT_EQ(screen().love()->text(), "");
    m_loop->advanceBy(3);
    EXPECT_EQ(screen().love()->text(), LipmeterViewController::verdict(0));
    m_loop->advanceBy(2);
    EXPECT_EQ(screen().love()->text(), LipmeterViewController::verdict(1));
}

TEST_F(LipmeterTest, FailedFirstAdDropsTheBannerAndStartsNoTimer)
{
    launch("http://127.0.0.1:1");
    ASSERT_TRUE(screen().orvexAd());
    // The ad request to the closed port fails within 20 s, the banner is dropped, and the refresh
    // timer is never made.
    ASSERT_TRUE(m_loop->runUntil([&] { return !screen().orvexAd(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(screen().autoslider());
}

TEST_F(LipmeterTest, FirstAdPlacesTheBannerAndRefreshesEverySixtySeconds)
{
    testsupport::AdnetServer server;
    launch(server.baseURL());
    auto banner = screen().orvexAd();
    ASSERT_TRUE(banner);
    // The banner is placed only once the first ad arrives, so the test waits for it to have a
    // superview.
    ASSERT_TRUE(m_loop->runUntil([&] { return banner->superview() != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(banner->frame(), LipmeterViewController::kBannerFrame);
    EXPECT_EQ(banner->superview(), screen().view());
    auto timer = screen().autoslider();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->timeInterval(), 60.0);
    EXPECT_TRUE(timer->repeats());

    // One more request to the ad source after 60 s shows that the timer fired, and the same timer
    // stays in place.
    const auto adRequests = [&] { return server.requestsTo("/ad_source.php").size(); };
    const auto before = adRequests();
    m_loop->advanceBy(60);
    EXPECT_TRUE(m_loop->runUntil([&] { return adRequests() == before + 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(screen().autoslider(), timer);
}

TEST_F(LipmeterTest, TheAppsAnswersReachTheAdServerAndTheBanner)
{
    // Location services are on and know where the device was an hour ago. The provider is made once
    // a process and keeps its source; under CTest every test is a process of its own.
    const bool providerIsFresh = !orvex::OrvexLocationManager::existingInstance();
    platform::LocationManager::setDefaultSource(std::make_shared<platform::ScriptedLocationSource>(true));
    const std::string directory = platform::joinPath(platform::documentsDirectory(), "orvex/location_cache");
    ASSERT_FALSE(platform::createDirectory(directory).isError());
    const std::string file = platform::joinPath(directory, "location.txt");
    ASSERT_FALSE(platform::writeFileAtomically(file, std::string_view("52.520000,13.405000")).isError());
    // The cached location is dated one hour before the loop's current time.
    ASSERT_FALSE(platform::setFileModificationDate(file, m_loop->now() - 3600).isError());

    testsupport::AdnetServer server;
    launch(server.baseURL());
    auto banner = screen().orvexAd();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(m_loop->runUntil([&] { return banner->superview() != nullptr; }, std::chrono::seconds(20)));

    auto requests = server.requestsTo("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryValue("s"), std::string(LipmeterViewController::kPublisherId));
    // Only a provider made in this test uses the scripted source and the cached file, so the
    // coordinates are checked only then.
    if (providerIsFresh) {
        EXPECT_EQ(requests[0].queryValue("d[coord]"), "52.520000,13.405000");
        EXPECT_TRUE(requests[0].queryValue("d[coord_timestamp]"));
    }
    // Text ads are drawn on black.
    auto& controller = *static_cast<orvex::OrvexViewInternal&>(*banner).controller();
    ASSERT_TRUE(controller.currentlyDisplayedAd());
    EXPECT_EQ(controller.currentlyDisplayedAd()->backgroundColor(), platform::Color::blackColor());
}
