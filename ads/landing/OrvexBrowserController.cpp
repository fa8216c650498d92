/*
 * Runs an in-app browser for a clicked ad. presentBrowserFromView creates the web view and starts
 * its load, and the modal base class then calls loadViewWithBounds to lay out the bars around it.
 * After that the web view's delegate callbacks drive everything: each start, finish or failure
 * rebuilds both bars from the web view's state. webViewShouldStartLoad sorts each navigation into
 * refused, handed to the application, or loaded, and also hands store links to a cleaner. Button
 * actions hold the controller and web view weakly, so a tap that outlives either does nothing.
 */
#include "ads/landing/OrvexBrowserController.h"

#include "ads/core/OrvexBrowserSettings.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexITunesURLCleaner.h"
#include "ads/core/OrvexImageCache.h"
#include "ads/core/OrvexLocalizer.h"
#include "platform/base/Log.h"
#include "platform/net/URLError.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"

#include <algorithm>

namespace orvex {

using platform::BarButtonItem;
using platform::BarButtonSystemItem;

namespace {

constexpr std::string_view kCancelText = "Cancel";
constexpr std::string_view kLaunchSafariText = "Launch Safari";
constexpr std::string_view kEmailLinkText = "Email link";
constexpr std::string_view kWhoopsText = "Whoops";
constexpr std::string_view kOkText = "Ok";
constexpr std::string_view kCannotDisplayFileText = "That file can't be displayed.";
constexpr std::string_view kCannotConnectText = "Couldn't connect to that page.";
constexpr std::string_view kNotSecureText = "That page is not secure.";
constexpr std::string_view kTooLargeText = "That page is too large to load.";
constexpr std::string_view kNotSupportedText = "That page is not supported.";
constexpr std::string_view kCouldNotLoadText = "That page could not be loaded.";
// Matched as path prefixes, and only on a video host: "/watch" also matches "/watchlist", while
// "/v" alone does not match "/v/".
constexpr std::array<std::string_view, 2> kVideoPathPrefixes {"/watch", "/v/"};

std::string localized(std::string_view key)
{
    return OrvexLocalizer::sharedLocalizer().localizedStringForKey(key);
}

// substr clamps at the end of the text, so a text shorter than the prefix yields a shorter piece
// that never equals it: "/v" against "/v/" is false.
bool hasPrefix(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// The constructor is private, so every controller is made here and owned by a shared_ptr, which
// shared_from_this and the buttons' weak captures need.
std::shared_ptr<OrvexBrowserController> OrvexBrowserController::create()
{
    return std::shared_ptr<OrvexBrowserController>(new OrvexBrowserController);
}

// Cancels every cleaner still running, since each was given this object as a raw delegate pointer,
// and detaches the web view so its later callbacks no longer reach this object.
OrvexBrowserController::~OrvexBrowserController()
{
    if (m_cleaner)
        m_cleaner->cancel();
    for (auto& cleaner : m_replacedCleaners)
        cleaner->cancel();
    if (m_webView)
        m_webView->setDelegate({});
}

// enable_shared_from_this sits on the modal base class, so its pointer is cast back down to this
// final class.
std::shared_ptr<OrvexBrowserController> OrvexBrowserController::protectedSelf()
{
    return std::static_pointer_cast<OrvexBrowserController>(shared_from_this());
}

void OrvexBrowserController::presentBrowserFromView(std::shared_ptr<platform::View> adView, const platform::URL& url,
                                                    OrvexDelegate* delegate)
{
    m_hostDelegate = delegate;
    // A second presentation replaces the web view; the old one is detached first so its late
    // callbacks don't rebuild the new bars.
    if (m_webView)
        m_webView->setDelegate({});
    m_webView = platform::WebView::create();
    m_webView->setDelegate(protectedSelf());
    m_webView->setScalesPageToFit(true);
    m_webView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_webView->setPreferredLanguages({OrvexLocalizer::sharedLocalizer().preferredLanguage()});
    // The web view must exist before commandeerScreenFromAdView, which calls loadViewWithBounds to
    // lay it out.
    m_webView->loadRequest(url);
    commandeerScreenFromAdView(std::move(adView), OrvexModalTransitionExpandBackground, delegate);
}

void OrvexBrowserController::loadViewWithBounds(const platform::Rect& bounds)
{
    const double width = bounds.width();
    const double height = bounds.height();
    // The page fills the space between the two bars: bounds of 320 by 480 give a web view at y 44
    // with height 392, and a bottom toolbar at y 436.
    m_webView->setFrame(platform::Rect(0, kBarHeight, width, height - 2 * kBarHeight));

    m_bottomToolbar = std::make_shared<platform::Toolbar>(platform::Rect(0, height - kBarHeight, width, kBarHeight));
    m_bottomToolbar->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin
                                         | platform::AutoresizingFlexibleBottomMargin);
    m_topToolbar = std::make_shared<platform::NavigationBar>(platform::Rect(0, 0, width, kBarHeight));
    m_topToolbar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);

