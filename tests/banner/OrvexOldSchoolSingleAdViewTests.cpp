/*
 * Checks how OrvexOldSchoolSingleAdView lays out, draws and answers touches, mostly by rendering
 * it and reading pixels back. The TextBanner fixture loads ads from a LocalAdNetwork under a
 * simulated run loop, and the network's host draws ad text in pure green so textPixels can find
 * it. The layout tests then compare layoutTextAd's numbers against those pixels. The BannerDrawing
 * tests call the static drawing helpers directly on an ImageContext. BannerTouches puts a banner
 * in a window with a real controller, drives simulated touches through the host, and reads the
 * touch histories the network received with each click.
 */
#include "ads/banner/OrvexOldSchoolSingleAdView.h"
#include "ads/core/OrvexController.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/banner/BannerTestAds.h"
#include "tests/ui/Printers.h"
#include "json/CJSONDeserializer.h"
#include "json/Value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

using namespace orvex;
using bannertest::AdSpec;
using bannertest::LocalAdNetwork;
using bannertest::solidImage;
using platform::Color;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr Color red = Color::redColor();
constexpr Color blue = Color::blueColor();
constexpr Color orange = Color::orangeColor();
// Fill expected wherever a text ad draws neither icon, text nor action icon; tests sample it at
// fixed points.
constexpr Color defaultBackground {0.443, 0.514, 0.631, 1};
// Short enough for one line in the 227-point text column (278 minus 51); kTwoLineText is long
// enough to wrap onto a second line.
constexpr const char* kOneLineText = "Kiss like a pro";
constexpr const char* kTwoLineText = "Learn to kiss like a movie star in five short lessons";

// Uses EXPECT rather than ASSERT, so a mismatch reports all four channels with the coordinates and
// the colour actually read; the tolerance is absolute per channel, 0.02 by default.
void expectColor(const Image& image, int x, int y, const Color& expected, double tolerance = 0.02)
{
    const Color actual = image.colorAt(x, y);
    EXPECT_NEAR(actual.red, expected.red, tolerance) << "at " << x << "," << y << ": " << actual;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << "at " << x << "," << y << ": " << actual;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << "at " << x << "," << y << ": " << actual;
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << "at " << x << "," << y << ": " << actual;
}

// Pixels of the text colour the tests give their ads, which nothing else in a banner has.
constexpr Color textColor = Color::greenColor();

int textPixels(const Image& image, const Rect& rect)
{
    int count = 0;
    // Bounds are truncated to int, so Rect(0, 0, 51, 48) scans columns 0 to 50 and an empty rect
    // counts nothing.
    for (int y = int(rect.minY()); y < int(rect.maxY()); ++y) {
        for (int x = int(rect.minX()); x < int(rect.maxX()); ++x) {
            const Color c = image.colorAt(x, y);
            // Counts only near-pure green: the background's green is 0.514 and the red and blue
            // fills have none, so only text pixels pass.
            count += c.green > 0.8 && c.red < 0.3 && c.blue < 0.3;
        }
    }
    return count;
}

bool isTransparent(const Image& image)
{
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            // Returns at the first pixel with any alpha; an image with no pixels counts as
            // transparent.
            if (image.colorAt(x, y).alpha > 0)
                return false;
        }
    }
    return true;
}

std::shared_ptr<OrvexOldSchoolSingleAdView> bannerWithAd(std::shared_ptr<OrvexAd> ad, Rect frame = {0, 0, 320, 48})
{
    // The frame defaults to a 320 by 48 banner at the origin; the ad may be null, which the
    // not-ready test relies on.
    auto banner = std::make_shared<OrvexOldSchoolSingleAdView>(frame);
    banner->setAd(std::move(ad));
    return banner;
}

std::shared_ptr<const Image> snapshot(OrvexOldSchoolSingleAdView& banner)
{
    return platform::ViewRenderer::snapshot(banner);
}

// Lets the loopback network deliver what it has, without moving virtual time.
void settleNetwork()
{
    // The predicate is never true, so runUntil always spends the full 200 ms timeout, giving late
    // or duplicate requests time to arrive before a test counts them.
    platform::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Writes what a test rendered when ORVEX_BANNER_PICTURES names a directory, to look at by eye.
void keepPicture(platform::SimHost& host, const std::string& name)
{
    // Does nothing unless the variable is set; a failed write fails the test, but the picture's
    // contents are never checked.
    if (const char* directory = std::getenv("ORVEX_BANNER_PICTURES")) {
        EXPECT_FALSE(host.writePNG(std::string(directory) + "/" + name + ".png").isError());
    }
}

// Fixture for banners fed by the loopback network. loop is declared first, so it is constructed
// before network and destroyed after it.
class TextBanner : public testing::Test {
protected:
    // Green text is what textPixels looks for; BannerTouches clears this again.
    TextBanner() { network.host().textColor = textColor; }

    platform::ScopedSimulatedRunLoop loop;
    LocalAdNetwork network;
};

} // namespace

