/*
 * Tests that OrvexFlexAd turns a parsed markup dictionary into element views inside its container
 * view and reports the result to its delegate. Most tests build an ad through FlexAdTest::build.
 * It passes a recorder, a ColorHost and the banner frame to initWithDictionary, then stores the
 * returned pointer in the recorder. That lets the recorder tell a report sent during construction
 * from one sent later by the run loop. Download tests fetch assets from a local AdnetServer, whose
 * configured delays and error statuses act on single paths. Host colours are cached per process,
 * so each test resets that cache before and after it runs.
 */
#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexGradientView.h"
#include "ads/flex/OrvexImageView.h"
#include "ads/flex/OrvexLabelView.h"
#include "ads/flex/OrvexPagingScrollView.h"
#include "ads/flex/OrvexPlainView.h"
#include "ads/flex/OrvexTouchForwardingView.h"
#include "platform/animation/AnimationGroup.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "tests/support/AdnetServer.h"
#include "json/CJSONDeserializer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using orvex::OrvexFlexAd;
using orvex::OrvexFlexAdContainerView;
using platform::Color;
using platform::Rect;
using testsupport::AdnetFault;
using testsupport::AdnetServer;

// Every ad is built with this frame, and the container view is expected to take it; a rejected
// touchable area also falls back to it.
constexpr Rect kBannerFrame {0, 0, 320, 48};
// Upper bound on waiting for a load report from the local server; the delays configured in these
// tests are at most half a second.
constexpr std::chrono::seconds kNetworkTimeout {20};

// A host that answers the colour questions a test sets, and counts how often it is asked.
class ColorHost : public orvex::OrvexDelegate {
public:
    // Each answer stays empty unless a test sets it, in which case the ad falls back to its own
    // default colour.
    std::optional<Color> primary;
    std::optional<Color> secondary;
    std::optional<Color> background;
    // The counters let a test prove that each question is asked once per process, not once per ad.
    int primaryAsked {0};
    int secondaryAsked {0};
    int backgroundAsked {0};

    std::string publisherId() override { return "flex-tests"; }
    std::optional<Color> primaryTextColor() override
    {
        ++primaryAsked;
        return primary;
    }
    std::optional<Color> secondaryTextColor() override
    {
        ++secondaryAsked;
        return secondary;
    }
    std::optional<Color> adBackgroundColor() override
    {
        ++backgroundAsked;
        return background;
    }
};

// Records every delegate report of a flex ad; ended() turns true on the first report of either
// kind, which is what FlexAdDownloadTest::load waits for.
class FlexAdRecorder : public orvex::OrvexFlexAdDelegate {
public:
    int loads {0};
    int failures {0};
    std::optional<platform::Error> error;
    // Whether the flex ad had been handed to its creator when it reported.
    std::optional<bool> createdWhenReported;
    // Read from the failing ad at report time, to show whether other downloads were already
    // cancelled when the failure was reported.
    std::optional<std::size_t> downloadsLeftWhenFailed;
    // Set by FlexAdTest::build only after initWithDictionary returns, so it is still null in any
    // report made during construction.
    std::shared_ptr<OrvexFlexAd> created;

    void flexAdDidLoad(OrvexFlexAd&) override
    {
        ++loads;
        createdWhenReported = created != nullptr;
    }
    void flexAdDidFailLoadWithError(OrvexFlexAd& flexAd, const platform::Error& failure) override
    {
        ++failures;
        downloadsLeftWhenFailed = flexAd.downloadCount();
        error = failure;
        createdWhenReported = created != nullptr;
    }
    bool ended() const { return loads + failures > 0; }
};

// Parses test markup as a dictionary; on bad JSON the expectation fails with the text, and an
// empty Value is returned so the test can carry on.
json::Value markupOf(const std::string& text)
{
    auto markup = json::CJSONDeserializer().deserializeAsDictionary(text);
    EXPECT_TRUE(markup) << text;
    return markup.value_or(json::Value());
}

