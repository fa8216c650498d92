#pragma once

#include "platform/base/RunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class GtkHost;
class TouchInput;
class View;
class Window;
} // namespace platform

namespace lipmeter {

class LipmeterAppDelegate;

// Walks through one session in the running app without a person: the first ad, a tap on the lips
// and its verdict, a fresh ad with its flip, a click on the banner and its feedback. It saves a
// screenshot of each step into a folder and prints what happened.
class LipmeterDemo {
public:
    LipmeterDemo(platform::GtkHost& host, std::shared_ptr<LipmeterAppDelegate> app, std::string outputDirectory);
    ~LipmeterDemo();

    // Starts the walk on the run loop and quits the host when it is done.
    void start();
    // 0 when every step happened.
    int exitStatus() const { return m_failed ? 1 : 0; }

private:
    // One step of the walk: after `pause` seconds, `action`, then, when there is a condition, a
    // wait until it holds.
    struct Step {
        double pause {0};
        std::function<void()> action;
        std::function<bool()> condition;
        std::string awaited;
    };

    void buildSteps();
    void runStep(std::size_t index);
    // Checks the step's condition every few milliseconds until it holds or `timeout` seconds pass.
    void waitForStep(std::size_t index, double timeout);
    void screenshot(const std::string& name, const std::string& what);
    // A full-screen page (the browser, the canvas) makes a window of its own key while it is shown.
    bool appWindowIsKey() const;
    void fail(const std::string& why);

    platform::GtkHost& m_host;
    std::shared_ptr<LipmeterAppDelegate> m_app;
    std::string m_outputDirectory;
    std::vector<Step> m_steps;
    // The next step or poll; the steps' actions hold `this`, so it goes with the demo.
    platform::TimerHandle m_pendingStep;
    std::shared_ptr<platform::View> m_contentBeforeRefresh;
    std::unique_ptr<platform::TouchInput> m_input;
    platform::TimerHandle m_nextAction;
    std::weak_ptr<platform::Window> m_appWindow;
    bool m_failed {false};
    int m_shotNumber {0};
};

} // namespace lipmeter
