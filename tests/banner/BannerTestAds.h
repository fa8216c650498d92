#pragma once

#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexAdDelegate.h"
#include "ads/core/OrvexDelegate.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "tests/net/TestHTTPServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace bannertest {

// A picture of one colour.
std::shared_ptr<const platform::Image> solidImage(platform::Size size, platform::Color color);

// Answers what a banner's ad needs from its host: a publisher id, and the default colours.
class HostDelegate final : public orvex::OrvexDelegate {
public:
    std::string publisherId() override { return "banner-tests"; }
    std::optional<platform::Color> adBackgroundColor() override { return backgroundColor; }
    std::optional<platform::Color> primaryTextColor() override { return textColor; }
    std::optional<bool> useGraySpinner() override { return graySpinner; }

    std::optional<platform::Color> backgroundColor;
    std::optional<platform::Color> textColor;
    std::optional<bool> graySpinner;
};

// Stands in for the controller as the ads' delegate.
class AdDelegate final : public orvex::OrvexAdDelegate {
public:
    platform::Size adSize() override { return {320, 48}; }
    void adDidFailToLoad(orvex::OrvexAd&) override { ++failed; }
    void adDidLoad(orvex::OrvexAd&) override { ++loaded; }
    void clickDidSucceed(orvex::OrvexAd&, const json::Value*) override
    {
        ++clicksResolved;
        if (onClickResolved)
            onClickResolved();
    }
    void clickDidFail(orvex::OrvexAd&) override
    {
        ++clicksResolved;
        if (onClickResolved)
            onClickResolved();
    }

    int loaded {0};
    int failed {0};
    int clicksResolved {0};
    std::function<void()> onClickResolved;
};

// What an ad of the test network is made of.
struct AdSpec {
    std::string text {"Kiss like a pro"};
    // The icon of a text ad, or the whole banner of a picture ad.
    std::shared_ptr<const platform::Image> picture;
    bool isPicture {false};
    // A search ad ("20" in the answer).
    bool isSearch {false};
    // None: the ad has no action icon.
    std::shared_ptr<const platform::Image> actionIcon;
};

// The ad and media server in the test process: ads are loaded over real HTTP on loopback through
// the ad's own request, answer and picture path, so they arrive ready as on a phone. The client's
// data directory is a fresh temporary one for the whole test program.
class LocalAdNetwork {
public:
    LocalAdNetwork();
    ~LocalAdNetwork();

    // A ready ad (the test fails when it does not become ready). Each answer names its own
    // pictures, accounting pixel ("/pixel/<n>") and click address ("/click/<n>").
    std::shared_ptr<orvex::OrvexAd> loadAd(const AdSpec& spec);

    testing_support::TestHTTPServer& server() { return m_server; }
    HostDelegate& host() { return m_host; }
    AdDelegate& adDelegate() { return m_adDelegate; }
    // The paths of the last loaded ad's pixel and click.
    const std::string& lastPixelPath() const { return m_lastPixelPath; }
    const std::string& lastClickPath() const { return m_lastClickPath; }

private:
    testing_support::TestHTTPServer m_server;
    HostDelegate m_host;
    AdDelegate m_adDelegate;
    std::string m_lastPixelPath;
    std::string m_lastClickPath;
};

} // namespace bannertest
