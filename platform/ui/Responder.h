#pragma once

#include <string_view>

namespace platform {

class Event;
class TouchSet;

// Something that takes part in the responder chain: views, view controllers, windows and the
// application. Touch handlers not overridden pass the touches on to the next responder.
class Responder {
public:
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // Keyboard focus: the first responder of the key window gets the typed text.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // Text typed while this responder has the keyboard; Return arrives as "\n".
    virtual void insertText(std::string_view) {}
    virtual void deleteBackward() {}

    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
};

} // namespace platform
