/*
 * Tests toolbar layout and taps, the navigation bar, alerts and action sheets on a simulated
 * 320×480 screen. Screenful gives each test a white key window, a simulated run loop and a
 * SimHost, which renders and taps at screen points. centreOnScreen turns a view's centre into such
 * a point. ButtonRecorder acts as the delegate of alerts and sheets and records each index they
 * report. Table-driven tests loop over their cases under SCOPED_TRACE, so a failure names the case
 * that caused it.
 */
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertButton.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarButtonView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "tests/ui/Printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// 320×480 points; kToolbarFrame is a 44-point bar flush with the bottom edge, since 436 + 44 =
// 480.
constexpr Rect kScreen(0, 0, 320, 480);
constexpr Rect kToolbarFrame(0, 436, 320, 44);

// A plain white image of the given size, for buttons whose picture only matters by its size.
std::shared_ptr<const Image> picture(Size size)
{
    ImageContext context(size);
    context.context().setFillColor(Color::whiteColor());
    context.context().fillRect(Rect({0, 0}, size));
    return context.takeImage();
}

// The converted point is taken as window coordinates, so adding the window's frame origin gives
// the screen point that SimHost::tap expects.
Point centreOnScreen(const View& view)
{
    Point inWindow = view.convertPointTo(view.bounds().center(), nullptr);
    Point origin = view.window()->frame().origin;
    return {inWindow.x + origin.x, inWindow.y + origin.y};
}

// A full-screen window in virtual time, holding whatever the test puts in it.
struct Screenful {
    // The window is shown at construction, so tests only add subviews or further windows.
    Screenful()
    {
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
    }
    // Rendering first makes the tap hit the view's current layout rather than a stale frame.
    void tap(const View& view)
    {
        host.render();
        host.tap(centreOnScreen(view));
    }

    // Declared first, so the simulated loop exists before the host and window are made and is
    // destroyed after them.
    ScopedSimulatedRunLoop loop;
    SimHost host;
    std::shared_ptr<Window> window {std::make_shared<Window>(kScreen)};
};

// Remembers the buttons tapped on alerts and sheets.
class ButtonRecorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    // Both callbacks append to one list, so a test sees the count and order of taps whether they
    // came from an alert or a sheet.
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { tapped.push_back(index); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { tapped.push_back(index); }
    std::vector<int> tapped;
};

} // namespace

// Checks where the toolbar places its buttons and how its flexible spaces split the spare width.
TEST(Toolbar, FlexibleSpacesShareTheWidthTheButtonsLeave)
{
    auto back = BarButtonItem::withImage(picture({24, 24}), BarButtonItemStyle::Plain, {});
    auto forward = BarButtonItem::withImage(picture({24, 24}), BarButtonItemStyle::Plain, {});
    auto refresh = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh);
    auto action = BarButtonItem::withSystemItem(BarButtonSystemItem::Action);
    auto space = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    const double margin = Toolbar::edgeMargin;
    // Inner right edge. The browser bar case expects a margin of 6, so right is 314, and its last
    // button starts at 278 and is 36 wide: 278 + 36 = 314.
    const double right = kToolbarFrame.width() - margin;

    struct Case {
        const char* name;
        std::vector<std::shared_ptr<BarButtonItem>> items;
        // Left edges of the buttons (spaces: -1, not checked).
        std::vector<double> lefts;
    } cases[] = {
        // Four buttons 40, 40, 36 and 36 wide, three spaces of (308 - 152 - 48) / 3 = 36.
        {"browser bar", {back, space, forward, space, refresh, space, action}, {6, -1, 98, -1, 190, -1, 278}},
        {"no spaces", {back, forward}, {margin, margin + 40 + Toolbar::itemSpacing}},
        {"one space pushes the rest right", {back, space, action}, {margin, -1, right - 36}},
        {"leading space", {space, action}, {-1, right - 36}},
    };
    // Each case lays out a fresh toolbar, so frames from one case cannot leak into the next.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto toolbar = std::make_shared<Toolbar>(kToolbarFrame);
        toolbar->setItems(test.items);
        toolbar->layoutIfNeeded();
        // One frame per item with spaces included, which is why the sizes must match before
        // indexing.
        auto frames = toolbar->itemFrames();
        ASSERT_EQ(frames.size(), test.items.size());
        std::vector<double> flexibleWidths;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            auto view = toolbar->viewForItemAtIndex(i);
            // A flexible space has a frame but no view; its width is kept to check that all spaces
            // got the same share.
            if (test.items[i]->isFlexibleSpace()) {
                EXPECT_FALSE(view);
                flexibleWidths.push_back(frames[i].width());
                continue;
            }
            ASSERT_TRUE(view);
            EXPECT_EQ(view->frame(), frames[i]);
            EXPECT_DOUBLE_EQ(frames[i].minX(), test.lefts[i]);
            // Vertically centred in the bar: midY is 44 / 2 = 22.
            EXPECT_DOUBLE_EQ(frames[i].midY(), kToolbarFrame.height() / 2);
            if (i > 0) {
                // No overlap: each frame starts at or after the right edge of the item before it,
                // spaces included.
                EXPECT_GE(frames[i].minX(), frames[i - 1].maxX());
            }
        }
        for (double width : flexibleWidths)
            EXPECT_DOUBLE_EQ(width, flexibleWidths.front());
        // Only with a space must the last button reach the right edge; without one the buttons
        // stay packed from the left.
        if (!flexibleWidths.empty()) {
            EXPECT_DOUBLE_EQ(frames.back().maxX(), right);
        }
    }
}

