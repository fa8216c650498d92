/*
 * Tracks the program's windows and key window, delivers touches and typed text to them, reports
 * the status bar frame and hands links to other programs. Windows register, unregister, move to
 * the front and take key status through private calls meant for Window. The list keeps raw
 * pointers and turns them into shared ones only while something else still owns each window. Links
 * pass a scheme check and then go to a replaceable opener, which defaults to GIO's default
 * handler.
 */
#include "platform/ui/Application.h"

#include "platform/base/Log.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace platform {

namespace {

constexpr double statusBarHeight = 20;

// Schemes a phone hands to other programs: web, mail, telephone, text messages and the store.
constexpr std::array<std::string_view, 7> openableSchemes {"http", "https", "mailto",   "tel",
                                                           "sms",  "itms",  "itms-apps"};
// Store links have no handler on a desktop; their web form opens the store's page in a browser.
constexpr std::array<std::string_view, 2> storeSchemes {"itms", "itms-apps"};

bool contains(const auto& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// Starts with the GIO opener, so openURL works before anyone calls setURLOpener.
Application::Application()
    : m_urlOpener(&Application::openWithDefaultHandler)
{
}

void Application::finishLaunching()
{
    // Copying the delegate keeps it alive through the call, even if the callback replaces it.
    if (auto delegate = m_delegate)
        delegate->applicationDidFinishLaunching(*this);
}

void Application::terminate()
{
    if (auto delegate = m_delegate)
        delegate->applicationWillTerminate(*this);
}

std::shared_ptr<Window> Application::keyWindow() const
{
    if (!m_keyWindow)
        return nullptr;
    // Only a raw pointer is kept, so the lock yields the window only while some owner still holds
    // it; otherwise this returns null.
    return std::static_pointer_cast<Window>(m_keyWindow->weak_from_this().lock());
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::vector<std::shared_ptr<Window>> windows;
    for (auto* window : m_windows) {
        // Windows whose last owner is gone are left out.
        if (auto shared = std::static_pointer_cast<Window>(window->weak_from_this().lock()))
            windows.push_back(std::move(shared));
    }
    // The stable sort keeps the bring-forward order within each level, so the window ordered front
    // last is on top of its level.
    std::stable_sort(windows.begin(), windows.end(),
                     [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
    return windows;
}

std::vector<std::shared_ptr<Window>> Application::visibleWindows() const
{
    auto all = windows();
    std::erase_if(all, [](auto& window) { return window->isHidden(); });
    return all;
}

Rect Application::statusBarFrame() const
{
    if (m_statusBarHidden)
        return Rect();
    // The bar spans the main screen's width at a fixed 20 points.
    return Rect(0, 0, Screen::main().bounds().size.width, statusBarHeight);
}

void Application::setStatusBarHidden(bool hidden)
{
    if (m_statusBarHidden == hidden)
        return;
    m_statusBarHidden = hidden;
    Screen::main().setNeedsRedraw();
}

bool Application::canOpenURL(const URL& url) const
{
    // The scheme must match an entry in the list exactly.
    return contains(openableSchemes, url.scheme());
}

bool Application::openURL(const URL& url)
{
    if (!canOpenURL(url)) {
        logf("Refusing to open %s: the scheme \"%s\" is not handed to other programs", url.absoluteString().c_str(),
             url.scheme().c_str());
        return false;
    }
    // Also fails when the opener has been set to an empty function.
    return m_urlOpener && m_urlOpener(url);
}

Application::URLOpener Application::setURLOpener(URLOpener opener)
{
    // Returning the old opener lets a test put it back afterwards.
    auto previous = std::move(m_urlOpener);
    m_urlOpener = std::move(opener);
    return previous;
}

std::string Application::addressToHandOver(const URL& url)
{
    std::string uri = url.absoluteString();
    GPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(url.scheme().c_str()));
    // Example: a link with scheme "itms-apps" and rest "://x", with no handler for that scheme,
    // goes out as "https" + "://x".
    if (!handler && contains(storeSchemes, url.scheme()))
        uri = "https" + uri.substr(url.scheme().size());
    return uri;
}

bool Application::openWithDefaultHandler(const URL& url)
{
    std::string uri = addressToHandOver(url);
    GPtr<GError> error;
    // outPtr lets GIO fill the owned error; when no error comes back, the log still gets a
    // message.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, outPtr(error))) {
        logf("Could not open %s: %s", uri.c_str(), error ? error->message : "no program for it");
        return false;
    }
    return true;
}

void Application::sendEvent(const Event& event)
{
    // Goes back to front, and every window that has touches in the event gets the whole event.
    for (auto& window : windows()) {
        if (!event.touchesForWindow(*window).isEmpty())
            window->sendEvent(event);
    }
}

bool Application::sendText(std::string_view text)
{
    auto window = keyWindow();
    auto* responder = window ? window->firstResponder() : nullptr;
    if (!responder)
        return false;
    responder->insertText(text);
    return true;
}

bool Application::sendDeleteBackward()
{
    auto window = keyWindow();
    auto* responder = window ? window->firstResponder() : nullptr;
    if (!responder)
        return false;
    responder->deleteBackward();
    return true;
}

void Application::registerWindow(Window& window)
{
    m_windows.push_back(&window);
}

void Application::unregisterWindow(Window& window)
{
    // Clearing the key pointer here keeps keyWindow from reaching a destroyed window.
    std::erase(m_windows, &window);
    if (m_keyWindow == &window)
        m_keyWindow = nullptr;
    Screen::main().setNeedsRedraw();
}

void Application::orderFront(Window& window)
{
    // Erasing first keeps each window in the list only once; the end of the list is frontmost
    // within its level.
    std::erase(m_windows, &window);
    m_windows.push_back(&window);
}

void Application::setKeyWindow(Window* window)
{
    if (m_keyWindow == window)
        return;
    Window* previous = m_keyWindow;
    // The new key window is recorded before the callbacks run, so both callbacks already see it as
    // key. The old window resigns before the new one becomes key.
    m_keyWindow = window;
    if (previous)
        previous->resignKeyWindow();
    if (window)
        window->becomeKeyWindow();
}

} // namespace platform
