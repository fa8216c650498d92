/*
 * Tests OrvexFlexAdContainerView's first render and its touch handling. FirstRender draws a bare
 * container through ViewRenderer and checks the viewDidAppear walk, the render clock and the
 * accounting pixel. FlexTouches puts a container near the bottom of a simulated screen, wired to a
 * real OrvexController and an ad from a local network, and drives touches through SimHost. It then
 * reads the click reports the network receives. Each touch record holds a phase (0 down, 1 up), x
 * and y in the recording view's coordinates, and seconds since the first render; reports group the
 * records by uiTag under "interactions".
 */
#include "ads/core/OrvexController.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexGradientView.h"
#include "ads/flex/OrvexImageView.h"
#include "ads/flex/OrvexLabelView.h"
#include "ads/flex/OrvexPlainView.h"
#include "platform/animation/BasicAnimation.h"
#include "platform/animation/Transaction.h"
#include "platform/base/RunLoop.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/banner/BannerTestAds.h"
#include "tests/ui/Printers.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace json {
// Lets gtest print a json::Value as serialized JSON when an expectation on it fails.
void PrintTo(const Value& value, std::ostream* out)
{
    *out << CJSONSerializer().serializeObject(value);
}
} // namespace json

using namespace orvex;
using bannertest::LocalAdNetwork;
using json::Value;
using platform::Point;
using platform::Rect;

