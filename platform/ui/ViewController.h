#pragma once

#include "platform/ui/Responder.h"

#include <memory>

namespace platform {

class View;

// Manages one view: loads it on first use and hears when it comes and goes. Whoever shows or hides
// the view calls the appear and disappear hooks.
class ViewController : public Responder {
public:
    ViewController() = default;
    ~ViewController() override;

    // The view, loaded (loadView, then viewDidLoad) on first use.
    std::shared_ptr<View> view();
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return m_view != nullptr; }

    // Makes the view; the default is a plain view filling the screen's application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}

    // The view's superview.
    Responder* nextResponder() const override;

private:
    std::shared_ptr<View> m_view;
};

} // namespace platform
