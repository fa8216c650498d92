#pragma once

#include "ads/core/OrvexAdRequestParameters.h"
#include "ads/core/OrvexURLDownload.h"
#include "ads/flex/OrvexFlexAdDelegate.h"
#include "platform/base/Data.h"
#include "platform/graphics/Color.h"
#include "json/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Image;
enum class ActivityIndicatorViewStyle;
} // namespace platform

namespace orvex {

class OrvexAdDelegate;
class OrvexDelegate;
class OrvexFlexAd;

// Where an ad is in its life.
enum OrvexAdState : std::int32_t {
    OrvexAdStateNew = 0,
    OrvexAdStateLoadingBrowserIcons = 1,
    OrvexAdStateIconsReady = 2,
    OrvexAdStateWaitingForAnswer = 3,
    OrvexAdStateLoadingImages = 4,
    OrvexAdStateBuildingFlexAd = 5,
    OrvexAdStateReady = 6,
    OrvexAdStateFailed = 7,
    OrvexAdStateClickSent = 8,
};

// The kind of an ad the client draws itself.
enum OrvexAdMedium : std::int32_t {
    OrvexAdMediumText = 0,
    OrvexAdMediumPicture = 1,
    OrvexAdMediumSearch = 2,
};

// One ad from request to click: it asks the ad server for an ad, reads the answer, loads the ad's
// pictures, fires its pixels when first drawn and sends its clicks. Everything runs on the main run
// loop except the decoding of the answer, which runs on the process's work queue.
class OrvexAd final : public std::enable_shared_from_this<OrvexAd>,
                      public OrvexURLDownloadDelegate,
                      public OrvexFlexAdDelegate {
public:
    // The embedded browser's toolbar icons, fetched into the image cache before the ad request so
    // that the browser opens without waiting for them.
    static constexpr std::array<std::string_view, 4> kBrowserIconNames {"back", "back_disable", "forward",
                                                                        "forward_disable"};
    // On the media server: browser icons and action icons, each "<name>.png".
    static constexpr std::string_view kBrowserIconPath = "/static/iphone/browser/";
    static constexpr std::string_view kActionIconPath = "/static/iphone/img/";
    // On the ad server.
    static constexpr std::string_view kAdSourcePath = "/ad_source.php";
    // The client's key for the ad server, request parameter "v".
    static constexpr std::string_view kClientKey = "99716146-zRJG-1681ck919digou67";
    // An action icon of this name means the ad has none.
    static constexpr std::string_view kNoActionIconName = "search";
    static constexpr platform::Color kDefaultBackgroundColor {0.443, 0.514, 0.631, 1.0};

    // `format` 0 is a banner; anything else is full screen.
    static std::shared_ptr<OrvexAd> initWithAdFormat(std::int32_t format);
    ~OrvexAd();
    OrvexAd(const OrvexAd&) = delete;
    OrvexAd& operator=(const OrvexAd&) = delete;

    OrvexDelegate* delegate() const { return m_delegate; }
    void setDelegate(OrvexDelegate* delegate) { m_delegate = delegate; }
    OrvexAdDelegate* adDelegate() const { return m_adDelegate; }
    void setAdDelegate(OrvexAdDelegate* adDelegate) { m_adDelegate = adDelegate; }

    OrvexAdState state() const { return m_state; }
    std::int32_t format() const { return m_format; }

    // Request half. request() acts only on a new ad; a second call does nothing.
    void request();
    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    // The string at `key` of a dictionary; none without a dictionary, such a key or a string there.
    static std::optional<std::string> textForKey(const json::Value* dictionary, std::string_view key);
    // None when the host gives no publisher id (or no host is set): the request then goes out with
    // an empty query.
    std::optional<OrvexAdParameters> buildParams();
    OrvexAdParameters userDemographicInfo();
    // "k1=v1&k2=v2", each key and value escaped as a query component in UTF-8.
    static std::string queryStringFromDictionary(const OrvexAdParameters& parameters);
    // GET, or POST of `body`; the download is the ad's until it reports. A download that cannot
    // even start reports on the next turn, never from inside this call.
    void addDownload(const std::string& address, std::optional<std::string> identifier,
                     std::optional<platform::Data> body);

    // Answer half.
    void downloadDidSucceed(OrvexURLDownload& download);
    void downloadDidFail(OrvexURLDownload& download);
    // Decodes the answer on the work queue; the result comes back on the run loop this was called on.
    void loadAdWithData(const platform::Data& data);
    void didFinishParsingAdData(std::optional<json::Value> dictionary);
    void requestDidSucceed();
    void requestDidFail();
    // The flex ad of a "markup" answer reports here.
    void flexAdDidLoad(OrvexFlexAd& flexAd) override;
    void flexAdDidFailLoadWithError(OrvexFlexAd& flexAd, const platform::Error& error) override;
    bool readyForDisplay() const;
    // Fires the accounting and tracking pixels the first time it is called; the pixel downloads
    // keep the ad alive until they end.
    void loadAccountingPixel();
    void accountingPixelDownloadDidSucceed(OrvexURLDownload& download);
    void accountingPixelDownloadDidFail(OrvexURLDownload& download);

    // Click half. `data` is a dictionary such as {"interactions": [...]}, or none for a plain GET.
    void click();
    void clickWithData(const json::Value* data);
    void performClickWithData(const platform::Data& data);
    void clickDidSucceedWithResponse(const json::Value* response);
    void clickDidFail();

    // What the banner views ask.
    platform::Color backgroundColor() const;
    platform::Color textColor() const;
    // Gray when the host asks for it, else white.
    platform::ActivityIndicatorViewStyle spinnerStyle() const;
    std::string description() const;

    OrvexAdMedium medium() const { return m_medium; }
    const std::string& text() const { return m_text; }
    const std::string& action() const { return m_action; }
    const std::string& actionImageName() const { return m_actionImageName; }
    const std::string& jsonpUrl() const { return m_jsonpUrl; }
    const std::string& userString() const { return m_userString; }
    const std::string& suggestionUrl() const { return m_suggestionUrl; }
    const std::string& searchPlaceholder() const { return m_searchPlaceholder; }
    const std::string& searchHelpURL() const { return m_searchHelpURL; }
    const std::optional<std::string>& accountingPixelUrl() const { return m_accountingPixelUrl; }
    const std::optional<std::string>& trackingPixelUrl() const { return m_trackingPixelUrl; }
    bool accountingPixelLoaded() const { return m_accountingPixelLoaded; }
    const std::shared_ptr<const platform::Image>& userImage() const { return m_userImage; }
    const std::shared_ptr<const platform::Image>& actionImage() const { return m_actionImage; }
    // Set when the answer carried flex markup; the controller shows its container view.
    const std::shared_ptr<OrvexFlexAd>& flexAd() const { return m_flexAd; }
    std::size_t activeDownloadCount() const { return m_activeDownloads.size(); }
    std::size_t pixelDownloadCount() const { return m_pixelDownloads.size(); }

private:
    explicit OrvexAd(std::int32_t format);

    // Removes the download from the active set and returns the ad's reference to it; none when it
    // is not (or no longer) one of the ad's.
    std::shared_ptr<OrvexURLDownload> takeActiveDownload(OrvexURLDownload& download);
    bool loadPictureFromDownload(const OrvexURLDownload& download, std::shared_ptr<const platform::Image>& picture);

    // What a finished download means depends on the state the ad is in: one handler per state,
    // none where the download is not the ad's business.
    using DownloadHandler = void (OrvexAd::*)(const OrvexURLDownload&);
    using FailureHandler = void (OrvexAd::*)();
    static DownloadHandler successHandlerForState(OrvexAdState state);
    static FailureHandler failureHandlerForState(OrvexAdState state);
    void browserIconDownloadDidSucceed(const OrvexURLDownload& download);
    void answerDownloadDidSucceed(const OrvexURLDownload& download);
    void pictureDownloadDidSucceed(const OrvexURLDownload& download);
    void flexAssetDownloadDidSucceed(const OrvexURLDownload& download);
    void clickDownloadDidSucceed(const OrvexURLDownload& download);
    void startFlexAd(const json::Value& markup);
    void startPixel(const std::string& address, std::string_view identifier);
    void endPixel(OrvexURLDownload& download);

    OrvexDelegate* m_delegate {nullptr};
    OrvexAdDelegate* m_adDelegate {nullptr};
    OrvexAdState m_state {OrvexAdStateNew};
    std::int32_t m_format {0};
    std::set<std::shared_ptr<OrvexURLDownload>> m_activeDownloads;
    bool m_accountingPixelLoaded {false};
    // Set while addDownload starts a transfer, so that a failure to start is acted on later.
    bool m_startingDownload {false};
    std::set<std::shared_ptr<OrvexURLDownload>> m_pixelDownloads;
    // The ad's hold on itself while pixel downloads run.
    std::shared_ptr<OrvexAd> m_pixelSelfHold;

    OrvexAdMedium m_medium {OrvexAdMediumText};
    std::string m_text;
    std::string m_action;
    std::string m_actionImageName;
    std::string m_jsonpUrl;
    std::string m_suggestionUrl;
    std::string m_searchPlaceholder;
    std::string m_searchHelpURL;
    std::string m_userString;
    std::optional<std::string> m_accountingPixelUrl;
    std::optional<std::string> m_trackingPixelUrl;
    std::shared_ptr<const platform::Image> m_userImage;
    std::shared_ptr<const platform::Image> m_actionImage;
    std::shared_ptr<OrvexFlexAd> m_flexAd;
    // A flex ad may report while it is being created; its report waits until it is stored, so that
    // whoever hears of the load finds it in m_flexAd.
    bool m_creatingFlexAd {false};
    std::optional<bool> m_pendingFlexAdLoaded;
};

} // namespace orvex
