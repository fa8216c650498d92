#include "ads/core/OrvexController.h"

#include "ads/banner/OrvexOldSchoolSingleAdView.h"
#include "ads/banner/OrvexSingleAdView.h"
#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexITunesURLCleaner.h"
#include "ads/core/OrvexView.h"
#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/landing/OrvexBrowserController.h"
#include "platform/animation/ViewAnimation.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/URL.h"
#include "platform/ui/Application.h"
#include "json/Value.h"

#include <any>

namespace orvex {

namespace {

constexpr std::string_view kAppAction = "app";
constexpr std::string_view kITunesAction = "itunes";
constexpr std::string_view kURLAction = "url";
constexpr std::string_view kCanvasAction = "canvas";
constexpr std::string_view kCallAction = "call";
constexpr std::string_view kContactAction = "contact";

// Keys of the click response.
constexpr std::string_view kRedirectURLKey = "redirect_url";
constexpr std::string_view kAcquisitionURLKey = "acquisition_url";
constexpr std::string_view kContactKey = "contact";

} // namespace

std::shared_ptr<OrvexController> OrvexController::create()
{
    return std::shared_ptr<OrvexController>(new OrvexController());
}

OrvexController::~OrvexController()
{
    releaseAd(m_currentlyDisplayedAd);
    releaseAd(m_loadingAd);
    releaseAd(m_outgoingAd);
    for (auto& cleaner : m_cleaners)
        cleaner->cancel();
}

void OrvexController::releaseAd(std::shared_ptr<OrvexAd>& ad)
{
    if (!ad)
        return;
    ad->setDelegate(nullptr);
    // An ad that outlives this moment (a view or a pixel may still hold it) reports to nobody.
    ad->setAdDelegate(nullptr);
    // A flex ad's container belongs to the ad and was given the ad to show: take that back, or
    // the two keep each other alive.
    if (const auto& flexAd = ad->flexAd()) {
        if (flexAd->containerView()->ad() == ad)
            flexAd->containerView()->setAd(nullptr);
    }
    ad.reset();
}

// MARK: Ads

void OrvexController::startFirstAdRequest()
{
    m_currentlyDisplayedAd = createAdWithInitiatedAdRequest();
}

std::shared_ptr<OrvexAd> OrvexController::createAdWithInitiatedAdRequest()
{
    auto ad = OrvexAd::initWithAdFormat(kBannerAdFormat);
    ad->setDelegate(m_delegate);
    ad->setAdDelegate(this);
    // An ad never reports from inside request(), so the caller stores it before it can be heard.
    ad->request();
    return ad;
}

void OrvexController::requestFreshAd()
{
    const double now = platform::RunLoop::main().now();
    if (m_lastRequestForFreshAd && now - *m_lastRequestForFreshAd < kFreshAdThrottleInterval)
        return;
    m_lastRequestForFreshAd = now;

    // A picture banner stays for good, though the date is renewed.
    if (m_currentlyDisplayedAd && m_currentlyDisplayedAd->medium() == OrvexAdMediumPicture)
        return;
    auto fresh = createAdWithInitiatedAdRequest();
    // An ad still loading is replaced and must not be heard from again.
    releaseAd(m_loadingAd);
    m_loadingAd = std::move(fresh);
}

std::shared_ptr<platform::View> OrvexController::liveAdView() const
{
    if (!m_view)
        return nullptr;
    const auto& subviews = m_view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if ((*it)->tag() == kLiveAdViewTag)
            return *it;
    }
    return nullptr;
}

