#pragma once

#include "ads/core/OrvexAdDelegate.h"
#include "ads/core/OrvexITunesURLCleanerDelegate.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {
class Value;
}

namespace platform {
class URL;
class View;
} // namespace platform

namespace orvex {

class OrvexAd;
class OrvexBrowserController;
class OrvexDelegate;
class OrvexITunesURLCleaner;
class OrvexSingleAdView;
class OrvexView;

// Runs one banner's life: the first ad, throttled fresh ads swapped in with a flip, clicks, and the
// destination a click leads to. Owned by its banner; refers back to the banner and to the host's
// delegate without owning either.
class OrvexController final : public OrvexAdDelegate,
                              public OrvexITunesURLCleanerDelegate,
                              public std::enable_shared_from_this<OrvexController> {
public:
    // A fresh ad is let through at most this often.
    static constexpr double kFreshAdThrottleInterval = 30.0;
    static constexpr double kNewAdFlipDuration = 0.7;
    static constexpr std::string_view kNewAdAnimationID = "newOrvexAd";
    // The format of the ads a banner asks for.
    static constexpr std::int32_t kBannerAdFormat = 0;
    // Tags of the banner's content views: the live one, and one on its way out.
    static constexpr int kLiveAdViewTag = 1;
    static constexpr int kOutgoingAdViewTag = 0;

    static std::shared_ptr<OrvexController> create();
    ~OrvexController() override;

    OrvexView* view() const { return m_view; }
    void setView(OrvexView* view) { m_view = view; }
    OrvexDelegate* delegate() const { return m_delegate; }
    void setDelegate(OrvexDelegate* delegate) { m_delegate = delegate; }

    void startFirstAdRequest();
    std::shared_ptr<OrvexAd> createAdWithInitiatedAdRequest();
    void requestFreshAd();
    std::shared_ptr<OrvexSingleAdView> createSingleAdViewWithAd(const std::shared_ptr<OrvexAd>& ad);

    // Ends the flip of a fresh ad: the outgoing view (the context) leaves the banner for good.
    void newAdAnimationDidStopWithAnimationID(std::string_view animationID, bool finished,
                                              std::shared_ptr<platform::View> context);

    // Reported by the banner's content views.
    void click(OrvexSingleAdView& view);
    void clickWithData(OrvexSingleAdView& view, const json::Value& data);
    void restoreAdAfterClickAnimationIfPossibleForAd(OrvexAd& ad);

    // Where a click leads, one operation per destination. An address is none when the click
    // response named none.
    void launchWebClick(const std::optional<platform::URL>& address);
    void displayEmbeddedBrowserWithURL(const std::optional<platform::URL>& address);
    void displayCanvasWithURL(const std::optional<platform::URL>& address, OrvexAd& ad);
    void cleanStoreLinkWithURL(const std::optional<platform::URL>& address);
    void showClickToCallAlert(const std::optional<platform::URL>& address, const std::string& acquisitionURL);
    void showClickToContactsAlert(const json::Value& contact, const std::string& acquisitionURL);
    void openURLWithPlatform(const std::optional<platform::URL>& address);

    // OrvexAdDelegate
    platform::Size adSize() override;
    void adDidFailToLoad(OrvexAd& ad) override;
    void adDidLoad(OrvexAd& ad) override;
    void clickDidSucceed(OrvexAd& ad, const json::Value* response) override;
    void clickDidFail(OrvexAd& ad) override;

    // OrvexITunesURLCleanerDelegate: opens the link the cleaner settled on and lets the cleaner go.
    void cleaner(OrvexITunesURLCleaner& cleaner, const std::optional<platform::URL>& url) override;

    // The browser of the last web click, until the next one replaces it.
    const std::shared_ptr<OrvexBrowserController>& browser() const { return m_browser; }
    const std::shared_ptr<OrvexAd>& currentlyDisplayedAd() const { return m_currentlyDisplayedAd; }
    const std::shared_ptr<OrvexAd>& loadingAd() const { return m_loadingAd; }
    const std::shared_ptr<OrvexAd>& outgoingAd() const { return m_outgoingAd; }
    // Wall time of the last fresh-ad request let through.
    std::optional<double> lastRequestForFreshAd() const { return m_lastRequestForFreshAd; }

private:
    OrvexController() = default;

    // The banner's live content view (tag 1 among its subviews), if any.
    std::shared_ptr<platform::View> liveAdView() const;
    // Drops an ad for good: it tells nobody anything any more.
    static void releaseAd(std::shared_ptr<OrvexAd>& ad);
    // Puts the new content view into the banner in place of the outgoing one with the 0.7 s flip;
    // newAdAnimationDidStopWithAnimationID follows when it ends.
    void flipToNewAdView(const std::shared_ptr<platform::View>& newView,
                         const std::shared_ptr<platform::View>& outgoing);
    // Until its own destination exists, a click hands its address to the platform.
    void openWithPlatformInsteadOf(std::string_view destination, const std::optional<platform::URL>& address);

    OrvexView* m_view {nullptr};
    OrvexDelegate* m_delegate {nullptr};
    std::shared_ptr<OrvexAd> m_currentlyDisplayedAd;
    std::shared_ptr<OrvexAd> m_loadingAd;
    // The ad that a fresh ad replaced, until the flip that takes it off the banner ends.
    std::shared_ptr<OrvexAd> m_outgoingAd;
    std::optional<double> m_lastRequestForFreshAd;
    // Store link cleaners still following their links; each leaves when it reports.
    std::vector<std::shared_ptr<OrvexITunesURLCleaner>> m_cleaners;
    std::shared_ptr<OrvexBrowserController> m_browser;
};

} // namespace orvex
