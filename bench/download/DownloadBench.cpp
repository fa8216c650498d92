// Fetches small bodies from the local ad network through OrvexURLDownload and, in the same run,
// through a bare libsoup session (and, to place any difference, through the platform's
// URLConnection alone), and prints the ratio of the two and the resident memory before and after.
//
//   orvex_download_bench [benchmark flags]

#include "ads/core/OrvexURLDownload.h"
#include "bench/support/AdnetProcess.h"
#include "bench/support/ResidentMemory.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLConnection.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <glib.h>
#include <libsoup/soup.h>
#include <string>
#include <vector>

namespace {

// Bodies fetched per benchmark iteration.
constexpr int kFetchesPerIteration = 1000;
// A path of the ad network that answers with a few bytes of text and no caching headers.
constexpr const char* kSmallBodyPath = "/acquisition/bench";

// Base URL of the started ad network process. It is set in main before any benchmark or round
// runs, and every fetch appends kSmallBodyPath to it.
std::string gBaseURL;

// Waits on the default context, as the app's run loop does.
template <class Condition> void pumpUntil(Condition condition)
{
    // The condition is checked before each blocking iteration, so a condition that is already true
    // returns at once. Otherwise each pass blocks until some source on the default context is
    // dispatched, and the fetches' callbacks run from inside this loop.
    while (!condition())
        g_main_context_iteration(nullptr, TRUE);
}

// Reads the body, then cancels and drops the download inside the call, as the client's own
// delegates do.
class Collector : public orvex::OrvexURLDownloadDelegate {
public:
    // Adds this download's body size to a total that is never reset, so bytes sums every fetch
    // made with this collector.
    void downloadDidSucceed(orvex::OrvexURLDownload& download)
    {
        bytes += download.data()->size();
        end(download);
    }
    void downloadDidFail(orvex::OrvexURLDownload& download)
    {
        // Counts the failure and ends the wait just as a success does, so the caller moves on to
        // the next fetch instead of stopping.
        ++failures;
        end(download);
    }
    void end(orvex::OrvexURLDownload& download)
    {
        download.cancel();
        active.reset();
        // done is set last, so the wait in fetchThroughOrvexURLDownload ends only after the cancel
        // and the reset have run.
        done = true;
    }
    // Keeps the download alive from its start until the delegate call that ends it; each fetch
    // replaces it.
    std::shared_ptr<orvex::OrvexURLDownload> active;
    bool done {false};
    std::size_t bytes {0};
    int failures {0};
};

void fetchThroughOrvexURLDownload(const std::string& url, Collector& collector)
{
    // Cleared before the start, because the flag is still true from the previous fetch and would
    // otherwise end the wait at once.
    collector.done = false;
    collector.active = orvex::OrvexURLDownload::create();
    collector.active->setSuccessSelector(collector, &Collector::downloadDidSucceed);
    collector.active->setFailureSelector(collector, &Collector::downloadDidFail);
    collector.active->setDelegate(&collector);
    collector.active->loadContentsOfURLAtString(url);
    pumpUntil([&] { return collector.done; });
}

class ConnectionCollector : public platform::URLConnectionDelegate {
public:
    // A body may arrive in several pieces, and each piece adds its size, so bytes totals every
    // fetch made with this collector.
    void didReceiveData(platform::URLConnection&, std::span<const std::uint8_t> data) override { bytes += data.size(); }
    void didFinishLoading(platform::URLConnection&) override { done = true; }
    void didFailWithError(platform::URLConnection&, const platform::Error&) override
    {
        ++failures;
        done = true;
    }
    bool done {false};
    std::size_t bytes {0};
    int failures {0};
};

void fetchThroughURLConnection(const std::string& url, ConnectionCollector& collector)
{
    collector.done = false;
    platform::URLRequest request(url);
    // The user agent string is the value and "USER-AGENT" the field name, the same header the bare
    // session sets.
    request.setValueForHTTPHeaderField(orvex::OrvexURLDownload::userAgent(), "USER-AGENT");
    // connection holds what start returns until the wait below is over and the function returns.
    auto connection = platform::URLConnection::start(std::move(request), collector);
    pumpUntil([&] { return collector.done; });
}

struct BareFetch {
    SoupSession* session {nullptr};
    GInputStream* stream {nullptr};
    bool done {false};
    std::size_t bytes {0};
    int failures {0};
};

// Reads the response in chunks of up to 64 KiB and re-arms itself from the callback until a read
// yields nothing. Either way the stream is then released and done is set.
void readBare(BareFetch* fetch)
{
    g_input_stream_read_bytes_async(
        fetch->stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* f = static_cast<BareFetch*>(data);
            GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
            const gsize size = bytes ? g_bytes_get_size(bytes) : 0;
            if (bytes)
                g_bytes_unref(bytes);
            if (size == 0) {
                // Only a null result, a failed read, counts as a failure; a non-null empty GBytes
                // is the normal end of the body.
                f->failures += bytes ? 0 : 1;
                g_object_unref(f->stream);
                f->stream = nullptr;
                f->done = true;
                return;
            }
            f->bytes += size;
            readBare(f);
        },
        fetch);
}

