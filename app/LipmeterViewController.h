#pragma once

#include "ads/core/OrvexDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ActivityIndicatorView;
class ImageView;
class Label;
class Timer;
} // namespace platform

namespace orvex {
class OrvexView;
}

namespace lipmeter {

// The kiss test screen: touch the lips, lift the finger, wait five seconds, read the verdict. It
// also hosts the Orvex banner and answers the ad client's questions.
class LipmeterViewController final : public platform::ViewController,
                                     public orvex::OrvexDelegate,
                                     public std::enable_shared_from_this<LipmeterViewController> {
public:
    static constexpr std::string_view kPublisherId = "a7c29e0f3b61d84";
    // The app's own lines, apart from the ad client's.
    static constexpr const char* kLogDomain = "Lipmeter";
    static constexpr double kVerdictDelay = 5.0;
    static constexpr double kRefreshInterval = 60.0;
    static constexpr platform::Rect kBannerFrame {{0, 390}, {320, 70}};
    static constexpr int kVerdictCount = 5;

    // The verdicts, worst first.
    static std::string_view verdict(int index);

    // Draws a number below `upperBound`, each equally likely.
    using RandomSource = std::function<std::uint32_t(std::uint32_t upperBound)>;

    LipmeterViewController();
    ~LipmeterViewController() override;

    // Wired by the interface loader.
    const std::shared_ptr<platform::Label>& love() const { return m_love; }
    void setLove(std::shared_ptr<platform::Label> label) { m_love = std::move(label); }
    const std::shared_ptr<platform::ActivityIndicatorView>& ttt() const { return m_ttt; }
    void setTtt(std::shared_ptr<platform::ActivityIndicatorView> spinner) { m_ttt = std::move(spinner); }
    const std::shared_ptr<platform::ImageView>& kiss() const { return m_kiss; }
    void setKiss(std::shared_ptr<platform::ImageView> imageView) { m_kiss = std::move(imageView); }

    const std::shared_ptr<orvex::OrvexView>& orvexAd() const { return m_orvexAd; }
    platform::Timer* autoslider() const { return m_autoslider.get(); }

    void setRandomSource(RandomSource source) { m_random = std::move(source); }

    // Called once the interface is loaded: shows the screen and asks for a banner.
    void awakeFromNib();

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

    // Timer targets.
    void setzte(platform::Timer& timer);
    void refreshAd(platform::Timer& timer);

    // OrvexDelegate
    std::string publisherId() override { return std::string(kPublisherId); }
    std::optional<platform::Color> adBackgroundColor() override { return platform::Color::blackColor(); }
    std::optional<bool> mayAskForLocation() override { return true; }
    void didReceiveAd(orvex::OrvexView& adView) override;
    void didFailToReceiveAd(orvex::OrvexView& adView) override;
    std::optional<bool> useTestAd() override { return m_testAdAction ? std::optional<bool>(true) : std::nullopt; }
    std::optional<std::string> testAdAction() override { return m_testAdAction; }
    // Asks the ad network for one test ad, by action or by name, from the next request on (the demo
    // shows a flex ad this way); none goes back to ordinary ads.
    void setTestAdAction(std::optional<std::string> action) { m_testAdAction = std::move(action); }
    // Offered for completeness; the ad client asks primaryTextColor instead.
    platform::Color adTextColor() const { return platform::Color::whiteColor(); }

private:
    std::shared_ptr<platform::Label> m_love;
    std::shared_ptr<platform::ActivityIndicatorView> m_ttt;
    std::shared_ptr<platform::ImageView> m_kiss;
    std::shared_ptr<orvex::OrvexView> m_orvexAd;
    platform::TimerHandle m_autoslider;
    std::vector<platform::TimerHandle> m_verdictTimers;
    RandomSource m_random;
    std::optional<std::string> m_testAdAction;
};

} // namespace lipmeter
