/*
 * Tests for OrvexPagingScrollView, covering the page it picks for an offset, how it lays out pages
 * beneath a dimmed page indicator, how it records page changes with the ad's clock, how the
 * indicator fades, and how taps and swipes reach the container's click observer. The PagedAd
 * fixture's build() creates a new container and paged view on each call and puts them on a
 * simulated window. Its swipe() helper drags a finger across the middle of the ad. Click payloads
 * are collected as JSON text in clicks, which is kept across builds.
 */
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexLabelView.h"
#include "ads/flex/OrvexPagingScrollView.h"
#include "ads/flex/OrvexTouchForwardingView.h"
#include "platform/base/RunLoop.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/CommaLocale.h"
#include "json/CJSONSerializer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

using namespace orvex;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kWidth = 300;
constexpr double kHeight = 50;
// The ad's top on screen.
constexpr double kTop = 100;

// A container of 300 x 50 on screen holding a paged view that fills it, a label on each page.
class PagedAd : public testing::Test {
protected:
    // Each call replaces container and paged; clicks is not cleared, which the tap test depends on
    // when it expects a second click after rebuilding.
    void build(unsigned pages, unsigned initialPage = 0)
    {
        window->makeKeyAndVisible();
        container = std::make_shared<OrvexFlexAdContainerView>(Rect(0, kTop, kWidth, kHeight));
        // The touchable area is in the container's own coordinates, starting at 0 although the
        // frame starts at kTop.
        container->setTouchableArea(Rect(0, 0, kWidth, kHeight));
        container->setClickObserver(
            [this](const json::Value& data) { clicks.push_back(json::CJSONSerializer().serializeObject(data)); });
        paged = OrvexPagingScrollView::create(Rect(0, 0, kWidth, kHeight), initialPage);
        paged->setContainerView(container);
        paged->setNumberOfPages(pages, container.get());
        for (unsigned page = 0; page < pages; ++page) {
            // Each label sits at (10, 10) on its page; with 300 point pages, page 2's label lands
            // at x 610 in the forwarding view.
            auto label = std::make_shared<OrvexLabelView>(Rect(10, 10, 100, 20));
            label->setText("page " + std::to_string(page));
            label->setUiTag("label" + std::to_string(page));
            label->setContainerView(container);
            paged->addContentSubview(label, page);
        }
        container->addSubview(paged);
        window->addSubview(container);
    }

    double offset() const { return paged->scrollView()->contentOffset().x; }
    double indicatorAlpha() const { return paged->pageControl()->alpha(); }
    bool indicatorFades() const
    {
        auto& layer = paged->pageControl()->layer();
        auto keys = layer.animationKeys();
        // True while an opacity animation exists and the presented opacity is still above the
        // resting alpha, which means a fade is under way.
        return !keys.empty() && layer.presentationValues().opacity > OrvexPagingScrollView::kPageControlRestingAlpha;
    }
    // A finger drag across the ad from x1 to x2 over `duration`, lifted at once.
    void swipe(double x1, double x2, double duration = 0.2)
    {
        std::vector<Point> path;
        constexpr int steps = 12;
        for (int i = 0; i <= steps; ++i)
            path.push_back({x1 + (x2 - x1) * i / steps, kTop + 25});
        host.drag(path, duration / steps);
    }

    platform::ScopedSimulatedRunLoop loop;
    platform::SimHost host;
    std::shared_ptr<platform::Window> window {std::make_shared<platform::Window>(platform::Screen::main().bounds())};
    std::shared_ptr<OrvexFlexAdContainerView> container;
    std::shared_ptr<OrvexPagingScrollView> paged;
    std::vector<std::string> clicks;
};

} // namespace

TEST(OrvexPagingScrollView, ThePageIsTheOneUnderTheMiddle)
{
    const std::pair<double, int> cases[] = {
        {0, 0},   {149, 0}, {149.99, 0}, {150, 1},  {300, 1},   {449, 1},
        {450, 2}, {600, 2}, {900, 3},    {-150, 0}, {-151, -1},
    };
    // The cases fit floor((offset + width / 2) / width): 149.99 gives 0, 150 gives 1, -150 gives 0
    // and -151 gives -1.
    for (auto [offset, page] : cases)
        EXPECT_EQ(OrvexPagingScrollView::pageForOffset(offset, kWidth), page) << offset;
}

TEST_F(PagedAd, PagesSitSideBySideUnderADimmedIndicator)
{
    build(3);
    EXPECT_EQ(paged->scrollView()->superview(), paged);
    EXPECT_EQ(paged->scrollView()->contentSize(), (platform::Size {900, 50}));
    EXPECT_EQ(paged->touchForwardingView()->frame(), (Rect {0, 0, 900, 50}));
    EXPECT_EQ(paged->scrollView()->subviews().front(), paged->touchForwardingView());
    EXPECT_EQ(paged->touchForwardingView()->subviews()[2]->frame(), (Rect {610, 10, 100, 20}));
    EXPECT_TRUE(paged->scrollView()->isPagingEnabled());
    EXPECT_FALSE(paged->scrollView()->showsHorizontalScrollIndicator());
    EXPECT_FALSE(paged->scrollView()->scrollsToTop());

    auto& indicator = *paged->pageControl();
    EXPECT_EQ(paged->subviews().back().get(), &indicator);
    EXPECT_EQ(indicator.bounds().size, (platform::Size {38, 12}));
    // The centre of (131, 38, 38, 12) is (131 + 19, 38 + 6) = (150, 44).
    EXPECT_EQ(indicator.center(), (Point {150, 44})); // the frame (131, 38, 38, 12), scaled about its centre
    EXPECT_EQ(indicator.transform(), platform::AffineTransform::makeScale(0.7, 0.7));
    EXPECT_EQ(indicator.alpha(), 0.35);
    EXPECT_FALSE(indicator.isHidden());
    EXPECT_FALSE(indicator.isUserInteractionEnabled());
    EXPECT_EQ(indicator.numberOfPages(), 3);

    // One page hides the indicator; zero pages leave it, and the content, zero wide.
    build(1);
    EXPECT_TRUE(paged->pageControl()->isHidden());
    build(0);
    EXPECT_EQ(paged->pageControl()->bounds().size.width, 0);
    EXPECT_EQ(paged->scrollView()->contentSize().width, 0);
}