TEST_F(TextBanner, IconTextColumnAndActionIconStandWhereTheirMarginsPutThem)
{
    auto ad = network.loadAd(
        {.text = kOneLineText, .picture = solidImage({38, 38}, red), .actionIcon = solidImage({30, 30}, blue)});
    auto banner = bannerWithAd(ad);

    ASSERT_EQ(banner->subviews().size(), 1u);
    // The action icon is the banner's only subview: 30 by 30 at x 286 (320 minus 4 minus 30) and y
    // 9, which centres 30 in 48.
    EXPECT_EQ(banner->subviews().front()->frame(), Rect(286, 9, 30, 30));
    EXPECT_EQ(banner->clickAnimationView(), banner->subviews().front()) << "the action icon pulses on a click";

    const auto layout = banner->layoutTextAd();
    // The box is one point larger than the 38-point picture each way, as with rectForTileImage; y
    // 4.5 centres 39 in 48.
    EXPECT_EQ(layout.iconBox, (Size {39, 39}));
    EXPECT_EQ(layout.iconOrigin, (Point {4, 4.5}));
    // 51 is 8 points past the icon box's right end at 43 (4 + 39), and 278 is 8 points left of the
    // action icon at 286.
    EXPECT_EQ(layout.textLeft, 51);
    EXPECT_EQ(layout.textRight, 278);
    EXPECT_EQ(layout.textRect.minX(), 51);
    // Only the left edge is pinned; the text may end short of the column.
    EXPECT_LE(layout.textRect.maxX(), 278);

    auto picture = snapshot(*banner);
    ASSERT_TRUE(picture);
    // Sample points lie inside the icon box (4 to 43), inside the action icon (286 to 316) and in
    // the gap between 43 and 51.
    expectColor(*picture, 23, 24, red); // the icon
    expectColor(*picture, 301, 24, blue); // the action icon subview
    expectColor(*picture, 45, 24, defaultBackground);
    EXPECT_GT(textPixels(*picture, layout.textRect), 20);
    // No green may spill left of the column or right of 278.
    EXPECT_EQ(textPixels(*picture, Rect(0, 0, 51, 48)), 0);
    EXPECT_EQ(textPixels(*picture, Rect(278, 0, 42, 48)), 0);
}

TEST_F(TextBanner, OnlyTextOnOneLineGetsTheLabelRightAlignedBelowIt)
{
    const auto icon = solidImage({38, 38}, red);
    const auto actionIcon = solidImage({30, 30}, blue);
    struct Case {
        const char* text;
        bool labelled;
    };
    for (const Case& c : {Case {kOneLineText, true}, Case {kTwoLineText, false}}) {
        SCOPED_TRACE(c.text);
        auto banner = bannerWithAd(network.loadAd({.text = c.text, .picture = icon, .actionIcon = actionIcon}));
        const auto layout = banner->layoutTextAd();
        // A single line fits in 24 points; the two-line text is taller and loses the label.
        EXPECT_EQ(layout.textRect.height() <= 24, c.labelled) << layout.textRect;
        ASSERT_EQ(layout.label.has_value(), c.labelled);
        auto picture = snapshot(*banner);
        if (c.labelled) {
            EXPECT_EQ(*layout.label, "Ads by Orvex");
            EXPECT_EQ(layout.labelRect.maxX(), layout.textRight);
            // The label sits 4 points under the text and is right-aligned with the column's right
            // edge.
            EXPECT_EQ(layout.labelRect.minY(), layout.textRect.maxY() + 4);
            // The text and label block sits in the middle of the banner.
            EXPECT_DOUBLE_EQ(layout.textRect.minY() + layout.labelRect.maxY(), 48);
            EXPECT_GT(textPixels(*picture, layout.labelRect), 5);
        } else {
            // Without a label the text rect alone is centred: minY + maxY = 48 means the top and
            // bottom gaps are equal.
            EXPECT_DOUBLE_EQ(layout.textRect.minY() + layout.textRect.maxY(), 48);
            // Counts green in the lower half of the text rect across the full 227-point column,
            // where only a second line can be.
            EXPECT_GT(textPixels(*picture, Rect(51, layout.textRect.midY(), 227, layout.textRect.height() / 2)), 20)
                << "the second line is drawn";
        }
    }
}

