/*
 * Drives the in-app browser inside a GTK host with real WebKit against a local test ad server:
 * history buttons and titles, refused and handed-on link schemes, a connection failure alert,
 * stopping a load, and an affiliate link followed through redirects. BrowserSession owns the
 * window, the banner view and the browser controller. It starts the host, presents the browser
 * from the banner, then polls a list of steps on the GLib main loop: each step's until is checked
 * every tick, and its then runs once when until holds. Tests read the session's public fields and
 * the server's requests after run returns.
 */
#include "ads/core/OrvexLocalizer.h"
#include "ads/core/OrvexServerSettings.h"
#include "ads/landing/OrvexBrowserController.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/gtk/GtkWebView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "tests/support/AdnetServer.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace platform;
using orvex::OrvexBrowserController;
using testsupport::AdnetServer;

namespace {

constexpr guint kPollInterval = 20; // milliseconds
constexpr int kPollLimit = 1000; // twenty seconds: a cold web process takes a few
// Indices into the browser's bottom toolbar items as read by toolbarItem; an index past the end
// makes items().at throw std::out_of_range.
constexpr std::size_t kBackItem = 0;
constexpr std::size_t kForwardItem = 2;
constexpr std::size_t kReloadOrStopItem = 4;

// The browser in the GTK host with the real WebKit, driven step by step: each step runs once the
// previous one's condition holds on the main loop.
class BrowserSession {
public:
    // One stage of a session: what names it in the time-out failure, until is polled each tick,
    // and then, which may be empty, runs once right after until first returns true, usually to
    // check state and start the next action.
    struct Step {
        std::string what;
        std::function<bool()> until;
        std::function<void()> then;
    };

    explicit BrowserSession(std::string firstPage)
        : m_firstPage(std::move(firstPage))
    {
    }

    // Blocks until every step has run or one times out; steps must not be empty, since the first
    // tick reads m_steps.at(0). m_current is never reset, so a session runs its steps once.
    void run(std::vector<Step> steps)
    {
        // ASSERT_TRUE in a void function returns from run at once, so without a display no host is
        // started.
        ASSERT_TRUE(std::getenv("DISPLAY")) << "needs a display: scripts/test runs the GUI tests under Xvfb";
        m_steps = std::move(steps);
        // Scale 1; the host lives only in this scope, so m_host points at it just while run
        // executes.
        GtkHost host({1, "org.orvex.BrowserTest", "Browser test"});
        m_host = &host;
        // The callback starts poll only after the browser has been presented, so the first tick
        // sees a browser with a load under way; run returns only after some tick calls quit.
        int status = host.run([this] {
            // Every URL handed to the application's opener is recorded in opened and reported
            // handled by returning true; tests check opened to see what left the browser.
            Application::sharedApplication().setURLOpener([this](const URL& url) {
                opened.push_back(url.absoluteString());
                return true;
            });
            hostWindow->addSubview(banner);
            hostWindow->makeKeyAndVisible();
            // The first page must parse, since the optional from URL::fromString is dereferenced.
            browser->presentBrowserFromView(banner, *URL::fromString(m_firstPage), nullptr);
            poll();
        });
        EXPECT_EQ(status, 0);
        // A leftover alert is dismissed so that a later test's shownAlert, which searches the
        // shared application's windows, does not find it.
        if (auto alert = shownAlert())
            alert->dismiss();
        // The controller is released while the session lives on, and m_host is cleared because the
        // host object ends with this scope.
        browser = nullptr;
        m_host = nullptr;
    }

