#pragma once

#include "ads/core/OrvexURLDownload.h"
#include "ads/flex/OrvexFlexAdDelegate.h"
#include "platform/base/Data.h"
#include "platform/base/Error.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "json/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class View;
}

namespace orvex {

class OrvexDelegate;
class OrvexFlexAdContainerView;

inline constexpr std::string_view kOrvexFlexAdErrorDomain = "kOrvexFlexAdErrorDomain";

// Error codes of kOrvexFlexAdErrorDomain.
enum OrvexFlexAdError : int {
    OrvexFlexAdErrorMalformedAssets = -1, // the markup's asset table is not an object
};

// An ad whose whole appearance comes as markup: it downloads the pictures the markup names, builds
// the views into one container view and tells its delegate. Apart from the asset table, a malformed
// markup degrades quietly: an element that cannot be built is left out, a value that cannot be read
// takes its default.
class OrvexFlexAd final : public std::enable_shared_from_this<OrvexFlexAd>, public OrvexURLDownloadDelegate {
public:
    enum class State { Downloading, Loaded, Failed };

    // Touchable areas narrower or lower than a fingertip make the whole container touchable.
    static constexpr double kMinimumTouchableSide = 44;

    // Builds at once: a markup without assets reports flexAdDidLoad before this returns, and a
    // malformed asset table reports its failure before this returns.
    static std::shared_ptr<OrvexFlexAd> initWithDictionary(const json::Value& markup, OrvexFlexAdDelegate* delegate,
                                                           OrvexDelegate* orvexDelegate, const platform::Rect& frame);
    ~OrvexFlexAd();
    OrvexFlexAd(const OrvexFlexAd&) = delete;
    OrvexFlexAd& operator=(const OrvexFlexAd&) = delete;

    OrvexFlexAdDelegate* delegate() const { return m_delegate; }
    void setDelegate(OrvexFlexAdDelegate* delegate) { m_delegate = delegate; }
    OrvexDelegate* orvexDelegate() const { return m_orvexDelegate; }

    State state() const { return m_state; }
    const std::shared_ptr<OrvexFlexAdContainerView>& containerView() const { return m_containerView; }
    // Dropped once the views are built.
    const std::optional<json::Value>& decodedMarkup() const { return m_decodedMarkup; }
    const std::map<std::string, platform::Data>& assets() const { return m_assets; }
    std::size_t downloadCount() const { return m_downloads.size(); }

    void downloadDidSucceed(OrvexURLDownload& download);
    void downloadDidFail(OrvexURLDownload& download);

    // The views of an element list (the top level's, or a page's), in order; elements that cannot
    // be built are left out.
    std::vector<std::shared_ptr<platform::View>> viewsFromArray(const json::Value* elements);
    std::shared_ptr<platform::View> labelFromDictionary(const json::Value& element, const platform::Rect& frame);
    std::shared_ptr<platform::View> imageViewFromDictionary(const json::Value& element, const platform::Rect& frame);
    std::shared_ptr<platform::View> gradientViewFromDictionary(const json::Value& element, const platform::Rect& frame);
    std::shared_ptr<platform::View> plainViewFromDictionary(const json::Value& element, const platform::Rect& frame);
    std::shared_ptr<platform::View> pagesViewFromDictionary(const json::Value& element, const platform::Rect& frame);

    // The host's colours, asked once per process on first use and kept: every later flex ad gets
    // the same answer. Without an answer: white text, and the ads' default background.
    platform::Color primaryTextColor();
    platform::Color secondaryTextColor();
    platform::Color adBackgroundColor();
    // Tests only: forgets the kept colours, so that a test sees a process that has asked nothing.
    static void resetProcessColorsForTesting();

private:
    OrvexFlexAd(const json::Value& markup, OrvexFlexAdDelegate* delegate, OrvexDelegate* orvexDelegate,
                const platform::Rect& frame);

    void buildFlexAd();
    void startAssetDownload(const std::string& name, const std::string& address);
    void assetsDidFinishLoading();
    void didFailWithError(const platform::Error& error);
    void cancelDownloads();
    std::shared_ptr<OrvexURLDownload> takeDownload(OrvexURLDownload& download);

    std::map<std::string, platform::Data> m_assets;
    OrvexFlexAdDelegate* m_delegate {nullptr};
    OrvexDelegate* m_orvexDelegate {nullptr};
    std::shared_ptr<OrvexFlexAdContainerView> m_containerView;
    std::optional<json::Value> m_decodedMarkup;
    std::set<std::shared_ptr<OrvexURLDownload>> m_downloads;
    State m_state {State::Downloading};
};

} // namespace orvex
