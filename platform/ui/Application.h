#pragma once

#include "platform/base/Singleton.h"
#include "platform/base/URL.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Application;
class Event;
class Window;

// What the program hears about its own life.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
};

// The running program: its windows, the key window, the status bar and the links it hands to other
// programs. Windows are listed, not owned: whoever made a window keeps it alive.
class Application : public Responder, public Singleton<Application> {
public:
    // Opens a link in another program; returns whether it was handed over.
    using URLOpener = std::function<bool(const URL&)>;

    static Application& sharedApplication() { return shared(); }

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }
    // Hosts call these when the program has started and before it ends.
    void finishLaunching();
    void terminate();

    std::shared_ptr<Window> keyWindow() const;
    // Every window, back to front: by level, then in the order they were brought forward.
    std::vector<std::shared_ptr<Window>> windows() const;
    // Visible windows back to front.
    std::vector<std::shared_ptr<Window>> visibleWindows() const;

    // The status bar along the top of the screen; an empty rectangle while hidden.
    Rect statusBarFrame() const;
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden);

    // Hands a web, mail, telephone, text message or store link to the program registered for it.
    // Any other scheme (file among them) is refused and logged. Returns whether it was handed over.
    bool openURL(const URL& url);
    bool canOpenURL(const URL& url) const;
    // Replaces the opener (tests record links instead of launching programs); returns the previous.
    URLOpener setURLOpener(URLOpener opener);
    // The default opener: GIO's default handler for the scheme. (The GTK host hands links to GTK
    // instead, which asks the desktop portal when the app runs sandboxed.)
    static bool openWithDefaultHandler(const URL& url);
    // The address handed over for a link: a store link goes out as https when no program takes
    // the store's own scheme.
    static std::string addressToHandOver(const URL& url);

    // Delivers a touch event to the windows its touches belong to.
    void sendEvent(const Event& event);
    // Typed text and Backspace go to the key window's first responder; false when there is none.
    bool sendText(std::string_view text);
    bool sendDeleteBackward();

private:
    friend class Singleton<Application>;
    friend class Window;
    Application();

    void registerWindow(Window& window);
    void unregisterWindow(Window& window);
    void orderFront(Window& window);
    void setKeyWindow(Window* window);

    std::shared_ptr<ApplicationDelegate> m_delegate;
    // Registered windows in the order they were brought forward; each removes itself when destroyed.
    std::vector<Window*> m_windows;
    Window* m_keyWindow {nullptr};
    bool m_statusBarHidden {false};
    URLOpener m_urlOpener;
};

} // namespace platform