// The element views of a container as the markup names their types.
std::string typesOf(const platform::View& container)
{
    std::string types;
    for (const auto& view : container.subviews()) {
        if (!types.empty())
            types += ' ';
        // Casts are tried in this order, and a view of any other class shows as "?", so an
        // unexpected element makes the string mismatch rather than vanish.
        if (std::dynamic_pointer_cast<orvex::OrvexLabelView>(view))
            types += "l";
        else if (std::dynamic_pointer_cast<orvex::OrvexImageView>(view))
            types += "i";
        else if (std::dynamic_pointer_cast<orvex::OrvexGradientView>(view))
            types += "bg";
        else if (std::dynamic_pointer_cast<orvex::OrvexPlainView>(view))
            types += "P";
        else if (std::dynamic_pointer_cast<orvex::OrvexPagingScrollView>(view))
            types += "p";
        else
            types += "?";
    }
    return types;
}

// Returns null both when the index is past the last subview and when that subview is not a T, so
// one ASSERT on the result covers either case.
template <class T> std::shared_ptr<T> subviewAt(const OrvexFlexAd& flexAd, std::size_t index)
{
    const auto& subviews = flexAd.containerView()->subviews();
    return index < subviews.size() ? std::dynamic_pointer_cast<T>(subviews[index]) : nullptr;
}

class FlexAdTest : public ::testing::Test {
protected:
    // Host colours are kept for the whole process; resetting before and after makes each test's
    // first ad the one that asks the host.
    void SetUp() override { OrvexFlexAd::resetProcessColorsForTesting(); }
    void TearDown() override { OrvexFlexAd::resetProcessColorsForTesting(); }

    std::shared_ptr<OrvexFlexAd> build(const std::string& markup, FlexAdRecorder& recorder)
    {
        // The recorder becomes the delegate before created is assigned, so a report made inside
        // initWithDictionary sees created still null.
        recorder.created = OrvexFlexAd::initWithDictionary(markupOf(markup), &recorder, &host, kBannerFrame);
        return recorder.created;
    }

    platform::ScopedSimulatedRunLoop loop;
    ColorHost host;
};

// Assets come from the local ad network.
class FlexAdDownloadTest : public FlexAdTest {
protected:
    void SetUp() override
    {
        FlexAdTest::SetUp();
        // The tests below need a live server to fetch from, so they stop here if it did not start.
        ASSERT_TRUE(adnet.isRunning());
    }

    // Builds and waits for the report.
    std::shared_ptr<OrvexFlexAd> load(const std::string& markup, FlexAdRecorder& recorder)
    {
        auto flexAd = build(markup, recorder);
        // The load report arrives through the run loop, so the loop is pumped until the recorder
        // has seen a load or a failure, or the timeout passes.
        EXPECT_TRUE(loop->runUntil([&] { return recorder.ended(); }, kNetworkTimeout));
        return flexAd;
    }
    // Real time for answers that would still arrive (a cancelled download must not report).
    void settle(std::chrono::milliseconds time = std::chrono::milliseconds(200))
    {
        // A predicate that never holds makes runUntil simply run the loop for the whole time.
        loop->runUntil([] { return false; }, time);
    }
    std::string asset(std::string_view name) const { return adnet.url("/static/iphone/ads/" + std::string(name)); }

    AdnetServer adnet;
};

TEST_F(FlexAdTest, MarkupWithoutAssetsLoadsWhileItIsCreated)
{
    FlexAdRecorder recorder;
    auto flexAd = build(R"({"v": [{"t": "P", "f": [0, 0, 320, 48]}, {"t": "l", "x": "Hi"}]})", recorder);
    // With nothing to download, the ad reports its load from inside initWithDictionary, which is
    // why created is still null at the report.
    EXPECT_EQ(recorder.loads, 1);
    EXPECT_EQ(recorder.createdWhenReported, false);
    EXPECT_EQ(flexAd->state(), OrvexFlexAd::State::Loaded);
    EXPECT_EQ(flexAd->containerView()->frame(), kBannerFrame);
    EXPECT_EQ(typesOf(*flexAd->containerView()), "P l");
    EXPECT_FALSE(flexAd->decodedMarkup());

    // No list of views: the ad loads empty.
    for (const char* empty : {"{}", R"({"v": {"t": "P"}})", R"({"$": {}, "v": null})"}) {
        FlexAdRecorder emptyRecorder;
        auto emptyAd = build(empty, emptyRecorder);
        EXPECT_EQ(emptyRecorder.loads, 1) << empty;
        // A "v" that is missing, an object or null gives no element views, yet it still counts as
        // a load.
        EXPECT_TRUE(emptyAd->containerView()->subviews().empty()) << empty;
    }
}

