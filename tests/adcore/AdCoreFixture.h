#pragma once

#include "ads/banner/OrvexSingleAdView.h"
#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexAdDelegate.h"
#include "ads/core/OrvexController.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexImageCache.h"
#include "ads/core/OrvexServerSettings.h"
#include "ads/core/OrvexView.h"
#include "platform/base/RunLoop.h"
#include "platform/base/URL.h"
#include "platform/ui/Application.h"
#include "tests/support/AdnetServer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace adcoretest {

using testsupport::AdnetFault;
using testsupport::AdnetServer;
using testsupport::LoggedRequest;

// A host that answers exactly the questions a test sets, and counts what it is told.
class TestHost : public orvex::OrvexDelegate {
public:
    std::string publisher {"adcore-tests"};
    std::optional<std::string> endpoint;
    std::optional<bool> mayAsk;
    std::optional<std::optional<platform::Location>> hostLocation;
    std::optional<std::string> postal;
    std::optional<std::string> area;
    std::optional<double> birth;
    std::optional<std::string> genderText;
    std::optional<std::string> keywordText;
    std::optional<std::string> searchText;
    std::optional<bool> testAd;
    std::optional<std::string> action;
    std::optional<platform::Color> background;
    std::optional<platform::Color> primaryText;
    std::optional<bool> graySpinner;

    int received {0};
    int failed {0};
    // Run inside the notices, after counting.
    std::function<void(orvex::OrvexView&)> onReceive;
    std::function<void(orvex::OrvexView&)> onFail;

    // A host that asks the network for the ad of this test action (an action, or an ad's id).
    static TestHost askingFor(std::string testAction)
    {
        TestHost host;
        host.testAd = true;
        host.action = std::move(testAction);
        return host;
    }

    std::string publisherId() override { return publisher; }
    std::optional<std::string> adserverEndpoint() override { return endpoint; }
    std::optional<bool> mayAskForLocation() override { return mayAsk; }
    std::optional<std::optional<platform::Location>> location() override { return hostLocation; }
    std::optional<std::string> postalCode() override { return postal; }
    std::optional<std::string> areaCode() override { return area; }
    std::optional<double> dateOfBirth() override { return birth; }
    std::optional<std::string> gender() override { return genderText; }
    std::optional<std::string> keywords() override { return keywordText; }
    std::optional<std::string> searchString() override { return searchText; }
    std::optional<bool> useTestAd() override { return testAd; }
    std::optional<std::string> testAdAction() override { return action; }
    std::optional<platform::Color> adBackgroundColor() override { return background; }
    std::optional<platform::Color> primaryTextColor() override { return primaryText; }
    std::optional<bool> useGraySpinner() override { return graySpinner; }

    void didReceiveAd(orvex::OrvexView& view) override
    {
        ++received;
        if (onReceive)
            onReceive(view);
    }
    void didFailToReceiveAd(orvex::OrvexView& view) override
    {
        ++failed;
        if (onFail)
            onFail(view);
    }
};

// Stands in for a controller when an ad is tested on its own.
class AdRecorder : public orvex::OrvexAdDelegate {
public:
    int loads {0};
    int failures {0};
    int clickSuccesses {0};
    int clickFailures {0};
    std::optional<json::Value> lastResponse;

    platform::Size adSize() override { return {320, 48}; }
    void adDidLoad(orvex::OrvexAd&) override { ++loads; }
    void adDidFailToLoad(orvex::OrvexAd&) override { ++failures; }
    void clickDidSucceed(orvex::OrvexAd&, const json::Value* response) override
    {
        ++clickSuccesses;
        lastResponse = response ? std::optional<json::Value>(*response) : std::nullopt;
    }
    void clickDidFail(orvex::OrvexAd&) override { ++clickFailures; }
    bool ended() const { return loads + failures > 0; }
    int clicksEnded() const { return clickSuccesses + clickFailures; }
};

// A banner content view that only records the click feedback it is asked for.
class ContentViewDouble : public orvex::OrvexSingleAdView {
public:
    using OrvexSingleAdView::OrvexSingleAdView;
    int animations {0};
    int restores {0};
    void animateForClick() override { ++animations; }
    void restoreAdAfterClickAnimation() override { ++restores; }
};

// Each test runs on a simulated run loop against its own local ad network, with a clean image
// cache, and with the links the client opens recorded instead of launched.
class AdCoreTest : public ::testing::Test {
protected:
    static constexpr std::chrono::seconds kNetworkTimeout {20};

    AdCoreTest()
        : AdCoreTest(AdnetServer::Options {})
    {
    }
    explicit AdCoreTest(AdnetServer::Options options)
        : adnet(std::move(options))
    {
    }

    void SetUp() override;
    void TearDown() override;

    // Runs the loop (virtual time standing still) until `condition` holds; false on time-out.
    bool waitFor(const std::function<bool()>& condition) { return loop->runUntil(condition, kNetworkTimeout); }
    // Lets the network's answers to everything in flight arrive.
    void settle();

    std::shared_ptr<orvex::OrvexView> requestBanner(TestHost& host)
    {
        return orvex::OrvexView::requestAdWithDelegate(&host);
    }
    static orvex::OrvexController& controllerOf(orvex::OrvexView& banner)
    {
        return *static_cast<orvex::OrvexViewInternal&>(banner).controller();
    }
    static std::shared_ptr<platform::View> liveView(orvex::OrvexView& banner);
    // The ad views among the banner's subviews (a flip adds a picture of the outgoing one for a while).
    static std::size_t adViewCount(orvex::OrvexView& banner);

    // An ad on its own, requested and waited for.
    std::shared_ptr<orvex::OrvexAd> loadAd(TestHost& host, AdRecorder& recorder);

    // Puts the four browser icons and the named action icons into the image cache.
    void cacheIcons(const std::vector<std::string>& actionIcons);

    std::vector<LoggedRequest> requestsTo(std::string_view path) const { return adnet.requestsTo(path); }
    std::size_t countRequestsBeginningWith(std::string_view prefix) const;

    platform::ScopedSimulatedRunLoop loop;
    AdnetServer adnet;
    std::vector<std::string> openedURLs;

private:
    platform::Application::URLOpener m_previousOpener;
};

} // namespace adcoretest