void OrvexController::adDidLoad(OrvexAd& ad)
{
    if (&ad == m_currentlyDisplayedAd.get()) {
        // The host may drop the banner, and with it this controller, inside its callback.
        auto protectedThis = shared_from_this();
        std::shared_ptr<platform::View> protectedBanner = m_view ? m_view->weak_from_this().lock() : nullptr;
        auto protectedAd = m_currentlyDisplayedAd;
        if (m_delegate && m_view)
            m_delegate->didReceiveAd(*m_view);
        // Only now, so that the content view takes the size the host has just given the banner.
        if (!m_view || m_currentlyDisplayedAd != protectedAd)
            return;
        auto content = createSingleAdViewWithAd(protectedAd);
        content->setTag(kLiveAdViewTag);
        m_view->addSubview(std::move(content));
        return;
    }

    if (&ad == m_loadingAd.get()) {
        // A fresh ad: swapped in with a flip; the host is not told.
        if (m_view) {
            auto outgoing = liveAdView();
            auto content = createSingleAdViewWithAd(m_loadingAd);
            content->setTag(kLiveAdViewTag);
            if (outgoing)
                outgoing->setTag(kOutgoingAdViewTag);
            flipToNewAdView(content, outgoing);
        }
        // The host no longer hears of the outgoing ad, but a click it sent may still answer during
        // the flip and should lead where it was meant to; it is let go when the flip ends.
        releaseAd(m_outgoingAd);
        if (m_currentlyDisplayedAd) {
            m_currentlyDisplayedAd->setDelegate(nullptr);
            if (m_view)
                m_outgoingAd = std::move(m_currentlyDisplayedAd);
            else
                releaseAd(m_currentlyDisplayedAd);
        }
        m_currentlyDisplayedAd = std::move(m_loadingAd);
        m_loadingAd.reset();
    }
    // Any other ad has been replaced; it is not heard.
}

void OrvexController::flipToNewAdView(const std::shared_ptr<platform::View>& newView,
                                      const std::shared_ptr<platform::View>& outgoing)
{
    using platform::ViewAnimation;
    // The outgoing view is the animation's context: it lives until the flip has ended.
    ViewAnimation::beginAnimations(std::string(kNewAdAnimationID), std::any(outgoing));
    ViewAnimation::setAnimationDuration(kNewAdFlipDuration);
    ViewAnimation::setAnimationTransition(platform::ViewAnimationTransition::FlipFromRight, *m_view, true);
    ViewAnimation::setAnimationDelegate(weak_from_this());
    ViewAnimation::setAnimationDidStopHandler(
        [weakThis = weak_from_this()](const std::string& animationID, bool finished, const std::any& context) {
            auto protectedThis = weakThis.lock();
            if (!protectedThis)
                return;
            const auto* view = std::any_cast<std::shared_ptr<platform::View>>(&context);
            protectedThis->newAdAnimationDidStopWithAnimationID(animationID, finished, view ? *view : nullptr);
        });
    m_view->addSubview(newView);
    if (outgoing)
        outgoing->removeFromSuperview();
    ViewAnimation::commitAnimations();
}

void OrvexController::newAdAnimationDidStopWithAnimationID(std::string_view, bool,
                                                           std::shared_ptr<platform::View> context)
{
    auto outgoingView = std::dynamic_pointer_cast<OrvexSingleAdView>(context);
    if (!context || (outgoingView && outgoingView->ad() == m_outgoingAd))
        releaseAd(m_outgoingAd);
    if (context)
        context->removeFromSuperview();
}

void OrvexController::adDidFailToLoad(OrvexAd& ad)
{
    if (&ad == m_currentlyDisplayedAd.get()) {
        auto protectedThis = shared_from_this();
        std::shared_ptr<platform::View> protectedBanner = m_view ? m_view->weak_from_this().lock() : nullptr;
        auto protectedAd = m_currentlyDisplayedAd;
        if (m_delegate && m_view)
            m_delegate->didFailToReceiveAd(*m_view);
        if (m_currentlyDisplayedAd == protectedAd)
            releaseAd(m_currentlyDisplayedAd);
        return;
    }
    if (&ad == m_loadingAd.get()) {
        // The banner keeps what it shows, and the host is not told.
        releaseAd(m_loadingAd);
    }
}

std::shared_ptr<OrvexSingleAdView> OrvexController::createSingleAdViewWithAd(const std::shared_ptr<OrvexAd>& ad)
{
    const platform::Rect frame = m_view ? m_view->bounds() : OrvexView::kInitialFrame;
    // A flex ad brings its own view. Search ads get their search banner later; until then every
    // other ad, search ads (medium 2) included, is drawn by the text and picture banner.
    std::shared_ptr<OrvexSingleAdView> view;
    if (const auto& flexAd = ad->flexAd())
        view = flexAd->containerView();
    else
        view = std::make_shared<OrvexOldSchoolSingleAdView>(frame);
    view->setAd(ad);
    view->setController(weak_from_this());
    return view;
}

platform::Size OrvexController::adSize()
{
    return m_view ? m_view->bounds().size : OrvexView::kInitialFrame.size;
}

// MARK: Clicks

void OrvexController::click(OrvexSingleAdView& view)
{
    if (auto ad = view.ad())
        ad->click();
    view.animateForClick();
}

