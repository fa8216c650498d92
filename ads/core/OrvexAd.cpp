#include "ads/core/OrvexAd.h"

#include "ads/core/OrvexAdDelegate.h"
#include "ads/core/OrvexAppData.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexImageCache.h"
#include "ads/core/OrvexLocalizer.h"
#include "ads/core/OrvexLocationManager.h"
#include "ads/core/OrvexServerSettings.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/GenericException.h"
#include "platform/base/Date.h"
#include "platform/base/Device.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/URL.h"
#include "platform/base/WorkQueue.h"
#include "platform/graphics/Image.h"

#include <cmath>
#include <cstdio>

namespace orvex {

namespace {

constexpr std::string_view kUserImageIdentifier = "userImage";
constexpr std::string_view kActionIconIdentifier = "actionIcon";
constexpr std::string_view kAccountingPixelIdentifier = "accountingPixel";
constexpr std::string_view kTrackingPixelIdentifier = "trackingPixel";
constexpr std::string_view kPictureExtension = ".png";
constexpr std::string_view kDateOfBirthPattern = "yyyyMMdd";
// Every key the request can carry.
constexpr std::size_t kParameterCapacity = 23;

std::optional<std::string> textForKey(const json::Value& dictionary, std::string_view key)
{
    const json::Value* value = dictionary.find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toUTF8();
}

bool isAnsweredText(const std::optional<std::string>& answer) { return answer && !answer->empty(); }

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
    return std::shared_ptr<OrvexAd>(new OrvexAd(format));
}

OrvexAd::OrvexAd(std::int32_t format)
    : m_format(format)
{
}

OrvexAd::~OrvexAd()
{
    for (const auto& download : m_activeDownloads)
        download->cancel();
    for (const auto& download : m_pixelDownloads)
        download->cancel();
}

// MARK: Request

void OrvexAd::request()
{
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
    for (auto name : kBrowserIconNames) {
        // A cached file cut short would otherwise pass for an icon for as long as it is fresh.
        if (cache.usableImageIsInCache(name))
            continue;
        addDownload(mediaServer + std::string(kBrowserIconPath) + std::string(name) + std::string(kPictureExtension),
                    std::string(name), std::nullopt);
        started = true;
    }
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
    if (m_state != OrvexAdStateIconsReady)
        return;
    std::string query;
    if (auto parameters = buildParams())
        query = queryStringFromDictionary(*parameters);
    else
        platform::log("Orvex: the host gave no publisher id; the ad request goes out without parameters");

    std::string endpoint;
    if (m_delegate) {
        if (auto answered = m_delegate->adserverEndpoint(); isAnsweredText(answered))
            endpoint = *answered;
    }
    if (endpoint.empty())
        endpoint = OrvexServerSettings::adServerBaseURL() + std::string(kAdSourcePath);

    m_state = OrvexAdStateWaitingForAnswer;
    addDownload(endpoint + "?" + query, std::nullopt, std::nullopt);
}

std::optional<OrvexAdParameters> OrvexAd::buildParams()
{
    if (!m_delegate)
        return std::nullopt;
    std::string publisherId = m_delegate->publisherId();
    if (publisherId.empty())
        return std::nullopt;

    OrvexAdParameters parameters;
    parameters.reserve(kParameterCapacity);
    auto add = [&parameters](std::string_view key, std::string value) {
        parameters.emplace_back(std::string(key), std::move(value));
    };
    add("s", std::move(publisherId));
    add("f", "jsonp");
    add("v", std::string(kClientKey));
    add("ex", "1");
    add("client_sdk", "1");
    add("ad_type", m_format == 0 ? "bar" : "full_screen");
    // The server was also told whether two other ad libraries were linked into the app
    // ("pub_data[ar]", "pub_data[tj]"), found by looking their classes up by name. Classes cannot be
    // looked up by name here and no class of those names exists in this program, so neither is sent.
    const auto device = OrvexURLDownload::describedDevice();
    if (const auto& isu = device->uniqueIdentifier(); isAnsweredText(isu))
        add("isu", *isu);

    const auto& appData = OrvexAppData::sharedAppData();
    if (isAnsweredText(appData.bundleDisplayName()))
        add("pub_data[display_name]", *appData.bundleDisplayName());
    if (isAnsweredText(appData.bundleName()))
        add("pub_data[name]", *appData.bundleName());
    if (isAnsweredText(appData.bundleIdentifier()))
        add("pub_data[identifier]", *appData.bundleIdentifier());

    if (m_delegate->useTestAd().value_or(false)) {
        add("m", "test");
        if (auto action = m_delegate->testAdAction(); isAnsweredText(action))
            add("test_action", std::move(*action));
    }

    for (auto& entry : userDemographicInfo())
        parameters.push_back(std::move(entry));

    if (const auto& language = OrvexLocalizer::sharedLocalizer().preferredLanguage(); !language.empty())
        add("l", language);
    if (auto search = m_delegate->searchString(); isAnsweredText(search))
        add("search", std::move(*search));
    if (auto keywords = m_delegate->keywords(); isAnsweredText(keywords))
        add("k", std::move(*keywords));
    return parameters;
}

OrvexAdParameters OrvexAd::userDemographicInfo()
{
    OrvexAdParameters info;
    if (!m_delegate)
        return info;

    if (m_delegate->mayAskForLocation().value_or(false)) {
        if (auto answered = m_delegate->location()) {
            // The host answers for itself, even when it has no location to give.
            if (*answered)
                info.emplace_back("d[coord]", OrvexLocationManager::stringForLocation(**answered));
        } else {
            auto& manager = OrvexLocationManager::sharedManager();
            if (manager.locationServicesEnabled()) {
                manager.updateIfAppropriate();
                auto text = manager.locationString();
                auto updated = manager.lastUpdated();
                if (text && updated) {
                    info.emplace_back("d[coord]", std::move(*text));
                    info.emplace_back("d[coord_timestamp]", OrvexLocationManager::stringForTimestamp(*updated));
                }
            }
        }
    }

    if (auto postalCode = m_delegate->postalCode(); isAnsweredText(postalCode))
        info.emplace_back("d[pc]", std::move(*postalCode));
    if (auto areaCode = m_delegate->areaCode(); isAnsweredText(areaCode))
        info.emplace_back("d[ac]", std::move(*areaCode));
    if (auto gender = m_delegate->gender(); isAnsweredText(gender))
        info.emplace_back("d[gender]", std::move(*gender));
    if (auto dateOfBirth = m_delegate->dateOfBirth(); dateOfBirth && std::isfinite(*dateOfBirth))
        info.emplace_back("d[dob]", platform::Date(*dateOfBirth).format(kDateOfBirthPattern));
    return info;
}

std::string OrvexAd::queryStringFromDictionary(const OrvexAdParameters& parameters)
{
    // Each key and value is escaped as a whole query component, so "&", "=", "+" or "#" in a value
    // cannot start a parameter of its own, and any text reaches the server as UTF-8.
    std::string query;
    for (const auto& [key, value] : parameters) {
        if (!query.empty())
            query += '&';
        query += platform::URL::escapeComponent(key);
        query += '=';
        query += platform::URL::escapeComponent(value);
    }
    return query;
}

void OrvexAd::addDownload(const std::string& address, std::optional<std::string> identifier,
                          std::optional<platform::Data> body)
{
    auto download = OrvexURLDownload::create();
    download->setSuccessSelector(&OrvexAd::downloadDidSucceed);
    download->setFailureSelector(&OrvexAd::downloadDidFail);
    download->setDelegate(this);
    if (identifier)
        download->setIdentifier(std::move(*identifier));
    // In the set before it starts, so that a failure to start finds it there.
    m_activeDownloads.insert(download);
    m_startingDownload = true;
    download->loadContentsOfURLAtString(address, std::move(body));
    m_startingDownload = false;
}

// MARK: Downloads

std::shared_ptr<OrvexURLDownload> OrvexAd::takeActiveDownload(OrvexURLDownload& download)
{
    for (auto it = m_activeDownloads.begin(); it != m_activeDownloads.end(); ++it) {
        if (it->get() == &download) {
            auto held = *it;
            m_activeDownloads.erase(it);
            return held;
        }
    }
    return nullptr;
}

bool OrvexAd::loadPictureFromDownload(const std::shared_ptr<OrvexURLDownload>& download,
                                      std::shared_ptr<const platform::Image>& picture)
{
    if (const auto& data = download->data())
        picture = platform::Image::imageWithData(*data);
    return picture != nullptr;
}

void OrvexAd::downloadDidSucceed(OrvexURLDownload& download)
{
    // Reports to the controller may drop its last reference to this ad.
    auto protectedThis = shared_from_this();
    switch (m_state) {
    case OrvexAdStateLoadingBrowserIcons: {
        auto held = takeActiveDownload(download);
        if (!held)
            return;
        std::shared_ptr<const platform::Image> icon;
        const bool decoded = loadPictureFromDownload(held, icon);
        if (decoded)
            OrvexImageCache::sharedCache().storeImage(*icon, held->identifier(), *held->data());
        held->cancel();
        if (!decoded) {
            requestDidFail();
            return;
        }
        if (m_activeDownloads.empty())
            browserIconsDidFinishLoading();
        return;
    }
    case OrvexAdStateWaitingForAnswer: {
        auto held = takeActiveDownload(download);
        if (!held)
            return;
        platform::Data answer = held->data().value_or(platform::Data());
        held->cancel();
        loadAdWithData(answer);
        return;
    }
    case OrvexAdStateLoadingImages: {
        auto held = takeActiveDownload(download);
        if (!held)
            return;
        const std::string identifier = held->identifier();
        bool decoded = true;
        if (identifier == kUserImageIdentifier)
            decoded = loadPictureFromDownload(held, m_userImage);
        else if (identifier == kActionIconIdentifier)
            decoded = loadPictureFromDownload(held, m_actionImage);
        if (decoded && identifier == kActionIconIdentifier)
            OrvexImageCache::sharedCache().storeImage(*m_actionImage, m_actionImageName, *held->data());
        held->cancel();
        if (!decoded) {
            requestDidFail();
            return;
        }
        if (m_activeDownloads.empty())
            requestDidSucceed();
        return;
    }
    case OrvexAdStateBuildingFlexAd:
        if (auto held = takeActiveDownload(download))
            held->cancel();
        return;
    case OrvexAdStateClickSent: {
        auto held = takeActiveDownload(download);
        if (!held)
            return;
        platform::Data response = held->data().value_or(platform::Data());
        held->cancel();
        performClickWithData(response);
        return;
    }
    default:
        // Not the ad's business in this state; the download stays where it is.
        return;
    }
}

void OrvexAd::downloadDidFail(OrvexURLDownload& download)
{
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
    switch (m_state) {
    case OrvexAdStateLoadingBrowserIcons:
    case OrvexAdStateWaitingForAnswer:
    case OrvexAdStateLoadingImages:
        if (auto held = takeActiveDownload(download)) {
            held->cancel();
            requestDidFail();
        }
        return;
    case OrvexAdStateClickSent:
        if (auto held = takeActiveDownload(download)) {
            held->cancel();
            clickDidFail();
        }
        return;
    default:
        // Nobody is told, but a failed download leaves the ad whatever its state (a click that
        // failed after another one had ended the click, for one); else it would stay until the ad goes.
        if (auto held = takeActiveDownload(download))
            held->cancel();
        return;
    }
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
    if (!queued)
        requestDidFail();
}

void OrvexAd::didFinishParsingAdData(std::optional<json::Value> dictionary)
{
    if (m_state != OrvexAdStateWaitingForAnswer)
        return;
    auto protectedThis = shared_from_this();
    const json::Value answer = dictionary && dictionary->isDictionary() ? std::move(*dictionary) : json::Value();
    auto text = [&answer](std::string_view key) { return textForKey(answer, key).value_or(std::string()); };

    m_text = text("text");
    m_action = text("6");
    m_actionImageName = text("18");
    m_userString = text("8");
    m_jsonpUrl = text("jsonp_url");
    m_suggestionUrl = text("suggestion_url");
    m_searchPlaceholder = text("21");
    m_searchHelpURL = text("22");
    if (m_actionImageName.empty())
        m_actionImageName = m_action;

    std::string pictureAddress;
    if (answer.contains("banner")) {
        pictureAddress = text("banner");
        m_medium = OrvexAdMediumPicture;
    } else if (auto path = textForKey(answer, "204")) {
        pictureAddress = OrvexServerSettings::mediaServerBaseURL() + *path;
        m_medium = OrvexAdMediumText;
    }
    if (answer.contains("20"))
        m_medium = OrvexAdMediumSearch;

    if (auto pixel = textForKey(answer, "cpm_url"); isAnsweredText(pixel))
        m_accountingPixelUrl = std::move(*pixel);
    if (auto pixel = textForKey(answer, "tracking_pixel"); isAnsweredText(pixel))
        m_trackingPixelUrl = std::move(*pixel);

    if (m_action.empty() || m_jsonpUrl.empty()) {
        requestDidFail();
        return;
    }

    // Flex markup ("markup") is not built yet: such an answer is read like any other.
    if (m_actionImageName.empty() || pictureAddress.empty() || (m_text.empty() && m_medium == OrvexAdMediumText)) {
        requestDidFail();
        return;
    }

    m_state = OrvexAdStateLoadingImages;
    addDownload(pictureAddress, std::string(kUserImageIdentifier), std::nullopt);

    auto& cache = OrvexImageCache::sharedCache();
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

void OrvexAd::requestDidSucceed()
{
    auto protectedThis = shared_from_this();
    m_state = OrvexAdStateReady;
    if (m_adDelegate)
        m_adDelegate->adDidLoad(*this);
}

void OrvexAd::requestDidFail()
{
    auto protectedThis = shared_from_this();
    auto downloads = std::exchange(m_activeDownloads, {});
    for (const auto& download : downloads)
        download->cancel();
    m_state = OrvexAdStateFailed;
    if (m_adDelegate)
        m_adDelegate->adDidFailToLoad(*this);
}

bool OrvexAd::readyForDisplay() const
{
    return m_state == OrvexAdStateReady || m_state == OrvexAdStateClickSent;
}

// MARK: Pixels

void OrvexAd::loadAccountingPixel()
{
    if (m_accountingPixelLoaded)
        return;
    m_accountingPixelLoaded = true;
    if (m_accountingPixelUrl)
        startPixel(*m_accountingPixelUrl, kAccountingPixelIdentifier);
    if (m_trackingPixelUrl)
        startPixel(*m_trackingPixelUrl, kTrackingPixelIdentifier);
}

void OrvexAd::startPixel(const std::string& address, std::string_view identifier)
{
    auto download = OrvexURLDownload::create();
    download->setSuccessSelector(&OrvexAd::accountingPixelDownloadDidSucceed);
    download->setFailureSelector(&OrvexAd::accountingPixelDownloadDidFail);
    download->setDelegate(this);
    download->setIdentifier(std::string(identifier));
    m_pixelDownloads.insert(download);
    if (!m_pixelSelfHold)
        m_pixelSelfHold = shared_from_this();
    download->loadContentsOfURLAtString(address);
}

void OrvexAd::accountingPixelDownloadDidSucceed(OrvexURLDownload& download) { endPixel(download); }

void OrvexAd::accountingPixelDownloadDidFail(OrvexURLDownload& download) { endPixel(download); }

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

void OrvexAd::click() { clickWithData(nullptr); }

void OrvexAd::clickWithData(const json::Value* data)
{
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
    addDownload(m_jsonpUrl, std::nullopt, std::move(body));
}

void OrvexAd::performClickWithData(const platform::Data& data)
{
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

int OrvexAd::spinnerStyle() const
{
    if (m_delegate && m_delegate->useGraySpinner().value_or(false))
        return kGraySpinnerStyle;
    return kWhiteSpinnerStyle;
}

std::string OrvexAd::description() const
{
    std::string downloads = "{(";
    bool first = true;
    for (const auto& download : m_activeDownloads) {
        downloads += first ? "" : ", ";
        downloads += download->description();
        first = false;
    }
    downloads += ")}";
    return "<OrvexAd " + pointerText(this) + ": '" + m_text + "', '" + m_action + "', " + pictureDescription(m_userImage)
        + ", " + pictureDescription(m_actionImage) + ", " + downloads + ">";
}

} // namespace orvex