TEST_F(TextBanner, WithoutAnActionIconAClickStillGetsItsSpinner)
{
    auto banner = bannerWithAd(
        network.loadAd({.text = kOneLineText, .picture = solidImage({38, 38}, red), .actionIcon = nullptr}));
    // An empty view of no size where the icon would stand, at the right margin.
    auto animationView = banner->clickAnimationView();
    ASSERT_TRUE(animationView);
    // 316 is 320 minus the same 4-point margin the action icon keeps, and 24 is half of 48.
    EXPECT_EQ(animationView->frame(), Rect(316, 24, 0, 0));
    EXPECT_EQ(animationView->superview(), banner);

    banner->animateForClick();
    // The spinner is due 0.8 s after the click, so 0.81 s is just past it.
    loop->advanceBy(0.81);
    ASSERT_TRUE(banner->spinner());
    // The spinner is centred on the zero-size view, so it stands where an action icon would.
    EXPECT_EQ(banner->spinner()->center(), (Point {316, 24}));
    banner->restoreAdAfterClickAnimation();
    // The spinner goes 0.3 s after the restore, and touches are taken again.
    loop->advanceBy(0.3);
    EXPECT_FALSE(banner->spinner());
    EXPECT_TRUE(banner->isUserInteractionEnabled());
}

TEST_F(TextBanner, AnAdNotReadyDrawsNothingAndStartsNoClock)
{
    // A freshly made ad that was never loaded, tested beside a null ad; both must leave every
    // pixel clear.
    auto notRequested = OrvexAd::initWithAdFormat(0);
    for (auto& banner : {bannerWithAd(nullptr), bannerWithAd(notRequested)}) {
        auto picture = snapshot(*banner);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(isTransparent(*picture));
        loop->advanceBy(5);
        // After 5 s of virtual time there is still no first-render date, so drawing an ad that is
        // not ready does not count as a render.
        EXPECT_FALSE(banner->dateOfFirstRender());
        EXPECT_EQ(banner->timeIntervalSinceFirstRender(), 0);
    }
}

TEST_F(TextBanner, TheClockStartsAtTheFirstDrawOfTheReadyAd)
{
    auto banner = bannerWithAd(
        network.loadAd({.text = kOneLineText, .picture = solidImage({38, 38}, red), .actionIcon = nullptr}));
    EXPECT_EQ(banner->timeIntervalSinceFirstRender(), 0);
    snapshot(*banner);
    loop->advanceBy(2.5);
    // A second draw must not restart the clock, or the interval would be 0 instead of 2.5.
    snapshot(*banner);
    EXPECT_DOUBLE_EQ(banner->timeIntervalSinceFirstRender(), 2.5);
}

TEST_F(TextBanner, PixelsFireOnceForAPictureBannerAndNeverForATextAd)
{
    auto textAd = network.loadAd({.text = kOneLineText, .picture = solidImage({38, 38}, red), .actionIcon = nullptr});
    // Each load sets a new pixel path, so the path is read right after its own load.
    const std::string textPixel = network.lastPixelPath();
    auto pictureAd = network.loadAd(
        {.picture = solidImage({320, 48}, orange), .isPicture = true, .actionIcon = solidImage({30, 30}, blue)});
    const std::string picturePixel = network.lastPixelPath();
    ASSERT_EQ(pictureAd->medium(), OrvexAdMediumPicture);

    auto textBanner = bannerWithAd(textAd);
    auto pictureBanner = bannerWithAd(pictureAd);
    // Each banner is drawn twice, so a second draw that fired the pixel again would show up in the
    // count.
    for (int draw = 0; draw < 2; ++draw) {
        snapshot(*textBanner);
        snapshot(*pictureBanner);
    }
    // Waits for the first request to the picture pixel, then settles so that a duplicate would be
    // counted.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return network.server().requestCount(picturePixel) > 0; }));
    settleNetwork();
    EXPECT_EQ(network.server().requestCount(picturePixel), 1);
    EXPECT_EQ(network.server().requestCount(textPixel), 0);
    EXPECT_TRUE(pictureAd->accountingPixelLoaded());
    EXPECT_FALSE(textAd->accountingPixelLoaded());

    // Only the picture, with the action icon on top: no shine, no text.
    auto picture = snapshot(*pictureBanner);
    // Samples across the picture, including where a text ad's icon and text would stand and the
    // top rows where a shine would fade in.
    for (Point p : {Point {1, 1}, Point {23, 24}, Point {160, 24}, Point {278, 46}})
        expectColor(*picture, int(p.x), int(p.y), orange);
    expectColor(*picture, 301, 24, blue);
}

