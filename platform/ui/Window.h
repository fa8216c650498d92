#pragma once

#include "platform/ui/View.h"

namespace platform {

class Event;

// Stacking levels of windows: a higher level stands above every window of a lower one.
using WindowLevel = double;
constexpr WindowLevel WindowLevelNormal = 0;
constexpr WindowLevel WindowLevelStatusBar = 1000;
constexpr WindowLevel WindowLevelAlert = 2000;

// The top of a view tree, placed on the screen (its frame is in screen points). Windows start
// hidden; the application lists every window and knows the key window, which gets the keyboard.
class Window : public View {
public:
    explicit Window(const Rect& frame = {});
    ~Window() override;

    WindowLevel windowLevel() const { return m_windowLevel; }
    void setWindowLevel(WindowLevel level);

    // Shows the window above the others of its level and makes it the key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // Delivers the touches of an event to their views.
    void sendEvent(const Event& event);

    Responder* firstResponder() const { return m_firstResponder; }

    Responder* nextResponder() const override;

private:
    friend class View;
    void setFirstResponder(Responder* responder) { m_firstResponder = responder; }

    WindowLevel m_windowLevel {WindowLevelNormal};
    Responder* m_firstResponder {nullptr};
};

} // namespace platform