TEST_F(FlexAdDownloadTest, AssetTableThatIsNoObjectFailsAtOnce)
{
    // Any "$" that is not a JSON object is rejected, including an array of asset entries and null.
    for (const char* table : {"[]", "[{\"u\": \"x\"}]", "\"icon\"", "5", "null"}) {
        FlexAdRecorder recorder;
        auto flexAd = build(std::string(R"({"v": [{"t": "P"}], "$": )") + table + "}", recorder);
        // The failure is reported during build itself, with code -1 in the flex ad error domain.
        EXPECT_EQ(recorder.failures, 1) << table;
        EXPECT_EQ(recorder.loads, 0) << table;
        EXPECT_EQ(recorder.error, (platform::Error {"kOrvexFlexAdErrorDomain", -1, {}})) << table;
        EXPECT_EQ(flexAd->state(), OrvexFlexAd::State::Failed);
        EXPECT_TRUE(flexAd->containerView()->subviews().empty()) << table;
    }
    // After stray requests have had time to arrive, the server log shows that no asset was
    // fetched.
    settle();
    EXPECT_TRUE(adnet.requests().empty());
}

TEST_F(FlexAdDownloadTest, AssetsArriveInEitherOrderAndLoadOnce)
{
    // The run is repeated with each asset in turn delayed by 0.3 seconds, so both arrival orders
    // are covered.
    for (const char* slow : {"flex-icon.png", "flex-page-1.png"}) {
        SCOPED_TRACE(slow);
        adnet.clearFaults();
        adnet.setFault("/static/iphone/ads/" + std::string(slow), AdnetFault().withDelay(0.3));
        FlexAdRecorder recorder;
        // Asset entries without a string "u" are skipped rather than failing the load: an object
        // without "u", a plain string entry and a numeric "u".
        auto flexAd = load(R"({"$": {"icon": {"u": ")" + asset("flex-icon.png") + R"("},
                                     "page": {"u": ")"
                               + asset("flex-page-1.png") + R"("},
                                     "skipped": {"x": 1}, "also skipped": "u", "u-not-text": {"u": 5}},
                               "v": [{"t": "i", "$": "icon", "f": [5, 5, 38, 38]}, {"t": "i", "$": "page"}]})",
                           recorder);
        // Settling after the report gives a second load report the chance to show up if the ad
        // sent one per asset.
        settle();
        EXPECT_EQ(recorder.loads, 1);
        EXPECT_EQ(recorder.failures, 0);
        // This time the load came later, from the run loop, after build had stored the ad.
        EXPECT_EQ(recorder.createdWhenReported, true);
        EXPECT_EQ(typesOf(*flexAd->containerView()), "i i");
        EXPECT_EQ(flexAd->downloadCount(), 0u);
        EXPECT_TRUE(flexAd->assets().empty()) << "assets are dropped once the views are built";
    }
    // Two fetches per run over two runs, because only the two entries with a string "u" are
    // requested.
    EXPECT_EQ(adnet.requests().size(), 4u);
}