    // Each styling value is optional; a missing delegate or an empty answer leaves the bars'
    // defaults.
    if (m_hostDelegate) {
        if (auto style = m_hostDelegate->embeddedWebViewBarStyle()) {
            m_bottomToolbar->setBarStyle(static_cast<platform::BarStyle>(*style));
            m_topToolbar->setBarStyle(static_cast<platform::BarStyle>(*style));
        }
        if (auto tint = m_hostDelegate->embeddedWebViewTintColor()) {
            m_bottomToolbar->setTintColor(*tint);
            m_topToolbar->setTintColor(*tint);
        }
    }

    // The navigation item must exist before refreshTopToolbar, which returns early without it.
    m_topNavItem = std::make_shared<platform::NavigationItem>("");
    m_topToolbar->setItems({m_topNavItem});
    refreshBottomToolbar();
    refreshTopToolbar();

    auto rootView = view();
    rootView->addSubview(m_bottomToolbar);
    rootView->addSubview(m_topToolbar);
    rootView->addSubview(m_webView);
}

void OrvexBrowserController::refreshTopToolbar()
{
    // May run before loadViewWithBounds or after releaseWebView; in either case it does nothing.
    if (!m_topToolbar || !m_topNavItem || !m_webView)
        return;
    // The Done button is rebuilt on every refresh and holds the controller weakly, so a tap after
    // the controller is gone is ignored.
    m_topNavItem->setLeftBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Done, [weakThis = weak_from_this()] {
            if (auto protectedThis = std::static_pointer_cast<OrvexBrowserController>(weakThis.lock()))
                protectedThis->dismissModal();
        }));
    if (m_webView->isLoading()) {
        m_topNavItem->setTitle("");
        // Only one spinner is made per loading stretch; repeated refreshes while loading keep the
        // one already spinning.
        if (!m_spinner) {
            m_spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::White);
            m_spinner->startAnimating();
            const auto barBounds = m_topToolbar->bounds();
            // Centred in the bar: a 320-wide, 44-high bar puts the 20-point spinner at 150, 12.
            m_spinner->setFrame(platform::Rect((barBounds.width() - kSpinnerSide) * 0.5,
                                               (barBounds.height() - kSpinnerSide) * 0.5, kSpinnerSide, kSpinnerSide));
            m_topToolbar->addSubview(m_spinner);
        }
        return;
    }
    // The engine holds the document's title as it is now, without running a script.
    m_topNavItem->setTitle(m_webView->title());
    if (m_spinner) {
        m_spinner->removeFromSuperview();
        m_spinner = nullptr;
    }
}

// Picks the enabled or disabled picture from the shared image cache by isEnabled, and sets the
// button's enabled state to match.
std::shared_ptr<BarButtonItem> OrvexBrowserController::barButtonItemWithImageName(std::string_view imageName,
                                                                                  std::string_view disabledImageName,
                                                                                  bool isEnabled,
                                                                                  BarButtonItem::Action action)
{
    auto& cache = OrvexImageCache::sharedCache();
    auto item = BarButtonItem::withImage(cache.fetchImageNamed(isEnabled ? imageName : disabledImageName),
                                         platform::BarButtonItemStyle::Plain, std::move(action));
    item->setEnabled(isEnabled);
    return item;
}

void OrvexBrowserController::refreshBottomToolbar()
{
    if (!m_bottomToolbar || !m_webView)
        return;
    // Button actions hold the web view weakly, so the bar doesn't keep it alive after
    // releaseWebView, and a tap after that does nothing.
    std::weak_ptr<platform::WebView> weakWebView = m_webView;
    auto back = barButtonItemWithImageName("back", "back_disable", m_webView->canGoBack(), [weakWebView] {
        if (auto webView = weakWebView.lock())
            webView->goBack();
    });
    auto forward = barButtonItemWithImageName("forward", "forward_disable", m_webView->canGoForward(), [weakWebView] {
        if (auto webView = weakWebView.lock())
            webView->goForward();
    });
    std::shared_ptr<BarButtonItem> reloadOrStop;
    // One slot shows Stop while loading and Refresh otherwise; the start, finish and fail
    // callbacks rebuild the bar, so the slot flips with each load.
    if (m_webView->isLoading()) {
        reloadOrStop = BarButtonItem::withSystemItem(BarButtonSystemItem::Stop, [weakWebView] {
            if (auto webView = weakWebView.lock())
                webView->stopLoading();
        });
    } else {
        reloadOrStop = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh, [weakWebView] {
            if (auto webView = weakWebView.lock())
                webView->reload();
        });
    }
    auto action = BarButtonItem::withSystemItem(BarButtonSystemItem::Action, [weakThis = weak_from_this()] {
        if (auto protectedThis = std::static_pointer_cast<OrvexBrowserController>(weakThis.lock()))
            protectedThis->systemAction();
    });
    // The same flexible-space item fills all three gaps, spreading the four buttons evenly.
    auto space = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    m_bottomToolbar->setItems({back, space, forward, space, reloadOrStop, space, action});
}