void fetchThroughBareSession(SoupSession* session, const std::string& url, BareFetch& fetch)
{
    fetch.done = false;
    SoupMessage* message = soup_message_new("GET", url.c_str());
    auto* headers = soup_message_get_request_headers(message);
    // The same request headers as the client sends, so both put the same bytes on the wire.
    soup_message_headers_replace(headers, "USER-AGENT", orvex::OrvexURLDownload::userAgent().c_str());
    soup_message_headers_replace(headers, "X-ORVEX-ISU",
                                 "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // &fetch travels as the callbacks' user data. It outlives them because pumpUntil below waits
    // until done is set.
    soup_session_send_async(
        session, message, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* f = static_cast<BareFetch*>(data);
            // A null stream means the request failed, with the error discarded through the null
            // GError argument. This counts one failure and ends the wait without reading.
            f->stream = soup_session_send_finish(SOUP_SESSION(source), result, nullptr);
            if (!f->stream) {
                ++f->failures;
                f->done = true;
                return;
            }
            readBare(f);
        },
        &fetch);
    pumpUntil([&] { return fetch.done; });
    // The message is released only after the body has been read to its end or the send has failed.
    g_object_unref(message);
}

void BM_OrvexURLDownload(benchmark::State& state)
{
    const std::string url = gBaseURL + kSmallBodyPath;
    Collector collector;
    for (auto _ : state) {
        for (int i = 0; i < kFetchesPerIteration; ++i)
            fetchThroughOrvexURLDownload(url, collector);
    }
    // Failures accumulate over all iterations, so one failed fetch anywhere marks the whole
    // benchmark as skipped.
    if (collector.failures)
        state.SkipWithError("downloads failed");
    // Items are fetches: 3 iterations report 3,000 items.
    state.SetItemsProcessed(state.iterations() * kFetchesPerIteration);
    // The byte counter is the total over all iterations, not the size of one body.
    state.counters["bytes"] = static_cast<double>(collector.bytes);
}

void BM_BareSoupSession(benchmark::State& state)
{
    const std::string url = gBaseURL + kSmallBodyPath;
    // One session serves all fetches of the benchmark, so libsoup can reuse its connections
    // between them. It is released after the loop.
    SoupSession* session = soup_session_new();
    BareFetch fetch;
    for (auto _ : state) {
        for (int i = 0; i < kFetchesPerIteration; ++i)
            fetchThroughBareSession(session, url, fetch);
    }
    if (fetch.failures)
        state.SkipWithError("fetches failed");
    state.SetItemsProcessed(state.iterations() * kFetchesPerIteration);
    state.counters["bytes"] = static_cast<double>(fetch.bytes);
    g_object_unref(session);
}