TEST_F(FlexAdDownloadTest, FirstFailedDownloadEndsTheLoadAndCancelsTheRest)
{
    // The missing asset answers 404 at once while the other is held for half a second, so the
    // failure always comes first.
    adnet.setFault("/static/iphone/ads/flex-icon.png", AdnetFault().withStatus(404));
    adnet.setFault("/static/iphone/ads/flex-page-1.png", AdnetFault().withDelay(0.5));
    FlexAdRecorder recorder;
    auto flexAd = load(R"({"$": {"slow": {"u": ")" + asset("flex-page-1.png") + R"("},
                                 "missing": {"u": ")"
                           + asset("flex-icon.png") + R"("}},
                           "v": [{"t": "P"}]})",
                       recorder);
    // Waiting past the delayed answer shows that its late arrival neither reports again nor builds
    // views.
    settle(std::chrono::milliseconds(900));
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.loads, 0);
    // The 404 surfaces as code -3 in the download error domain.
    EXPECT_EQ(recorder.error, (platform::Error {"kOrvexURLDownloadErrorDomain", -3, {}}));
    EXPECT_EQ(recorder.downloadsLeftWhenFailed, 0u) << "the slow download is cancelled before the report";
    EXPECT_TRUE(flexAd->containerView()->subviews().empty());

    // An address that cannot be fetched at all fails while the flex ad is created, and the assets
    // after it are not fetched.
    adnet.clearLog();
    FlexAdRecorder badAddress;
    // "not an address" cannot be turned into a request, so this ad fails before initWithDictionary
    // returns, with code -1 in the download domain.
    auto failed = build(R"({"$": {"bad": {"u": "not an address"}, "next": {"u": ")" + asset("flex-icon.png")
                            + R"("}}, "v": [{"t": "P"}]})",
                        badAddress);
    EXPECT_EQ(badAddress.failures, 1);
    EXPECT_EQ(badAddress.createdWhenReported, false);
    EXPECT_EQ(badAddress.error, (platform::Error {"kOrvexURLDownloadErrorDomain", -1, {}}));
    settle();
    // After settling, there is still exactly one report for this ad.
    EXPECT_EQ(badAddress.failures + badAddress.loads, 1);
    // The asset listed after the bad one is never requested.
    EXPECT_TRUE(adnet.requests().empty());
}

TEST_F(FlexAdDownloadTest, ImagesComeFromDecodableAssetsOnly)
{
    FlexAdRecorder recorder;
    // "icon" decodes to a 38 by 38 image, while "page" points at an HTML file that does not decode
    // as an image.
    auto flexAd = load(R"({"$": {"icon": {"u": ")" + asset("flex-icon.png") + R"("},
                                 "page": {"u": ")"
                           + adnet.url("/static/iphone/canvas.html") + R"("}},
                           "v": [{"t": "i", "$": "icon", "b": true, "bw": 2, "bdc": [1, 0, 0, 1]},
                                 {"t": "i", "$": "icon", "bw": 2, "br": 3},
                                 {"t": "i", "$": "page"},
                                 {"t": "i", "$": "nowhere"},
                                 {"t": "i", "$": ["icon"]},
                                 {"t": "i"}]})",
                       recorder);
    EXPECT_EQ(recorder.loads, 1);
    // Of the six image elements, only the two naming "icon" are built; an undecodable asset, an
    // unknown name, a list in place of a name and a missing "$" each drop their element.
    ASSERT_EQ(typesOf(*flexAd->containerView()), "i i");
    // The bevelled image sets only "bw" and "bdc", so its radius, corner meeting point and light
    // colour below are the defaults.
    auto beveled = subviewAt<orvex::OrvexImageView>(*flexAd, 0);
    EXPECT_TRUE(beveled->beveled());
    EXPECT_EQ(beveled->image()->size(), (platform::Size {38, 38}));
    EXPECT_EQ(beveled->bevelWidth(), 2);
    EXPECT_EQ(beveled->bevelRadius(), 6.5f);
    EXPECT_EQ(beveled->bevelCornerMeetingPoint(), 0.5f);
    EXPECT_EQ(beveled->bevelDarkColor(), Color::redColor());
    EXPECT_EQ(beveled->bevelLightColor(), Color::colorWithWhite(0.937));
    // Bevel keys are read only for a bevelled image.
    auto plain = subviewAt<orvex::OrvexImageView>(*flexAd, 1);
    EXPECT_FALSE(plain->beveled());
    // EXPECT_NE only shows that the given values were not taken; the default a plain image has is
    // left open.
    EXPECT_NE(plain->bevelWidth(), 2);
    EXPECT_NE(plain->bevelRadius(), 3);
}

