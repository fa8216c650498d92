#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlertButton;
class AlertView;
class Window;

// Hears which button of an alert was tapped. Not owned by the alert.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) = 0;
};

// A message with buttons, shown above everything in a window of its own until a button is tapped.
// Button indices: the cancel button first (when there is one), then the others in order. A shown
// alert keeps itself alive until it is dismissed.
class AlertView : public View {
public:
    static constexpr double width = 284;
    static constexpr double padding = 16;
    static constexpr double buttonSpacing = 8;
    static constexpr double titleFontSize = 18;
    static constexpr double messageFontSize = 16;

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);
    ~AlertView() override;

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    const std::string& buttonTitleAtIndex(int index) const
    {
        return m_buttonTitles.at(static_cast<std::size_t>(index));
    }
    // -1 without a cancel button.
    int cancelButtonIndex() const { return m_hasCancelButton ? 0 : -1; }
    int firstOtherButtonIndex() const { return m_hasCancelButton ? 1 : 0; }
    std::shared_ptr<AlertButton> buttonAtIndex(int index) const;

    // Centres the alert on the screen in a window above every other and makes that window key.
    void show();
    bool isVisible() const { return m_window != nullptr; }
    // Takes the alert off the screen without telling the delegate; the key window goes back.
    void dismiss();
    // The window the alert is shown in, while it is.
    const std::shared_ptr<Window>& alertWindow() const { return m_window; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    void layoutSubviews() override;

private:
    void buttonTapped(int index);
    // Height of the alert for its texts and buttons, and where the buttons begin.
    double buttonsTop() const;
    double preferredHeight() const;

    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttonTitles;
    bool m_hasCancelButton {false};
    std::vector<std::shared_ptr<AlertButton>> m_buttons;
    std::shared_ptr<Window> m_window;
    std::weak_ptr<Window> m_previousKeyWindow;
};

} // namespace platform
