/*
 * Loads one ad from the ad server and reports its outcome to the ad delegate, using a state
 * machine that routes each download's result. A request goes from New through loading the missing
 * browser icons and waiting for the answer, whose JSON is parsed on a work queue, to either
 * loading the user and action images or building a flex ad, and ends Ready or Failed. A click
 * moves a ready ad to ClickSent, posts its interaction data to the ad's jsonp address and returns
 * it to Ready whatever the outcome. Downloads for the request and the click live in
 * m_activeDownloads and are dispatched by the state at completion. Accounting and tracking pixels
 * use a separate set that keeps the ad alive until they end.
 */
#include "ads/core/OrvexAd.h"

#include "ads/core/OrvexAdDelegate.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexImageCache.h"
#include "ads/core/OrvexLocalizer.h"
#include "ads/core/OrvexServerSettings.h"
#include "ads/flex/OrvexFlexAd.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/SetForScope.h"
#include "platform/base/URL.h"
#include "platform/base/WorkQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/GenericException.h"

#include <cstdio>

namespace orvex {

namespace {

constexpr std::string_view kUserImageIdentifier = "userImage";
constexpr std::string_view kActionIconIdentifier = "actionIcon";
constexpr std::string_view kAccountingPixelIdentifier = "accountingPixel";
constexpr std::string_view kTrackingPixelIdentifier = "trackingPixel";
constexpr std::string_view kPictureExtension = ".png";
// Keys of the ad answer.
constexpr std::string_view kTextKey = "text";
constexpr std::string_view kActionKey = "6";
constexpr std::string_view kUserStringKey = "8";
constexpr std::string_view kActionImageNameKey = "18";
// Its presence alone makes a search ad; the value is not read.
constexpr std::string_view kSearchAdKey = "20";
constexpr std::string_view kSearchPlaceholderKey = "21";
constexpr std::string_view kSearchHelpURLKey = "22";
// A path on the media server, used only without kBannerKey.
constexpr std::string_view kPicturePathKey = "204";
constexpr std::string_view kBannerKey = "banner";
constexpr std::string_view kJsonpUrlKey = "jsonp_url";
constexpr std::string_view kSuggestionUrlKey = "suggestion_url";
constexpr std::string_view kAccountingPixelKey = "cpm_url";
constexpr std::string_view kTrackingPixelKey = "tracking_pixel";
// Flex markup; only an object counts.
constexpr std::string_view kMarkupKey = "markup";

std::string pointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

std::string pictureDescription(const std::shared_ptr<const platform::Image>& picture)
{
    if (!picture)
        return "(null)";
    return "<Image " + pointerText(picture.get()) + " " + std::to_string(picture->pixelWidth()) + "x"
        + std::to_string(picture->pixelHeight()) + ">";
}

} // namespace

std::shared_ptr<OrvexAd> OrvexAd::initWithAdFormat(std::int32_t format)
{
    // Always held in a shared_ptr, because the callbacks call shared_from_this and weak_from_this,
    // which need an owning shared_ptr.
    return std::shared_ptr<OrvexAd>(new OrvexAd(format));
}

OrvexAd::OrvexAd(std::int32_t format)
    : m_format(format)
{
}

OrvexAd::~OrvexAd()
{
    // Detaches from the flex ad and cancels every download still held, active and pixel alike.
    if (m_flexAd)
        m_flexAd->setDelegate(nullptr);
    for (const auto& download : m_activeDownloads)
        download->cancel();
    for (const auto& download : m_pixelDownloads)
        download->cancel();
}

// MARK: Request

void OrvexAd::request()
{
    // Only a new ad starts; any later call does nothing.
    if (m_state != OrvexAdStateNew)
        return;
    OrvexLocalizer::sharedLocalizer().downloadResourcesIfNecessary();
    loadBrowserIcons();
}

void OrvexAd::loadBrowserIcons()
{
    m_state = OrvexAdStateLoadingBrowserIcons;
    const std::string mediaServer = OrvexServerSettings::mediaServerBaseURL();
    auto& cache = OrvexImageCache::sharedCache();
    bool started = false;
    // Only icons that are missing or unusable in the cache are fetched, one download each, named
    // after the icon.
    for (auto name : kBrowserIconNames) {
        // A cached file cut short would otherwise pass for an icon for as long as it is fresh.
        if (cache.usableImageIsInCache(name))
            continue;
        addDownload(mediaServer + std::string(kBrowserIconPath) + std::string(name) + std::string(kPictureExtension),
                    std::string(name), std::nullopt);
        started = true;
    }
    // With every icon already cached, the ad goes straight to the answer request without touching
    // the network.
    if (!started)
        browserIconsDidFinishLoading();
}

void OrvexAd::browserIconsDidFinishLoading()
{
    m_state = OrvexAdStateIconsReady;
    requestAdFromServer();
}

void OrvexAd::requestAdFromServer()
{
    // Guards against being reached from any state other than IconsReady.
    if (m_state != OrvexAdStateIconsReady)
        return;
    std::string query;
    if (auto parameters = buildParams())
        query = queryStringFromDictionary(*parameters);
    else
        platform::log("Orvex: the host gave no publisher id; the ad request goes out without parameters");

    std::string endpoint;
    if (m_delegate) {
        // A non-empty endpoint from the delegate replaces the default ad-server address; an empty
        // answer counts as none.
        if (auto answered = m_delegate->adserverEndpoint(); answered && !answered->empty())
            endpoint = *answered;
    }
    if (endpoint.empty())
        endpoint = OrvexServerSettings::adServerBaseURL() + std::string(kAdSourcePath);

    // The state changes before the download starts, so its result, even one reported during the
    // start, is routed to the answer handlers.
    m_state = OrvexAdStateWaitingForAnswer;
    // Without parameters the query is empty and the address ends in a bare "?".
    addDownload(endpoint + "?" + query, std::nullopt, std::nullopt);
}

std::optional<std::string> OrvexAd::textForKey(const json::Value* dictionary, std::string_view key)
{
    // A null dictionary, a missing key and a non-string value all give nullopt.
    const json::Value* value = dictionary ? dictionary->find(key) : nullptr;
    if (!value || !value->isString())
        return std::nullopt;
    return value->toUTF8();
}

std::optional<OrvexAdParameters> OrvexAd::buildParams()
{
    return OrvexAdRequestParameters::buildParams(m_delegate, m_format);
}

OrvexAdParameters OrvexAd::userDemographicInfo()
{
    return OrvexAdRequestParameters::userDemographicInfo(m_delegate);
}

std::string OrvexAd::queryStringFromDictionary(const OrvexAdParameters& parameters)
{
    return OrvexAdRequestParameters::queryStringFromDictionary(parameters);
}

void OrvexAd::addDownload(const std::string& address, std::optional<std::string> identifier,
                          std::optional<platform::Data> body)
{
    auto download = OrvexURLDownload::create();
    download->setSuccessSelector(*this, &OrvexAd::downloadDidSucceed);
    download->setFailureSelector(*this, &OrvexAd::downloadDidFail);
    // Both callbacks come back through downloadDidSucceed and downloadDidFail; the identifier
    // later tells pictures and icons apart.
    download->setDelegate(this);
    if (identifier)
        download->setIdentifier(std::move(*identifier));
    // In the set before it starts, so that a failure to start finds it there.
    m_activeDownloads.insert(download);
    // m_startingDownload is true only for the length of the start call, which is how
    // downloadDidFail recognises a failure reported from inside it.
    platform::SetForScope starting(m_startingDownload, true);
    download->loadContentsOfURLAtString(address, std::move(body));
}

// MARK: Downloads

std::shared_ptr<OrvexURLDownload> OrvexAd::takeActiveDownload(OrvexURLDownload& download)
{
    // Searches by address and hands back the owning pointer, so the download outlives its removal
    // from the set while its handler runs.
    for (auto it = m_activeDownloads.begin(); it != m_activeDownloads.end(); ++it) {
        if (it->get() == &download) {
            auto held = *it;
            m_activeDownloads.erase(it);
            return held;
        }
    }
    return nullptr;
}

bool OrvexAd::loadPictureFromDownload(const OrvexURLDownload& download, std::shared_ptr<const platform::Image>& picture)
{
    if (const auto& data = download.data())
        picture = platform::Image::imageWithData(*data);
    // Reports whether picture holds an image afterwards; with no data the previous value stays and
    // decides the result.
    return picture != nullptr;
}

OrvexAd::DownloadHandler OrvexAd::successHandlerForState(OrvexAdState state)
{
    switch (state) {
    case OrvexAdStateLoadingBrowserIcons: return &OrvexAd::browserIconDownloadDidSucceed;
    case OrvexAdStateWaitingForAnswer: return &OrvexAd::answerDownloadDidSucceed;
    case OrvexAdStateLoadingImages: return &OrvexAd::pictureDownloadDidSucceed;
    case OrvexAdStateBuildingFlexAd: return &OrvexAd::flexAssetDownloadDidSucceed;
    case OrvexAdStateClickSent: return &OrvexAd::clickDownloadDidSucceed;
    // New, IconsReady, Ready and Failed have no success handler.
    default: return nullptr;
    }
}

void OrvexAd::downloadDidSucceed(OrvexURLDownload& download)
{
    const DownloadHandler handler = successHandlerForState(m_state);
    // Not the ad's business in this state; the download stays where it is.
    if (!handler)
        return;
    // Reports to the controller may drop its last reference to this ad.
    auto protectedThis = shared_from_this();
    // A download no longer in the set, for example one dropped by requestDidFail, is ignored.
    auto held = takeActiveDownload(download);
    if (!held)
        return;
    (this->*handler)(*held);
    // Cancelled after its handler has run, once it is out of the set.
    held->cancel();
}

void OrvexAd::browserIconDownloadDidSucceed(const OrvexURLDownload& download)
{
    std::shared_ptr<const platform::Image> icon;
    // One icon that does not decode fails the whole request.
    if (!loadPictureFromDownload(download, icon)) {
        requestDidFail();
        return;
    }
    OrvexImageCache::sharedCache().storeImage(*icon, download.identifier(), *download.data());
    // The last icon to arrive finds the set empty and moves the ad on. With three missing icons,
    // only the third success calls browserIconsDidFinishLoading.
    if (m_activeDownloads.empty())
        browserIconsDidFinishLoading();
}

void OrvexAd::answerDownloadDidSucceed(const OrvexURLDownload& download)
{
    loadAdWithData(download.data().value_or(platform::Data()));
}

void OrvexAd::pictureDownloadDidSucceed(const OrvexURLDownload& download)
{
    const std::string identifier = download.identifier();
    bool decoded = true;
    // A download with any other identifier counts as decoded and is only waited for.
    if (identifier == kUserImageIdentifier)
        decoded = loadPictureFromDownload(download, m_userImage);
    else if (identifier == kActionIconIdentifier)
        decoded = loadPictureFromDownload(download, m_actionImage);
    if (!decoded) {
        requestDidFail();
        return;
    }
    if (identifier == kActionIconIdentifier)
        OrvexImageCache::sharedCache().storeImage(*m_actionImage, m_actionImageName, *download.data());
    // The user image and the action icon may finish in either order; whichever ends last completes
    // the request.
    if (m_activeDownloads.empty())
        requestDidSucceed();
}

void OrvexAd::flexAssetDownloadDidSucceed(const OrvexURLDownload&)
{
    // The flex ad fetches its assets itself; a download of the ad's own that ends now has no use.
}

void OrvexAd::clickDownloadDidSucceed(const OrvexURLDownload& download)
{
    performClickWithData(download.data().value_or(platform::Data()));
}

OrvexAd::FailureHandler OrvexAd::failureHandlerForState(OrvexAdState state)
{
    switch (state) {
    case OrvexAdStateLoadingBrowserIcons:
    case OrvexAdStateWaitingForAnswer:
    // Each failure during the request fails the whole request.
    case OrvexAdStateLoadingImages: return &OrvexAd::requestDidFail;
    case OrvexAdStateClickSent: return &OrvexAd::clickDidFail;
    default: return nullptr;
    }
}

void OrvexAd::downloadDidFail(OrvexURLDownload& download)
{
    // downloadDidFail can fire again on the posted turn, when m_startingDownload is false and the
    // normal path runs.
    if (m_startingDownload) {
        // Reported from inside addDownload: act on it on the next turn, so that whoever started
        // the ad or the click never sees it end inside that call.
        platform::RunLoop::main().post([weak = weak_from_this(), held = download.shared_from_this()] {
            if (auto ad = weak.lock())
                ad->downloadDidFail(*held);
        });
        return;
    }

    auto protectedThis = shared_from_this();
    // A failed download leaves the ad whatever its state, also where nobody is told (a click that
    // failed after another one had ended the click, for one); else it would stay until the ad goes.
    auto held = takeActiveDownload(download);
    if (!held)
        return;
    held->cancel();
    // Building a flex ad and the idle states have no failure handler: the download is removed and
    // cancelled, and nobody is told.
    if (const FailureHandler handler = failureHandlerForState(m_state))
        (this->*handler)();
}

// MARK: Answer

void OrvexAd::loadAdWithData(const platform::Data& data)
{
    if (data.empty()) {
        requestDidFail();
        return;
    }
    // The worker touches nothing of the ad; a dropped ad never hears of the result, and neither
    // does a run loop that is gone by then.
    const bool queued = platform::WorkQueue::shared().dispatch(
        [bytes = data] { return json::CJSONDeserializer().deserializeAsDictionary(bytes); },
        [weak = weak_from_this()](std::optional<json::Value> dictionary) {
            if (auto ad = weak.lock())
                ad->didFinishParsingAdData(std::move(dictionary));
        });
    // If the work queue refuses the job, the request fails at once.
    if (!queued)
        requestDidFail();
}

void OrvexAd::didFinishParsingAdData(std::optional<json::Value> dictionary)
{
    // A parse result that arrives after the request has failed, or after any other change of
    // state, is dropped.
    if (m_state != OrvexAdStateWaitingForAnswer)
        return;
    auto protectedThis = shared_from_this();
    // An answer that does not parse, or is not an object, becomes an empty value: every field is
    // then empty and the checks below fail the request.
    const json::Value answer = dictionary && dictionary->isDictionary() ? std::move(*dictionary) : json::Value();
    // Missing and non-string keys read as empty strings.
    auto text = [&answer](std::string_view key) { return textForKey(&answer, key).value_or(std::string()); };

    m_text = text(kTextKey);
    m_action = text(kActionKey);
    m_actionImageName = text(kActionImageNameKey);
    m_userString = text(kUserStringKey);
    m_jsonpUrl = text(kJsonpUrlKey);
    m_suggestionUrl = text(kSuggestionUrlKey);
    m_searchPlaceholder = text(kSearchPlaceholderKey);
    m_searchHelpURL = text(kSearchHelpURLKey);
    if (m_actionImageName.empty())
        m_actionImageName = m_action;

    std::string pictureAddress;
    // The banner key's presence alone makes a picture ad; a non-string value leaves the address
    // empty.
    if (answer.contains(kBannerKey)) {
        pictureAddress = text(kBannerKey);
        m_medium = OrvexAdMediumPicture;
    } else if (auto path = textForKey(&answer, kPicturePathKey)) {
        pictureAddress = OrvexServerSettings::mediaServerBaseURL() + *path;
        m_medium = OrvexAdMediumText;
    }
    // The search key overrides either medium but keeps the picture address found above. With
    // neither the banner key nor the picture path, the medium is left as it was.
    if (answer.contains(kSearchAdKey))
        m_medium = OrvexAdMediumSearch;

    if (auto pixel = textForKey(&answer, kAccountingPixelKey); pixel && !pixel->empty())
        m_accountingPixelUrl = std::move(*pixel);
    if (auto pixel = textForKey(&answer, kTrackingPixelKey); pixel && !pixel->empty())
        m_trackingPixelUrl = std::move(*pixel);

    // The action and the jsonp address are required by every kind of ad, flex ads included.
    if (m_action.empty() || m_jsonpUrl.empty()) {
        requestDidFail();
        return;
    }

    if (const json::Value* markup = answer.find(kMarkupKey); markup && markup->isDictionary()) {
        startFlexAd(*markup);
        return;
    }

    // An empty text fails only a text ad; picture and search ads may have none.
    if (m_actionImageName.empty() || pictureAddress.empty() || (m_text.empty() && m_medium == OrvexAdMediumText)) {
        requestDidFail();
        return;
    }

    // The state changes before the downloads start, so their results reach the picture handlers.
    m_state = OrvexAdStateLoadingImages;
    addDownload(pictureAddress, std::string(kUserImageIdentifier), std::nullopt);

    auto& cache = OrvexImageCache::sharedCache();
    // A cached action icon is used directly. Otherwise it is downloaded, unless its name is
    // kNoActionIconName; in that case only the user image is awaited.
    if (cache.imageIsInCache(m_actionImageName))
        m_actionImage = cache.fetchImageNamed(m_actionImageName);
    // A cached file that no longer reads as a picture is fetched again.
    if (!m_actionImage && m_actionImageName != kNoActionIconName) {
        // The name comes from the server: escaped, it stays one path segment.
        addDownload(OrvexServerSettings::mediaServerBaseURL() + std::string(kActionIconPath)
                        + platform::URL::escapeComponent(m_actionImageName) + std::string(kPictureExtension),
                    std::string(kActionIconIdentifier), std::nullopt);
    }
}

void OrvexAd::startFlexAd(const json::Value& markup)
{
    m_state = OrvexAdStateBuildingFlexAd;
    // Without an ad delegate the flex ad is built with a default-constructed size.
    const platform::Size size = m_adDelegate ? m_adDelegate->adSize() : platform::Size {};
    {
        // While the flex ad is constructed, load reports are only noted. They are replayed once
        // m_flexAd is assigned, so the delegate never hears of success before the flex ad is in
        // place.
        platform::SetForScope creating(m_creatingFlexAd, true);
        m_flexAd = OrvexFlexAd::initWithDictionary(markup, this, m_delegate, platform::Rect({0, 0}, size));
    }
    if (auto loaded = std::exchange(m_pendingFlexAdLoaded, std::nullopt)) {
        if (*loaded)
            requestDidSucceed();
        else
            requestDidFail();
    }
}

void OrvexAd::flexAdDidLoad(OrvexFlexAd&)
{
    if (m_state != OrvexAdStateBuildingFlexAd)
        return;
    // A report made during construction is kept for startFlexAd instead of acted on.
    if (m_creatingFlexAd) {
        m_pendingFlexAdLoaded = true;
        return;
    }
    requestDidSucceed();
}

void OrvexAd::flexAdDidFailLoadWithError(OrvexFlexAd&, const platform::Error&)
{
    if (m_state != OrvexAdStateBuildingFlexAd)
        return;
    if (m_creatingFlexAd) {
        m_pendingFlexAdLoaded = false;
        return;
    }
    requestDidFail();
}

void OrvexAd::requestDidSucceed()
{
    // Holds the ad for the call, since the delegate may drop its last reference while it is told.
    auto protectedThis = shared_from_this();
    m_state = OrvexAdStateReady;
    if (m_adDelegate)
        m_adDelegate->adDidLoad(*this);
}

void OrvexAd::requestDidFail()
{
    auto protectedThis = shared_from_this();
    // The set is emptied before the cancels, so a cancelled download that reports back finds
    // nothing in takeActiveDownload and is ignored.
    auto downloads = std::exchange(m_activeDownloads, {});
    for (const auto& download : downloads)
        download->cancel();
    m_state = OrvexAdStateFailed;
    if (m_adDelegate)
        m_adDelegate->adDidFailToLoad(*this);
}

bool OrvexAd::readyForDisplay() const
{
    // ClickSent counts as ready, so the banner keeps drawing while a click is in progress.
    return m_state == OrvexAdStateReady || m_state == OrvexAdStateClickSent;
}

// MARK: Pixels

void OrvexAd::loadAccountingPixel()
{
    if (m_accountingPixelLoaded)
        return;
    // Set before the pixels start: each ad fires its pixels at most once, even when it has no
    // pixel address.
    m_accountingPixelLoaded = true;
    if (m_accountingPixelUrl)
        startPixel(*m_accountingPixelUrl, kAccountingPixelIdentifier);
    if (m_trackingPixelUrl)
        startPixel(*m_trackingPixelUrl, kTrackingPixelIdentifier);
}

void OrvexAd::startPixel(const std::string& address, std::string_view identifier)
{
    auto download = OrvexURLDownload::create();
    download->setSuccessSelector(*this, &OrvexAd::accountingPixelDownloadDidSucceed);
    download->setFailureSelector(*this, &OrvexAd::accountingPixelDownloadDidFail);
    download->setDelegate(this);
    download->setIdentifier(std::string(identifier));
    m_pixelDownloads.insert(download);
    // The first pixel makes the ad hold itself, so the pixels can finish even if every other owner
    // lets go.
    if (!m_pixelSelfHold)
        m_pixelSelfHold = shared_from_this();
    // Pixel results go to their own handlers, whatever the ad's state.
    download->loadContentsOfURLAtString(address);
}

void OrvexAd::accountingPixelDownloadDidSucceed(OrvexURLDownload& download)
{
    endPixel(download);
}

void OrvexAd::accountingPixelDownloadDidFail(OrvexURLDownload& download)
{
    endPixel(download);
}

void OrvexAd::endPixel(OrvexURLDownload& download)
{
    for (auto it = m_pixelDownloads.begin(); it != m_pixelDownloads.end(); ++it) {
        if (it->get() == &download) {
            (*it)->cancel();
            m_pixelDownloads.erase(it);
            break;
        }
    }
    // Let go of the hold at the end of the turn: it may be the last reference to this ad.
    if (m_pixelDownloads.empty() && m_pixelSelfHold)
        platform::RunLoop::main().keepAliveUntilEndOfTurn(std::move(m_pixelSelfHold));
}

// MARK: Click

void OrvexAd::click()
{
    clickWithData(nullptr);
}

void OrvexAd::clickWithData(const json::Value* data)
{
    // The state changes before the body is built, so even a click that cannot be serialised ends
    // through clickDidFail and back to Ready.
    m_state = OrvexAdStateClickSent;
    std::optional<platform::Data> body;
    if (data) {
        try {
            body = platform::dataFromString(json::CJSONSerializer().serializeObject(*data));
        } catch (const json::GenericException& error) {
            platform::logf("Orvex: the click data cannot be written as JSON: %s", error.what());
            // Ends on the next turn, as a click that could not be sent does.
            platform::RunLoop::main().post([weak = weak_from_this()] {
                if (auto ad = weak.lock())
                    ad->clickDidFail();
            });
            return;
        }
    }
    // Without data the request goes out with no body.
    addDownload(m_jsonpUrl, std::nullopt, std::move(body));
}

void OrvexAd::performClickWithData(const platform::Data& data)
{
    // An empty response fails the click; a response that does not parse still succeeds, with a
    // null response for the delegate.
    if (data.empty()) {
        clickDidFail();
        return;
    }
    auto response = json::CJSONDeserializer().deserializeAsDictionary(data);
    clickDidSucceedWithResponse(response ? &*response : nullptr);
}

void OrvexAd::clickDidSucceedWithResponse(const json::Value* response)
{
    auto protectedThis = shared_from_this();
    // Success and failure both return the ad to Ready, so it can be clicked again.
    m_state = OrvexAdStateReady;
    if (m_adDelegate)
        m_adDelegate->clickDidSucceed(*this, response);
}

void OrvexAd::clickDidFail()
{
    auto protectedThis = shared_from_this();
    m_state = OrvexAdStateReady;
    if (m_adDelegate)
        m_adDelegate->clickDidFail(*this);
}

// MARK: What the banner views ask

platform::Color OrvexAd::backgroundColor() const
{
    if (m_delegate) {
        // Each colour comes from the host delegate when it answers; otherwise
        // kDefaultBackgroundColor is used here and white for the text.
        if (auto color = m_delegate->adBackgroundColor())
            return *color;
    }
    return kDefaultBackgroundColor;
}

platform::Color OrvexAd::textColor() const
{
    if (m_delegate) {
        if (auto color = m_delegate->primaryTextColor())
            return *color;
    }
    return platform::Color::whiteColor();
}

platform::ActivityIndicatorViewStyle OrvexAd::spinnerStyle() const
{
    // The gray spinner is used only when the delegate asks for it; no answer means white.
    if (m_delegate && m_delegate->useGraySpinner().value_or(false))
        return platform::ActivityIndicatorViewStyle::Gray;
    return platform::ActivityIndicatorViewStyle::White;
}

std::string OrvexAd::description() const
{
    std::string downloads = "{(";
    bool first = true;
    // Lists only the active downloads, not the pixels, and shows each picture as its address and
    // pixel size, or (null).
    for (const auto& download : m_activeDownloads) {
        downloads += first ? "" : ", ";
        downloads += download->description();
        first = false;
    }
    downloads += ")}";
    return "<OrvexAd " + pointerText(this) + ": '" + m_text + "', '" + m_action + "', "
        + pictureDescription(m_userImage) + ", " + pictureDescription(m_actionImage) + ", " + downloads + ">";
}

} // namespace orvex
