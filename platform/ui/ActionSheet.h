#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class ActionSheet;
class AlertButton;
class Toolbar;
class Window;

// Hears which button of an action sheet was tapped. Not owned by the sheet.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) = 0;
};

// A choice of actions that slides up from the bottom of the screen over a dimmed screen, in a window
// above every other, and slides away when a button is tapped. Button indices: the destructive
// button first (when there is one), then the others in order, the cancel button last. A shown sheet
// keeps itself alive until it has slid away.
class ActionSheet : public View {
public:
    static constexpr double slideDuration = 0.3;
    static constexpr double padding = 16;
    static constexpr double buttonSpacing = 8;
    // Extra room that sets the cancel button apart.
    static constexpr double cancelGap = 8;
    static constexpr double titleFontSize = 13;

    // An empty title, cancel or destructive title means none.
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);
    ~ActionSheet() override;

    const std::string& title() const { return m_title; }
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    const std::string& buttonTitleAtIndex(int index) const
    {
        return m_buttonTitles.at(static_cast<std::size_t>(index));
    }
    // -1 when there is none.
    int destructiveButtonIndex() const { return m_hasDestructiveButton ? 0 : -1; }
    int cancelButtonIndex() const { return m_hasCancelButton ? numberOfButtons() - 1 : -1; }
    int firstOtherButtonIndex() const;
    std::shared_ptr<AlertButton> buttonAtIndex(int index) const;

    // Slides the sheet up over the toolbar, from the bottom of the toolbar's screen.
    void showFromToolbar(Toolbar& toolbar);
    void showInView(View& view);
    bool isVisible() const { return m_window != nullptr; }
    // Slides the sheet away without telling the delegate.
    void dismiss(bool animated = true);
    const std::shared_ptr<Window>& sheetWindow() const { return m_window; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    void layoutSubviews() override;

private:
    void buttonTapped(int index);
    void removeFromScreen();
    double titleHeight() const;
    double preferredHeight() const;

    std::string m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    bool m_hasCancelButton {false};
    bool m_hasDestructiveButton {false};
    std::vector<std::shared_ptr<AlertButton>> m_buttons;
    std::shared_ptr<Window> m_window;
    std::weak_ptr<Window> m_previousKeyWindow;
    bool m_dismissing {false};
};

} // namespace platform
