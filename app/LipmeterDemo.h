#pragma once

#include "platform/base/RunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class GtkHost;
class TouchInput;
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
    using Next = std::function<void()>;
    using Step = std::function<void(Next)>;

    void buildSteps();
    void runStep(std::size_t index);
    // Checks `condition` every few milliseconds until it holds or `timeout` seconds pass.
    void waitFor(std::function<bool()> condition, double timeout, const std::string& what, Next then);
    void after(double seconds, Next then);
    void screenshot(const std::string& name, const std::string& what);
    void fail(const std::string& why);

    platform::GtkHost& m_host;
    std::shared_ptr<LipmeterAppDelegate> m_app;
    std::string m_outputDirectory;
    std::vector<Step> m_steps;
    std::unique_ptr<platform::TouchInput> m_input;
    platform::TimerHandle m_nextAction;
    bool m_failed {false};
    int m_shotNumber {0};
};

} // namespace lipmeter
