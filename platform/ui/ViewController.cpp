/*
 * Keeps the controller's view and the view's back-pointer to its controller in step: setView links
 * the new view and unlinks the old one, and the destructor unlinks. view() loads the view lazily
 * on first call.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform {

ViewController::~ViewController()
{
    // Cleared only while the view still points at this controller, since it may since belong to
    // another.
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
}

std::shared_ptr<View> ViewController::view()
{
    if (!m_view) {
        loadView();
        // A loadView override that sets no view still gets a plain application-frame view, so
        // view() never returns null.
        if (!m_view)
            setView(std::make_shared<View>(Screen::main().applicationFrame()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view == view)
        return;
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void ViewController::loadView()
{
    setView(std::make_shared<View>(Screen::main().applicationFrame()));
}

Responder* ViewController::nextResponder() const
{
    if (!m_view)
        return nullptr;
    // Null when no view is loaded or the view has no superview.
    return m_view->superview().get();
}

} // namespace platform
