/*
 * Drives the landing-page browser controller against a scripted web view on a simulated run loop.
 * It checks layout, loading indicators, history buttons, link policy, error alerts, the share
 * sheet and dismissal. BrowserFixture builds a host window holding a banner, stores sized toolbar
 * icons in the shared image cache, and swaps in a URL opener that records addresses instead of
 * opening them. It then presents the browser, so every test starts with the landing page loading.
 * Tests call the scripted page's finishLoad, failLoad or clickLink and read back the bars and
 * items. The destructor dismisses any alert or sheet and puts the previous opener back.
 */
#include "ads/core/OrvexBrowserSettings.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexImageCache.h"
#include "ads/landing/OrvexBrowserController.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/graphics/Image.h"
#include "platform/host/sim/ScriptedWebView.h"
#include "platform/net/URLError.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "tests/ui/Printers.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orvex;
using platform::BarButtonSystemItem;
using platform::Rect;
using platform::URL;
using platform::View;
using platform::Window;

namespace {

constexpr Rect kScreen(0, 0, 320, 480);
// The application frame starts 20 below the screen top and is 460 high.
constexpr Rect kApplicationFrame(0, 20, 320, 460);
// The banner fills the bottom of the application frame: 390 + 70 = 460.
constexpr Rect kBanner(0, 390, 320, 70);
constexpr std::string_view kLandingAddress = "http://pages.test/landing/tea";

// Each toolbar picture gets a size of its own, so a test can tell which one an item shows.
const std::vector<std::pair<std::string_view, int>> kIconSides {
    {"back", 8}, {"back_disable", 9}, {"forward", 10}, {"forward_disable", 11}};

// Wraps a blank square surface of the given side as an Image.
std::shared_ptr<const platform::Image> squareImage(int side)
{
    platform::CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    return platform::Image::adoptSurface(std::move(surface));
}

// Reads back the side a squareImage was made with, or 0 when no image is set.
int sideOf(const std::shared_ptr<const platform::Image>& image)
{
    return image ? static_cast<int>(image->size().width) : 0;
}

// A minimal delegate that supplies only publisherId.
class Host : public OrvexDelegate {
public:
    std::string publisherId() override { return "test"; }
};

// The host app on a virtual clock with its banner, a recording link opener and the browser open on
// a landing page that is loading.
struct BrowserFixture {
    BrowserFixture()
    {
        // Stored under the names the back and forward buttons use, so a test can tell each picture
        // apart by its side.
        for (auto [name, side] : kIconSides)
            OrvexImageCache::sharedCache().storeImage(*squareImage(side), name);
        // The old opener is kept for the destructor. The recording opener reports success for
        // every address.
        previousOpener = platform::Application::sharedApplication().setURLOpener([this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        });
        screenView->addSubview(banner);
        hostWindow->addSubview(screenView);
        hostWindow->makeKeyAndVisible();
        // Presenting starts the first load, so tests begin with the page loading.
        browser->presentBrowserFromView(banner, *URL::fromString(kLandingAddress), &host);
        // The cast is null if the browser made some other kind of web view; the first test asserts
        // against that.
        page = std::dynamic_pointer_cast<platform::ScriptedWebView>(browser->webView());
    }
    ~BrowserFixture()
    {
        // Dismissed here so a later test's shownAlert or shownSheet cannot find them in the
        // visible windows.
        if (auto alert = shownAlert())
            alert->dismiss();
        if (auto sheet = shownSheet())
            sheet->dismiss(false);
        platform::Application::sharedApplication().setURLOpener(std::move(previousOpener));
    }

    // Returns the first AlertView that is a direct subview of any visible window, or null.
    std::shared_ptr<platform::AlertView> shownAlert() const
    {
        for (auto& window : platform::Application::sharedApplication().visibleWindows()) {
            for (auto& view : window->subviews()) {
                if (auto alert = std::dynamic_pointer_cast<platform::AlertView>(view))
                    return alert;
            }
        }
        return nullptr;
    }

