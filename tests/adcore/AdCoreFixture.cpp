#include "tests/adcore/AdCoreFixture.h"

#include "platform/base/Files.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/graphics/Image.h"
#include "tests/support/TemporaryDirectory.h"

#include <cairo.h>
#include <glib.h>

namespace adcoretest {

namespace {

// The client's files go to a data directory of the test program's own. The client's caches are
// process-wide and keep their paths once made, so one directory serves the process (under CTest
// every test is a process of its own) and each test empties the image cache it uses.
class DataHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_home = std::make_unique<testsupport::TemporaryDataHome>("orvex-adcore");
        ASSERT_FALSE(m_home->path().empty());
    }
    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<testsupport::TemporaryDataHome> m_home;
};

[[maybe_unused]] ::testing::Environment* const dataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

std::shared_ptr<const platform::Image> solidIcon()
{
    platform::CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    {
        std::unique_ptr<cairo_t, platform::CairoDeleter> cr(cairo_create(surface.get()));
        cairo_set_source_rgba(cr.get(), 0.9, 0.2, 0.4, 1.0);
        cairo_paint(cr.get());
    }
    return platform::Image::adoptSurface(std::move(surface));
}

} // namespace

void AdCoreTest::SetUp()
{
    ASSERT_TRUE(adnet.isRunning());
    orvex::OrvexServerSettings::setAdServerBaseURL(adnet.baseURL());
    orvex::OrvexServerSettings::setMediaServerBaseURL(adnet.baseURL());
    // The network plays the store and affiliate hosts, so store links stay on loopback too.
    orvex::OrvexServerSettings::setStoreProxyURL(adnet.baseURL());
    testsupport::emptyDirectory(orvex::OrvexImageCache::sharedCache().imageCacheDirectory());
    m_previousOpener = platform::Application::sharedApplication().setURLOpener([this](const platform::URL& url) {
        openedURLs.push_back(url.absoluteString());
        return true;
    });
}

void AdCoreTest::TearDown()
{
    settle();
    platform::Application::sharedApplication().setURLOpener(std::move(m_previousOpener));
    orvex::OrvexServerSettings::setAdServerBaseURL(std::nullopt);
    orvex::OrvexServerSettings::setMediaServerBaseURL(std::nullopt);
    orvex::OrvexServerSettings::setStoreProxyURL(std::nullopt);
}

void AdCoreTest::settle()
{
    // Whatever is still in flight (a string table, a pixel) gets its answer or its failure.
    loop->runUntil([] { return false; }, std::chrono::milliseconds(100));
    loop->runUntilIdle();
}

std::shared_ptr<platform::View> AdCoreTest::liveView(orvex::OrvexView& banner)
{
    std::shared_ptr<platform::View> live;
    for (const auto& subview : banner.subviews()) {
        if (subview->tag() == orvex::OrvexController::kLiveAdViewTag)
            live = subview;
    }
    return live;
}

std::size_t AdCoreTest::adViewCount(orvex::OrvexView& banner)
{
    std::size_t count = 0;
    for (const auto& subview : banner.subviews()) {
        if (std::dynamic_pointer_cast<orvex::OrvexSingleAdView>(subview))
            ++count;
    }
    return count;
}

std::shared_ptr<orvex::OrvexAd> AdCoreTest::loadAd(TestHost& host, AdRecorder& recorder)
{
    auto ad = orvex::OrvexAd::initWithAdFormat(0);
    ad->setDelegate(&host);
    ad->setAdDelegate(&recorder);
    ad->request();
    EXPECT_TRUE(waitFor([&] { return recorder.ended(); })) << ad->description();
    return ad;
}

void AdCoreTest::cacheIcons(const std::vector<std::string>& actionIcons)
{
    auto icon = solidIcon();
    auto& cache = orvex::OrvexImageCache::sharedCache();
    for (auto name : orvex::OrvexAd::kBrowserIconNames)
        cache.storeImage(*icon, name);
    for (const auto& name : actionIcons)
        cache.storeImage(*icon, name);
}

std::size_t AdCoreTest::countRequestsBeginningWith(std::string_view prefix) const
{
    std::size_t count = 0;
    for (const auto& request : adnet.requests()) {
        if (request.path.starts_with(prefix))
            ++count;
    }
    return count;
}

} // namespace adcoretest
