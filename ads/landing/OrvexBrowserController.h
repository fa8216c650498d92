#pragma once

#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexITunesURLCleanerDelegate.h"
#include "ads/landing/OrvexModalViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/URL.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/WebView.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ActivityIndicatorView;
class NavigationBar;
class NavigationItem;
class Toolbar;
} // namespace platform

namespace orvex {

// Shows a clicked ad's web page inside the app: the page between a navigation bar (Done, and the
// title or a spinner while loading) and a toolbar (back, forward, reload or stop, and an action
// sheet to open the page in the desktop's browser or mail its link). It decides where each of the
// page's navigations goes: some belong to other programs (other schemes, the map service, the video
// site) and are handed to them, and a file address is never loaded.
class OrvexBrowserController final : public OrvexModalViewController,
                                     public platform::WebViewDelegate,
                                     public platform::ActionSheetDelegate,
                                     public OrvexITunesURLCleanerDelegate {
public:
    static constexpr double kBarHeight = 44;
    static constexpr double kSpinnerSide = 20;
    // Done lets the page fade out with its web view before the view goes.
    static constexpr double kWebViewKeepAliveAfterDone = 10.0;
    static constexpr int kLaunchSafariButtonIndex = 0;
    static constexpr int kEmailLinkButtonIndex = 1;

    // The toolbar's pictures in the image cache, fetched before any ad is requested.
    static constexpr const std::array<std::string_view, 4>& browserIcons() { return OrvexAd::kBrowserIconNames; }

    static std::shared_ptr<OrvexBrowserController> create();
    ~OrvexBrowserController() override;

    // Makes the web view, starts loading the address and takes the screen with the background
    // expanding from the banner. The delegate is not owned.
    void presentBrowserFromView(std::shared_ptr<platform::View> adView, const platform::URL& url,
                                OrvexDelegate* delegate);

    void refreshTopToolbar();
    void refreshBottomToolbar();
    std::shared_ptr<platform::BarButtonItem> barButtonItemWithImageName(std::string_view imageName,
                                                                        std::string_view disabledImageName,
                                                                        bool isEnabled,
                                                                        platform::BarButtonItem::Action action);
    void systemAction();
    void launchSafari();
    void mail();
    // The Done button: the screen goes back to the app at once, the web view some seconds later.
    void dismissModal();

    // The mail link for a page: its title as the subject and its address as the body.
    static std::string mailLinkForPage(std::string_view title, std::string_view address);
    // The alert text for a failed load, by URL error code; none when the user stopped the load.
    static std::optional<std::string_view> failureMessageForCode(int code);

    const std::shared_ptr<platform::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<platform::Toolbar>& bottomToolbar() const { return m_bottomToolbar; }
    const std::shared_ptr<platform::NavigationBar>& topToolbar() const { return m_topToolbar; }
    const std::shared_ptr<platform::NavigationItem>& topNavItem() const { return m_topNavItem; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return m_spinner; }

    // WebViewDelegate
    bool webViewShouldStartLoad(platform::WebView&, const platform::URL&, platform::WebViewNavigationType) override;
    void webViewDidStartLoad(platform::WebView&) override;
    void webViewDidFinishLoad(platform::WebView&) override;
    void webViewDidFailLoad(platform::WebView&, const platform::Error&) override;
    void webViewDidChangeTitle(platform::WebView&) override;

    // OrvexITunesURLCleanerDelegate: opens the cleaned link and lets the cleaner go.
    void cleaner(OrvexITunesURLCleaner& cleaner, const std::optional<platform::URL>& url) override;
    // The cleaner started for the last store link, until it reports.
    const std::shared_ptr<OrvexITunesURLCleaner>& storeLinkCleaner() const { return m_cleaner; }

    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(platform::ActionSheet&, int buttonIndex) override;

protected:
    void loadViewWithBounds(const platform::Rect& bounds) override;

private:
    OrvexBrowserController() = default;

    std::shared_ptr<OrvexBrowserController> protectedSelf();
    void releaseWebView();
    // Store links load in the page and also go to the store, cleaned.
    void handStoreLinkToCleanerIfNeeded(const platform::URL& url);

    OrvexDelegate* m_hostDelegate {nullptr};
    std::shared_ptr<platform::WebView> m_webView;
    std::shared_ptr<platform::Toolbar> m_bottomToolbar;
    std::shared_ptr<platform::NavigationBar> m_topToolbar;
    std::shared_ptr<platform::NavigationItem> m_topNavItem;
    std::shared_ptr<platform::ActivityIndicatorView> m_spinner;
    std::shared_ptr<OrvexITunesURLCleaner> m_cleaner;
    // Cleaners that a later store link replaced: they still report, then go.
    std::vector<std::shared_ptr<OrvexITunesURLCleaner>> m_replacedCleaners;
    // Lets the web view go some seconds after Done.
    platform::TimerHandle m_webViewRelease;
};

} // namespace orvex
