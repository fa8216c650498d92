// Misbehaviour on demand, for the client's failure tests.

#include "tests/adnet/AdnetTestSupport.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

using namespace adnettest;
using testsupport::AdnetFault;
using testsupport::AdnetServer;
using testsupport::HttpReply;

namespace {

// Asks in test mode for the ad named by test_action, so a request with no fault set gets that same
// ad each time; the redirect-loop case expects its Location to be this very target on the server.
constexpr const char* kAdQuery = "/ad_source.php?s=fault&m=test&test_action=text-url";

// Peak resident memory of a process, in bytes.
std::size_t peakMemory(pid_t pid)
{
    // Reads the Linux /proc status file of the given process; VmHWM is its high-water mark of
    // resident memory, given in kB.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // std::stoull skips the spaces after the label and stops at the unit, so a line "VmHWM:   2048
    // kB" gives 2048 * 1024 = 2097152 bytes.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    // Callers get 0 when the file can't be opened or has no VmHWM line.
    return 0;
}

} // namespace

// One server serves every case: each case sets a fault on the ad path, checks the reply, checks
// that another path still answers 200, and then clears the faults so that none carries over into
// the next case.
TEST(AdnetFaults, EachFaultIsServedOnItsPath)
{
    // check also receives the server, for cases that compare the reply against the server's own
    // addresses.
    struct Case {
        const char* name;
        AdnetFault fault;
        std::function<void(const AdnetServer&, const HttpReply&)> check;
    };
    const Case cases[] = {
        {"status keeps the body", AdnetFault().withStatus(404),
         [](const AdnetServer&, const HttpReply& r) {
             EXPECT_EQ(r.status, 404);
             // A status fault changes only the code; the usual ad body still parses as a
             // dictionary.
             EXPECT_TRUE(readDictionary(r.body));
         }},
        {"delay", AdnetFault().withDelay(0.2),
         [](const AdnetServer&, const HttpReply& r) {
             EXPECT_TRUE(r.complete()) << r.error;
             EXPECT_TRUE(readDictionary(r.body));
         }},
        {"truncated body is a complete answer", AdnetFault().withTruncate(10),
         [](const AdnetServer&, const HttpReply& r) {
             // The reply is complete because the announced length matches what was sent, yet ten
             // bytes of an ad answer no longer parse.
             EXPECT_TRUE(r.complete()) << r.error;
             EXPECT_EQ(r.body.size(), 10u);
             EXPECT_FALSE(readDictionary(r.body));
         }},
        {"not JSON", AdnetFault().withNotJSON(),
         [](const AdnetServer&, const HttpReply& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_FALSE(r.body.empty());
             // Deserializing directly, rather than through readDictionary, checks that the body is
             // not JSON of any kind, not merely that it is not a dictionary.
             EXPECT_FALSE(json::CJSONDeserializer().deserialize(r.body));
         }},
        {"redirect loop", AdnetFault().withRedirectLoop(),
         [](const AdnetServer& server, const HttpReply& r) {
             EXPECT_EQ(r.status, 302);
             // The Location names the same query again, so a client that follows it comes straight
             // back to the loop.
             EXPECT_EQ(r.header("Location"), server.url(kAdQuery));
         }},
        {"closed mid-body", AdnetFault().withCloseAfter(16),
         [](const AdnetServer&, const HttpReply& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_FALSE(r.complete());
             EXPECT_EQ(r.body.size(), 16u);
             // The Content-Length header still announces the full body, which is more than the 16
             // bytes that arrived before the close.
             EXPECT_GT(std::stoul(r.header("Content-Length").value_or("0")), 16u);
         }},
        {"oversized body", AdnetFault().withOversize(3 * 1024 * 1024 + 5),
         [](const AdnetServer&, const HttpReply& r) {
             EXPECT_TRUE(r.complete()) << r.error;
             // 3 * 1024 * 1024 + 5 = 3145733, a size just past 3 MiB that is checked in both the
             // header and the body.
             EXPECT_EQ(r.header("Content-Length"), std::to_string(3 * 1024 * 1024 + 5));
             EXPECT_EQ(r.body.size(), 3u * 1024 * 1024 + 5);
         }},
    };
    AdnetServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFault("/ad_source.php", c.fault);
        // The fault is matched on the path alone, so the query string of kAdQuery does not stop it
        // from applying.
        c.check(server, server.get(kAdQuery));
        // Other paths are not touched.
        EXPECT_EQ(server.get("/static/iphone/canvas.html").status, 200);
        server.clearFaults();
        EXPECT_TRUE(server.get(kAdQuery).complete());
    }
}