namespace {

// Builds a JSON array of strings, the form touch histories take in a click report.
Value strings(std::initializer_list<const char*> lines)
{
    std::vector<Value> values;
    for (const char* line : lines)
        values.push_back(Value::fromUTF8(line));
    return Value::array(values);
}

// One view's entry in a click report, with its history under "touches".
Value touches(std::initializer_list<const char*> lines)
{
    return Value::dictionary({{"touches", strings(lines)}});
}

// A flex view that notes when it appears, and whether an animation transaction was open then.
class AppearanceProbe final : public platform::View, public OrvexFlexAdViewProtocol {
public:
    // Keeps a reference to the log, so the log must outlive the probe.
    AppearanceProbe(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    void setAnimation(std::shared_ptr<platform::Animation> animation) override { m_animation = std::move(animation); }
    const std::shared_ptr<platform::Animation>& animation() const override { return m_animation; }
    void setUiTag(std::optional<std::string> uiTag) override { m_uiTag = std::move(uiTag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    std::optional<Value> userInteractionHistory() const override { return std::nullopt; }
    void viewDidAppear() override
    {
        // Transaction::depth shows whether the container opened a transaction around its
        // appearance walk.
        m_log.push_back(m_name + (platform::Transaction::depth() > 0 ? " in a transaction" : ""));
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    std::shared_ptr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
};

class FirstRender : public testing::Test {
protected:
    platform::ScopedSimulatedRunLoop loop;
    std::shared_ptr<OrvexFlexAdContainerView> container {
        std::make_shared<OrvexFlexAdContainerView>(Rect(0, 0, 320, 70))};
};

} // namespace

TEST_F(FirstRender, EveryViewOfTheTreeAppearsOnceDepthFirstInOneTransaction)
{
    // Each pass builds a new container, so the first-render path runs again.
    for (bool useTransaction : {true, false}) {
        SCOPED_TRACE(useTransaction ? "with a transaction" : "without a transaction");
        container = std::make_shared<OrvexFlexAdContainerView>(Rect(0, 0, 320, 70));
        container->setUseCATransaction(useTransaction);
        // The container's own animation, which is expected on its layer after the first draw.
        auto containerAnimation = platform::BasicAnimation::animationWithKeyPath(platform::Layer::opacityKey);
        container->setAnimation(containerAnimation);

        std::vector<std::string> log;
        auto probe = [&log](const char* name) { return std::make_shared<AppearanceProbe>(name, log); };
        auto first = probe("first");
        first->addSubview(probe("inside first"));
        // A plain platform view in between, as a paging view's scroll view is.
        auto plain = std::make_shared<platform::View>(Rect(0, 0, 10, 10));
        plain->addSubview(probe("inside a plain view"));
        container->addSubview(first);
        container->addSubview(plain);
        container->addSubview(probe("last"));

        // No first-render date exists before any draw.
        EXPECT_FALSE(container->dateOfFirstRender());
        platform::ViewRenderer::snapshot(*container);
        // Views appear depth-first, each view's subviews before its next sibling, reaching probes
        // under a plain view that gets no appearance call itself.
        const std::string suffix = useTransaction ? " in a transaction" : "";
        EXPECT_EQ(log,
                  (std::vector<std::string> {"first" + suffix, "inside first" + suffix, "inside a plain view" + suffix,
                                             "last" + suffix}));
        // Any transaction opened for the walk is closed again by the end of the draw.
        EXPECT_EQ(platform::Transaction::depth(), 0);
        ASSERT_TRUE(container->dateOfFirstRender());
        // The date is the simulated clock's time at the first draw.
        EXPECT_EQ(container->dateOfFirstRender()->timeIntervalSince1970(), loop->now());
        EXPECT_TRUE(container->layer().hasAnimations()) << "its own animation, under no key";
        EXPECT_TRUE(container->layer().animationKeys().empty());

        // A later draw at another time must leave the appearance log unchanged.
        loop->advanceBy(1);
        platform::ViewRenderer::snapshot(*container);
        EXPECT_EQ(log.size(), 4u) << "a second draw sends no second viewDidAppear";
    }
}

TEST_F(FirstRender, TheClockStartsAtTheFirstDrawAndEveryDrawAsksForThePixel)
{
    // Time before the first draw does not count: the interval stays 0.
    loop->advanceBy(3);
    EXPECT_EQ(container->timeIntervalSinceFirstRender(), 0);
    platform::ViewRenderer::snapshot(*container);
    loop->advanceBy(2.5);
    // Two and a half seconds after the draw, the interval is 2.5.
    EXPECT_DOUBLE_EQ(container->timeIntervalSinceFirstRender(), 2.5);

    // The ad ignores all but its first request, so the view must ask on later draws too: here the
    // ad arrives after the first draw.
    auto ad = OrvexAd::initWithAdFormat(0);
    container->setAd(ad);
    EXPECT_FALSE(ad->accountingPixelLoaded());
    platform::ViewRenderer::snapshot(*container);
    // The draw after setAd makes the ad load its pixel.
    EXPECT_TRUE(ad->accountingPixelLoaded());
    EXPECT_DOUBLE_EQ(container->timeIntervalSinceFirstRender(), 2.5) << "the clock did not restart";
}

namespace {

// A flex ad's root view as a 320 x 70 banner near the bottom of the simulated screen, clicked
// through a real controller; the clicks reach the test network as the ad's click reports.
class FlexTouches : public testing::Test {
protected:
    // Top of the container in window coordinates; tapAt adds it to y values given in container
    // coordinates.
    static constexpr double kTop = 390;

    FlexTouches()
    {
        window->makeKeyAndVisible();
        // The ad is loaded from the local network with a red 38 by 38 picture and no action icon.
        ad = network.loadAd(
            {.picture = bannertest::solidImage({38, 38}, platform::Color::redColor()), .actionIcon = nullptr});
        // Click reports arrive on this path; postedClicks filters the server log by it.
        clickPath = network.lastClickPath();
        // Restoring the ad once a click is resolved puts the container back into its normal state,
        // so a later tap in the same test can start a new click.
        network.adDelegate().onClickResolved = [this] { container->restoreAdAfterClickAnimation(); };
        replaceContainer();
    }

    void replaceContainer()
    {
        // The old container leaves the window so that only the new one receives touches.
        if (container)
            container->removeFromSuperview();
        container = std::make_shared<OrvexFlexAdContainerView>(Rect(0, kTop, 320, 70));
        // Only the top 48 points of the 70-point container count as touchable.
        container->setTouchableArea(Rect(0, 0, 320, 48));
        container->setAd(ad);
        container->setController(controller);
        window->addSubview(container);
    }

    template <typename ElementView> std::shared_ptr<ElementView> addElement(platform::View& parent, Rect frame)
    {
        auto element = std::make_shared<ElementView>(frame);
        // Elements added this way are linked to the container; the gradient in the tree test is
        // added without this link and is left out of the reports.
        element->setContainerView(container);
        parent.addSubview(element);
        return element;
    }

    // Down and up at points in the container's coordinates, at the current time.
    void tapAt(Point down, Point up)
    {
        host.touchDown({down.x, kTop + down.y});
        host.touchUp({up.x, kTop + up.y});
    }

    // The controller takes interaction away at once for the click feedback.
    bool clickStarted() const { return !container->isUserInteractionEnabled(); }

    // Waits for the click reports the network has received so far to be resolved and returns them.
    std::vector<Value> postedClicks(int expected)
    {
        // Clicks are resolved asynchronously, so the main loop runs until the delegate has seen
        // the expected count.
        EXPECT_TRUE(
            platform::RunLoop::main().runUntil([&] { return network.adDelegate().clicksResolved >= expected; }));
        std::vector<Value> clicks;
        for (const auto& request : network.server().requests()) {
            // Other requests, such as those made while loading the ad, are skipped.
            if (request.path != clickPath)
                continue;
            EXPECT_EQ(request.method, "POST");
            auto data = json::CJSONDeserializer().deserializeAsDictionary(request.body);
            EXPECT_TRUE(data) << request.body;
            clicks.push_back(data.value_or(Value()));
        }
        return clicks;
    }

    platform::ScopedSimulatedRunLoop loop;
    LocalAdNetwork network;
    platform::SimHost host;
    std::shared_ptr<platform::Window> window {std::make_shared<platform::Window>(platform::Screen::main().bounds())};
    std::shared_ptr<OrvexController> controller {OrvexController::create()};
    std::shared_ptr<OrvexAd> ad;
    std::string clickPath;
    std::shared_ptr<OrvexFlexAdContainerView> container;
};

} // namespace

TEST_F(FlexTouches, OnlyALiftOffInsideTheAreaAfterTheIgnoreDurationClicks)
{
    // NaN is an ignore duration that compares false with every time.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float ignoreDuration;
        bool drawn;
        double at;
        Point down;
        Point up;
        bool clicks;
        std::vector<std::string> records;
    };
    // A lift-off at y 48 lies on the bottom edge and does not click, while 47.5 does and is
    // recorded rounded to 48. A touch begun below the area leaves no begin record. The ignore
    // duration must be strictly exceeded, so a tap exactly 2 seconds after the draw is dropped,
    // and with no draw no tap clicks.
    const Case cases[] = {
        {"lift-off on the bottom edge", 0, true, 1, {100, 40}, {100, 48}, false, {"0,100,40,1.000000"}},
        {"lift-off just above it",
         0,
         true,
         1,
         {100, 40},
         {100, 47.5},
         true,
         {"0,100,40,1.000000", "1,100,48,1.000000"}},
        {"the top left corner", 0, true, 1, {0, 0}, {0, 0}, true, {"0,0,0,1.000000", "1,0,0,1.000000"}},
        {"begun outside, lifted inside", 0, true, 1, {100, 60}, {100, 20}, true, {"1,100,20,1.000000"}},
        {"within the ignore duration", 2, true, 1.5, {100, 20}, {100, 20}, false, {}},
        {"exactly at the ignore duration", 2, true, 2, {100, 20}, {100, 20}, false, {}},
        {"after the ignore duration",
         2,
         true,
         2.5,
         {100, 20},
         {100, 20},
         true,
         {"0,100,20,2.500000", "1,100,20,2.500000"}},
        {"an ignore duration that is not a number", nan, true, 5, {100, 20}, {100, 20}, false, {}},
        {"before the first draw", 0, false, 5, {100, 20}, {100, 20}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh container, so histories and ignore durations do not carry over.
        replaceContainer();
        container->setInitialTouchIgnoreDuration(c.ignoreDuration);
        if (c.drawn)
            host.render();
        host.advance(c.at);
        tapAt(c.down, c.up);
        EXPECT_EQ(clickStarted(), c.clicks);
        EXPECT_EQ(container->storedTouches().value_or(OrvexTouchHistory {}), c.records);
        EXPECT_FALSE(container->touched());
        // Long enough for the click feedback to end before the next case.
        host.advance(5); // the click feedback ends
    }
}

TEST_F(FlexTouches, TheHighlightFollowsTheFingerAndACancelKeepsTheBeginRecord)
{
    host.render();
    host.advance(1);
    host.touchDown({100, kTop + 20});
    EXPECT_TRUE(container->touched());
    host.touchMove({100, kTop + 50});
    EXPECT_FALSE(container->touched()) << "below the touchable area";
    host.touchMove({100, kTop + 30});
    EXPECT_TRUE(container->touched());
    // A cancel clears the highlight and starts no click.
    host.touchCancel();
    EXPECT_FALSE(container->touched());
    EXPECT_FALSE(clickStarted());
    // The begin record survives the cancel, and no end record is added.
    EXPECT_EQ(container->storedTouches(), OrvexTouchHistory {"0,100,20,1.000000"});

    host.touchDown({50, kTop + 10});
    host.touchUp({50, kTop + 10});
    // The later click reports the cancelled begin ahead of the new tap's pair.
    EXPECT_EQ(postedClicks(1),
              std::vector<Value> {Value::dictionary(
                  {{"interactions",
                    Value::dictionary(
                        {{"container", touches({"0,100,20,1.000000", "0,50,10,1.000000", "1,50,10,1.000000"})}})}})});
}

TEST_F(FlexTouches, ElementsRecordEveryTouchAndTheClickReportsThemAll)
{
    container->setInitialTouchIgnoreDuration(2);
    // The label sits at (20, 10), so a tap at container point (30, 15) is recorded by it as (10,
    // 5).
    auto title = addElement<OrvexLabelView>(*container, Rect(20, 10, 100, 20));
    title->setUiTag("title");
    host.render();

    host.advance(1.5);
    // At 1.5 seconds the tap falls inside the 2-second ignore duration: no click starts and the
    // container keeps no record, yet the label records both phases.
    tapAt({30, 15}, {30, 15});
    EXPECT_FALSE(clickStarted());
    EXPECT_EQ(title->storedTouches(), (OrvexTouchHistory {"0,10,5,1.500000", "1,10,5,1.500000"}));

    host.advance(1);
    // One second later the tap clicks; the report holds the label's whole history but only the
    // container's new pair.
    tapAt({30, 15}, {31, 16});
    const Value expected = Value::dictionary(
        {{"interactions",
          Value::dictionary(
              {{"title", touches({"0,10,5,1.500000", "1,10,5,1.500000", "0,10,5,2.500000", "1,11,6,2.500000"})},
               {"container", touches({"0,30,15,2.500000", "1,31,16,2.500000"})}})}});
    EXPECT_EQ(postedClicks(1), std::vector<Value> {expected});

    // Histories are kept: a second click reports every touch since the first render.
    host.advance(2);
    tapAt({200, 40}, {200, 40});
    auto clicks = postedClicks(2);
    ASSERT_EQ(clicks.size(), 2u);
    // The container's history now spans both clicks, with the second tap at 4.5 seconds.
    EXPECT_EQ(clicks[1]["interactions"]["container"]["touches"],
              strings({"0,30,15,2.500000", "1,31,16,2.500000", "0,200,40,4.500000", "1,200,40,4.500000"}));
    EXPECT_EQ(clicks[1]["interactions"]["title"], expected["interactions"]["title"]);
}

TEST_F(FlexTouches, HistoriesAreGatheredThroughTheWholeTreeAndTheLaterTagWins)
{
    // The container holds a label "same", a plain platform view with an image "same" and a
    // gradient "gradient" on it, and an untagged plain view.
    auto label = addElement<OrvexLabelView>(*container, Rect(0, 0, 40, 40));
    label->setUiTag("same");
    auto page = std::make_shared<platform::View>(Rect(100, 0, 100, 48));
    container->addSubview(page);
    auto image = addElement<OrvexImageView>(*page, Rect(0, 0, 40, 40));
    image->setUiTag("same");
    auto gradient = std::make_shared<OrvexGradientView>(Rect(50, 0, 40, 40), platform::Color::blueColor(), 0.5f, 1);
    gradient->setUiTag("gradient");
    page->addSubview(gradient);
    auto untagged = addElement<OrvexPlainView>(*container, Rect(250, 0, 40, 40));
    host.render();

    // One tap on each, each a click; the feedback is over before the next.
    int clicks = 0;
    // Taps at x 110 and 160 land on the image and the gradient inside the plain view at x 100;
    // they come 5, 10, 15 and 20 seconds after the draw.
    for (double x : {10, 110, 160, 260}) {
        host.advance(5);
        tapAt({x, 10}, {x, 10});
        postedClicks(++clicks);
    }
    // The untagged view still records its touch, though no report names it.
    ASSERT_TRUE(untagged->storedTouches());
    const auto posted = postedClicks(clicks);
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0]["interactions"]["same"], touches({"0,10,10,5.000000", "1,10,10,5.000000"})) << "the label";
    EXPECT_EQ(posted[3]["interactions"],
              Value::dictionary({{"same", touches({"0,10,10,10.000000", "1,10,10,10.000000"})},
                                 {"container",
                                  touches({"0,10,10,5.000000", "1,10,10,5.000000", "0,110,10,10.000000",
                                           "1,110,10,10.000000", "0,160,10,15.000000", "1,160,10,15.000000",
                                           "0,260,10,20.000000", "1,260,10,20.000000"})}}))
        << "the image is met later than the label; the gradient and the untagged view are left out";
}

TEST_F(FlexTouches, AClickWithNothingToReportStillSendsTheInteractions)
{
    // Calling click directly posts a report even though no view has stored a touch, so its
    // interactions object is empty.
    container->click();
    EXPECT_EQ(postedClicks(1), std::vector<Value> {Value::dictionary({{"interactions", Value::dictionary({})}})});
}