TEST_F(PagedAd, EachChangeOfPageIsRecordedOnceWithTheAdsClock)
{
    // Under a comma decimal locale the records must still contain a point, as in "1,2.500000".
    testsupport::ScopedCommaLocale comma; // records keep their decimal point
    ASSERT_TRUE(comma.isSet());
    build(3);
    host.render();
    EXPECT_EQ(paged->userInteractionHistory(), json::Value::array({}));
    host.advance(2.5);
    // Stepping the offset from 0 to 300 crosses the middle at 150 only once, so a single record
    // "1,2.500000" results: page 1 at clock 2.5.
    for (double x = 0; x <= kWidth; x += 10)
        paged->scrollView()->setContentOffset({x, 0});
    EXPECT_EQ(paged->storedScrolls(), (std::vector<std::string> {"1,2.500000"}));
    EXPECT_EQ(paged->pageControl()->currentPage(), 1);

    host.advance(1);
    // Dragging right by 200 points returns to page 0; the record's time lies between 3 and 4.
    swipe(50, 250);
    host.advance(2);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(paged->storedScrolls().size(), 2u);
    EXPECT_EQ(paged->storedScrolls().back().substr(0, 4), "0,3.");

    // A swipe that comes back short of half a page changes nothing.
    swipe(250, 150, 0.5);
    host.advance(2);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(paged->storedScrolls().size(), 2u);
}

TEST_F(PagedAd, TheInitialPageIsShownWithoutARecord)
{
    build(3, 2);
    EXPECT_EQ(paged->pageControl()->currentPage(), 2);
    host.render();
    // The initial page 2 is shown at offset 2 * 300 = 600 with no record.
    EXPECT_EQ(offset(), 600);
    EXPECT_TRUE(paged->storedScrolls().empty());
}

TEST_F(PagedAd, TheIndicatorLightsUpWhileDraggedAndFadesAfterwards)
{
    build(3);
    host.render();
    // First appearance: from 1 down to the resting value.
    EXPECT_EQ(indicatorAlpha(), 0.35);
    EXPECT_TRUE(indicatorFades());
    EXPECT_TRUE(paged->pageControl()->layer().animationForKey("opacity"));
    // By 1.1 s the first fade has finished.
    host.advance(1.1);
    EXPECT_FALSE(indicatorFades());

    host.touchDown({250, kTop + 25});
    host.advance(0.05);
    host.touchMove({200, kTop + 25});
    host.advance(0.05);
    host.touchMove({150, kTop + 25});
    EXPECT_EQ(indicatorAlpha(), 1);
    host.advance(0.5); // holding still
    EXPECT_EQ(indicatorAlpha(), 1);
    host.touchUp({150, kTop + 25});
    EXPECT_EQ(indicatorAlpha(), 0.35);
    EXPECT_TRUE(indicatorFades());
    host.advance(0.5);
    // Ease-in: after half the time, still well above the middle.
    double opacity = paged->pageControl()->layer().presentationValues().opacity;
    // The middle between 0.35 and 1 is 0.675; an ease-in curve still sits above it halfway
    // through.
    EXPECT_GT(opacity, 0.35 + (1 - 0.35) / 2);
    host.advance(3);
    EXPECT_FALSE(indicatorFades());

    // A scroll animation set by program ends with the same fade.
    paged->scrollView()->setContentOffset({kWidth, 0}, true);
    host.advance(0.1);
    EXPECT_EQ(indicatorAlpha(), 1);
    host.advance(0.3);
    EXPECT_EQ(indicatorAlpha(), 0.35);
    EXPECT_TRUE(indicatorFades());
}

TEST_F(PagedAd, ATapOnAPageClicksAndASwipeDoesNot)
{
    build(2);
    host.render();
    host.advance(1);
    swipe(250, 50);
    host.advance(2);
    EXPECT_EQ(offset(), kWidth);
    EXPECT_TRUE(clicks.empty());

    // With the offset at 300, the screen point (50, 120) is content x 350 at y 20; minus label 1's
    // origin (310, 10) that gives (40, 10), and the container records (50, 20).
    host.tap({50, kTop + 20}); // on page 1's label
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NE(clicks[0].find(R"("scroll":["1,1.)"), std::string::npos) << clicks[0];
    EXPECT_NE(clicks[0].find(R"("label1":{"touches":["0,40,10,3.)"), std::string::npos) << clicks[0];
    // The root view sees the same tap in its own coordinates.
    EXPECT_NE(clicks[0].find(R"("container":{"touches":["0,50,20,3.)"), std::string::npos) << clicks[0];
    // An element that was never touched does not appear in the click.
    EXPECT_EQ(clicks[0].find("label0"), std::string::npos) << clicks[0];

    // Never swiped: the history is still there, empty.
    build(2);
    host.render();
    host.advance(1);
    host.tap({30, kTop + 20});
    ASSERT_EQ(clicks.size(), 2u);
    // The scroll key is present as an empty array even when there was no page change.
    EXPECT_NE(clicks[1].find(R"("scroll":[])"), std::string::npos) << clicks[1];
}
