/*
 * Drives the running app through a scripted session with no person at the keyboard, saving
 * numbered screenshots and printing each event. The constructor builds a fixed list of steps.
 * start creates the output folder, replaces the URL opener and remembers the app's key window,
 * then runs step 0. runStep schedules each step on the main run loop after its pause and runs its
 * action; a step with a condition is then polled by waitForStep until the condition holds or a
 * timeout passes. Touches go through TouchInput at screen points. A fresh ad is detected when the
 * banner's content view changes, and the browser is detected by the key window changing. Any
 * failure sets m_failed, and the next runStep quits the host.
 */
#include "app/LipmeterDemo.h"

#include "ads/core/OrvexView.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "app/LipmeterAppDelegate.h"
#include "app/LipmeterViewController.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchInput.h"
#include "json/CJSONSerializer.h"

#include <cstdio>
#include <memory>

namespace lipmeter {

namespace {

// Screen points of what the demo touches: the lips, and the banner once placed.
constexpr platform::Point kLipsPoint {160, 270};
// The banner's click lands on the fresh flex ad, inside the part of it that takes touches (the
// banner stands at y 390 of the app's view, which begins under the 20-point status bar).
constexpr platform::Point kBannerPoint {200, 430};
// The local ad network's flex ad that shows every kind of view and animation, and its paged one.
constexpr const char* kFlexAdName = "flex-showcase";
// Both names are passed to setTestAdAction before a fresh ad is requested.
constexpr const char* kPagedFlexAdName = "flex-pages";
// A fresh ad is let through at most this often.
constexpr double kFreshAdInterval = 30.5;
// The embedded browser's Done button, and how long the demo lets its page load.
constexpr platform::Point kDonePoint {30, 42};
// Used as the pause of the screenshot taken after the browser appears.
constexpr double kBrowserLoadPause = 2.0;
// The swipe across the banner, from right to left.
constexpr platform::Point kSwipeStart {280, 435};
constexpr platform::Point kSwipeEnd {60, 435};
constexpr int kSwipeSteps = 12;
// Twelve moves of 1/60 s each make the finger cross the banner in about 0.2 s.
constexpr double kSwipeStepInterval = 1.0 / 60;
constexpr double kPollInterval = 0.05;
// Polling every 0.05 s for at most 20 s gives about 400 checks before a wait fails.
constexpr double kAdTimeout = 20.0;
// Early in the 0.7-second flip, while the old ad is still turning away.
constexpr double kFlipShotDelay = 0.12;

void say(const std::string& line)
{
    // Flushed after each line so the lines keep their order when stdout is piped with stderr.
    std::printf("demo: %s\n", line.c_str());
    std::fflush(stdout);
}

std::shared_ptr<platform::View> liveContentView(const orvex::OrvexView& banner)
{
    // The subview tagged 1 is what the steps treat as the ad currently shown; the function returns
    // null when the banner has no such subview.
    for (auto& subview : banner.subviews()) {
        if (subview->tag() == 1)
            return subview;
    }
    return nullptr;
}

} // namespace

LipmeterDemo::LipmeterDemo(platform::GtkHost& host, std::shared_ptr<LipmeterAppDelegate> app,
                           std::string outputDirectory)
    : m_host(host)
    , m_app(std::move(app))
    , m_outputDirectory(std::move(outputDirectory))
    , m_input(std::make_unique<platform::TouchInput>())
{
    // Built once, so the indexes that runStep and waitForStep carry always refer to this same
    // list.
    buildSteps();
}

// The pending step's handle cancels it when the demo goes.
LipmeterDemo::~LipmeterDemo() = default;

void LipmeterDemo::start()
{
    if (auto created = platform::createDirectory(m_outputDirectory); created.isError()) {
        // On failure the host quits before any step runs, and exitStatus reports 1.
        fail("cannot create " + m_outputDirectory + ": " + created.error().message);
        m_host.quit();
        return;
    }
    // A click must not start a browser on the demo machine: say where it would go instead.
    platform::Application::sharedApplication().setURLOpener([](const platform::URL& url) {
        say("the click leads to " + url.absoluteString());
        return true;
    });
    // Held weakly; appWindowIsKey compares it with the key window to see when a full-screen page
    // has taken over.
    m_appWindow = platform::Application::sharedApplication().keyWindow();
    runStep(0);
}

bool LipmeterDemo::appWindowIsKey() const
{
    auto window = m_appWindow.lock();
    // An expired window counts as not key.
    return window && window == platform::Application::sharedApplication().keyWindow();
}

void LipmeterDemo::buildSteps()
{
    // Reads the controller's banner on every call, because didFailToReceiveAd can reset it to
    // null.
    auto banner = [this] { return m_app->viewController()->orvexAd(); };
    // Without a condition, runStep goes straight on to the next step once the action has run.
    auto act = [](std::function<void()> action, double pause = 0) { return Step {pause, std::move(action), {}, {}}; };
    auto shot = [this](double pause, std::string name, std::string what) {
        return Step {pause, [this, name = std::move(name), what = std::move(what)] { screenshot(name, what); }, {}, {}};
    };
    auto waitUntil = [](std::function<bool()> condition, std::string awaited) {
        // No action and no pause: the step only waits.
        return Step {0, {}, std::move(condition), std::move(awaited)};
    };

    // The banner takes touches again once its click has been resolved.
    const Step waitForRestore = waitUntil(
        [banner] {
            auto current = banner();
            auto content = current ? liveContentView(*current) : nullptr;
            // The content view is present but refuses touches while the click is being resolved.
            return content && content->isUserInteractionEnabled();
        },
        "the banner's restore");
    // Prints what the client posts for a click on the fresh flex ad, as it goes out.
    const Step watchFlexClicks = act([this, banner] {
        // The cast yields null when the live content is not a flex container, and the step then
        // fails.
        auto container = std::dynamic_pointer_cast<orvex::OrvexFlexAdContainerView>(liveContentView(*banner()));
        if (!container)
            return fail("the fresh ad is not a flex ad");
        container->setClickObserver(
            [](const json::Value& data) { say("the click report: " + json::CJSONSerializer().serializeObject(data)); });
    });

    // The order is the script: first ad, lips tap and verdict, flex refresh and click with the
    // browser, then the paged ad.
    m_steps = {
        act([] { say("waiting for the first ad from the local ad network"); }),
        waitUntil(
            [banner] {
                auto current = banner();
                // didReceiveAd adds the banner to the view, so having a superview plus live
                // content means the first ad is placed.
                return current && current->superview() && liveContentView(*current);
            },
            "the first ad"),
        shot(0.3, "first-ad", "the first ad is placed at the bottom of the screen"),

        act([this] { m_input->pointerDown(kLipsPoint); }),
        shot(0.3, "touching-lips", "a finger rests on the lips: the kiss is shown, the verdict cleared"),
        act([this] { m_input->pointerUp(kLipsPoint); }),
        shot(0.4, "waiting-for-verdict", "the finger is lifted: the spinner turns for five seconds"),
        act([this] { screenshot("verdict", "the verdict: \"" + m_app->viewController()->love()->text() + "\""); },
            LipmeterViewController::kVerdictDelay),

        act([this, banner] {
            auto current = banner();
            if (!current)
                return fail("the banner was dropped");
            // Remembered so the following wait can tell when a different content view has replaced
            // it.
            m_contentBeforeRefresh = liveContentView(*current);
            say(std::string("asking for a fresh ad, as the 60-second refresh timer does; it will be the flex ad ")
                + kFlexAdName);
            // Set before requestFreshAd so that this very request asks for the flex ad.
            m_app->viewController()->setTestAdAction(kFlexAdName);
            current->requestFreshAd();
        }),
        waitUntil(
            [this, banner] {
                auto current = banner();
                return current && liveContentView(*current) != m_contentBeforeRefresh;
            },
            "the fresh ad"),
        watchFlexClicks,
        shot(kFlipShotDelay, "refresh-flip", "the fresh ad flips in from the right (0.7 s)"),
        shot(0.4, "fresh-ad", "the fresh ad is a flex ad: its views and animations come from the server's markup"),
        shot(1.2, "flex-animating",
             "the flex ad animates: the headline has slid in, the badge wobbles, the bar fills, the heart beats"),

        act([this, banner] {
            if (!banner())
                return fail("the banner was dropped");
            say("clicking the banner");
            // kBannerPoint lies at screen y 430, inside the banner, which spans 410 to 480 on
            // screen (view y 390 plus 20).
            m_input->pointerDown(kBannerPoint);
        }),
        act([this] { m_input->pointerUp(kBannerPoint); }, 0.1),
        shot(0.2, "click-pulse", "the click: the flex ad's badge pulses"),
        shot(0.8, "click-spinner", "a spinner stands in for the icon until the click is resolved"),
        waitUntil([this] { return !appWindowIsKey(); }, "the embedded browser"),
        shot(0.2, "browser-expanding", "the landing page's background expands from the banner"),
        shot(kBrowserLoadPause, "browser", "the landing page in the embedded browser"),
        act([this] {
            say("tapping Done");
            // Only the down event here; the up event follows 0.1 s later as a separate step.
            m_input->pointerDown(kDonePoint);
        }),
        act([this] { m_input->pointerUp(kDonePoint); }, 0.1),
        waitUntil([this] { return appWindowIsKey(); }, "the way back to the app"),
        waitForRestore,
        shot(0.6, "restored", "back in the app, the banner restored"),

        act([this] {
            say(std::string("waiting for the next fresh ad (at most one every 30 s); it will be the paged flex ad ")
                + kPagedFlexAdName);
            // Only the test action changes here; the request itself waits in the next step.
            m_app->viewController()->setTestAdAction(kPagedFlexAdName);
        }),
        act(
            [this, banner] {
                auto current = banner();
                if (!current)
                    return fail("the banner was dropped");
                m_contentBeforeRefresh = liveContentView(*current);
                // This step's pause of kFreshAdInterval puts the request just past the 30-second
                // limit on fresh ads.
                current->requestFreshAd();
            },
            kFreshAdInterval),
        waitUntil(
            [this, banner] {
                auto current = banner();
                return current && liveContentView(*current) != m_contentBeforeRefresh;
            },
            "the paged flex ad"),
        watchFlexClicks,
        shot(1.0, "pages-first", "a flex ad of three pages, the first shown, its indicator dimmed"),
        act([this] {
            say("swiping the pages to the left");
            m_input->pointerDown(kSwipeStart);
        }),
    };
    // A finger moving left across the banner, one step a frame.
    for (int step = 1; step <= kSwipeSteps; ++step) {
        // Example: at step 6, fraction is 0.5 and x = 280 + (60 - 280) * 0.5 = 170; at step 12, x
        // reaches 60.
        const double fraction = double(step) / kSwipeSteps;
        const platform::Point point {kSwipeStart.x + (kSwipeEnd.x - kSwipeStart.x) * fraction, kSwipeStart.y};
        m_steps.push_back(act([this, point] { m_input->pointerMoved(point); }, kSwipeStepInterval));
        // kSwipeSteps / 2 is 6, so the mid-swipe screenshot comes right after the finger reaches x
        // 170, with no pause.
        if (step == kSwipeSteps / 2)
            m_steps.push_back(
                shot(0, "pages-mid-swipe", "mid-swipe: the second page comes in, the indicator lights up"));
    }
    // Appended after the swipe moves so the lift, the tap and the final reset run in order; the
    // last step returns the controller to ordinary ads.
    m_steps.insert(m_steps.end(),
                   {
                       act([this] { m_input->pointerUp(kSwipeEnd); }, kSwipeStepInterval),
                       shot(1.5, "pages-second", "the second page has settled; the indicator fades back"),
                       act([this] {
                           say("tapping the second page");
                           m_input->pointerDown(kBannerPoint);
                       }),
                       act([this] { m_input->pointerUp(kBannerPoint); }, 0.1),
                       shot(0.2, "pages-click", "the tap clicks; its report carries the page change"),
                       waitForRestore,
                       act([this] { m_app->viewController()->setTestAdAction(std::nullopt); }),
                   });
}

void LipmeterDemo::runStep(std::size_t index)
{
    // Ends the walk either after the last step or at the first step after any failure, so a
    // failure skips everything left.
    if (index >= m_steps.size() || m_failed) {
        say(m_failed ? "the walk-through did not complete" : "done");
        m_host.quit();
        return;
    }
    // Every step starts on a turn of its own, so that what the last one did is drawn first.
    m_pendingStep = platform::RunLoop::main().performAfterDelay(m_steps[index].pause, [this, index] {
        const Step& step = m_steps[index];
        if (step.action)
            step.action();
        if (step.condition)
            return waitForStep(index, kAdTimeout);
        runStep(index + 1);
    });
}

void LipmeterDemo::waitForStep(std::size_t index, double timeout)
{
    const Step& step = m_steps[index];
    // Checked before any delay, so a condition that already holds moves on at once.
    if (step.condition())
        return runStep(index + 1);
    if (timeout <= 0) {
        fail("timed out waiting for " + step.awaited);
        // Moves on after the timeout, but fail has set m_failed, so that runStep stops the walk.
        return runStep(index + 1);
    }
    m_pendingStep = platform::RunLoop::main().performAfterDelay(
        kPollInterval, [this, index, timeout] { waitForStep(index, timeout - kPollInterval); });
}

void LipmeterDemo::screenshot(const std::string& name, const std::string& what)
{
    char fileName[64];
    // Numbers start at 1 and rise with every shot, e.g. "1-first-ad.png"; snprintf cuts a name
    // that is longer than 63 characters.
    std::snprintf(fileName, sizeof fileName, "%d-%s.png", ++m_shotNumber, name.c_str());
    const auto path = platform::joinPath(m_outputDirectory, fileName);
    if (auto written = m_host.writeScreenshot(path); written.isError())
        return fail("cannot write " + path + ": " + written.error().message);
    say(what + " [" + path + "]");
}

void LipmeterDemo::fail(const std::string& why)
{
    // Read by runStep to stop the walk and by exitStatus to report 1.
    m_failed = true;
    std::fprintf(stderr, "demo: error: %s\n", why.c_str());
}

} // namespace lipmeter
