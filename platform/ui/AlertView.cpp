/*
 * Shows an alert box with a wrapped title and message above its buttons, centred on the main
 * screen in a dimmed, alert-level window. show creates the buttons, sizes the box from its texts
 * and button count, opens and keys the window, and records the alert in a static list that keeps
 * it alive. A button tap tells the delegate first; dismiss then undoes all of that and gives key
 * status back to the earlier key window. buttonsTop, preferredHeight, layoutSubviews and drawRect
 * all stack the texts the same way, so spacing must change in all of them together.
 */
#include "platform/ui/AlertView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/AlertButton.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double cornerRadius = 10;
constexpr double textSpacing = 8;
constexpr Color boxColor = Color::colorWithRGBA(0.04, 0.1, 0.3, 0.88);
constexpr Color boxBorderColor = Color::colorWithWhite(1, 0.85);
constexpr Color dimmingColor = Color::colorWithWhite(0, 0.4);
constexpr Color textShadowColor = Color::colorWithWhite(0, 0.5);

// Alerts on screen, which keep themselves until they are dismissed.
std::vector<std::shared_ptr<AlertView>>& shownAlerts()
{
    // Strong references here keep a shown alert alive even after the caller drops its own; dismiss
    // removes the entry.
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

double textWidth()
{
    return AlertView::width - 2 * AlertView::padding;
}

Size wrappedSize(const std::string& text, const Font& font)
{
    // An empty text takes no room, and both buttonsTop and drawRect then skip its spacing.
    if (text.empty())
        return {0, 0};
    // Text wraps at word boundaries within the box width less padding on both sides (284 − 32 =
    // 252 points), with no height limit.
    return TextLayout::sizeWithFont(text, font, {textWidth(), TextLayout::unbounded}, LineBreakMode::WordWrap);
}

Font titleFont()
{
    return Font::boldSystemFontOfSize(AlertView::titleFontSize);
}

Font messageFont()
{
    return Font::systemFontOfSize(AlertView::messageFontSize);
}

} // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
    , m_message(std::move(message))
    , m_delegate(std::move(delegate))
{
    setOpaque(false);
    // An empty cancel title means no cancel button; otherwise the cancel button takes index 0 and
    // the others follow.
    m_hasCancelButton = !cancelButtonTitle.empty();
    if (m_hasCancelButton)
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
    for (auto& title : otherButtonTitles)
        m_buttonTitles.push_back(std::move(title));
}

AlertView::~AlertView() = default;

std::shared_ptr<AlertButton> AlertView::buttonAtIndex(int index) const
{
    // Buttons exist only while the alert is shown, so this returns null before show, after dismiss
    // and for any out-of-range index.
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return nullptr;
    return m_buttons[static_cast<std::size_t>(index)];
}

double AlertView::buttonsTop() const
{
    double top = padding;
    // Example: a 22-point title and a 40-point message put the first button row at 16 + 30 + 48 +
    // 8 = 102 points.
    if (Size size = wrappedSize(m_title, titleFont()); size.height > 0)
        top += size.height + textSpacing;
    if (Size size = wrappedSize(m_message, messageFont()); size.height > 0)
        top += size.height + textSpacing;
    return top + textSpacing;
}

double AlertView::preferredHeight() const
{
    // Two buttons stand side by side; any other number is stacked.
    int rows = numberOfButtons() == 2 ? 1 : numberOfButtons();
    // Example: three stacked buttons take 3 × 43 + 2 × 8 = 145 points, while two share one row of
    // 43. With no buttons the max keeps the spacing count at zero, so they add nothing.
    double buttons = rows * AlertButton::height + std::max(0, rows - 1) * buttonSpacing;
    return buttonsTop() + buttons + padding;
}