void OrvexBrowserController::systemAction()
{
    // The sheet's delegate is this controller; its two extra buttons come in the order the two
    // index constants (0 and 1) expect.
    auto sheet = std::make_shared<platform::ActionSheet>(
        "", protectedSelf(), localized(kCancelText), "",
        std::vector<std::string> {localized(kLaunchSafariText), localized(kEmailLinkText)});
    // Needs the bottom toolbar, which exists once loadViewWithBounds has run; the button that
    // calls this lives on that toolbar.
    sheet->showFromToolbar(*m_bottomToolbar);
}

void OrvexBrowserController::actionSheetClickedButtonAtIndex(platform::ActionSheet&, int buttonIndex)
{
    // Any other index, such as Cancel's, does nothing.
    if (buttonIndex == kLaunchSafariButtonIndex)
        launchSafari();
    else if (buttonIndex == kEmailLinkButtonIndex)
        mail();
}

void OrvexBrowserController::launchSafari()
{
    if (!m_webView)
        return;
    // With no request address yet, nothing is opened.
    if (auto url = m_webView->requestURL())
        platform::Application::sharedApplication().openURL(*url);
}

std::string OrvexBrowserController::mailLinkForPage(std::string_view title, std::string_view address)
{
    // Both go in as query values: an "&" or "#" of a title must neither end the subject nor add
    // fields of its own.
    return "mailto:?subject=" + platform::URL::escapeComponent(title)
        + "&body=" + platform::URL::escapeComponent(address);
}

void OrvexBrowserController::mail()
{
    if (!m_webView)
        return;
    // A page without a request address still gets a link, with an empty body.
    auto address = m_webView->requestURL();
    auto link = platform::URL::fromString(
        mailLinkForPage(m_webView->title(), address ? address->absoluteString() : std::string()));
    // A link that fails to parse even after escaping is logged and dropped, and nothing is opened.
    if (!link) {
        platform::log("Orvex: the page's mail link is not an address");
        return;
    }
    platform::Application::sharedApplication().openURL(*link);
}

void OrvexBrowserController::dismissModal()
{
    // The release runs on the main run loop 10 seconds later and holds the controller weakly, so a
    // controller freed in the meantime skips it.
    m_webViewRelease
        = platform::RunLoop::main().performAfterDelay(kWebViewKeepAliveAfterDone, [weakThis = weak_from_this()] {
              if (auto protectedThis = std::static_pointer_cast<OrvexBrowserController>(weakThis.lock()))
                  protectedThis->releaseWebView();
          });
    // The screen goes back at once, well before the web view is released.
    relinquishScreen();
}

void OrvexBrowserController::releaseWebView()
{
    if (!m_webView)
        return;
    // The delegate is cleared first, so callbacks set off by stopLoading don't reach this
    // controller.
    m_webView->setDelegate({});
    m_webView->stopLoading();
    m_webView->removeFromSuperview();
    // Later calls find no web view and return at once.
    m_webView = nullptr;
}

