/*
 * Makes a view the root of its own tree and registers it with the application, which orders
 * windows and tracks the key window. Each touch of an event goes to the nearest enclosing scroll
 * view with scrolling enabled, or else to its view or the window, by its phase.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"

namespace platform {

namespace {

// The innermost scroll view holding the view (or being it): it sees the view's touches first.
ScrollView* enclosingScrollView(View* view)
{
    // The view itself is checked first, and scroll views with scrolling disabled are passed over.
    for (; view; view = view->superview().get()) {
        if (auto* scrollView = dynamic_cast<ScrollView*>(view); scrollView && scrollView->isScrollEnabled())
            return scrollView;
    }
    return nullptr;
}

} // namespace

Window::Window(const Rect& frame)
    : View(frame)
{
    m_window = this;
    setHidden(true);
    Application::shared().registerWindow(*this);
}

Window::~Window()
{
    Application::shared().unregisterWindow(*this);
    // Our subviews are released by ~View; those kept elsewhere must not point at us meanwhile.
    for (auto& subview : subviews())
        subview->moveToWindow(nullptr);
    m_firstResponder = nullptr;
    m_window = nullptr;
}

void Window::setWindowLevel(WindowLevel level)
{
    if (m_windowLevel == level)
        return;
    m_windowLevel = level;
    requestRedraw();
}

void Window::makeKeyAndVisible()
{
    Application::shared().orderFront(*this);
    setHidden(false);
    makeKeyWindow();
    requestRedraw();
}

void Window::makeKeyWindow()
{
    Application::shared().setKeyWindow(this);
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

void Window::sendEvent(const Event& event)
{
    // Keeps the window alive through delivery if a handler drops its last other owner; requires a
    // shared_ptr to own the window.
    auto protectedThis = shared_from_this();
    for (auto& touch : event.touchesForWindow(*this)) {
        auto view = touch->view();
        if (auto* scrollView = enclosingScrollView(view.get())) {
            // The scroll view takes the whole touch; the touched view gets no calls for it.
            scrollView->handleTouch(touch);
            continue;
        }
        // A touch with no view goes to the window itself.
        Responder* target = view ? static_cast<Responder*>(view.get()) : this;
        // Each touch is sent alone in a one-element set, so simultaneous touches arrive as
        // separate calls.
        TouchSet touches;
        touches.add(touch);
        switch (touch->phase()) {
        case TouchPhase::Began: target->touchesBegan(touches, event); break;
        case TouchPhase::Moved:
        // Stationary touches are reported as moves.
        case TouchPhase::Stationary: target->touchesMoved(touches, event); break;
        case TouchPhase::Ended: target->touchesEnded(touches, event); break;
        case TouchPhase::Cancelled: target->touchesCancelled(touches, event); break;
        }
    }
}

Responder* Window::nextResponder() const
{
    return &Application::shared();
}

} // namespace platform