TEST_F(TextBanner, ASearchAdGetsOnlyTheShine)
{
    auto ad = network.loadAd(
        {.text = kOneLineText, .picture = solidImage({38, 38}, red), .isSearch = true, .actionIcon = nullptr});
    ASSERT_EQ(ad->medium(), OrvexAdMediumSearch);
    auto picture = snapshot(*bannerWithAd(ad));
    // Where a text ad's icon would be, only the background shows.
    expectColor(*picture, 23, 30, defaultBackground);
    EXPECT_EQ(textPixels(*picture, Rect(0, 0, 320, 48)), 0);
    EXPECT_FALSE(ad->accountingPixelLoaded()) << "the search banner fires its own pixels";
}

TEST(BannerDrawing, TheShineFadesInOverTheTopOfTheBanner)
{
    constexpr Color base {0.2, 0.4, 0.8, 1};
    auto banner = std::make_shared<OrvexOldSchoolSingleAdView>(Rect(0, 0, 320, 48));
    platform::ImageContext context({320, 48});
    // Draws straight into an offscreen 320 by 48 context, with no view in between.
    banner->drawShineBackgroundWithBaseColor(context.context(), base);
    auto picture = context.takeImage();

    // Base colour at alpha a over white.
    auto over = [&](double a) {
        return Color {1 - a + a * base.red, 1 - a + a * base.green, 1 - a + a * base.blue, 1};
    };
    // The gradient runs from alpha 0.5 at y 0 to the full colour at y 21 (0.4375 of 48).
    for (int y : {0, 10, 20}) {
        // Samples at pixel centres. At y 10, t is 10.5 / 21 = 0.5, so alpha is 0.75 and red is 1 -
        // 0.75 + 0.75 × 0.2 = 0.4.
        const double t = (y + 0.5) / 21;
        expectColor(*picture, 160, y, over(0.5 + 0.5 * t));
    }
    for (int y : {22, 30, 47}) {
        // Below the gradient both edges hold exactly the base colour, so the fill spans the full
        // width.
        expectColor(*picture, 0, y, base);
        expectColor(*picture, 319, y, base);
    }
}

TEST(BannerDrawing, TheBevelRingIsDarkOnTheUpperLeftAndLightOnTheLowerRight)
{
    // A clear picture shows the ring alone: half a point wide on the box's outer half pixel.
    platform::ImageContext ringContext({21, 21});
    // The context is one point larger than the 20-point image, matching the bevel box, so the ring
    // falls on rows and columns 0 and 20.
    OrvexOldSchoolSingleAdView::drawImage(ringContext.context(), *solidImage({20, 20}, Color::clearColor()), {0, 0},
                                          6.5);
    auto ring = ringContext.takeImage();
    // Both ring colours are half-transparent greys: 0.4 white on the top and left, 0.937 on the
    // bottom and right.
    const Color dark = Color::colorWithWhite(0.4, 0.5);
    const Color light = Color::colorWithWhite(0.937, 0.5);
    // A looser tolerance for the antialiasing on the half-point ring.
    constexpr double antialiased = 0.05;
    expectColor(*ring, 10, 0, dark, antialiased); // top
    expectColor(*ring, 0, 10, dark, antialiased); // left
    expectColor(*ring, 10, 20, light, antialiased); // bottom
    expectColor(*ring, 20, 10, light, antialiased); // right
    // The split lies at the 45-degree points of the top-right and bottom-left corners.
    EXPECT_LT(ring->colorAt(17, 1).red, 0.6);
    EXPECT_GT(ring->colorAt(19, 3).red, 0.8);
    EXPECT_LT(ring->colorAt(1, 17).red, 0.6);
    EXPECT_GT(ring->colorAt(3, 19).red, 0.8);
    // The rounded corners leave the four outermost corner pixels fully clear.
    for (Point corner : {Point {0, 0}, Point {20, 0}, Point {0, 20}, Point {20, 20}})
        EXPECT_EQ(ring->colorAt(int(corner.x), int(corner.y)).alpha, 0) << corner;

    // The picture is clipped to the rounded corners inside the ring.
    platform::ImageContext context({21, 21});
    OrvexOldSchoolSingleAdView::drawImage(context.context(), *solidImage({20, 20}, red), {0, 0}, 6.5);
    auto picture = context.takeImage();
    expectColor(*picture, 10, 10, red);
    // Row 1 is just inside the ring, so red reaches it at the top middle while the corners stay
    // clear.
    expectColor(*picture, 10, 1, red);
    EXPECT_EQ(picture->colorAt(0, 0).alpha, 0);
    EXPECT_EQ(picture->colorAt(20, 20).alpha, 0);
}