// Disabled buttons, whether disabled at creation or while already on screen, ignore taps, and no
// tap leaves a highlight.
TEST(Toolbar, OnlyEnabledButtonsAnswerTaps)
{
    struct Case {
        const char* name;
        bool enabled;
        bool disableAfterShowing;
        int expectedActions;
    } cases[] = {
        {"enabled", true, false, 1},
        {"disabled", false, false, 0},
        {"disabled while shown", true, true, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Screenful screen;
        int actions = 0;
        // Captures the counter by reference, so every call of the action shows in actions.
        auto item = BarButtonItem::withImage(picture({24, 24}), BarButtonItemStyle::Plain, [&] { ++actions; });
        item->setEnabled(test.enabled);
        auto toolbar = std::make_shared<Toolbar>(kToolbarFrame);
        toolbar->setItems({BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace), item});
        screen.window->addSubview(toolbar);
        screen.host.render();
        // Disabled after the first render, to check that a change made while the bar is on screen
        // also stops taps.
        if (test.disableAfterShowing)
            item->setEnabled(false);
        // Index 1, since item 0 is the flexible space and has no view.
        auto view = toolbar->viewForItemAtIndex(1);
        screen.tap(*view);
        // A tap on the empty part of the bar does nothing either.
        screen.host.tap({40, kToolbarFrame.midY()});
        EXPECT_EQ(actions, test.expectedActions);
        // Whatever the case, the view must not stay highlighted after the tap ends.
        EXPECT_FALSE(view->isHighlighted());
    }
}

// An item's action may call setItems on its own toolbar while that item's tap is being handled.
TEST(Toolbar, AnActionMayReplaceTheItemsOfItsOwnBar)
{
    Screenful screen;
    auto toolbar = std::make_shared<Toolbar>(kToolbarFrame);
    std::function<void()> rebuild;
    int rebuilds = 0;
    // Each call installs a new item whose action is this same function, alternating Stop (odd
    // count) and Refresh (even count), so every tap replaces the item that was tapped.
    rebuild = [&] {
        ++rebuilds;
        toolbar->setItems({BarButtonItem::withSystemItem(
            rebuilds % 2 ? BarButtonSystemItem::Stop : BarButtonSystemItem::Refresh, rebuild)});
    };
    // First call: rebuilds becomes 1, odd, so the bar shows Stop.
    rebuild();
    screen.window->addSubview(toolbar);
    // The view is fetched again before each tap, because the previous tap swapped in a new item.
    screen.tap(*toolbar->viewForItemAtIndex(0));
    screen.tap(*toolbar->viewForItemAtIndex(0));
    // Two taps after the first build: 1 (Stop) → 2 (Refresh) → 3 (Stop).
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(toolbar->items().front()->systemItem(), BarButtonSystemItem::Stop);
}