TEST_F(FlexAdTest, ElementsThatCannotBeBuiltAreSkipped)
{
    FlexAdRecorder recorder;
    // The elements skipped are one with no "t", the unknown type "X", a numeric type, two entries
    // that are not objects, a paging element with presentation "x" and an image with an unknown
    // asset; the rest keep markup order.
    auto flexAd = build(R"({"v": [{"f": [0, 0, 10, 10]}, {"t": "X"}, {"t": 1}, 5, "P", {"t": "P", "f": [1, 2, 3, 4]},
                                  {"t": "p", "p": [{"v": [{"t": "P"}]}]}, {"t": "p", "pr": "x"},
                                  {"t": "l", "x": "text"}, {"t": "bg"}, {"t": "i", "$": "absent"}, {"t": "P"}]})",
                        recorder);
    EXPECT_EQ(recorder.loads, 1);
    EXPECT_EQ(typesOf(*flexAd->containerView()), "P p l bg P");
    EXPECT_EQ(flexAd->containerView()->subviews()[0]->frame(), (Rect {1, 2, 3, 4}));
    // A paging element without "f" gets the zero rect.
    EXPECT_EQ(flexAd->containerView()->subviews()[1]->frame(), Rect::zero());
}

TEST_F(FlexAdTest, PagesHoldTheirElementsSideBySideAndMayNest)
{
    struct Case {
        const char* name;
        const char* element;
        bool built;
        double contentWidth;
        unsigned initialPage;
        std::vector<Rect> contentFrames; // of the forwarding view's subviews, in order
    };
    // Content width is the paging view's width times its page count, 300 × 2 = 600 in the first
    // case. Each page's element frames shift right by page index times that width, so x 10 on page
    // 1 becomes 310 and the frameless element becomes {300, 0, 0, 0}. Presentation "s" or a
    // non-string builds the view, another string drops it, and a "p" that is not a list gives no
    // pages.
    const Case cases[] = {
        {"two pages, no presentation given",
         R"({"t": "p", "f": [0, 0, 300, 50], "ip": 1, "p": [{"v": [{"t": "P", "f": [10, 0, 5, 5]}]},
                                                           {"v": [{"t": "l", "f": [10, 1, 5, 5]}, {"t": "P"}]}]})",
         true,
         600,
         1,
         {{10, 0, 5, 5}, {310, 1, 5, 5}, {300, 0, 0, 0}}},
        {"swiped presentation", R"({"t": "p", "f": [0, 0, 300, 50], "pr": "s", "p": [{}]})", true, 300, 0, {}},
        {"presentation that is no string", R"({"t": "p", "f": [0, 0, 300, 50], "pr": 2, "p": [{}]})", true, 300, 0, {}},
        {"other presentation", R"({"t": "p", "f": [0, 0, 300, 50], "pr": "v", "p": [{}]})", false, 0, 0, {}},
        {"pages that are no list", R"({"t": "p", "f": [0, 0, 300, 50], "p": {"v": []}})", true, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlexAdRecorder recorder;
        auto flexAd = build(std::string(R"({"v": [)") + c.element + "]}", recorder);
        auto pages = subviewAt<orvex::OrvexPagingScrollView>(*flexAd, 0);
        ASSERT_EQ(pages != nullptr, c.built);
        if (!pages)
            continue;
        EXPECT_EQ(pages->scrollView()->contentSize().width, c.contentWidth);
        EXPECT_EQ(pages->initialPage(), c.initialPage);
        // Touches on page content are forwarded to the ad's container view.
        EXPECT_EQ(pages->touchForwardingView()->delegate(), flexAd->containerView().get());
        std::vector<Rect> frames;
        for (const auto& view : pages->touchForwardingView()->subviews())
            frames.push_back(view->frame());
        EXPECT_EQ(frames, c.contentFrames);
    }

    // A page may hold pages of its own, with their own tag.
    FlexAdRecorder recorder;
    // The first outer page is empty; the second holds a paging element at x 20 with three pages.
    auto flexAd = build(R"({"v": [{"t": "p", "f": [0, 0, 300, 50], "p": [{}, {"v": [
                             {"t": "p", "f": [20, 0, 100, 50], "ut": "inner", "p": [{}, {}, {}]}]}]}]})",
                        recorder);
    auto outer = subviewAt<orvex::OrvexPagingScrollView>(*flexAd, 0);
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->touchForwardingView()->subviews().size(), 1u);
    auto inner = std::dynamic_pointer_cast<orvex::OrvexPagingScrollView>(outer->touchForwardingView()->subviews()[0]);
    ASSERT_TRUE(inner);
    // The inner frame is shifted by one outer page, 20 + 300 = 320, and its content is 100 × 3 =
    // 300 wide.
    EXPECT_EQ(inner->frame(), (Rect {320, 0, 100, 50}));
    EXPECT_EQ(inner->scrollView()->contentSize().width, 300);
    EXPECT_EQ(inner->uiTag(), "inner");
    // Without "ut", a paging view gets the tag "scroll".
    EXPECT_EQ(outer->uiTag(), "scroll");
}

