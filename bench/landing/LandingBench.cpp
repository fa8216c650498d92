// Time from a web click to the landing page's first paint in the embedded browser, with WebKitGTK
// against the local ad network on loopback: each round presents a fresh browser, as a click does,
// and waits for the page's first frame (two animation frames after the document's start, reported
// by the page). The first round starts WebKit's processes cold; the later ones find them started.
// A last series loads the pages into one web view that stays, which is what keeping a web process
// warm for the next click would buy. Needs a display (run it under xvfb-run).
//
//   orvex_landing_bench [--rounds N]

#include "ads/landing/OrvexBrowserController.h"
#include "bench/support/AdnetProcess.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/gtk/GtkWebView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRounds = 20;
constexpr double kTargetMilliseconds = 400;
constexpr const char* kPaintedChannel = "orvexPainted";
// Two animation frames after the document starts: the first has been painted by then.
constexpr const char* kPaintedScript = "requestAnimationFrame(() => requestAnimationFrame(() => "
                                       "window.webkit.messageHandlers.orvexPainted.postMessage(0)));";

double nowMilliseconds()
{
    return static_cast<double>(g_get_monotonic_time()) / 1000.0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Calls `painted` once the web view's next document has painted its first frame.
void watchFirstPaint(WebKitWebView* webView, std::function<void()>* painted)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webView);
    webkit_user_content_manager_register_script_message_handler(manager, kPaintedChannel, nullptr);
    WebKitUserScript* script = webkit_user_script_new(kPaintedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    g_signal_connect(manager, "script-message-received::orvexPainted",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer data) {
                         auto* callback = static_cast<std::function<void()>*>(data);
                         if (*callback)
                             (*callback)();
                     }),
                     painted);
}

struct Bench {
    std::string baseURL;
    int rounds {kDefaultRounds};
    platform::GtkHost* host {nullptr};
    std::shared_ptr<platform::Window> hostWindow;
    std::shared_ptr<platform::View> banner;
    std::shared_ptr<orvex::OrvexBrowserController> browser;
    std::function<void()> painted;
    std::vector<double> freshBrowser;
    std::vector<double> sameWebView;
    double start {0};
    int round {0};
    bool failed {false};

    std::string pageURL() const { return baseURL + "/landing/bench-" + std::to_string(round) + ".html"; }

    void clickRound()
    {
        start = nowMilliseconds();
        browser = orvex::OrvexBrowserController::create();
        browser->presentBrowserFromView(banner, *platform::URL::fromString(pageURL()), nullptr);
        auto& webView = dynamic_cast<platform::GtkWebView&>(*browser->webView());
        painted = [this] {
            freshBrowser.push_back(nowMilliseconds() - start);
            painted = nullptr;
            browser->relinquishScreen();
            g_idle_add_once([](gpointer data) { static_cast<Bench*>(data)->next(); }, this);
        };
        watchFirstPaint(webView.webKitView(), &painted);
    }

    void sameViewRound()
    {
        auto& webView = dynamic_cast<platform::GtkWebView&>(*browser->webView());
        start = nowMilliseconds();
        painted = [this] {
            sameWebView.push_back(nowMilliseconds() - start);
            painted = nullptr;
            g_idle_add_once([](gpointer data) { static_cast<Bench*>(data)->next(); }, this);
        };
        webView.loadRequest(*platform::URL::fromString(pageURL()));
    }

    void next()
    {
        ++round;
        if (round < rounds) {
            clickRound();
        } else if (round == rounds) {
            // One browser stays open; its web view loads every following page.
            browser = orvex::OrvexBrowserController::create();
            browser->presentBrowserFromView(banner, *platform::URL::fromString(pageURL()), nullptr);
            auto& webView = dynamic_cast<platform::GtkWebView&>(*browser->webView());
            painted = [this] {
                painted = nullptr;
                g_idle_add_once([](gpointer data) { static_cast<Bench*>(data)->next(); }, this);
            };
            watchFirstPaint(webView.webKitView(), &painted);
        } else if (round <= 2 * rounds) {
            sameViewRound();
        } else {
            host->quit();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    Bench bench;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            bench.rounds = std::max(2, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
            return 2;
        }
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "orvex_landing_bench needs a display: run it under xvfb-run -a\n");
        return 2;
    }
    benchsupport::AdnetProcess adnet;
    if (!adnet.start())
        return 1;
    bench.baseURL = adnet.baseURL();

    platform::GtkHost host({1, "org.orvex.LandingBench", "Landing bench"});
    bench.host = &host;
    // Nothing may hang the run: a round that never paints ends it.
    g_timeout_add_once(
        120'000,
        [](gpointer data) {
            auto* bench = static_cast<Bench*>(data);
            bench->failed = true;
            bench->host->quit();
        },
        &bench);
    int status = host.run([&] {
        bench.hostWindow = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        bench.banner = std::make_shared<platform::View>(platform::Rect(0, 410, 320, 70));
        bench.hostWindow->addSubview(bench.banner);
        bench.hostWindow->makeKeyAndVisible();
        bench.clickRound();
    });
    bench.painted = nullptr;
    bench.browser = nullptr;
    if (status != 0 || bench.failed || bench.freshBrowser.empty()) {
        std::fprintf(stderr, "the bench did not finish (%zu rounds painted)\n", bench.freshBrowser.size());
        return 1;
    }

    std::vector<double> later(bench.freshBrowser.begin() + 1, bench.freshBrowser.end());
    std::printf("click to first paint, loopback, %d rounds each (ms)\n", bench.rounds);
    std::printf("  first browser (cold web process):   %8.1f\n", bench.freshBrowser.front());
    std::printf("  later browsers, median (max):       %8.1f (%.1f)\n", median(later),
                later.empty() ? 0.0 : *std::max_element(later.begin(), later.end()));
    std::printf("  same web view kept warm, median:    %8.1f\n", median(bench.sameWebView));
    std::printf("  target:                             %8.1f\n", kTargetMilliseconds);
    return median(later) < kTargetMilliseconds ? 0 : 1;
}
