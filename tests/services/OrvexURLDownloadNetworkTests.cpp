/*
 * Runs OrvexURLDownload against the orvex-adnet server that AdnetServer starts, and checks both
 * what arrives at the server and what the delegate is told. Recorder starts a download, binds the
 * success and failure selectors to itself and also makes itself the delegate; inside each report
 * it cancels and drops its only reference, so the tests also check that the download stays usable
 * until the report returns. The fixture pairs a ScopedSimulatedRunLoop, whose clock the tests move
 * by hand, with a fresh server for each test, and waitFor turns the loop until a condition holds
 * or twenty seconds pass.
 */
#include "ads/core/OrvexURLDownload.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "tests/support/AdnetServer.h"

#include <gtest/gtest.h>

using namespace orvex;
using testsupport::AdnetFault;
using testsupport::AdnetServer;

namespace {

class Recorder : public OrvexURLDownloadDelegate {
public:
    // setDelegate must name this object too, because the selectors only run while their object is
    // the delegate, as OperationsRunOnlyWhileTheirObjectIsTheDelegate checks.
    void start(const std::string& address, std::optional<platform::Data> body = std::nullopt)
    {
        download = OrvexURLDownload::create();
        download->setSuccessSelector(*this, &Recorder::downloadDidSucceed);
        download->setFailureSelector(*this, &Recorder::downloadDidFail);
        download->setDelegate(this);
        download->loadContentsOfURLAtString(address, std::move(body));
    }
    void downloadDidSucceed(OrvexURLDownload& finished)
    {
        ++successes;
        data = finished.data();
        // Reads, then drops its only reference inside the call, as the client's delegates do.
        finished.cancel();
        download.reset();
        // Reading the download after the reset proves it is still alive inside the report; no
        // identifier was set, so this gives the bar followed by the address.
        identifierAfterDrop = finished.identifier() + "|" + finished.targetURL();
    }
    void downloadDidFail(OrvexURLDownload& failed)
    {
        ++failures;
        error = failed.error();
        failed.cancel();
        download.reset();
    }
    // True once either report has arrived; the tests wait on this rather than on one counter, so a
    // wrong kind of report still ends the wait.
    bool ended() const { return successes + failures > 0; }

    std::shared_ptr<OrvexURLDownload> download;
    int successes {0};
    int failures {0};
    std::optional<platform::Data> data;
    std::optional<platform::Error> error;
    std::string identifierAfterDrop;
};

class OrvexURLDownloadNetworkTest : public ::testing::Test {
protected:
    // Returns false if the condition still fails after twenty seconds, which the tests turn into
    // an ASSERT failure.
    bool waitFor(const std::function<bool()>& condition) { return loop->runUntil(condition, std::chrono::seconds(20)); }

    platform::ScopedSimulatedRunLoop loop;
    AdnetServer server;
};

TEST_F(OrvexURLDownloadNetworkTest, GetAndPostArriveAsSent)
{
    Recorder get;
    get.start(server.url("/acquisition/get?x=1"));
    ASSERT_TRUE(waitFor([&] { return get.ended(); }));
    EXPECT_EQ(get.successes, 1);
    EXPECT_EQ(get.data, platform::dataFromString("ok\n"));
    EXPECT_EQ(get.identifierAfterDrop, "|" + server.url("/acquisition/get?x=1"));

    // A literal JSON body, so the server log can be compared with it byte for byte.
    const std::string body = "{\"interactions\":[\"1,160,35,0.250000\"]}";
    Recorder post;
    post.start(server.url("/acquisition/post"), platform::dataFromString(body));
    ASSERT_TRUE(waitFor([&] { return post.ended(); }));
    EXPECT_EQ(post.successes, 1);

    const auto gets = server.requestsTo("/acquisition/get");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    EXPECT_EQ(gets[0].rawQuery, "x=1");
    EXPECT_EQ(gets[0].header("User-Agent"), OrvexURLDownload::userAgent());
    // The identifier header carries the current device's unique identifier.
    EXPECT_EQ(gets[0].header("X-Orvex-Isu"), platform::Device::current().uniqueIdentifier());
    EXPECT_EQ(gets[0].body, "");

    const auto posts = server.requestsTo("/acquisition/post");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, body);
    // The POST goes out with no Content-Type header, so header returns nullopt for it.
    EXPECT_FALSE(posts[0].header("Content-Type"));
    EXPECT_EQ(posts[0].header("User-Agent"), OrvexURLDownload::userAgent());
}

TEST_F(OrvexURLDownloadNetworkTest, NotFoundFailsWithCodeThreeEvenWithABody)
{
    // An unknown path and a path forced to answer 404 must both fail with code -3, although the
    // server's 404 reply carries a body.
    server.setFault("/acquisition/gone", AdnetFault().withStatus(404));
    for (const char* path : {"/no/such/thing", "/acquisition/gone"}) {
        Recorder recorder;
        recorder.start(server.url(path));
        ASSERT_TRUE(waitFor([&] { return recorder.ended(); })) << path;
        // Turns the loop 100 more milliseconds after the first report, so a late second report
        // would change the counts checked below.
        loop->runUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(recorder.successes, 0) << path;
        EXPECT_EQ(recorder.failures, 1) << path;
        EXPECT_EQ(recorder.error, (platform::Error {"kOrvexURLDownloadErrorDomain", -3, {}})) << path;
    }
}

TEST_F(OrvexURLDownloadNetworkTest, SlowServerEndsInTheTimeOut)
{
    // The server is told to hold this path back for 90, which the test relies on to outlast the
    // download's time-out.
    server.setFault("/acquisition/slow", AdnetFault().withDelay(90));
    Recorder recorder;
    recorder.start(server.url("/acquisition/slow"));
    // Waiting until the server has logged the request ensures the clock is moved only after the
    // transfer has begun.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo("/acquisition/slow").empty(); }));
    // The time-out must not have fired one unit before kTimeoutInterval and must have fired one
    // unit after it; code -4 is the same one an oversized body gives.
    loop->advanceBy(OrvexURLDownload::kTimeoutInterval - 1);
    EXPECT_FALSE(recorder.ended());
    loop->advanceBy(2);
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.error->code, -4);
}

TEST_F(OrvexURLDownloadNetworkTest, OversizedBodyFailsWithCodeFour)
{
    // One byte over kMaximumBodySize is enough to make the download fail with -4.
    server.setFault("/acquisition/huge", AdnetFault().withOversize(OrvexURLDownload::kMaximumBodySize + 1));
    Recorder recorder;
    recorder.start(server.url("/acquisition/huge"));
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.successes, 0);
    EXPECT_EQ(recorder.error->code, -4);
}

TEST_F(OrvexURLDownloadNetworkTest, CancelledDownloadNeverReports)
{
    Recorder recorder;
    recorder.start(server.url("/acquisition/cancelled"));
    // Cancelling straight after the start, then turning the loop and advancing well past the
    // time-out, must produce no report of either kind.
    recorder.download->cancel();
    loop->runUntil([] { return false; }, std::chrono::milliseconds(200));
    loop->advanceBy(120);
    EXPECT_FALSE(recorder.ended());
}

} // namespace
