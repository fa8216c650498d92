// One full cycle of a text ad against the local ad network (request, answer, decoding, pictures,
// ready) and, in the same run, the same three HTTP fetches through a bare libsoup session, each
// timed on the wall clock and by the main thread's CPU time; then a soak in virtual time: a banner
// refreshed 2,000 times with one failure in ten, and the process's resident memory after the first
// 100 refreshes and at the end.
//
//   orvex_adcycle_bench [benchmark flags] [--cycle-only | --soak-only]

#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexAdDelegate.h"
#include "ads/core/OrvexController.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexImageCache.h"
#include "ads/core/OrvexServerSettings.h"
#include "ads/core/OrvexView.h"
#include "bench/support/AdnetProcess.h"
#include "bench/support/ResidentMemory.h"
#include "platform/base/GLibPtr.h"
#include "platform/base/RunLoop.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kPublisher = "adcycle-bench";
// The catalog's text ad: its picture and its action icon are the cycle's second and third fetch.
constexpr const char* kTextAd = "text-url";
constexpr const char* kPicturePath = "/static/iphone/ads/lips-icon.png";
constexpr const char* kActionIconName = "url";
constexpr double kMaximumRatio = 1.2;
// Alternating pairs measured for the ratio.
constexpr int kRatioPairs = 300;
// A cycle that takes longer than this has hung.
constexpr guint kCycleTimeoutMs = 10'000;

constexpr int kSoakRefreshes = 2000;
constexpr int kSoakBaselineRefreshes = 100;
constexpr int kSoakFailureEvery = 10;
constexpr double kSoakRefreshInterval = 60;
constexpr long kSoakAllowedGrowthKilobytes = 2048;

using SessionPtr = platform::GPtr<SoupSession>;
using MessagePtr = platform::GPtr<SoupMessage>;

// MARK: The local ad network

// The program, and a session of its own for the fault requests.
class Adnet {
public:
    bool start()
    {
        if (!m_process.start())
            return false;
        m_control.reset(soup_session_new());
        return true;
    }

    const std::string& baseURL() const { return m_process.baseURL(); }

    // Makes the next ad request fail with a server error.
    bool failNextAdRequest() const
    {
        return post("/__adnet/faults", R"({"path":"/ad_source.php","status":500,"times":1})");
    }

private:
    bool post(const std::string& path, std::string_view body) const
    {
        MessagePtr message(soup_message_new("POST", (baseURL() + path).c_str()));
        platform::GPtr<GBytes> bytes(g_bytes_new(body.data(), body.size()));
        soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes.get());
        platform::GPtr<GError> error;
        platform::GPtr<GBytes> answer(
            soup_session_send_and_read(m_control.get(), message.get(), nullptr, platform::outPtr(error)));
        if (error) {
            std::fprintf(stderr, "adnet control request failed: %s\n", error->message);
            return false;
        }
        return soup_message_get_status(message.get()) == SOUP_STATUS_OK;
    }

    benchsupport::AdnetProcess m_process;
    SessionPtr m_control;
};

// Runs the default GLib context, blocking for events, until `done` is set or the cycle hangs.
bool iterateUntil(const bool& done)
{
    bool timedOut = false;
    guint guard = g_timeout_add(
        kCycleTimeoutMs,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done && !timedOut)
        g_main_context_iteration(nullptr, TRUE);
    if (!timedOut)
        g_source_remove(guard);
    return done;
}

// MARK: The client's cycle

class BenchHost : public orvex::OrvexDelegate {
public:
    std::string publisherId() override { return kPublisher; }
    std::optional<bool> useTestAd() override { return true; }
    std::optional<std::string> testAdAction() override { return std::string(kTextAd); }
};

class CycleRecorder : public orvex::OrvexAdDelegate {
public:
    bool ended {false};
    bool loaded {false};
    platform::Size adSize() override { return {320, 48}; }
    void adDidLoad(orvex::OrvexAd&) override { ended = loaded = true; }
    void adDidFailToLoad(orvex::OrvexAd&) override { ended = true; }
    void clickDidSucceed(orvex::OrvexAd&, const json::Value*) override {}
    void clickDidFail(orvex::OrvexAd&) override {}
};

BenchHost gHost;
Adnet* gAdnet = nullptr;

// The action icon leaves the cache before each cycle, so that the cycle fetches it as a first
// showing of the ad does; the browser icons and string table stay, as they do after the first ad.
void forgetActionIcon()
{
    const std::string path = orvex::OrvexImageCache::sharedCache().imageCacheDirectory() + "/" + kActionIconName;
    g_remove(path.c_str());
}

