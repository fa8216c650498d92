/*
 * Loads a flex ad from a JSON markup file and hosts its container view in a window of its own
 * placed at the fixed banner frame. load reads and parses the file, builds the ad with a local
 * delegate that only records whether loading succeeded, and returns error code 1, 2 or 3 for an
 * unreadable file, a document that is not an object, or an ad that reported no load while being
 * built. Clicks go to the caller's say callback as serialized JSON, and pageRecords serializes the
 * paged views found under the container.
 */
#include "DemoFlexAd.h"

#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexFlexAdDelegate.h"
#include "ads/flex/OrvexPagingScrollView.h"
#include "platform/base/Files.h"
#include "platform/ui/Window.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

namespace gtkdemo {

namespace {

// Only success is recorded; a failure leaves loaded false, which load turns into error 3.
class LoadObserver final : public orvex::OrvexFlexAdDelegate {
public:
    void flexAdDidLoad(orvex::OrvexFlexAd&) override { loaded = true; }
    void flexAdDidFailLoadWithError(orvex::OrvexFlexAd&, const platform::Error&) override {}
    bool loaded {false};
};

} // namespace

DemoFlexAd::~DemoFlexAd() = default;

platform::ErrorOr<std::unique_ptr<DemoFlexAd>> DemoFlexAd::load(const std::string& markupPath,
                                                                std::function<void(const std::string&)> say)
{
    auto bytes = platform::readFile(markupPath);
    if (!bytes)
        return platform::Error {"DemoFlexAd", 1, "cannot read " + markupPath};
    platform::Error error;
    auto markup = json::CJSONDeserializer().deserializeAsDictionary(std::string(bytes->begin(), bytes->end()), &error);
    if (!markup)
        return platform::Error {"DemoFlexAd", 2, markupPath + " is not a JSON object: " + error.message};

    // Markups without assets load while they are built.
    LoadObserver observer;
    std::unique_ptr<DemoFlexAd> ad(new DemoFlexAd);
    // The ad is sized to the banner but placed at the origin, because the window created below
    // already sits at frame.
    ad->m_flexAd = orvex::OrvexFlexAd::initWithDictionary(*markup, &observer, nullptr, {{0, 0}, frame.size});
    if (!observer.loaded)
        return platform::Error {"DemoFlexAd", 3, markupPath + " did not load (assets are not fetched here)"};
    auto container = ad->m_flexAd->containerView();
    // say is moved into the handler, so load keeps no copy of it.
    container->setClickObserver([say = std::move(say)](const json::Value& data) {
        say("click " + json::CJSONSerializer().serializeObject(data));
    });
    ad->m_window = std::make_shared<platform::Window>(frame);
    ad->m_window->addSubview(container);
    ad->m_window->setHidden(false);
    return ad;
}

std::string DemoFlexAd::pageRecords() const
{
    return json::CJSONSerializer().serializeObject(
        orvex::OrvexPagingScrollView::pageRecordsInTree(*m_flexAd->containerView()));
}

} // namespace gtkdemo