// A navigation bar lays out the left button and the title, and replacing the button leaves
// subviews the test added alone.
TEST(NavigationBar, ShowsItsItemsButtonAndTitleAndKeepsOtherSubviews)
{
    Screenful screen;
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, NavigationBar::height));
    bar->setBarStyle(BarStyle::Black);
    int done = 0;
    // An empty title, so titleRect starts out empty.
    auto item = std::make_shared<NavigationItem>("");
    bar->setItems({item});
    item->setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Done, [&] { ++done; }));
    auto spinner = std::make_shared<View>(Rect(150, 12, 20, 20));
    // Added by the test rather than by the bar; it must survive the button replacement below.
    bar->addSubview(spinner);
    screen.window->addSubview(bar);
    screen.host.render();

    auto doneView = bar->leftButtonView();
    ASSERT_TRUE(doneView);
    EXPECT_EQ(doneView->frame().minX(), NavigationBar::edgeMargin);
    EXPECT_DOUBLE_EQ(doneView->frame().midY(), NavigationBar::height / 2);
    EXPECT_TRUE(bar->titleRect().isEmpty());

    item->setTitle("A page title");
    screen.host.render();
    Rect title = bar->titleRect();
    EXPECT_FALSE(title.isEmpty());
    // Within a point of the middle of the 320-wide bar.
    EXPECT_NEAR(title.midX(), 160, 1);
    EXPECT_GT(title.minX(), doneView->frame().maxX());

    // A title too long for the middle keeps clear of the button.
    item->setTitle(std::string(80, 'W'));
    screen.host.render();
    EXPECT_GE(bar->titleRect().minX(), doneView->frame().maxX() + NavigationBar::titleSpacing);
    EXPECT_LE(bar->titleRect().maxX(), 320 - NavigationBar::edgeMargin);

    screen.tap(*doneView);
    EXPECT_EQ(done, 1);
    // Setting the same kind of button again replaces the view and leaves the spinner.
    item->setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Done, [&] { done += 10; }));
    screen.host.render();
    // A new view for the new item, even though it is the same kind of system button.
    EXPECT_NE(bar->leftButtonView(), doneView);
    EXPECT_EQ(spinner->superview(), bar);
    screen.tap(*bar->leftButtonView());
    // 1 from the first tap plus 10 from the new action: the old action no longer runs.
    EXPECT_EQ(done, 11);
}

// For each of the three buttons, a fresh alert is shown and tapped once.
TEST(AlertView, TheCancelButtonComesFirstAndEachTapReportsItsIndex)
{
    for (int tapped : {0, 1, 2}) {
        SCOPED_TRACE(tapped);
        Screenful screen;
        auto recorder = std::make_shared<ButtonRecorder>();
        // The cancel title takes index 0 and the others follow in their given order, three buttons
        // in all.
        auto alert = std::make_shared<AlertView>("Whoops", "That page could not be loaded.", recorder, "Cancel",
                                                 std::vector<std::string> {"Call", "Later"});
        ASSERT_EQ(alert->numberOfButtons(), 3);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Call");
        alert->show();
        screen.host.render();
        auto buttons = std::vector {alert->buttonAtIndex(0), alert->buttonAtIndex(1), alert->buttonAtIndex(2)};
        // Stacked, the cancel button at the bottom.
        EXPECT_GT(buttons[0]->frame().minY(), buttons[2]->frame().maxY());
        EXPECT_GT(buttons[2]->frame().minY(), buttons[1]->frame().maxY());

        // Taps the button under test; the recorder must then hold that index alone.
        screen.tap(*buttons[static_cast<std::size_t>(tapped)]);
        EXPECT_EQ(recorder->tapped, std::vector<int> {tapped});
        // After the tap the alert hides and its window goes away, so the test's window is key
        // again and the only visible one.
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(Application::sharedApplication().keyWindow(), screen.window);
        EXPECT_EQ(Application::sharedApplication().visibleWindows().size(), 1u);
    }
}

// The alert's window stays on top even when another full-screen window is made key after it is
// shown.
TEST(AlertView, StandsAboveASecondFullScreenWindowAndTakesTheTapsMeantForIt)
{
    Screenful screen;
    int pageTaps = 0;
    auto page = std::make_shared<Window>(kScreen);
    auto pageButton = BarButtonItem::withTitle("Page", BarButtonItemStyle::Bordered, [&] { ++pageTaps; });
    // A bar at y 218 and 44 high is centred on the 480-high screen (218 + 22 = 240); spaces on
    // both sides centre the Page button horizontally.
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 218, 320, 44));
    toolbar->setItems({BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace), pageButton,
                       BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace)});
    page->addSubview(toolbar);
    page->makeKeyAndVisible();

    auto recorder = std::make_shared<ButtonRecorder>();
    // One button, in the middle of the screen, over the page's button.
    auto alert = std::make_shared<AlertView>("", "", recorder, "Ok", std::vector<std::string> {});
    alert->show();
    // And a window brought forward later still stays below it.
    page->makeKeyAndVisible();
    screen.host.render();
    // The last visible window is the one above all others.
    EXPECT_EQ(Application::sharedApplication().visibleWindows().back(), alert->alertWindow());

    Point centre = centreOnScreen(*alert->buttonAtIndex(0));
    // Precondition: the alert's button must lie over the page button, or the taps below would
    // prove nothing.
    ASSERT_TRUE(toolbar->convertRectTo(toolbar->viewForItemAtIndex(1)->frame(), nullptr).contains(centre));
    // The first tap reaches the alert alone; it dismisses the alert and leaves page as key window.
    screen.host.tap(centre);
    EXPECT_EQ(recorder->tapped, std::vector<int> {0});
    EXPECT_EQ(pageTaps, 0);
    EXPECT_EQ(Application::sharedApplication().keyWindow(), page);
    // With the alert gone, the same point now reaches the page button.
    screen.host.tap(centre);
    EXPECT_EQ(pageTaps, 1);
}