TEST(AdnetFaults, TimesLimitsAFaultAndAStarMatchesEveryPathBelow)
{
    AdnetServer server;
    // The star covers every path below /pixel/, and the two uses allowed by withTimes are shared
    // across matching paths: /cpm/a and /track/b use them up, so the third request is answered
    // normally.
    server.setFault("/pixel/*", AdnetFault().withStatus(503).withTimes(2));
    EXPECT_EQ(server.get("/pixel/cpm/a").status, 503);
    EXPECT_EQ(server.get("/pixel/track/b").status, 503);
    EXPECT_EQ(server.get("/pixel/cpm/a").status, 200);
    EXPECT_EQ(server.get("/acquisition/x").status, 200);
}

TEST(AdnetFaults, OversizedBodyIsStreamedNotHeldInMemory)
{
    AdnetServer server;
    server.setFault("/ad_source.php", AdnetFault().withOversize(64ull * 1024 * 1024));
    // This is the peak of the server's process, not the test's, read before the 64 MiB answer is
    // requested.
    const std::size_t before = peakMemory(server.pid());
    HttpReply reply = server.get(kAdQuery);
    ASSERT_TRUE(reply.complete()) << reply.error;
    EXPECT_EQ(reply.body.size(), 64u * 1024 * 1024);
    EXPECT_EQ(reply.body.front(), '{');
    // Since VmHWM only grows, the difference is how far the server's peak rose while it served the
    // answer; a rise under a quarter of the body's size shows the body was never held whole.
    EXPECT_LT(peakMemory(server.pid()) - before, 16u * 1024 * 1024);
}

TEST(AdnetFaults, DelayedAnswerDoesNotHoldUpOtherRequests)
{
    AdnetServer server;
    server.setFault("/ad_source.php", AdnetFault().withDelay(3));
    std::atomic<bool> delayedDone {false};
    HttpReply delayed;
    // The delayed request runs on its own thread so that the main thread can send a second request
    // while the first one waits on the server.
    std::thread slow([&] {
        delayed = server.get(kAdQuery);
        delayedDone = true;
    });
    // Wait until the server has the delayed request, then ask for something else.
    while (server.requestsTo("/ad_source.php").empty())
        std::this_thread::yield();
    HttpReply other = server.get("/static/iphone/browser/back.png");
    // The picture must arrive while the 3-second delay is still running, which shows that the
    // server does not answer requests one at a time.
    EXPECT_FALSE(delayedDone) << "the picture had to wait for the delayed answer";
    EXPECT_EQ(other.status, 200);
    // Join before reading delayed, because the thread writes it.
    slow.join();
    EXPECT_TRUE(delayed.complete()) << delayed.error;
}

TEST(AdnetFaults, CatalogFaultsAndFaultRequestsThatAreWrong)
{
    std::string catalogText = fileText(AdnetServer::builtInCatalogPath());
    // Replaces the last closing brace of the catalog so that a top-level faults member is added;
    // its times of 1 gives a 500 once, and then the normal answer.
    catalogText.replace(catalogText.rfind('}'), 1, R"(, "faults": {"/ad_source.php": {"status": 500, "times": 1}}})");
    TemporaryFile catalog(catalogText);
    // The first field of the options is the catalog path; the log test passes the log path as the
    // second.
    AdnetServer server({catalog.path(), {}, {}});
    EXPECT_EQ(server.get(kAdQuery).status, 500);
    EXPECT_EQ(server.get(kAdQuery).status, 200);

    // Each bad fault request is paired with a word that the 400 answer must contain: an unknown
    // key, a missing path, a status outside the HTTP range, a negative delay, and a body that is
    // not JSON.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"path": "/x", "stauts": 500})", "stauts"},
        {R"({"status": 500})", "path"},
        {R"({"path": "/x", "status": 99})", "status"},
        {R"({"path": "/x", "delay": -1})", "delay"},
        {"not json", "not JSON"},
    };
    for (auto [body, mentioned] : bad) {
        // Faults are posted to the control endpoint of the server that is already running.
        HttpReply reply = server.post("/__adnet/faults", body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_NE(reply.body.find(mentioned), std::string::npos) << reply.body;
    }
}