bool runClientCycle()
{
    CycleRecorder recorder;
    auto ad = orvex::OrvexAd::initWithAdFormat(0);
    ad->setDelegate(&gHost);
    ad->setAdDelegate(&recorder);
    ad->request();
    iterateUntil(recorder.ended);
    return recorder.loaded;
}

// MARK: The bare fetches

class BareFetches {
public:
    explicit BareFetches(std::string adURL)
        : m_adURL(std::move(adURL))
        , m_session(soup_session_new())
    {
        m_pictureURL = gAdnet->baseURL() + kPicturePath;
        m_iconURL = gAdnet->baseURL() + orvex::OrvexAd::kActionIconPath.data() + kActionIconName + ".png";
    }

    // The ad request, then the picture and (unless the client has it cached) the action icon
    // together, as the client fetches them.
    bool run(bool withActionIcon = true)
    {
        m_pending = 1;
        m_done = false;
        m_ok = true;
        m_withActionIcon = withActionIcon;
        fetch(m_adURL, [](BareFetches& self) {
            self.m_pending = self.m_withActionIcon ? 2 : 1;
            self.fetch(self.m_pictureURL, &BareFetches::pictureArrived);
            if (self.m_withActionIcon)
                self.fetch(self.m_iconURL, &BareFetches::pictureArrived);
        });
        iterateUntil(m_done);
        return m_done && m_ok;
    }

private:
    using Next = void (*)(BareFetches&);
    struct Request {
        BareFetches* owner;
        Next next;
    };

    static void pictureArrived(BareFetches& self)
    {
        if (--self.m_pending == 0)
            self.m_done = true;
    }

    void fetch(const std::string& url, Next next)
    {
        MessagePtr message(soup_message_new("GET", url.c_str()));
        soup_session_send_and_read_async(m_session.get(), message.get(), G_PRIORITY_DEFAULT, nullptr,
                                         &BareFetches::finished, new Request {this, next});
    }

    static void finished(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        platform::GPtr<GBytes> body(soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr));
        if (!body || g_bytes_get_size(body.get()) == 0)
            request->owner->m_ok = false;
        request->next(*request->owner);
    }

    std::string m_adURL;
    std::string m_pictureURL;
    std::string m_iconURL;
    SessionPtr m_session;
    int m_pending {0};
    bool m_withActionIcon {true};
    bool m_done {false};
    bool m_ok {true};
};

std::unique_ptr<BareFetches> gBare;

std::string clientAdURL()
{
    auto ad = orvex::OrvexAd::initWithAdFormat(0);
    ad->setDelegate(&gHost);
    auto parameters = ad->buildParams();
    return orvex::OrvexServerSettings::adServerBaseURL() + std::string(orvex::OrvexAd::kAdSourcePath) + "?"
        + orvex::OrvexAd::queryStringFromDictionary(parameters.value_or(orvex::OrvexAdParameters()));
}

void BM_OrvexAdCycle(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        forgetActionIcon();
        state.ResumeTiming();
        if (!runClientCycle()) {
            state.SkipWithError("the ad did not load");
            return;
        }
    }
}
BENCHMARK(BM_OrvexAdCycle)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareSoupFetches(benchmark::State& state)
{
    for (auto _ : state) {
        if (!gBare->run()) {
            state.SkipWithError("a fetch failed");
            return;
        }
    }
}
BENCHMARK(BM_BareSoupFetches)->UseRealTime()->Unit(benchmark::kMicrosecond);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of the calling thread, in microseconds: the main thread's share of a cycle, without
// the decoding worker's.
double threadCPUMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Wall and main-thread CPU time of one run of `cycle`; false when it failed.
template <typename Cycle> bool timeCycle(Cycle cycle, std::vector<double>& wall, std::vector<double>& cpu)
{
    using Clock = std::chrono::steady_clock;
    const double cpuStart = threadCPUMicroseconds();
    const auto start = Clock::now();
    if (!cycle())
        return false;
    wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    cpu.push_back(threadCPUMicroseconds() - cpuStart);
    return true;
}

// The two measured in alternation, so that the rest of the machine weighs on both alike. With
// the action icon, the client also decodes it and stores it in the image cache (a first showing of
// the ad); without, the icon comes from the cache and the bare session makes two fetches.
double measureRatio(bool withActionIcon)
{
    std::vector<double> client;
    std::vector<double> clientCPU;
    std::vector<double> bare;
    std::vector<double> bareCPU;
    for (int i = 0; i < kRatioPairs; ++i) {
        if (withActionIcon)
            forgetActionIcon();
        if (!timeCycle(runClientCycle, client, clientCPU))
            return -1;
        if (!timeCycle([&] { return gBare->run(withActionIcon); }, bare, bareCPU))
            return -1;
    }
    const double ratio = median(client) / median(bare);
    std::printf("ad cycle %s: client %.1f us, bare libsoup %.1f us (medians of %d alternating pairs): ratio %.3f\n",
                withActionIcon ? "fetching and storing the action icon (3 fetches)"
                               : "with the action icon cached (2 fetches)",
                median(client), median(bare), kRatioPairs, ratio);
    std::printf("  main thread CPU per cycle: client %.1f us, bare libsoup %.1f us (medians)\n", median(clientCPU),
                median(bareCPU));
    return ratio;
}