    // Searches the same way as shownAlert, but for an ActionSheet.
    std::shared_ptr<platform::ActionSheet> shownSheet() const
    {
        for (auto& window : platform::Application::sharedApplication().visibleWindows()) {
            for (auto& view : window->subviews()) {
                if (auto sheet = std::dynamic_pointer_cast<platform::ActionSheet>(view))
                    return sheet;
            }
        }
        return nullptr;
    }

    const std::vector<std::shared_ptr<platform::BarButtonItem>>& toolbarItems() const
    {
        return browser->bottomToolbar()->items();
    }

    // Declared first, so it is constructed before every other member and destroyed after all of
    // them.
    platform::ScopedSimulatedRunLoop loop;
    Host host;
    std::vector<std::string> opened;
    platform::Application::URLOpener previousOpener;
    std::shared_ptr<Window> hostWindow {std::make_shared<Window>(kScreen)};
    std::shared_ptr<View> screenView {std::make_shared<View>(kApplicationFrame)};
    std::shared_ptr<View> banner {std::make_shared<View>(kBanner)};
    // Created while the members are set up, before the constructor body stores the icons and
    // presents it.
    std::shared_ptr<OrvexBrowserController> browser {OrvexBrowserController::create()};
    std::shared_ptr<platform::ScriptedWebView> page;
};

// Gives nullopt for a null item, so a missing item fails an EXPECT instead of crashing.
std::optional<BarButtonSystemItem> systemItemOf(const std::shared_ptr<platform::BarButtonItem>& item)
{
    return item ? item->systemItem() : std::nullopt;
}

} // namespace

TEST(Browser, LaysOutThePageBetweenTheBarsAndStartsLoadingBeforeItShows)
{
    BrowserFixture fixture;
    auto& browser = *fixture.browser;
    ASSERT_TRUE(fixture.page);
    EXPECT_EQ(fixture.page->startedLoads(), std::vector<URL> {*URL::fromString(kLandingAddress)});
    EXPECT_TRUE(fixture.page->scalesPageToFit());
    EXPECT_EQ(browser.transitionAnimation(), OrvexModalTransitionExpandBackground);

    // Both bars are 44 high. The page fills the 372 between them: 44 + 372 = 416, and 416 + 44 =
    // 460, the view's height.
    EXPECT_EQ(fixture.page->frame(), Rect(0, 44, 320, 372));
    EXPECT_EQ(browser.bottomToolbar()->frame(), Rect(0, 416, 320, 44));
    EXPECT_EQ(browser.topToolbar()->frame(), Rect(0, 0, 320, 44));
    const auto& subviews = browser.view()->subviews();
    // The page is added last, so it sits above both bars.
    ASSERT_EQ(subviews.size(), 3u);
    EXPECT_EQ(subviews[0], browser.bottomToolbar());
    EXPECT_EQ(subviews[1], browser.topToolbar());
    EXPECT_EQ(subviews[2], fixture.page);

    // Loading: no title, a spinner in the middle of the bar, and stop in the toolbar.
    EXPECT_EQ(browser.topNavItem()->title(), "");
    EXPECT_EQ(systemItemOf(browser.topNavItem()->leftBarButtonItem()), BarButtonSystemItem::Done);
    ASSERT_TRUE(browser.spinner());
    // The spinner is 20 by 20 and centred in the 320 by 44 bar: (320 - 20) / 2 = 150 and (44 - 20)
    // / 2 = 12.
    EXPECT_EQ(browser.spinner()->frame(), Rect(150, 12, 20, 20));
    EXPECT_TRUE(browser.spinner()->isAnimating());
    const auto& items = fixture.toolbarItems();
    // The seven items are back, space, forward, space, stop or refresh, space and action. One
    // flexible-space object is reused at 1, 3 and 5.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(systemItemOf(items[1]), BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[1], items[3]);
    EXPECT_EQ(items[1], items[5]);
    EXPECT_EQ(systemItemOf(items[4]), BarButtonSystemItem::Stop);
    EXPECT_EQ(systemItemOf(items[6]), BarButtonSystemItem::Action);
}