TEST_F(FlexAdTest, CommonElementKeysApplyToEveryView)
{
    FlexAdRecorder recorder;
    auto flexAd = build(R"({"v": [
        {"t": "P", "cav": true, "ut": "first", "bgc": [0, 0, 1, 1]},
        {"t": "l", "cav": false, "ut": 7, "a": [{"t": "B", "kp": "opacity", "vt": "F"}], "ag": [1]},
        {"t": "bg", "ut": "shade", "bgc": "red", "a": [{"t": "Z"}]},
        {"t": "P", "a": [{"t": "B", "kp": "opacity", "vt": "F", "d": 2}], "ag": {"d": 10}}]})",
                        recorder);
    ASSERT_EQ(typesOf(*flexAd->containerView()), "P l bg P");
    auto first = subviewAt<orvex::OrvexPlainView>(*flexAd, 0);
    auto label = subviewAt<orvex::OrvexLabelView>(*flexAd, 1);
    auto gradient = subviewAt<orvex::OrvexGradientView>(*flexAd, 2);
    auto last = subviewAt<orvex::OrvexPlainView>(*flexAd, 3);

    // The last element with "cav" wins, whatever its value.
    EXPECT_EQ(flexAd->containerView()->clickAnimationView(), label);
    EXPECT_EQ(first->uiTag(), "first");
    // A "ut" that is not a string leaves the tag unset.
    EXPECT_EQ(label->uiTag(), std::nullopt);
    EXPECT_EQ(gradient->uiTag(), "shade");
    // "bgc" replaces whatever background the view chose; clear without one.
    EXPECT_EQ(first->backgroundColor(), Color::blueColor());
    EXPECT_EQ(label->backgroundColor(), Color::clearColor());
    // A "bgc" that is a string rather than a colour list also leaves the view clear.
    EXPECT_EQ(gradient->backgroundColor(), Color::clearColor());

    // Given "a" with an "ag" that is not an object, the animations are still wrapped in a group,
    // with duration 0.25.
    auto labelGroup = std::dynamic_pointer_cast<platform::AnimationGroup>(label->animation());
    ASSERT_TRUE(labelGroup);
    EXPECT_EQ(labelGroup->duration(), 0.25);
    // An animation entry of the unknown type "Z" leaves the gradient with no animation at all.
    EXPECT_FALSE(gradient->animation());
    EXPECT_FALSE(first->animation());
    // An "ag" object sets the group's duration, here 10, regardless of the 2 given for its one
    // animation.
    EXPECT_EQ(last->animation()->duration(), 10);

    // Each element is linked back to the container that holds it.
    EXPECT_EQ(first->containerView(), flexAd->containerView());
    EXPECT_EQ(label->containerView(), flexAd->containerView());
}