bool reportRatio()
{
    double load[3] {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average while measuring: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    const double cached = measureRatio(false);
    const double full = measureRatio(true);
    std::printf("ad cycle ratio %.3f (at most %.1f) %s\n", full, kMaximumRatio,
                full >= 0 && full <= kMaximumRatio ? "ok" : "TOO SLOW");
    return cached >= 0 && full >= 0 && full <= kMaximumRatio;
}

// MARK: The soak

class SoakHost : public BenchHost {
public:
    int received {0};
    int failed {0};
    void didReceiveAd(orvex::OrvexView&) override { ++received; }
    void didFailToReceiveAd(orvex::OrvexView&) override { ++failed; }
};

bool runSoak()
{
    platform::ScopedSimulatedRunLoop loop;
    auto waitFor
        = [&](const std::function<bool()>& condition) { return loop->runUntil(condition, std::chrono::seconds(20)); };
    SoakHost host;
    auto banner = orvex::OrvexView::requestAdWithDelegate(&host);
    if (!waitFor([&] { return host.received + host.failed > 0; }) || host.received != 1) {
        std::fprintf(stderr, "soak: the first ad did not arrive\n");
        return false;
    }
    auto& controller = *static_cast<orvex::OrvexViewInternal&>(*banner).controller();

    long baseline = 0;
    int swapped = 0;
    int failed = 0;
    for (int i = 1; i <= kSoakRefreshes; ++i) {
        loop->advanceBy(kSoakRefreshInterval);
        if (i % kSoakFailureEvery == 0 && !gAdnet->failNextAdRequest())
            return false;
        auto shown = controller.currentlyDisplayedAd();
        banner->requestFreshAd();
        if (!waitFor([&] { return !controller.loadingAd(); })) {
            std::fprintf(stderr, "soak: refresh %d did not end\n", i);
            return false;
        }
        (controller.currentlyDisplayedAd() == shown ? failed : swapped)++;
        if (i == kSoakBaselineRefreshes) {
            loop->advanceBy(kSoakRefreshInterval);
            baseline = benchsupport::residentKilobytes();
        }
    }
    loop->advanceBy(kSoakRefreshInterval);
    const long after = benchsupport::residentKilobytes();
    const long growth = after - baseline;
    std::printf("soak: %d refreshes in virtual time (%d new ads, %d failed), resident memory %ld kB after %d, "
                "%ld kB after %d: %+ld kB (at most %ld) %s\n",
                kSoakRefreshes, swapped, failed, baseline, kSoakBaselineRefreshes, after, kSoakRefreshes, growth,
                kSoakAllowedGrowthKilobytes, growth <= kSoakAllowedGrowthKilobytes ? "ok" : "TOO MUCH");
    return growth <= kSoakAllowedGrowthKilobytes && failed == kSoakRefreshes / kSoakFailureEvery;
}

} // namespace

int main(int argc, char** argv)
{
    bool soakOnly = false;
    bool cycleOnly = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--soak-only") == 0)
            soakOnly = true;
        else if (std::strcmp(argv[i], "--cycle-only") == 0)
            cycleOnly = true;
        else
            arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());

    // The client's caches go to a directory of this run.
    platform::GPtr<char> dataHome(g_dir_make_tmp("orvex-adcycle-XXXXXX", nullptr));
    g_setenv("XDG_DATA_HOME", dataHome.get(), TRUE);

    Adnet adnet;
    if (!adnet.start())
        return 1;
    gAdnet = &adnet;
    orvex::OrvexServerSettings::setAdServerBaseURL(adnet.baseURL());
    orvex::OrvexServerSettings::setMediaServerBaseURL(adnet.baseURL());

    int status = 0;
    if (!soakOnly) {
        // The first ad fetches the browser icons and the string table; the cycles after it do not.
        if (!runClientCycle()) {
            std::fprintf(stderr, "the first ad did not load\n");
            return 1;
        }
        gBare = std::make_unique<BareFetches>(clientAdURL());
        benchmark::Initialize(&count, arguments.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (!reportRatio())
            status = 1;
        gBare.reset();
    }
    if (!cycleOnly && !runSoak())
        status = 1;

    const std::string command = std::string("rm -rf '") + dataHome.get() + "'";
    [[maybe_unused]] int removed = std::system(command.c_str());
    return status;
}
