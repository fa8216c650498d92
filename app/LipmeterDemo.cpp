#include "app/LipmeterDemo.h"

#include "ads/core/OrvexView.h"
#include "app/LipmeterAppDelegate.h"
#include "app/LipmeterViewController.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchInput.h"

#include <cstdio>
#include <memory>

namespace lipmeter {

namespace {

// Screen points of what the demo touches: the lips, and the banner once placed.
constexpr platform::Point kLipsPoint {160, 270};
constexpr platform::Point kBannerPoint {160, 445};
constexpr double kPollInterval = 0.05;
constexpr double kAdTimeout = 20.0;
// Early in the 0.7-second flip, while the old ad is still turning away.
constexpr double kFlipShotDelay = 0.12;

void say(const std::string& line)
{
    std::printf("demo: %s\n", line.c_str());
    std::fflush(stdout);
}

std::shared_ptr<platform::View> liveContentView(const orvex::OrvexView& banner)
{
    for (auto& subview : banner.subviews()) {
        if (subview->tag() == 1)
            return subview;
    }
    return nullptr;
}

} // namespace

LipmeterDemo::LipmeterDemo(platform::GtkHost& host, std::shared_ptr<LipmeterAppDelegate> app, std::string outputDirectory)
    : m_host(host)
    , m_app(std::move(app))
    , m_outputDirectory(std::move(outputDirectory))
    , m_input(std::make_unique<platform::TouchInput>())
{
    buildSteps();
}

LipmeterDemo::~LipmeterDemo() = default;

void LipmeterDemo::start()
{
    if (auto error = platform::createDirectory(m_outputDirectory)) {
        fail("cannot create " + m_outputDirectory + ": " + error->message);
        m_host.quit();
        return;
    }
    // A click must not start a browser on the demo machine: say where it would go instead.
    platform::Application::sharedApplication().setURLOpener([](const platform::URL& url) {
        say("the click leads to " + url.absoluteString());
        return true;
    });
    runStep(0);
}

void LipmeterDemo::buildSteps()
{
    auto controller = [this] { return m_app->viewController(); };

    m_steps.push_back([this, controller](Next next) {
        say("waiting for the first ad from the local ad network");
        waitFor([controller] {
            auto banner = controller()->orvexAd();
            return banner && banner->superview() && liveContentView(*banner);
        }, kAdTimeout, "the first ad", [this, next] {
            after(0.3, [this, next] {
                screenshot("first-ad", "the first ad is placed at the bottom of the screen");
                next();
            });
        });
    });

    m_steps.push_back([this, controller](Next next) {
        m_input->pointerDown(kLipsPoint);
        after(0.3, [this, controller, next] {
            screenshot("touching-lips", "a finger rests on the lips: the kiss is shown, the verdict cleared");
            m_input->pointerUp(kLipsPoint);
            after(0.4, [this, controller, next] {
                screenshot("waiting-for-verdict", "the finger is lifted: the spinner turns for five seconds");
                after(LipmeterViewController::kVerdictDelay, [this, controller, next] {
                    screenshot("verdict", "the verdict: \"" + controller()->love()->text() + "\"");
                    next();
                });
            });
        });
    });

    m_steps.push_back([this, controller](Next next) {
        auto banner = controller()->orvexAd();
        if (!banner) {
            fail("the banner was dropped");
            return next();
        }
        auto before = liveContentView(*banner);
        say("asking for a fresh ad, as the 60-second refresh timer does");
        banner->requestFreshAd();
        waitFor([banner, before] { return liveContentView(*banner) != before; }, kAdTimeout, "the fresh ad", [this, next] {
            after(kFlipShotDelay, [this, next] {
                screenshot("refresh-flip", "the fresh ad flips in from the right (0.7 s)");
                after(1.0, [this, next] {
                    screenshot("fresh-ad", "the fresh ad is shown");
                    next();
                });
            });
        });
    });

    m_steps.push_back([this, controller](Next next) {
        auto banner = controller()->orvexAd();
        if (!banner)
            return next();
        say("clicking the banner");
        m_input->pointerDown(kBannerPoint);
        after(0.1, [this, banner, next] {
            m_input->pointerUp(kBannerPoint);
            after(0.2, [this, banner, next] {
                screenshot("click-pulse", "the click: the action icon pulses");
                after(0.8, [this, banner, next] {
                    screenshot("click-spinner", "a spinner stands in for the icon until the click is resolved");
                    waitFor([banner] {
                        auto content = liveContentView(*banner);
                        return content && content->isUserInteractionEnabled();
                    }, kAdTimeout, "the banner's restore", [this, next] {
                        screenshot("restored", "the banner is restored");
                        next();
                    });
                });
            });
        });
    });
}

void LipmeterDemo::runStep(std::size_t index)
{
    if (index >= m_steps.size() || m_failed) {
        say(m_failed ? "the walk-through did not complete" : "done");
        m_host.quit();
        return;
    }
    m_steps[index]([this, index] { after(0, [this, index] { runStep(index + 1); }); });
}

void LipmeterDemo::waitFor(std::function<bool()> condition, double timeout, const std::string& what, Next then)
{
    if (condition())
        return then();
    if (timeout <= 0) {
        fail("timed out waiting for " + what);
        return then();
    }
    after(kPollInterval, [this, condition = std::move(condition), timeout, what, then = std::move(then)]() mutable {
        waitFor(std::move(condition), timeout - kPollInterval, what, std::move(then));
    });
}

void LipmeterDemo::after(double seconds, Next then)
{
    // One thing waits at a time, and it cannot outlive the demo.
    m_nextAction = platform::RunLoop::main().performAfterDelay(seconds, std::move(then));
}

void LipmeterDemo::screenshot(const std::string& name, const std::string& what)
{
    char fileName[64];
    std::snprintf(fileName, sizeof fileName, "%d-%s.png", ++m_shotNumber, name.c_str());
    const auto path = platform::joinPath(m_outputDirectory, fileName);
    if (auto error = m_host.writeScreenshot(path))
        return fail("cannot write " + path + ": " + error->message);
    say(what + " [" + path + "]");
}

void LipmeterDemo::fail(const std::string& why)
{
    m_failed = true;
    std::fprintf(stderr, "demo: error: %s\n", why.c_str());
}

} // namespace lipmeter