TEST_F(FlexAdTest, TouchableAreaNeedsAFingertipOnBothSides)
{
    struct Case {
        const char* markup;
        Rect touchableArea;
        float ignoreDuration;
        bool useTransaction;
    };
    // The area is taken only when both sides are at least 44: 30 high and 43.5 wide are rejected,
    // as is a list of three numbers, and a rejected area becomes the whole banner frame. "itid" is
    // read from a number or a numeric string; "ucat" is true when absent and false both for false
    // and for the string "no".
    const Case cases[] = {
        {R"({"ta": [0, 0, 320, 30]})", kBannerFrame, 0, true},
        {R"({"ta": [10, 5, 100, 44], "itid": 2.5, "ucat": false})", {10, 5, 100, 44}, 2.5f, false},
        {R"({"ta": [10, 5, 43.5, 44], "itid": "1", "ucat": "no"})", kBannerFrame, 1, false},
        {R"({"ta": [0, 0, 320]})", kBannerFrame, 0, true},
        {"{}", kBannerFrame, 0, true},
    };
    for (const auto& c : cases) {
        FlexAdRecorder recorder;
        auto flexAd = build(c.markup, recorder);
        EXPECT_EQ(flexAd->containerView()->touchableArea(), c.touchableArea) << c.markup;
        EXPECT_EQ(flexAd->containerView()->initialTouchIgnoreDuration(), c.ignoreDuration) << c.markup;
        EXPECT_EQ(flexAd->containerView()->useCATransaction(), c.useTransaction) << c.markup;
    }
}

TEST_F(FlexAdTest, LabelsTakeTheirFontColourAndFitting)
{
    // Primary answers red and secondary answers green; background stays unanswered.
    host.primary = Color::redColor();
    host.secondary = Color::greenColor();
    FlexAdRecorder recorder;
    auto flexAd = build(R"({"v": [
        {"t": "l", "x": "Kiss"},
        {"t": "l", "x": "Bold", "fn": "Helvetica-Bold", "fs": 17, "fc": 1, "afstfw": false, "mfs": 9, "nol": 0},
        {"t": "l", "fn": "No Such Font", "fs": "12.5", "fc": 2, "fco": [1, 2]},
        {"t": "l", "fn": 5, "fco": [0, 0, 1, 0.5], "fc": 1}]})",
                        recorder);
    ASSERT_EQ(typesOf(*flexAd->containerView()), "l l l l");
    auto plain = subviewAt<orvex::OrvexLabelView>(*flexAd, 0);
    auto bold = subviewAt<orvex::OrvexLabelView>(*flexAd, 1);
    auto fallback = subviewAt<orvex::OrvexLabelView>(*flexAd, 2);
    auto colored = subviewAt<orvex::OrvexLabelView>(*flexAd, 3);

    EXPECT_EQ(plain->text(), "Kiss");
    // With no "fn" or "fs", a label uses the system font at its default size and the host's
    // primary colour, and it fits its width on one line down to 8 points.
    EXPECT_EQ(plain->font(), platform::Font::systemFontOfSize(platform::Font::systemFontSize));
    EXPECT_EQ(plain->textColor(), Color::redColor());
    EXPECT_TRUE(plain->adjustsFontSizeToFitWidth());
    EXPECT_EQ(plain->minimumFontSize(), 8);
    EXPECT_EQ(plain->numberOfLines(), 1);

    // "fc" 1 picks the host's secondary colour, and "afstfw", "mfs" and "nol" override the fitting
    // defaults.
    EXPECT_EQ(bold->font(), platform::Font::fontWithName("Helvetica-Bold", 17));
    EXPECT_EQ(bold->textColor(), Color::greenColor());
    EXPECT_FALSE(bold->adjustsFontSizeToFitWidth());
    EXPECT_EQ(bold->minimumFontSize(), 9);
    EXPECT_EQ(bold->numberOfLines(), 0);

    // A missing "x" gives empty text, and an unknown font name falls back to the system font at
    // the given size, with the string "12.5" read as a number. "fc" 2 leaves the primary colour,
    // and a two-number "fco" is ignored.
    EXPECT_EQ(fallback->text(), "");
    EXPECT_EQ(fallback->font(), platform::Font::systemFontOfSize(12.5));
    EXPECT_EQ(fallback->textColor(), Color::redColor());
    // A four-number "fco" overrides "fc", and a non-string "fn" keeps the default font.
    EXPECT_EQ(colored->textColor(), Color::colorWithRGBA(0, 0, 1, 0.5));
    EXPECT_EQ(colored->font(), platform::Font::systemFontOfSize(platform::Font::systemFontSize));
}