TEST(BannerDrawing, TileImagesGetTheBevelBoxAtTheLeftInsetCentredVertically)
{
    struct Case {
        Size image;
        double containerHeight;
        Rect expected;
    };
    // x is 6 in every case and y centres the box: (44 - 30) / 2 = 7, (48 - 39) / 2 = 4.5, (70 -
    // 11) / 2 = 29.5. Each box is one point larger than its image each way.
    const Case cases[] = {
        {{29, 29}, 44, {6, 7, 30, 30}},
        {{38, 38}, 48, {6, 4.5, 39, 39}},
        {{20, 10}, 70, {6, 29.5, 21, 11}},
    };
    for (const auto& c : cases) {
        const auto image = solidImage(c.image, red);
        EXPECT_EQ(OrvexOldSchoolSingleAdView::rectForTileImage(*image, Rect(0, 0, 320, c.containerHeight)), c.expected);
        // The size helper alone gives the same size, without a container.
        EXPECT_EQ(OrvexOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(*image), c.expected.size);
    }
}

namespace {

// A text banner in a window on the simulated screen, clicked through a real controller; the ad
// answers the click from the test network, and the banner is then restored as the controller does.
class BannerTouches : public TextBanner {
protected:
    BannerTouches()
    {
        // Text stays in the host's own colour here, and the grey spinner is what the click test
        // checks.
        network.host().textColor = std::nullopt;
        network.host().graySpinner = true;
        window->makeKeyAndVisible();
        banner = bannerWithAd(
            network.loadAd(
                {.text = kOneLineText, .picture = solidImage({38, 38}, red), .actionIcon = solidImage({30, 30}, blue)}),
            Rect(0, kTop, 320, 48));
        // Saved so postedClicks can pick this ad's click requests out of everything the server
        // saw.
        clickPath = network.lastClickPath();
        banner->setController(controller);
        window->addSubview(banner);
        // Restores as soon as the click's answer arrives, which may be before the spinner is up.
        network.adDelegate().onClickResolved = [this] { banner->restoreAdAfterClickAnimation(); };
        host.renderScreen(); // the first render: touch times count from here
    }

    // The interactions of each click the network received.
    std::vector<OrvexTouchHistory> postedClicks()
    {
        std::vector<OrvexTouchHistory> clicks;
        for (const auto& request : network.server().requests()) {
            if (request.path != clickPath)
                continue;
            EXPECT_EQ(request.method, "POST");
            // A body that does not parse as a dictionary still adds an empty history, so the
            // result always has one entry per click request.
            auto data = json::CJSONDeserializer().deserializeAsDictionary(request.body);
            OrvexTouchHistory lines;
            if (data) {
                for (const auto& line : (*data)["interactions"].elements())
                    lines.push_back(line.toUTF8());
            }
            clicks.push_back(lines);
        }
        return clicks;
    }

    void waitForClickResponse(int count)
    {
        // Runs the main loop until exactly count clicks have been answered; a count that has
        // already been passed would never match.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return network.adDelegate().clicksResolved == count; }));
    }

    // The text banner's y in the window, so a touch at kTop + 23.6 is 23.6 points into the banner.
    static constexpr double kTop = 390;
    platform::SimHost host;
    std::shared_ptr<platform::Window> window {std::make_shared<platform::Window>(platform::Screen::main().bounds())};
    std::shared_ptr<OrvexController> controller {OrvexController::create()};
    std::shared_ptr<OrvexOldSchoolSingleAdView> banner;
    std::string clickPath;
};

} // namespace

