/*
 * Shows a sheet of buttons that rises from the bottom of the screen in its own alert-level window
 * over a dimmed background. The constructor orders the titles: destructive, the others, then
 * cancel. showInView builds one AlertButton per title, makes the window key and animates the sheet
 * in. A tap reaches buttonTapped, which tells the delegate and calls dismiss. dismiss hands back
 * the key window and slides the sheet away, and removeFromScreen tears down the window and
 * buttons.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/animation/ViewAnimation.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/AlertButton.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr Color sheetTopColor = Color::colorWithRGBA(0.2, 0.22, 0.27, 0.92);
constexpr Color sheetBottomColor = Color::colorWithRGBA(0.05, 0.06, 0.08, 0.92);
constexpr Color dimmingColor = Color::colorWithWhite(0, 0.4);
constexpr Color titleColor = Color::colorWithWhite(0.85);
constexpr const char* slideUpAnimationID = "ActionSheetSlideUp";
constexpr const char* slideDownAnimationID = "ActionSheetSlideDown";

// Sheets on screen or sliding away, which keep themselves until they are gone.
std::vector<std::shared_ptr<ActionSheet>>& shownSheets()
{
    // These strong references keep a sheet alive from showing until removal, while buttons and
    // animation handlers hold it only weakly.
    static std::vector<std::shared_ptr<ActionSheet>> sheets;
    return sheets;
}

Font titleFont()
{
    return Font::systemFontOfSize(ActionSheet::titleFontSize);
}

} // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                         std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
    , m_delegate(std::move(delegate))
{
    setOpaque(false);
    // An empty title means no such button. Example: destructive "Delete", others {"Copy"} and
    // cancel "Cancel" give titles at 0, 1 and 2.
    m_hasDestructiveButton = !destructiveButtonTitle.empty();
    if (m_hasDestructiveButton)
        m_buttonTitles.push_back(std::move(destructiveButtonTitle));
    for (auto& title : otherButtonTitles)
        m_buttonTitles.push_back(std::move(title));
    m_hasCancelButton = !cancelButtonTitle.empty();
    if (m_hasCancelButton)
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
}

ActionSheet::~ActionSheet() = default;

int ActionSheet::firstOtherButtonIndex() const
{
    // The first other button comes after the destructive one when there is one. The result is -1
    // when that position is past the last button or holds the cancel button.
    int first = m_hasDestructiveButton ? 1 : 0;
    return first < numberOfButtons() && first != cancelButtonIndex() ? first : -1;
}

std::shared_ptr<AlertButton> ActionSheet::buttonAtIndex(int index) const
{
    // Out-of-range indices return null, including every index before the sheet is shown, while
    // m_buttons is still empty.
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return nullptr;
    return m_buttons[static_cast<std::size_t>(index)];
}

double ActionSheet::titleHeight() const
{
    // A sheet without a title gives the title no space, so the height and layout skip the title
    // block and its spacing.
    if (m_title.empty())
        return 0;
    // Measured at the screen's width less padding on each side, wrapped by word, with unbounded
    // height.
    double width = Screen::size.width - 2 * padding;
    return TextLayout::sizeWithFont(m_title, titleFont(), {width, TextLayout::unbounded}, LineBreakMode::WordWrap)
        .height;
}

double ActionSheet::preferredHeight() const
{
    double height = padding;
    if (double title = titleHeight(); title > 0)
        height += title + buttonSpacing;
    int count = numberOfButtons();
    // Example: three buttons add three button heights and two spacings. With no buttons, the gap
    // count is clamped at zero.
    height += count * AlertButton::height + std::max(0, count - 1) * buttonSpacing;
    // The extra gap before the cancel button applies only when other buttons come before it, as in
    // layoutSubviews.
    if (m_hasCancelButton && count > 1)
        height += cancelGap;
    return height + padding;
}

void ActionSheet::showFromToolbar(Toolbar& toolbar)
{
    showInView(toolbar);
}

void ActionSheet::showInView(View& view)
{
    // A sheet already in a window is not shown again.
    if (m_window)
        return;
    auto protectedThis = std::static_pointer_cast<ActionSheet>(shared_from_this());
    for (int index = 0; index < numberOfButtons(); ++index) {
        AlertButtonKind kind = index == cancelButtonIndex() ? AlertButtonKind::Cancel
            : index == destructiveButtonIndex()             ? AlertButtonKind::Destructive
                                                            : AlertButtonKind::Normal;
        auto button = std::make_shared<AlertButton>(buttonTitleAtIndex(index), kind,
                                                    [weakThis = std::weak_ptr<ActionSheet>(protectedThis), index] {
                                                        if (auto sheet = weakThis.lock())
                                                            sheet->buttonTapped(index);
                                                    });
        m_buttons.push_back(button);
        addSubview(std::move(button));
    }

    // The sheet rises from the bottom of the screen the view is on.
    Rect screen = Screen::main().bounds();
    double bottom = screen.maxY();
    // When the view is in a window, the sheet starts at that window's bottom edge instead of the
    // screen's.
    if (auto* window = view.window())
        bottom = window->frame().maxY();
    double height = preferredHeight();
    // The sheet is placed just below the bottom edge first, so the animated frame change below
    // lifts it into view.
    setFrame(Rect(screen.minX(), bottom, screen.width(), height));

    m_window = std::make_shared<Window>(screen);
    m_window->setWindowLevel(WindowLevelAlert);
    m_window->setBackgroundColor(Color::clearColor());
    m_window->addSubview(protectedThis);
    // Held weakly, so dismiss can hand key status back only if that window still exists.
    m_previousKeyWindow = Application::sharedApplication().keyWindow();
    m_window->makeKeyAndVisible();
    shownSheets().push_back(protectedThis);

    // Both changes inside the begin/commit pair animate together: the sheet rises by its height
    // while the window fades to the dimming color.
    ViewAnimation::beginAnimations(slideUpAnimationID);
    ViewAnimation::setAnimationDuration(slideDuration);
    ViewAnimation::setAnimationCurve(ViewAnimationCurve::EaseOut);
    setFrame(Rect(screen.minX(), bottom - height, screen.width(), height));
    m_window->setBackgroundColor(dimmingColor);
    ViewAnimation::commitAnimations();
}

void ActionSheet::buttonTapped(int index)
{
    // Taps during the slide-down are ignored, so the delegate hears at most one tap per showing.
    if (m_dismissing)
        return;
    // Keeps the sheet alive through the delegate call, which may drop the caller's reference.
    auto protectedThis = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->actionSheetClickedButtonAtIndex(*this, index);
    dismiss();
}

void ActionSheet::dismiss(bool animated)
{
    if (!m_window || m_dismissing)
        return;
    // Set first, so a second dismiss or a tap during the slide-down does nothing.
    m_dismissing = true;
    // Taps are over; the key window goes back at once.
    m_window->setUserInteractionEnabled(false);
    // Key status goes back only if this window still has it and the previous window still exists.
    if (auto previous = m_previousKeyWindow.lock(); previous && m_window->isKeyWindow())
        previous->makeKeyWindow();
    if (!animated) {
        removeFromScreen();
        return;
    }
    ViewAnimation::beginAnimations(slideDownAnimationID);
    ViewAnimation::setAnimationDuration(slideDuration);
    ViewAnimation::setAnimationCurve(ViewAnimationCurve::EaseIn);
    ViewAnimation::setAnimationDelegate(weak_from_this());
    ViewAnimation::setAnimationDidStopHandler(
        [weakThis = std::weak_ptr<ActionSheet>(std::static_pointer_cast<ActionSheet>(shared_from_this()))](
            const std::string&, bool, const std::any&) {
            if (auto sheet = weakThis.lock())
                sheet->removeFromScreen();
        });
    // Slides down by its own height, back to just below the edge where it started.
    setFrame(frame().offsetBy(0, frame().height()));
    m_window->setBackgroundColor(Color::clearColor());
    ViewAnimation::commitAnimations();
}

void ActionSheet::removeFromScreen()
{
    if (!m_window)
        return;
    // Keeps the sheet alive while it erases itself from shownSheets, which may hold its last
    // strong reference.
    auto protectedThis = std::static_pointer_cast<ActionSheet>(shared_from_this());
    removeFromSuperview();
    m_window->setHidden(true);
    m_window.reset();
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    // Cleared together with the window and buttons, so a later showInView builds everything again.
    m_dismissing = false;
    std::erase(shownSheets(), protectedThis);
}

void ActionSheet::layoutSubviews()
{
    double width = bounds().width() - 2 * padding;
    double top = padding;
    if (double title = titleHeight(); title > 0)
        top += title + buttonSpacing;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // As in preferredHeight, the gap goes before the cancel button only when it is not the
        // first button.
        if (static_cast<int>(i) == cancelButtonIndex() && i > 0)
            top += cancelGap;
        m_buttons[i]->setFrame(Rect(padding, top, width, AlertButton::height));
        top += AlertButton::height + buttonSpacing;
    }
}

void ActionSheet::drawRect(GraphicsContext& context, const Rect&)
{
    Rect bounds = this->bounds();
    context.saveGState();
    context.clipToRect(bounds);
    // The gradient runs from the top to the bottom of the bounds and extends past both ends,
    // limited by the clip.
    context.drawLinearGradient(Gradient({sheetTopColor, sheetBottomColor}), {0, bounds.minY()}, {0, bounds.maxY()},
                               GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    context.setFillColor(Color::whiteColor().colorWithAlphaComponent(0.3));
    // Draws a line one unit high of translucent white along the top edge.
    context.fillRect(Rect(bounds.minX(), bounds.minY(), bounds.width(), 1));
    context.restoreGState();
    if (m_title.empty())
        return;
    context.setFillColor(titleColor);
    // The title is drawn centered in the box that titleHeight measured, the same space
    // layoutSubviews leaves above the first button.
    context.drawTextInRect(m_title, Rect(padding, padding, bounds.width() - 2 * padding, titleHeight()), titleFont(),
                           LineBreakMode::WordWrap, TextAlignment::Center);
}

} // namespace platform