    // Throws std::bad_cast if the browser's web view is not a GtkWebView.
    GtkWebView& webView() const { return dynamic_cast<GtkWebView&>(*browser->webView()); }
    // Requiring a request URL keeps the idle state before the first request from counting as
    // loaded.
    bool loaded() const { return !browser->webView()->isLoading() && browser->webView()->requestURL().has_value(); }
    std::shared_ptr<BarButtonItem> toolbarItem(std::size_t index) const
    {
        return browser->bottomToolbar()->items().at(index);
    }
    std::string shownTitle() const { return browser->topNavItem()->title(); }
    // Navigates from inside the page, as a link does.
    void navigateFromPage(const std::string& address) const
    {
        // The address is placed unescaped inside a single-quoted JavaScript string, so it must
        // contain no single quote.
        std::string script = "window.location.href = '" + address + "';";
        // No callback is passed, so the call returns at once and its result is dropped; the
        // following step's until observes the navigation.
        webkit_web_view_evaluate_javascript(webView().webKitView(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }

    // Returns the first AlertView among the direct subviews of the visible windows, or null; an
    // alert nested deeper is not found.
    static std::shared_ptr<AlertView> shownAlert()
    {
        for (auto& window : Application::sharedApplication().visibleWindows()) {
            for (auto& view : window->subviews()) {
                if (auto alert = std::dynamic_pointer_cast<AlertView>(view))
                    return alert;
            }
        }
        return nullptr;
    }

    // URLs passed to the application's opener during run, in order.
    std::vector<std::string> opened;
    std::shared_ptr<Window> hostWindow {std::make_shared<Window>(Screen::main().bounds())};
    // A 320 by 70 view at y 410, added to hostWindow, that the browser is presented from.
    std::shared_ptr<View> banner {std::make_shared<View>(Rect(0, 410, 320, 70))};
    std::shared_ptr<OrvexBrowserController> browser {OrvexBrowserController::create()};

private:
    // One 20 ms timer drives the whole step list; passing this raw holds because run blocks until
    // the timer has either removed itself or made the host quit.
    void poll()
    {
        g_timeout_add(
            kPollInterval,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<BrowserSession*>(data);
                auto& step = self->m_steps.at(self->m_current);
                // m_rounds counts only the current step's failed ticks.
                if (!step.until()) {
                    if (++self->m_rounds < kPollLimit)
                        return G_SOURCE_CONTINUE;
                    // On time-out the remaining steps never run and the host quits, so run returns
                    // and the test's later expectations still execute.
                    ADD_FAILURE() << "timed out waiting: " << step.what;
                    self->m_host->quit();
                    return G_SOURCE_REMOVE;
                }
                // Resetting the count gives the next step its own full limit rather than what is
                // left of the previous one.
                self->m_rounds = 0;
                if (step.then)
                    step.then();
                // With three steps m_current becomes 1, 2, then 3; at 3 the host is told to quit
                // and the timer removes itself.
                if (++self->m_current == self->m_steps.size())
                    self->m_host->quit();
                return self->m_current == self->m_steps.size() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
            },
            this);
    }

    std::string m_firstPage;
    std::vector<Step> m_steps;
    std::size_t m_current {0};
    int m_rounds {0};
    GtkHost* m_host {nullptr};
};

// A loopback port that nothing listens on.
int closedPort()
{
    // Binding to port 0 makes the kernel pick a free loopback port; getsockname reads it back, and
    // closing without listen leaves that port with no listener, so a connect to it is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(Browser, LoadsALandingPageWithItsTitleAndGoesBackAndForward)
{
    AdnetServer adnet;
    ASSERT_TRUE(adnet.isRunning());
    BrowserSession session(adnet.url("/landing/tea"));
    session.run({
        {"the first page", [&] { return session.loaded() && session.shownTitle() == "Orvex landing page"; },
         [&] {
             EXPECT_FALSE(session.browser->spinner());
             EXPECT_FALSE(session.toolbarItem(kBackItem)->isEnabled());
             EXPECT_FALSE(session.toolbarItem(kForwardItem)->isEnabled());
             // The next step expects back enabled after this page-initiated navigation.
             session.navigateFromPage(adnet.url("/landing/biscuits"));
         }},
        {"the linked page",
         [&] {
             return session.loaded()
                 && session.browser->webView()->requestURL() == URL::fromString(adnet.url("/landing/biscuits"));
         },
         [&] {
             EXPECT_TRUE(session.toolbarItem(kBackItem)->isEnabled());
             EXPECT_FALSE(session.toolbarItem(kForwardItem)->isEnabled());
             // The back item's action is invoked directly; the next step waits for the first
             // page's URL to return.
             session.toolbarItem(kBackItem)->action()();
         }},
        {"back on the first page",
         [&] {
             return session.loaded()
                 && session.browser->webView()->requestURL() == URL::fromString(adnet.url("/landing/tea"));
         },
         [&] {
             EXPECT_FALSE(session.toolbarItem(kBackItem)->isEnabled());
             EXPECT_TRUE(session.toolbarItem(kForwardItem)->isEnabled());
             EXPECT_EQ(session.shownTitle(), "Orvex landing page");
         }},
    });
    EXPECT_FALSE(BrowserSession::shownAlert());
    // Nothing reached the application's opener: both pages stayed inside the browser.
    EXPECT_TRUE(session.opened.empty());

    // The pages were asked for in the client's language.
    const std::string language = orvex::OrvexLocalizer::sharedLocalizer().preferredLanguage();
    auto requests = adnet.requests();
    auto first
        = std::find_if(requests.begin(), requests.end(), [](auto& request) { return request.path == "/landing/tea"; });
    ASSERT_NE(first, requests.end());
    // Only a prefix is compared: with a preferred language of "en", a header of "en-US,en" matches
    // because its first two characters are "en".
    EXPECT_EQ(first->header("Accept-Language").value_or("").substr(0, language.size()), language);
}

TEST(Browser, RefusesFileLinksAndHandsOtherSchemesToTheDesktop)
{
    AdnetServer adnet;
    ASSERT_TRUE(adnet.isRunning());
    BrowserSession session(adnet.url("/landing/tea"));
    session.run({
        {"the first page", [&] { return session.loaded(); },
         [&] {
             // Both navigations start back to back; the next step waits only for the tel link to
             // reach the opener, then checks that the file link did not move the page off the
             // first URL.
             session.navigateFromPage("file:///etc/hostname");
             session.navigateFromPage("tel:5550100");
         }},
        {"the telephone link handed on", [&] { return !session.opened.empty(); },
         [&] {
             EXPECT_EQ(session.browser->webView()->requestURL(), URL::fromString(adnet.url("/landing/tea")));
             EXPECT_FALSE(session.browser->webView()->isLoading());
         }},
    });
    // Exactly one URL was handed on, so the file link was neither loaded nor passed to the opener.
    EXPECT_EQ(session.opened, std::vector<std::string> {"tel:5550100"});
    EXPECT_FALSE(BrowserSession::shownAlert());
}

TEST(Browser, UnreachablePortShowsCouldNotConnect)
{
    // No server is started: the port from closedPort has no listener, so the load fails at
    // connect.
    BrowserSession session("http://127.0.0.1:" + std::to_string(closedPort()) + "/landing/tea");
    session.run({
        {"the failure alert", [&] { return BrowserSession::shownAlert() != nullptr; },
         [&] {
             auto alert = BrowserSession::shownAlert();
             EXPECT_EQ(alert->title(), "Whoops");
             EXPECT_EQ(alert->message(), "Couldn't connect to that page.");
             EXPECT_FALSE(session.browser->webView()->isLoading());
         }},
    });
}

TEST(Browser, StopShowsNoAlert)
{
    AdnetServer adnet;
    ASSERT_TRUE(adnet.isRunning());
    // The delayed route keeps the load running long enough for the first step to see the Stop
    // item.
    adnet.setFault("/landing/slow", testsupport::AdnetFault().withDelay(5));
    BrowserSession session(adnet.url("/landing/slow"));
    session.run({
        {"the slow load under way",
         [&] {
             // Waiting for both a running load and the Stop item makes sure the stop action hits a
             // load in progress.
             return session.browser->webView()->isLoading()
                 && session.toolbarItem(kReloadOrStopItem)->systemItem() == BarButtonSystemItem::Stop;
         },
         [&] { session.toolbarItem(kReloadOrStopItem)->action()(); }},
        {"the load stopped", [&] { return !session.browser->webView()->isLoading(); },
         [&] {
             // After stopping, the same item index shows Refresh again.
             EXPECT_EQ(session.toolbarItem(kReloadOrStopItem)->systemItem(), BarButtonSystemItem::Refresh);
             EXPECT_FALSE(session.browser->spinner());
         }},
    });
    // A load stopped from the toolbar must not surface as a failure alert.
    EXPECT_FALSE(BrowserSession::shownAlert());
}

TEST(Browser, StoreLinkOnTheAffiliateHostLoadsThroughItsRedirectsAndOpensTheCleanedLink)
{
    AdnetServer adnet;
    ASSERT_TRUE(adnet.isRunning());
    // The local network plays the affiliate host under its loopback address, and serves the first
    // page under another name.
    orvex::OrvexServerSettings::setAffiliateHost("127.0.0.1");
    BrowserSession session("http://localhost:" + std::to_string(adnet.port()) + "/landing/tea");
    session.run({
        {"the first page", [&] { return session.loaded(); },
         [&] { session.navigateFromPage(adnet.url("/affiliate/click?id=3&hops=2")); }},
        {"the store page and the cleaned link",
         [&] { return session.loaded() && session.shownTitle() == "App Store" && !session.opened.empty(); },
         [&] {
             // The browser itself ends on the store page the redirects lead to.
             EXPECT_EQ(session.browser->webView()->requestURL(), URL::fromString(adnet.url("/store/app/id3?mt=8")));
         }},
    });
    // The affiliate host is cleared so the setting does not carry into later tests in the same
    // process.
    orvex::OrvexServerSettings::setAffiliateHost(std::nullopt);
    // The link handed on carries the store host and hops=1, while the page asked for hops=2.
    EXPECT_EQ(session.opened, std::vector<std::string> {"http://store.orvex.test/affiliate/click?id=3&hops=1"});
    EXPECT_FALSE(BrowserSession::shownAlert());
}