void OrvexController::clickWithData(OrvexSingleAdView& view, const json::Value& data)
{
    if (auto ad = view.ad())
        ad->clickWithData(&data);
    view.animateForClick();
}

void OrvexController::restoreAdAfterClickAnimationIfPossibleForAd(OrvexAd& ad)
{
    auto live = std::dynamic_pointer_cast<OrvexSingleAdView>(liveAdView());
    if (live && live->ad().get() == &ad)
        live->restoreAdAfterClickAnimation();
}

void OrvexController::clickDidFail(OrvexAd& ad)
{
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // The search page, once it exists, is closed here too.
}

void OrvexController::clickDidSucceed(OrvexAd& ad, const json::Value* response)
{
    auto protectedThis = shared_from_this();
    restoreAdAfterClickAnimationIfPossibleForAd(ad);

    const std::string redirect = OrvexAd::textForKey(response, kRedirectURLKey).value_or(std::string());
    const std::string acquisitionURL = OrvexAd::textForKey(response, kAcquisitionURLKey).value_or(std::string());
    std::optional<platform::URL> address;
    if (response && response->find(kRedirectURLKey)) {
        address = platform::URL::fromString(redirect);
        if (!address) {
            platform::logf("Orvex: the click led to \"%s\", which is not an address", redirect.c_str());
            clickDidFail(ad);
            return;
        }
    }

    const std::string& action = ad.action();
    if (action == kAppAction || action == kITunesAction || (address && OrvexITunesURLCleaner::isITunesURL(*address))) {
        cleanStoreLinkWithURL(address);
        return;
    }
    if (action == kURLAction) {
        launchWebClick(address);
    } else if (action == kCanvasAction) {
        displayCanvasWithURL(address, ad);
    } else if (action == kCallAction) {
        showClickToCallAlert(address, acquisitionURL);
    } else if (action == kContactAction) {
        const json::Value* contact = response ? response->find(kContactKey) : nullptr;
        showClickToContactsAlert(contact ? *contact : json::Value::null(), acquisitionURL);
    } else {
        openURLWithPlatform(address);
    }
}

// MARK: Destinations

void OrvexController::launchWebClick(const std::optional<platform::URL>& address)
{
    displayEmbeddedBrowserWithURL(address);
}

void OrvexController::displayEmbeddedBrowserWithURL(const std::optional<platform::URL>& address)
{
    if (!address || !m_view) {
        platform::log("Orvex: the click named no page to show");
        return;
    }
    // One browser at a time: the next click's browser replaces this one.
    m_browser = OrvexBrowserController::create();
    m_browser->presentBrowserFromView(m_view->shared_from_this(), *address, m_delegate);
}

void OrvexController::displayCanvasWithURL(const std::optional<platform::URL>& address, OrvexAd&)
{
    openWithPlatformInsteadOf("canvas page", address);
}

void OrvexController::cleanStoreLinkWithURL(const std::optional<platform::URL>& address)
{
    auto cleaner = OrvexITunesURLCleaner::create(address, this);
    // A link already on the store was opened at once; the cleaner has nothing left to report.
    if (cleaner->isWorking())
        m_cleaners.push_back(std::move(cleaner));
}

void OrvexController::cleaner(OrvexITunesURLCleaner& cleaner, const std::optional<platform::URL>& url)
{
    openURLWithPlatform(url);
    std::erase_if(m_cleaners, [&](const auto& held) { return held.get() == &cleaner; });
}

void OrvexController::showClickToCallAlert(const std::optional<platform::URL>& address, const std::string&)
{
    openWithPlatformInsteadOf("call confirmation", address);
}

void OrvexController::showClickToContactsAlert(const json::Value& contact, const std::string&)
{
    platform::logf("Orvex: a contact card (%s) waits for the contact confirmation, which this build does not have",
                   contact.isDictionary() ? "given" : "missing");
}

void OrvexController::openURLWithPlatform(const std::optional<platform::URL>& address)
{
    if (!address) {
        platform::log("Orvex: the click named no address to open");
        return;
    }
    platform::Application::sharedApplication().openURL(*address);
}

void OrvexController::openWithPlatformInsteadOf(std::string_view destination,
                                                const std::optional<platform::URL>& address)
{
    platform::logf("Orvex: handing %s to the platform; the %.*s takes it over when it arrives",
                   address ? address->absoluteString().c_str() : "no address", static_cast<int>(destination.size()),
                   destination.data());
    openURLWithPlatform(address);
}

} // namespace orvex