BENCHMARK(BM_OrvexURLDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareSoupSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Rounds of the comparison: each round times 1,000 fetches each way, one after the other, so that
// the load of the machine falls on all alike; the ratio is the median of the rounds' ratios.
constexpr int kRounds = 12;

struct RoundTime {
    double real {0};
    double cpu {0};
};

// Real time comes from the monotonic steady clock, and CPU time from std::clock divided by
// CLOCKS_PER_SEC to give seconds. Both are taken around the same single call to work.
template <class Work> RoundTime timeRound(Work work)
{
    const auto realStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count(),
            static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

// Takes a copy, so sorting does not reorder the caller's series. For the 12 rounds here it returns
// index 6, the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // A cache directory of the run's own, so earlier runs do not answer for the network.
    char* cache = g_dir_make_tmp("orvex-download-bench-XXXXXX", nullptr);
    g_setenv("XDG_CACHE_HOME", cache, TRUE);
    benchsupport::AdnetProcess adnet;
    // Without a running ad network there is nothing to fetch, so the run ends with status 1 before
    // any benchmark.
    if (!adnet.start())
        return 1;
    gBaseURL = adnet.baseURL();

    benchmark::Initialize(&argc, argv);
    // Warm both paths up (connections, the cache index, allocator pools) before measuring memory.
    {
        Collector collector;
        for (int i = 0; i < kFetchesPerIteration; ++i)
            fetchThroughOrvexURLDownload(gBaseURL + kSmallBodyPath, collector);
        platform::RunLoop::main().runUntil([] { return true; }, std::chrono::milliseconds(0));
    }
    // Read after the warm-up, so the before/after difference leaves out what warming up allocated.
    const long before = benchsupport::residentKilobytes();
    benchmark::RunSpecifiedBenchmarks();

    const std::string url = gBaseURL + kSmallBodyPath;
    SoupSession* bareSession = soup_session_new();
    std::vector<long> residentAfterRound;
    std::vector<double> oursReal, bareReal, connectionReal, oursCPU, bareCPU, realRatio, cpuRatio;
    // These collectors live through all rounds, so their failure counts add up over every round.
    Collector collector;
    ConnectionCollector connectionCollector;
    BareFetch fetch;
    for (int round = 0; round < kRounds; ++round) {
        // The order turns from round to round, so that no way of fetching always goes first.
        RoundTime times[3];
        for (int slot = 0; slot < 3; ++slot) {
            // The order rotates: round 0 runs paths 0,1,2, round 1 runs 1,2,0, round 2 runs 2,0,1,
            // and then it repeats. times is indexed by path, not by slot, so the results line up
            // whatever the order.
            switch ((round + slot) % 3) {
            case 0:
                times[0] = timeRound([&] {
                    for (int i = 0; i < kFetchesPerIteration; ++i)
                        fetchThroughOrvexURLDownload(url, collector);
                });
                break;
            case 1:
                times[1] = timeRound([&] {
                    for (int i = 0; i < kFetchesPerIteration; ++i)
                        fetchThroughBareSession(bareSession, url, fetch);
                });
                break;
            default:
                times[2] = timeRound([&] {
                    for (int i = 0; i < kFetchesPerIteration; ++i)
                        fetchThroughURLConnection(url, connectionCollector);
                });
                break;
            }
        }
        const auto& ours = times[0];
        const auto& bare = times[1];
        oursReal.push_back(ours.real);
        oursCPU.push_back(ours.cpu);
        bareReal.push_back(bare.real);
        bareCPU.push_back(bare.cpu);
        connectionReal.push_back(times[2].real);
        // Each ratio uses its own round's times, so load that slows a whole round largely cancels
        // out. A value above 1 means the client was slower than bare libsoup.
        realRatio.push_back(ours.real / bare.real);
        cpuRatio.push_back(ours.cpu / bare.cpu);
        // One reading per round is kept and printed below, so growth across rounds shows, not only
        // the overall difference.
        residentAfterRound.push_back(benchsupport::residentKilobytes());
    }
    g_object_unref(bareSession);
    const long after = benchsupport::residentKilobytes();
    benchmark::Shutdown();
    adnet.stop();

    std::printf("\n%d fetches, median of %d interleaved rounds:\n", kFetchesPerIteration, kRounds);
    // Seconds times 1e3 give milliseconds. Each figure is the median over the rounds of one
    // 1,000-fetch total.
    std::printf("  OrvexURLDownload  %7.1f ms real, %7.1f ms CPU\n", median(oursReal) * 1e3, median(oursCPU) * 1e3);
    std::printf("  bare libsoup      %7.1f ms real, %7.1f ms CPU\n", median(bareReal) * 1e3, median(bareCPU) * 1e3);
    std::printf("  URLConnection     %7.1f ms real\n", median(connectionReal) * 1e3);
    // The 1.1 limit is only printed; nothing compares the ratios against it or changes the exit
    // status.
    std::printf("  ratio (ours / bare): %.3f real, %.3f CPU (limit 1.1)\n", median(realRatio), median(cpuRatio));
    std::printf("resident memory: %ld KiB before the measured runs, %ld KiB after (%+ld KiB)\n", before, after,
                after - before);
    std::printf("resident memory after each round (KiB):");
    for (long kilobytes : residentAfterRound)
        std::printf(" %ld", kilobytes);
    std::printf("\n");
    // A failure on any path prints all three counts and exits with status 1, before the cache
    // directory is removed.
    if (collector.failures || fetch.failures || connectionCollector.failures) {
        std::printf("failures: %d through OrvexURLDownload, %d bare, %d through URLConnection\n", collector.failures,
                    fetch.failures, connectionCollector.failures);
        return 1;
    }
    // The path is wrapped in single quotes for the shell, and the command's result is ignored.
    const std::string remove = std::string("rm -rf '") + cache + "'";
    [[maybe_unused]] int removed = std::system(remove.c_str());
    g_free(cache);
    return 0;
}