TEST(Browser, ShowsOneSpinnerWhileLoadingAndThePageTitleOnceLoaded)
{
    BrowserFixture fixture;
    auto& browser = *fixture.browser;
    auto firstSpinner = browser.spinner();
    // A second start while the first load runs (a redirect, a frame) adds no second spinner.
    fixture.browser->webViewDidStartLoad(*fixture.page);
    EXPECT_EQ(browser.spinner(), firstSpinner);
    // Counts the activity indicators among the top bar's subviews.
    auto spinners
        = std::count_if(browser.topToolbar()->subviews().begin(), browser.topToolbar()->subviews().end(),
                        [](auto& view) { return dynamic_cast<platform::ActivityIndicatorView*>(view.get()); });
    EXPECT_EQ(spinners, 1);

    // A finished load sets the title, detaches the spinner from its bar and swaps stop for refresh
    // at index 4.
    fixture.page->finishLoad("Tea & Biscuits");
    EXPECT_EQ(browser.topNavItem()->title(), "Tea & Biscuits");
    EXPECT_FALSE(browser.spinner());
    EXPECT_FALSE(firstSpinner->superview());
    EXPECT_EQ(systemItemOf(fixture.toolbarItems()[4]), BarButtonSystemItem::Refresh);

    // A title that a script sets after the load shows too.
    fixture.page->setTitle("Second pot");
    EXPECT_EQ(browser.topNavItem()->title(), "Second pot");
}

TEST(Browser, BackAndForwardFollowTheHistoryWithTheirPictures)
{
    BrowserFixture fixture;
    auto& page = *fixture.page;
    // Takes the enabled state and picture side of back (index 0) and forward (index 2); the sides
    // map to icon names through kIconSides.
    auto buttons = [&] {
        const auto& items = fixture.toolbarItems();
        return std::vector<std::pair<bool, int>> {{items[0]->isEnabled(), sideOf(items[0]->image())},
                                                  {items[2]->isEnabled(), sideOf(items[2]->image())}};
    };
    using Buttons = std::vector<std::pair<bool, int>>;
    page.finishLoad("Tea");
    // With no history in either direction, both buttons show their disabled pictures: 9 and 11.
    EXPECT_EQ(buttons(), (Buttons {{false, 9}, {false, 11}}));
    ASSERT_TRUE(page.clickLink(*URL::fromString("http://pages.test/landing/biscuits")));
    page.finishLoad("Biscuits");
    // After a link is followed, back is enabled with its normal picture, 8.
    EXPECT_EQ(buttons(), (Buttons {{true, 8}, {false, 11}}));

    // The buttons act on the page.
    fixture.toolbarItems()[0]->action()();
    page.finishLoad("Tea");
    EXPECT_EQ(page.requestURL(), URL::fromString(kLandingAddress));
    EXPECT_EQ(buttons(), (Buttons {{false, 9}, {true, 10}}));
    fixture.toolbarItems()[2]->action()();
    page.finishLoad("Biscuits");
    EXPECT_EQ(buttons(), (Buttons {{true, 8}, {false, 11}}));

    // Index 4 reloads while idle and becomes stop for that load. Pressing it again stops the load
    // and raises no alert.
    fixture.toolbarItems()[4]->action()();
    EXPECT_EQ(page.reloadCount(), 1);
    EXPECT_EQ(systemItemOf(fixture.toolbarItems()[4]), BarButtonSystemItem::Stop);
    fixture.toolbarItems()[4]->action()();
    EXPECT_FALSE(page.isLoading());
    EXPECT_FALSE(fixture.shownAlert());
}