// Button numbering: destructive first, then the others in order, then cancel.
TEST(ActionSheet, ButtonsAreNumberedDestructiveOthersThenCancel)
{
    struct Case {
        const char* name;
        std::string destructive;
        std::vector<std::string> others;
        std::string cancel;
        std::vector<std::string> titlesInOrder;
        // -1 means that kind of button is absent.
        int destructiveIndex;
        int firstOtherIndex;
        int cancelIndex;
    } cases[] = {
        {"browser sheet",
         "",
         {"Launch Safari", "Email link"},
         "Cancel",
         {"Launch Safari", "Email link", "Cancel"},
         -1,
         0,
         2},
        {"all three kinds", "Delete", {"Keep"}, "Cancel", {"Delete", "Keep", "Cancel"}, 0, 1, 2},
        {"no cancel", "Delete", {"Keep", "Share"}, "", {"Delete", "Keep", "Share"}, 0, 1, -1},
        {"cancel only", "", {}, "Cancel", {"Cancel"}, -1, -1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // No delegate and never shown: only numbering and titles are checked.
        ActionSheet sheet("", {}, test.cancel, test.destructive, test.others);
        std::vector<std::string> titles;
        for (int i = 0; i < sheet.numberOfButtons(); ++i)
            titles.push_back(sheet.buttonTitleAtIndex(i));
        EXPECT_EQ(titles, test.titlesInOrder);
        EXPECT_EQ(sheet.destructiveButtonIndex(), test.destructiveIndex);
        EXPECT_EQ(sheet.firstOtherButtonIndex(), test.firstOtherIndex);
        EXPECT_EQ(sheet.cancelButtonIndex(), test.cancelIndex);
    }
}

// The sheet slides up from the bottom, reports the one tap, ignores taps while it slides away, and
// is then gone.
TEST(ActionSheet, SlidesUpFromTheToolbarAndAwayAfterATapThatItReports)
{
    for (int tapped : {0, 1, 2}) {
        SCOPED_TRACE(tapped);
        Screenful screen;
        auto toolbar = std::make_shared<Toolbar>(kToolbarFrame);
        screen.window->addSubview(toolbar);
        auto recorder = std::make_shared<ButtonRecorder>();
        auto sheet = std::make_shared<ActionSheet>("", recorder, "Cancel", "",
                                                   std::vector<std::string> {"Launch Safari", "Email link"});
        sheet->showFromToolbar(*toolbar);
        Rect shown = sheet->frame();
        // The model frame is at its final place at once, resting on the screen's bottom edge,
        // while the presentation frame still starts just below the screen.
        EXPECT_DOUBLE_EQ(shown.maxY(), 480);
        EXPECT_DOUBLE_EQ(sheet->layer().presentationValues().frame().minY(), 480);
        // After one slide duration of virtual time, the presentation frame has caught up with the
        // model frame.
        screen.loop->advanceBy(ActionSheet::slideDuration);
        EXPECT_EQ(sheet->layer().presentationValues().frame(), shown);
        EXPECT_EQ(Application::sharedApplication().visibleWindows().back(), sheet->sheetWindow());

        screen.tap(*sheet->buttonAtIndex(tapped));
        EXPECT_EQ(recorder->tapped, std::vector<int> {tapped});
        EXPECT_EQ(Application::sharedApplication().keyWindow(), screen.window);
        // Sliding away it takes no more taps.
        screen.host.tap(centreOnScreen(*sheet->buttonAtIndex(0)));
        EXPECT_EQ(recorder->tapped.size(), 1u);
        // Only after the slide-out time has passed is the sheet hidden and its window gone.
        screen.loop->advanceBy(ActionSheet::slideDuration);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(Application::sharedApplication().visibleWindows().size(), 1u);
    }
}