// Checks run in order and the first match decides. A file address is refused and about loads. Any
// scheme other than http or https, a host starting with a map prefix, and a video host with a
// watch path are passed to the application's openURL, and the method still returns true for them.
// Everything else loads in the page.
bool OrvexBrowserController::webViewShouldStartLoad(platform::WebView&, const platform::URL& url,
                                                    platform::WebViewNavigationType)
{
    const std::string& scheme = url.scheme();
    if (scheme == "file")
        return false;
    if (scheme == "about")
        return true;
    auto& application = platform::Application::sharedApplication();
    if (scheme != "http" && scheme != "https") {
        application.openURL(url);
        return true;
    }
    const std::string& host = url.host();
    // Map hosts match by prefix, so any host starting with a listed prefix counts.
    auto mapPrefixes = OrvexBrowserSettings::mapHostPrefixes();
    if (std::any_of(mapPrefixes.begin(), mapPrefixes.end(), [&](auto& prefix) { return hasPrefix(host, prefix); })) {
        application.openURL(url);
        return true;
    }
    auto videoHosts = OrvexBrowserSettings::videoHosts();
    const std::string path = url.path();
    // Video links need both an exact host in videoHosts and a path starting with one of
    // kVideoPathPrefixes.
    if (std::find(videoHosts.begin(), videoHosts.end(), host) != videoHosts.end()
        && std::any_of(kVideoPathPrefixes.begin(), kVideoPathPrefixes.end(),
                       [&](auto prefix) { return hasPrefix(path, prefix); })) {
        application.openURL(url);
        return true;
    }
    handStoreLinkToCleanerIfNeeded(url);
    return true;
}

void OrvexBrowserController::handStoreLinkToCleanerIfNeeded(const platform::URL& url)
{
    // Links that aren't store links need no cleaner.
    if (!OrvexITunesURLCleaner::isITunesURL(url))
        return;
    auto cleaner = OrvexITunesURLCleaner::create(url, this);
    // A link on a store host is opened at once and the cleaner has nothing more to say.
    if (!cleaner->isWorking())
        return;
    // A cleaner still running for an earlier link moves to m_replacedCleaners, so it stays alive
    // until it reports; m_cleaner always holds the newest.
    if (m_cleaner)
        m_replacedCleaners.push_back(std::move(m_cleaner));
    m_cleaner = std::move(cleaner);
}

void OrvexBrowserController::cleaner(OrvexITunesURLCleaner& cleaner, const std::optional<platform::URL>& url)
{
    // Keeps this controller alive for the rest of the call, even if its last other owner lets go
    // during openURL.
    auto protectedThis = protectedSelf();
    // A report without a URL only lets the cleaner go.
    if (url)
        platform::Application::sharedApplication().openURL(*url);
    // The reporting cleaner is found by address, first as the newest and otherwise among the
    // replaced; a cleaner found in neither changes nothing.
    if (m_cleaner.get() == &cleaner) {
        m_cleaner = nullptr;
        return;
    }
    std::erase_if(m_replacedCleaners, [&](auto& replaced) { return replaced.get() == &cleaner; });
}

// Both ends of a load rebuild both bars from the web view's loading and history state.
void OrvexBrowserController::webViewDidStartLoad(platform::WebView&)
{
    refreshBottomToolbar();
    refreshTopToolbar();
}

void OrvexBrowserController::webViewDidFinishLoad(platform::WebView&)
{
    refreshBottomToolbar();
    refreshTopToolbar();
}

void OrvexBrowserController::webViewDidChangeTitle(platform::WebView& webView)
{
    // While loading, the bar shows a spinner and no title; webViewDidFinishLoad sets the title
    // when the load ends.
    if (!webView.isLoading())
        refreshTopToolbar();
}

std::optional<std::string_view> OrvexBrowserController::failureMessageForCode(int code)
{
    // A cancelled load gets no alert at all.
    if (code == platform::URLErrorCancelled)
        return std::nullopt;
    // The codes are grouped by the message the user sees; any code not listed, positive ones
    // included, falls through to the general could-not-load text.
    if ((code >= -3005 && code <= -3000) || code == -1101 || code == -1100)
        return kCannotDisplayFileText;
    if (code == -2000 || code == -1009 || code == -1008 || code == -1005 || code == -1004 || code == -1001)
        return kCannotConnectText;
    if (code >= -1204 && code <= -1200)
        return kNotSecureText;
    if (code == -1103)
        return kTooLargeText;
    if (code == -1002 || code == -1000)
        return kNotSupportedText;
    return kCouldNotLoadText;
}

void OrvexBrowserController::webViewDidFailLoad(platform::WebView&, const platform::Error& error)
{
    auto protectedThis = protectedSelf();
    // The bars are refreshed before any alert, so Stop turns back into Refresh even for a
    // cancelled load.
    refreshBottomToolbar();
    refreshTopToolbar();
    auto message = failureMessageForCode(error.code);
    if (!message)
        return;
    // The alert has no delegate and only an Ok button; it only informs the user.
    auto alert = std::make_shared<platform::AlertView>(localized(kWhoopsText), localized(*message),
                                                       std::weak_ptr<platform::AlertViewDelegate>(), localized(kOkText),
                                                       std::vector<std::string>());
    alert->show();
}

} // namespace orvex