TEST(Browser, NavigationPolicyKeepsPagesInsideAndHandsTheRestOn)
{
    struct Case {
        std::string_view address;
        bool allowed;
        bool handedOn;
    } cases[] = {
        {"file:///etc/passwd", false, false},
        {"about:blank", true, false},
        {"tel:5550100", true, true},
        {"mailto:tea@example.com", true, true},
        {"sms:5550100", true, true},
        {"http://pages.test/landing/tea", true, false},
        {"https://pages.test/landing/tea", true, false},
        {"http://maps.orvex.test/?q=tea", true, true},
        {"http://maps.orvex.test.example/place", true, true},
        {"https://www.maps.orvex.test/place", true, true},
        {"http://old.maps.orvex.test/place", true, false},
        {"http://video.orvex.test/watch?v=tea", true, true},
        {"http://www.video.orvex.test/v/tea", true, true},
        {"http://video.orvex.test/channel/tea", true, false},
        {"http://video.orvex.test/vtea", true, false},
        {"http://m.video.orvex.test/watch?v=tea", true, false},
        // Exact comparisons.
        {"http://VIDEO.orvex.test/watch?v=tea", true, false},
    };
    BrowserFixture fixture;
    fixture.page->finishLoad("Tea");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        // Cleared for each case, so only this link's hand-off is seen.
        fixture.opened.clear();
        auto url = URL::fromString(test.address);
        ASSERT_TRUE(url);
        EXPECT_EQ(fixture.page->clickLink(*url), test.allowed);
        EXPECT_EQ(fixture.opened,
                  test.handedOn ? std::vector<std::string> {url->absoluteString()} : std::vector<std::string> {});
        // Cancels the pending load before the next link. The final check shows that cancelling
        // raises no alert.
        fixture.page->failLoad(platform::URLErrorCancelled);
    }
    EXPECT_FALSE(fixture.shownAlert());
}

TEST(Browser, NavigationPolicyHostsAreASetting)
{
    // The settings are global, so they are set before the fixture is built. With these lists in
    // place, the default map host is no longer handed on, which shows the lists replace the
    // defaults.
    OrvexBrowserSettings::setMapHostPrefixes(std::vector<std::string> {"atlas."});
    OrvexBrowserSettings::setVideoHosts(std::vector<std::string> {"clips.test"});
    BrowserFixture fixture;
    for (auto address : {"http://atlas.test/x", "http://clips.test/watch?v=1", "http://maps.orvex.test/"}) {
        fixture.page->clickLink(*URL::fromString(address));
        fixture.page->failLoad(platform::URLErrorCancelled);
    }
    // Reset afterward because the settings outlive this test.
    OrvexBrowserSettings::setMapHostPrefixes(std::nullopt);
    OrvexBrowserSettings::setVideoHosts(std::nullopt);
    EXPECT_EQ(fixture.opened, (std::vector<std::string> {"http://atlas.test/x", "http://clips.test/watch?v=1"}));
}

