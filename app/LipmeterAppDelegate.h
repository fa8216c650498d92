#pragma once

#include "platform/ui/Application.h"

#include <memory>

namespace platform {
class Window;
}

namespace lipmeter {

class LipmeterViewController;

// Puts the kiss test screen into the app's only window.
class LipmeterAppDelegate final : public platform::ApplicationDelegate {
public:
    static constexpr const char* kApplicationId = "lipmeter";

    // The app's interface: the window, the screen controller and its views, wired up and awake.
    static std::shared_ptr<LipmeterAppDelegate> loadInterface();

    ~LipmeterAppDelegate() override;

    const std::shared_ptr<platform::Window>& window() const { return m_window; }
    const std::shared_ptr<LipmeterViewController>& viewController() const { return m_viewController; }

    void applicationDidFinishLaunching(platform::Application& application) override;

private:
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<LipmeterViewController> m_viewController;
};

} // namespace lipmeter
