/*
 * Checks that a link clicked in the embedded browser page still loads in the page, while the
 * browser passes store links to a store link cleaner. That cleaner opens the cleaned link through
 * the platform, and the browser then lets the cleaner go. Each case presents a browser from a
 * banner view, finishes the start page, clicks, waits until the browser holds no cleaner, and
 * compares the URLs handed to the platform. The second test checks that a cleaner replaced by a
 * later store click still opens its own link and is then released.
 */
#include "ads/core/OrvexITunesURLCleaner.h"
#include "ads/landing/OrvexBrowserController.h"
#include "platform/host/sim/ScriptedWebView.h"
#include "tests/adcore/AdCoreFixture.h"

using namespace adcoretest;
using orvex::OrvexBrowserController;

namespace {

// Links on this host count as store links that may redirect, so the cleaner follows them over the
// network before opening anything.
constexpr std::string_view kAffiliate = "http://click.affiliate.orvex.test";

using BrowserStoreLinkTest = AdCoreTest;

TEST_F(BrowserStoreLinkTest, StoreLinksLoadInThePageAndOpenTheStoreWithTheCleanedLink)
{
    const std::string affiliate(kAffiliate);
    struct Case {
        std::string link;
        std::vector<std::string> opened;
    } cases[] = {
        // Followed through its redirects; the store gets the cleaned last redirecting address.
        {affiliate + "/affiliate/click?id=7", {"http://store.orvex.test/affiliate/click?id=7&hops=1"}},
        // Already on the store: opened cleaned at once.
        {"https://www.store.orvex.test/app/id5?mt=8#top", {"http://store.orvex.test/app/id5?mt=8"}},
        // Not a store link.
        {adnet.url("/landing/tea"), {}},
    };
    auto banner = std::make_shared<platform::View>(platform::Rect(0, 410, 320, 70));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.link);
        // openedURLs is fixture state shared by all cases, so it is emptied to compare only what
        // this case opens.
        openedURLs.clear();
        auto browser = OrvexBrowserController::create();
        browser->presentBrowserFromView(banner, *platform::URL::fromString(adnet.url("/landing/start")), nullptr);
        auto page = std::dynamic_pointer_cast<platform::ScriptedWebView>(browser->webView());
        ASSERT_TRUE(page);
        // The start page finishes first, so the click is a navigation from a loaded page.
        page->finishLoad("Start");

        EXPECT_TRUE(page->clickLink(*platform::URL::fromString(test.link)));
        // The clicked link keeps loading in the page whether or not it is a store link; the
        // cleaner works beside it.
        EXPECT_TRUE(page->isLoading());
        // The browser drops its cleaner once the cleaner has reported; for the non-store case no
        // cleaner is held, so the wait ends at once.
        waitFor([&] { return !browser->storeLinkCleaner(); });
        EXPECT_FALSE(browser->storeLinkCleaner());
        EXPECT_EQ(openedURLs, test.opened);
        // The browser gives up the screen and the loop settles, so nothing from this case reaches
        // the next case's openedURLs.
        browser->relinquishScreen();
        settle();
    }
}

TEST_F(BrowserStoreLinkTest, ACleanerReplacedByALaterStoreLinkStillOpensItsLink)
{
    auto banner = std::make_shared<platform::View>(platform::Rect(0, 410, 320, 70));
    auto browser = OrvexBrowserController::create();
    browser->presentBrowserFromView(banner, *platform::URL::fromString(adnet.url("/landing/start")), nullptr);
    auto page = std::dynamic_pointer_cast<platform::ScriptedWebView>(browser->webView());
    ASSERT_TRUE(page);
    // Both clicks use links with the same single-redirect form, so each cleaner ends on its own
    // id.
    page->clickLink(*platform::URL::fromString(std::string(kAffiliate) + "/affiliate/click?id=1&hops=1"));
    auto first = browser->storeLinkCleaner();
    page->clickLink(*platform::URL::fromString(std::string(kAffiliate) + "/affiliate/click?id=2&hops=1"));
    // The second click puts a new cleaner in the browser's place; the first one is no longer held
    // by the browser.
    EXPECT_NE(browser->storeLinkCleaner(), first);
    std::weak_ptr<orvex::OrvexITunesURLCleaner> weakFirst = first;
    // Only the running work can keep the first cleaner alive now; the expiry check below shows it
    // is freed after reporting.
    first = nullptr;
    ASSERT_TRUE(waitFor([&] { return openedURLs.size() == 2; }));
    // The two cleaners finish in no fixed order, so the list is sorted before it is compared.
    std::sort(openedURLs.begin(), openedURLs.end());
    EXPECT_EQ(openedURLs,
              (std::vector<std::string> {"http://store.orvex.test/affiliate/click?id=1&hops=1",
                                         "http://store.orvex.test/affiliate/click?id=2&hops=1"}));
    EXPECT_TRUE(weakFirst.expired());
    EXPECT_FALSE(browser->storeLinkCleaner());
    browser->relinquishScreen();
}

} // namespace