void AlertView::show()
{
    // Calling show again does nothing while the window exists.
    if (m_window)
        return;
    // shared_from_this needs the alert to be owned by a shared_ptr already when show is called.
    auto protectedThis = std::static_pointer_cast<AlertView>(shared_from_this());
    for (int index = 0; index < numberOfButtons(); ++index) {
        AlertButtonKind kind = index == cancelButtonIndex() ? AlertButtonKind::Cancel : AlertButtonKind::Normal;
        auto button = std::make_shared<AlertButton>(buttonTitleAtIndex(index), kind,
                                                    [weakThis = std::weak_ptr<AlertView>(protectedThis), index] {
                                                        if (auto alert = weakThis.lock())
                                                            alert->buttonTapped(index);
                                                    });
        m_buttons.push_back(button);
        addSubview(std::move(button));
    }

    Rect screen = Screen::main().bounds();
    double height = preferredHeight();
    // The box is centred and rounded to whole points. Only the box height is fixed here;
    // layoutSubviews places the buttons inside it.
    setFrame(Rect(std::round(screen.midX() - width / 2), std::round(screen.midY() - height / 2), width, height));

    m_window = std::make_shared<Window>(screen);
    m_window->setWindowLevel(WindowLevelAlert);
    m_window->setBackgroundColor(dimmingColor);
    m_window->addSubview(protectedThis);
    // The earlier key window is remembered weakly, so dismiss can hand key status back without
    // keeping that window alive.
    if (auto key = Application::sharedApplication().keyWindow())
        m_previousKeyWindow = key;
    m_window->makeKeyAndVisible();
    shownAlerts().push_back(protectedThis);
}

void AlertView::dismiss()
{
    if (!m_window)
        return;
    // Keeps the alert alive to the end of this call, even when erasing it from the list below
    // drops its last other owner.
    auto protectedThis = std::static_pointer_cast<AlertView>(shared_from_this());
    // Read while the window is still held and shown, before it is hidden and released.
    bool wasKey = m_window->isKeyWindow();
    removeFromSuperview();
    m_window->setHidden(true);
    m_window.reset();
    // Each show makes the buttons afresh, so they are removed and forgotten here.
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    // Key status goes back only if the alert's window held it and the earlier key window still
    // exists.
    if (auto previous = m_previousKeyWindow.lock(); previous && wasKey)
        previous->makeKeyWindow();
    std::erase(shownAlerts(), protectedThis);
}

void AlertView::buttonTapped(int index)
{
    // The delegate hears the tap while the alert is still shown. If the delegate dismisses the
    // alert itself, the dismiss below returns at once.
    auto protectedThis = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->alertViewClickedButtonAtIndex(*this, index);
    dismiss();
}

void AlertView::layoutSubviews()
{
    double top = buttonsTop();
    double inner = width - 2 * padding;
    // Two buttons share one row with index 0 on the left, so a cancel button sits to the left of
    // the other.
    if (m_buttons.size() == 2) {
        double half = (inner - buttonSpacing) / 2;
        m_buttons[0]->setFrame(Rect(padding, top, half, AlertButton::height));
        m_buttons[1]->setFrame(Rect(padding + half + buttonSpacing, top, half, AlertButton::height));
        return;
    }
    // Stacked, the cancel button at the bottom.
    std::size_t row = 0;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (static_cast<int>(i) == cancelButtonIndex())
            continue;
        m_buttons[i]->setFrame(
            Rect(padding, top + row++ * (AlertButton::height + buttonSpacing), inner, AlertButton::height));
    }
    // The cancel button (index 0) is placed after the loop, so it takes the row below the others.
    // With a cancel and two others, the others fill rows 0 and 1 and cancel goes to top + 2 × 51.
    if (m_hasCancelButton && !m_buttons.empty())
        m_buttons[0]->setFrame(
            Rect(padding, top + row * (AlertButton::height + buttonSpacing), inner, AlertButton::height));
}

void AlertView::drawRect(GraphicsContext& context, const Rect&)
{
    // Inset by one point, so the outer half of the two-point border still falls inside the bounds.
    Rect box = bounds().insetBy(1, 1);
    context.beginPath();
    context.addRoundedRect(box, cornerRadius);
    context.setFillColor(boxColor);
    context.fillPath();
    context.beginPath();
    context.addRoundedRect(box, cornerRadius);
    context.setLineWidth(2);
    context.setStrokeColor(boxBorderColor);
    context.strokePath();

    double top = padding;
    // Draws each non-empty text with its shadow one point higher, then moves top down by the same
    // amount buttonsTop adds.
    auto drawText = [&](const std::string& text, const Font& font) {
        Size size = wrappedSize(text, font);
        if (size.height <= 0)
            return;
        Rect rect(padding, top, textWidth(), size.height);
        context.setFillColor(textShadowColor);
        context.drawTextInRect(text, rect.offsetBy(0, -1), font, LineBreakMode::WordWrap, TextAlignment::Center);
        context.setFillColor(Color::whiteColor());
        context.drawTextInRect(text, rect, font, LineBreakMode::WordWrap, TextAlignment::Center);
        top += size.height + textSpacing;
    };
    drawText(m_title, titleFont());
    drawText(m_message, messageFont());
}

} // namespace platform