TEST(Browser, FailedLoadsShowTheMessageForTheirCode)
{
    // Each code maps to one alert message, or to no alert for cancellation. A code outside every
    // known group, such as -1, gets the generic message.
    struct Case {
        int code;
        std::optional<std::string_view> message;
    } cases[] = {
        {platform::URLErrorCancelled, std::nullopt}, {-3000, "That file can't be displayed."},
        {-3005, "That file can't be displayed."},    {-1100, "That file can't be displayed."},
        {-1101, "That file can't be displayed."},    {-2000, "Couldn't connect to that page."},
        {-1009, "Couldn't connect to that page."},   {-1008, "Couldn't connect to that page."},
        {-1005, "Couldn't connect to that page."},   {-1004, "Couldn't connect to that page."},
        {-1001, "Couldn't connect to that page."},   {-1200, "That page is not secure."},
        {-1204, "That page is not secure."},         {-1103, "That page is too large to load."},
        {-1002, "That page is not supported."},      {-1000, "That page is not supported."},
        {-1003, "That page could not be loaded."},   {-1006, "That page could not be loaded."},
        {-3006, "That page could not be loaded."},   {-1205, "That page could not be loaded."},
        {-1, "That page could not be loaded."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.code);
        // A fresh fixture for each case, so an alert left by an earlier case cannot be found.
        BrowserFixture fixture;
        fixture.page->failLoad(test.code);
        // The bars show the ended load either way, and the page stays open.
        EXPECT_FALSE(fixture.browser->spinner());
        EXPECT_EQ(systemItemOf(fixture.toolbarItems()[4]), BarButtonSystemItem::Refresh);
        auto alert = fixture.shownAlert();
        if (!test.message) {
            EXPECT_FALSE(alert);
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Whoops");
        EXPECT_EQ(alert->message(), *test.message);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Ok");
    }
}

TEST(Browser, MailLinkEscapesTitleAndAddressAsQueryValues)
{
    // Title and address are each escaped as query values. Spaces and characters such as &, =, @,
    // ?, #, <, >, / and : are percent-encoded, and text outside ASCII is encoded byte by byte.
    // This way a title cannot add extra fields, and an empty title leaves the subject empty.
    struct Case {
        std::string_view title;
        std::string_view address;
        std::string_view link;
    } cases[] = {
        {"Tea & Biscuits", "http://pages.test/a?b=1&c=2#top",
         "mailto:?subject=Tea%20%26%20Biscuits&body=http%3A%2F%2Fpages.test%2Fa%3Fb%3D1%26c%3D2%23top"},
        {"x&cc=eve@example.com", "http://pages.test/",
         "mailto:?subject=x%26cc%3Deve%40example.com&body=http%3A%2F%2Fpages.test%2F"},
        {"Thé? #1 <b>", "http://pages.test/",
         "mailto:?subject=Th%C3%A9%3F%20%231%20%3Cb%3E&body=http%3A%2F%2Fpages.test%2F"},
        {"", "http://pages.test/", "mailto:?subject=&body=http%3A%2F%2Fpages.test%2F"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        EXPECT_EQ(OrvexBrowserController::mailLinkForPage(test.title, test.address), test.link);
    }
}

TEST(Browser, ActionSheetOpensThePageOrItsMailLink)
{
    BrowserFixture fixture;
    fixture.page->finishLoad("Tea & Biscuits");
    // Index 6 is the action item.
    fixture.toolbarItems()[6]->action()();
    auto sheet = fixture.shownSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "");
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Launch Safari");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Email link");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");

    // Cancel, then the page, then the mail link. Cancel opens nothing, so exactly two addresses
    // are recorded, in click order, and the mail link uses the loaded title.
    for (int index : {2, 0, 1})
        fixture.browser->actionSheetClickedButtonAtIndex(*sheet, index);
    EXPECT_EQ(fixture.opened,
              (std::vector<std::string> {
                  std::string(kLandingAddress),
                  "mailto:?subject=Tea%20%26%20Biscuits&body=http%3A%2F%2Fpages.test%2Flanding%2Ftea"}));
}

TEST(Browser, DoneGivesTheScreenBackAndLetsTheWebViewGoTenSecondsLater)
{
    BrowserFixture fixture;
    fixture.page->finishLoad("Tea");
    // Lets the entry finish so the browser becomes the key window.
    fixture.loop->advanceBy(1);
    ASSERT_TRUE(fixture.browser->isKeyWindow());
    // Only a weak reference is kept, and the fixture drops its strong one, so the checks below see
    // when the controller releases the web view.
    std::weak_ptr<platform::WebView> webView = fixture.page;
    fixture.page = nullptr;

    // Done is the top bar's left item.
    fixture.browser->topNavItem()->leftBarButtonItem()->action()();
    fixture.loop->advanceBy(1);
    EXPECT_FALSE(fixture.browser->modalWindow());
    EXPECT_EQ(platform::Application::sharedApplication().keyWindow(), fixture.hostWindow);
    // Time since Done reaches 1 + 8.99 = 9.99, and the web view is still held. After another 0.02,
    // at 10.01, it is gone.
    fixture.loop->advanceBy(8.99);
    EXPECT_TRUE(webView.lock());
    fixture.loop->advanceBy(0.02);
    EXPECT_FALSE(webView.lock());
    EXPECT_FALSE(fixture.browser->webView());
}