TEST_F(BannerTouches, TheOverlayFollowsTheFingerAndALiftOutsideIsNoClick)
{
    host.advance(1.25);
    // (57.4, 23.6) rounds to 57, 24, and 1.25 s is the time since the first render.
    host.touchDown({57.4, kTop + 23.6});
    EXPECT_TRUE(banner->touched());
    EXPECT_EQ(banner->storedTouches(), OrvexTouchHistory {"0,57,24,1.250000"});

    // Above the banner (y 380) the overlay goes, back inside it returns, and below the bottom at
    // kTop + 48 it goes again.
    host.touchMove({57, kTop - 10});
    EXPECT_FALSE(banner->touched());
    host.touchMove({57, kTop + 10});
    EXPECT_TRUE(banner->touched());
    host.touchMove({57, kTop + 60});
    EXPECT_FALSE(banner->touched());
    host.advance(0.5);
    // Lifting outside records an end line with its place outside the banner (y 60), but makes no
    // click.
    host.touchUp({57, kTop + 60});
    EXPECT_FALSE(banner->touched());
    EXPECT_EQ(banner->storedTouches(), (OrvexTouchHistory {"0,57,24,1.250000", "1,57,60,1.750000"}));

    // A cancelled touch hides the overlay and leaves the history as it was.
    host.touchDown({200, kTop + 20});
    host.touchCancel();
    EXPECT_FALSE(banner->touched());
    // The new touch-down adds a third line and the cancel adds none.
    EXPECT_EQ(banner->storedTouches()->size(), 3u);

    settleNetwork();
    // None of these touches posted a click, and interaction was never taken away.
    EXPECT_TRUE(postedClicks().empty());
    EXPECT_TRUE(banner->isUserInteractionEnabled());
}

TEST_F(BannerTouches, AClickPostsTheHistoryAndTheNextTouchStartsANewOne)
{
    // Lifted outside: no click, but the records go with the next one.
    host.advance(1);
    // Down at local (10, 10), up 5 points above the banner, both at 1 s after the first render.
    host.touchDown({10, kTop + 10});
    host.touchUp({10, kTop - 5});
    host.advance(1);
    // A quarter-second tap 1 s later, inside the banner: down at 2 s, up at 2.25 s.
    host.tap({100, kTop + 30}, 0.25);
    EXPECT_FALSE(banner->storedTouches()) << "dropped once handed over";
    EXPECT_FALSE(banner->isUserInteractionEnabled()) << "the click feedback runs";
    waitForClickResponse(1);
    ASSERT_EQ(postedClicks().size(), 1u);
    EXPECT_EQ(postedClicks()[0],
              (OrvexTouchHistory {"0,10,10,1.000000", "1,10,-5,1.000000", "0,100,30,2.000000", "1,100,30,2.250000"}));

    // The response came before the spinner: the spinner still shows, and 0.3 s later the banner
    // is back.
    host.advance(0.81);
    ASSERT_TRUE(banner->spinner());
    // Grey because the fixture set graySpinner; the ClickFeedback tests see White without it.
    EXPECT_EQ(banner->spinner()->activityIndicatorViewStyle(), platform::ActivityIndicatorViewStyle::Gray);
    keepPicture(host, "text-banner-clicked");
    host.advance(0.3);
    EXPECT_TRUE(banner->isUserInteractionEnabled());
    EXPECT_FALSE(banner->spinner());

    host.advance(10);
    host.tap({150, kTop + 20});
    waitForClickResponse(2);
    ASSERT_EQ(postedClicks().size(), 2u);
    // Times still count from the first render: 2.25 + 0.81 + 0.3 + 10 = 13.36 at the touch-down,
    // and the tap's default hold puts the lift 0.1 s later. Only the new touches are posted.
    EXPECT_EQ(postedClicks()[1], (OrvexTouchHistory {"0,150,20,13.360000", "1,150,20,13.460000"}));
}

TEST_F(BannerTouches, RenderedOnTheScreen)
{
    // A picture banner 60 points above the text banner, both in the same window.
    auto pictureBanner = bannerWithAd(
        network.loadAd(
            {.picture = solidImage({320, 48}, orange), .isPicture = true, .actionIcon = solidImage({30, 30}, blue)}),
        Rect(0, kTop - 60, 320, 48));
    window->addSubview(pictureBanner);
    window->setBackgroundColor(Color::whiteColor());
    auto screen = host.renderScreen();
    keepPicture(host, "banners");
    // x 27 lies in the text banner's icon box and kTop + 24 is its middle. kTop - 40 and kTop - 36
    // fall inside the picture banner, the latter at its action icon's middle.
    expectColor(*screen, 27, int(kTop) + 24, red);
    expectColor(*screen, 301, int(kTop) + 24, blue);
    expectColor(*screen, 160, int(kTop) + 40, defaultBackground);
    expectColor(*screen, 160, int(kTop) - 40, orange);
    expectColor(*screen, 301, int(kTop) - 36, blue);
}