TEST_F(FlexAdTest, GradientEndPointIsReadFromTheInitialAlpha)
{
    host.background = Color::greenColor();
    FlexAdRecorder recorder;
    auto flexAd = build(R"({"v": [{"t": "bg"}, {"t": "bg", "ia": 0.6, "bc": [1, 0, 0, 1]}]})", recorder);
    ASSERT_EQ(typesOf(*flexAd->containerView()), "bg bg");
    auto defaults = subviewAt<orvex::OrvexGradientView>(*flexAd, 0);
    auto given = subviewAt<orvex::OrvexGradientView>(*flexAd, 1);
    // With no "ia", the initial alpha is 0.5 and the end point 0.4375, and the base colour comes
    // from the host's background answer.
    EXPECT_EQ(defaults->initialAlpha(), 0.5f);
    EXPECT_EQ(defaults->endPointY(), 0.4375f);
    EXPECT_EQ(defaults->baseGradientColor(), Color::greenColor());
    // A given "ia" of 0.6 also becomes the end point.
    EXPECT_EQ(given->initialAlpha(), 0.6f);
    EXPECT_EQ(given->endPointY(), 0.6f);
    // "bc" overrides the host's background colour.
    EXPECT_EQ(given->baseGradientColor(), Color::redColor());
}

TEST_F(FlexAdTest, HostColoursAreAskedOncePerProcess)
{
    // Two labels use the primary colour, one the secondary and one gradient the background, so an
    // uncached ad could ask the same question more than once.
    const std::string markup = R"({"v": [{"t": "l"}, {"t": "l", "fc": 1}, {"t": "bg"}, {"t": "l"}]})";
    host.primary = Color::redColor();
    FlexAdRecorder first;
    // The first ad caches red together with the empty answers for the secondary and background
    // colours.
    build(markup, first);

    host.primary = Color::blueColor();
    host.secondary = Color::greenColor();
    host.background = Color::greenColor();
    ColorHost laterHost;
    laterHost.primary = Color::yellowColor();
    FlexAdRecorder second;
    second.created = OrvexFlexAd::initWithDictionary(markupOf(markup), &second, &laterHost, kBannerFrame);

    // Each question was asked once, for the first ad; later ads ask neither this host, despite its
    // new answers, nor a second host.
    EXPECT_EQ(host.primaryAsked, 1);
    EXPECT_EQ(host.secondaryAsked, 1);
    EXPECT_EQ(host.backgroundAsked, 1);
    EXPECT_EQ(laterHost.primaryAsked + laterHost.secondaryAsked + laterHost.backgroundAsked, 0);
    for (const auto& flexAd : {first.created, second.created}) {
        ASSERT_EQ(typesOf(*flexAd->containerView()), "l l bg l");
        EXPECT_EQ(subviewAt<orvex::OrvexLabelView>(*flexAd, 0)->textColor(), Color::redColor());
        // Both ads keep the first answers: the cached empty secondary becomes white, and the empty
        // background becomes the ad's default colour.
        EXPECT_EQ(subviewAt<orvex::OrvexLabelView>(*flexAd, 1)->textColor(), Color::whiteColor());
        EXPECT_EQ(subviewAt<orvex::OrvexGradientView>(*flexAd, 2)->baseGradientColor(),
                  orvex::OrvexAd::kDefaultBackgroundColor);
    }
}

} // namespace
