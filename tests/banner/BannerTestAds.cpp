/*
 * Serves ads for banner tests from a local HTTP server and loads them through the ad client's own
 * request path. A global gtest environment gives the whole test program one temporary data
 * directory. LocalAdNetwork points the ad and media server settings at its server when
 * constructed, serves a gray icon for every browser icon name, and clears the settings when
 * destroyed. loadAd routes one ad's pictures, pixel, click and answer, requests the ad, and runs
 * the main loop until the ad is ready or has failed.
 */
#include "tests/banner/BannerTestAds.h"

#include "ads/core/OrvexServerSettings.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "tests/support/TemporaryDirectory.h"
#include "json/CJSONSerializer.h"
#include "json/Value.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace bannertest {

namespace {

// The client keeps its caches under the data directory: a fresh one for this test program.
class DataDirectoryEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        // Created in SetUp, which gtest calls before any test runs, so every test sees the
        // temporary directory.
        m_home = std::make_unique<testsupport::TemporaryDataHome>("orvex-banner");
        ASSERT_FALSE(m_home->path().empty());
    }
    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<testsupport::TemporaryDataHome> m_home;
};

// Registered during static initialisation so that it is in place before any test runs; gtest takes
// ownership of the environment.
[[maybe_unused]] testing::Environment* const dataDirectory
    = testing::AddGlobalTestEnvironment(new DataDirectoryEnvironment);

constexpr std::string_view kBrowserIconPath = "/static/iphone/browser/";
constexpr std::string_view kActionIconPath = "/static/iphone/img/";
constexpr const char* kClickResponse = R"({"redirect_url": "http://example.com/landing"})";

std::string pngText(const platform::Image& image)
{
    return platform::stringFromData(image.pngRepresentation());
}

// Ads of every network share the process's image cache, which keeps action icons by name.
int nextAdNumber()
{
    // The count spans every LocalAdNetwork in the process, so no two ads share picture, pixel,
    // click or action icon names.
    static int count = 0;
    return ++count;
}

} // namespace

// Fills the whole size with one colour and hands out the drawn image.
std::shared_ptr<const platform::Image> solidImage(platform::Size size, platform::Color color)
{
    platform::ImageContext context(size);
    context.context().setFillColor(color);
    context.context().fillRect(platform::Rect({0, 0}, size));
    return context.takeImage();
}

LocalAdNetwork::LocalAdNetwork()
{
    orvex::OrvexServerSettings::setAdServerBaseURL(m_server.baseURL());
    orvex::OrvexServerSettings::setMediaServerBaseURL(m_server.baseURL());
    const std::string icon = pngText(*solidImage({8, 8}, platform::Color::grayColor()));
    for (auto name : orvex::OrvexAd::kBrowserIconNames)
        m_server.setRoute(std::string(kBrowserIconPath) + std::string(name) + ".png", 200, icon);
}

LocalAdNetwork::~LocalAdNetwork()
{
    orvex::OrvexServerSettings::setAdServerBaseURL(std::nullopt);
    orvex::OrvexServerSettings::setMediaServerBaseURL(std::nullopt);
}

std::shared_ptr<orvex::OrvexAd> LocalAdNetwork::loadAd(const AdSpec& spec)
{
    // A fresh number for each ad keeps its routes apart from those of earlier ads on the same
    // server.
    const std::string number = std::to_string(nextAdNumber());
    const std::string picturePath = "/pictures/" + number + ".png";
    m_lastPixelPath = "/pixel/" + number;
    m_lastClickPath = "/click/" + number;
    if (spec.picture)
        m_server.setRoute(picturePath, 200, pngText(*spec.picture));
    m_server.setRoute(m_lastPixelPath, 200, "");
    m_server.setRoute(m_lastClickPath, 200, kClickResponse);

    // Without an action icon, the answer names the client's no-icon value instead of a served
    // file.
    std::string actionIconName = std::string(orvex::OrvexAd::kNoActionIconName);
    if (spec.actionIcon) {
        actionIconName = "action-" + number;
        m_server.setRoute(std::string(kActionIconPath) + actionIconName + ".png", 200, pngText(*spec.actionIcon));
    }

    using json::Value;
    std::vector<Value::Member> answer;
    auto add = [&answer](std::string_view key, std::string_view text) {
        answer.push_back({Value::fromUTF8(key), Value::fromUTF8(text)});
    };
    add("text", spec.text);
    add("6", "url");
    add("18", actionIconName);
    add("jsonp_url", m_server.url(m_lastClickPath));
    add("cpm_url", m_server.url(m_lastPixelPath));
    // A picture ad gets the full picture address; a text ad gets only the path, under 204.
    if (spec.isPicture)
        add("banner", m_server.url(picturePath));
    else
        add("204", picturePath);
    if (spec.isSearch)
        add("20", "1");
    // The answer route is replaced for each ad, so the ad source always answers with the latest
    // spec.
    m_server.setRoute("/ad_source.php", 200,
                      json::CJSONSerializer().serializeObject(Value::dictionaryFromMembers(answer)));

    auto ad = orvex::OrvexAd::initWithAdFormat(0);
    ad->setDelegate(&m_host);
    ad->setAdDelegate(&m_adDelegate);
    ad->request();
    // Waits with no time limit until the ad is ready or has failed.
    platform::RunLoop::main().runUntil(
        [&] { return ad->readyForDisplay() || ad->state() == orvex::OrvexAdStateFailed; });
    EXPECT_TRUE(ad->readyForDisplay()) << ad->description();
    return ad;
}

} // namespace bannertest
