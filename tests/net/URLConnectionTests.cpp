/*
 * Tests URLConnection end to end against the in-process TestHTTPServer. A RecordingDelegate turns
 * each callback into a line, so whole event sequences can be compared. Each test gets a fresh
 * simulated run loop, server and session from the fixture. Network progress is made by running the
 * loop in real time through waitFor and settle, while timeouts are checked by advancing virtual
 * time with advanceBy. The cases cover event order, request encoding, redirects, per-host
 * proxying, timeouts, body caps, cancelling or destroying a connection from inside callbacks,
 * failures for refused, reserved or unsendable addresses, and the on-disk cache.
 */
#include "platform/base/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "tests/net/TestHTTPServer.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <optional>

using namespace platform;
using testing_support::TestHTTPServer;

namespace {

// Records every event as a line, so a test can check their order.
class RecordingDelegate : public URLConnectionDelegate {
public:
    void willRedirect(URLConnection&, const std::string& from, const std::string& to) override
    {
        events.push_back("redirect " + from + " -> " + to);
    }
    // Keeps a copy of the response for later checks, then runs the optional hook, which one test
    // uses to destroy the connection.
    void didReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        events.push_back("response " + std::to_string(response.statusCode()));
        this->response = response;
        if (onResponse)
            onResponse();
    }
    void didReceiveData(URLConnection&, std::span<const std::uint8_t> bytes) override
    {
        // Consecutive data callbacks collapse into a single "data" line, so tests do not depend on
        // how the body was split; three chunks after the response still log "response 200",
        // "data".
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        body.append(bytes.begin(), bytes.end());
    }
    void didFinishLoading(URLConnection&) override
    {
        events.push_back("finish");
        ended = true;
    }
    // Logs the numeric error code, for example "fail -1001"; like finish, it sets ended, which
    // runUntilEnded waits on.
    void didFailWithError(URLConnection&, const Error& error) override
    {
        events.push_back("fail " + std::to_string(error.code));
        this->error = error;
        ended = true;
    }

    std::vector<std::string> events;
    std::optional<URLResponse> response;
    std::string body;
    std::optional<Error> error;
    bool ended {false};
    // Optional hook run after a response is recorded; it stays empty unless a test sets it.
    std::function<void()> onResponse;
};

// True when the directory has at least one entry; a directory that cannot be opened counts as
// empty. Used to see whether the cache has written anything.
bool directoryHasEntries(const char* path)
{
    GDir* dir = g_dir_open(path, 0, nullptr);
    if (!dir)
        return false;
    const bool found = g_dir_read_name(dir) != nullptr;
    g_dir_close(dir);
    return found;
}

class URLConnectionTest : public ::testing::Test {
protected:
    // Waits in real time for network events; virtual time stays still.
    bool waitFor(const std::function<bool()>& condition) { return loop->runUntil(condition, std::chrono::seconds(10)); }
    void settle()
    {
        // The condition never holds, so this always runs the full 150 ms of real time, letting
        // late callbacks arrive so a test can check that none did.
        loop->runUntil([] { return false; }, std::chrono::milliseconds(150));
    }
    bool runUntilEnded(RecordingDelegate& delegate)
    {
        // Waits up to ten real seconds for finish or failure; false means the transfer did not end
        // in time.
        return waitFor([&] { return delegate.ended; });
    }

    // Declared first, so the simulated loop is built before the server and session and destroyed
    // after them.
    ScopedSimulatedRunLoop loop;
    TestHTTPServer server;
    // The cache test passes a directory in the place where this session passes nullopt.
    URLSession session {std::nullopt};
};

TEST_F(URLConnectionTest, GetDeliversHeadBeforeBodyThenFinishes)
{
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest(server.url("/body")), delegate, session);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->isLoading());
    ASSERT_TRUE(runUntilEnded(delegate));

    EXPECT_EQ(delegate.events, (std::vector<std::string> {"response 200", "data", "finish"}));
    EXPECT_EQ(delegate.body, "hello body");
    // Looked up by its lower-case name, the field still finds the X-Test header the server sent.
    EXPECT_EQ(delegate.response->valueForHTTPHeaderField("x-test"), "yes");
    // "hello body" is 10 bytes, matching the length the server declares.
    EXPECT_EQ(delegate.response->expectedContentLength(), 10);
    EXPECT_FALSE(connection->isLoading());
    EXPECT_EQ(server.requests().at(0).method, "GET");
}

TEST_F(URLConnectionTest, PostSendsExactBodyWithoutContentTypeAndCustomHeaders)
{
    URLRequest request(server.url("/echo"));
    request.setHTTPMethod("POST");
    using namespace std::string_literals;
    // The s suffix builds the string with its full length, so the embedded NUL and the tail
    // survive; a plain literal would stop at the NUL.
    const std::string payload = "{\"a\": 1}\r\n\0tail"s;
    request.setHTTPBody(dataFromString(payload));
    // The value comes first and the field name second; the server logs the name lower-cased.
    request.setValueForHTTPHeaderField("Custom/1.0", "USER-AGENT");
    request.setValueForHTTPHeaderField("abc", "X-Extra");
    RecordingDelegate delegate;
    auto connection = URLConnection::start(request, delegate, session);
    ASSERT_TRUE(runUntilEnded(delegate));

    const auto& logged = server.requests().at(0);
    EXPECT_EQ(logged.method, "POST");
    EXPECT_EQ(logged.body, payload);
    // Setting a body adds no Content-Type on its own.
    EXPECT_EQ(logged.headers.count("content-type"), 0u);
    EXPECT_EQ(logged.headers.at("user-agent"), "Custom/1.0");
    EXPECT_EQ(logged.headers.at("x-extra"), "abc");
}

TEST_F(URLConnectionTest, ErrorStatusIsAResponseNotAFailure)
{
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest(server.url("/status/404")), delegate, session);
    ASSERT_TRUE(runUntilEnded(delegate));
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"response 404", "data", "finish"}));
    EXPECT_EQ(delegate.body, "status body");
}

TEST_F(URLConnectionTest, EveryRedirectIsReportedWithBothAddresses)
{
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest(server.url("/redirect/1")), delegate, session);
    ASSERT_TRUE(runUntilEnded(delegate));

    // /redirect/1 takes two hops, 1 to 0 and then 0 to /body, each reported with absolute from and
    // to URLs before the final response.
    EXPECT_EQ(delegate.events,
              (std::vector<std::string> {"redirect " + server.url("/redirect/1") + " -> " + server.url("/redirect/0"),
                                         "redirect " + server.url("/redirect/0") + " -> " + server.url("/body"),
                                         "response 200", "data", "finish"}));
    EXPECT_EQ(delegate.response->url(), server.url("/body"));
    // After the redirects, both the response and the connection report the final address.
    EXPECT_EQ(connection->currentURL(), server.url("/body"));
}

TEST_F(URLConnectionTest, ListedHostsGoThroughTheSessionsProxyOthersDirect)
{
    // The name exists nowhere; only the proxy (the test server) can answer it.
    URLSession proxied {std::nullopt, URLSession::HostProxy {{"played.example", "other.example"}, server.baseURL()}};
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest("http://played.example/body"), delegate, proxied);
    ASSERT_TRUE(runUntilEnded(delegate));
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"response 200", "data", "finish"}));
    EXPECT_EQ(delegate.body, "hello body");
    ASSERT_EQ(server.requests().size(), 1u);
    // The Host header keeps the requested name, so the proxy was asked for the original target
    // rather than for its own address.
    EXPECT_EQ(server.requests().back().headers.at("host"), "played.example");

    // The proxy's own address is not listed, so it is reached directly.
    RecordingDelegate direct;
    auto directConnection = URLConnection::start(URLRequest(server.url("/body")), direct, proxied);
    ASSERT_TRUE(runUntilEnded(direct));
    EXPECT_EQ(direct.body, "hello body");
    EXPECT_EQ(server.requests().back().headers.at("host"), server.baseURL().substr(std::string_view("http://").size()));
}

// A store link at the end of a redirect chain ends the transfer: nothing here can load it.
TEST_F(URLConnectionTest, RedirectToAnAddressItCannotLoadFails)
{
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest(server.url("/redirect-to-store")), delegate, session);
    ASSERT_TRUE(runUntilEnded(delegate));
    // The only event is the failure: no redirect and no response is reported.
    EXPECT_EQ(delegate.events,
              (std::vector<std::string> {"fail " + std::to_string(URLErrorRedirectToNonExistentLocation)}));
}

TEST_F(URLConnectionTest, CancellingInsideARedirectStopsTheTransfer)
{
    struct StopAtRedirect : RecordingDelegate {
        void willRedirect(URLConnection& connection, const std::string& from, const std::string& to) override
        {
            RecordingDelegate::willRedirect(connection, from, to);
            // Cancels from inside the first redirect callback, before the second hop is requested.
            connection.cancel();
        }
    } delegate;
    auto connection = URLConnection::start(URLRequest(server.url("/redirect/1")), delegate, session);
    // The wait result is not asserted; the event and request counts below decide the test.
    waitFor([&] { return !connection->isLoading(); });
    settle();
    EXPECT_EQ(delegate.events.size(), 1u);
    // The redirect target never reached the server, so the cancel stopped the follow-up request.
    EXPECT_EQ(server.requestCount("/redirect/0"), 0);
}

TEST_F(URLConnectionTest, SilentServerTimesOutAfterTheIntervalOfVirtualTime)
{
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest(server.url("/slow")), delegate, session);
    // Waits until the server holds the request; the real time spent here does not move virtual
    // time, so the timeout has not advanced yet.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 1; }));

    // Half a second short of the default interval the connection is still waiting; one more second
    // passes it.
    loop->advanceBy(URLRequest::kDefaultTimeoutInterval - 0.5);
    EXPECT_FALSE(delegate.ended);
    loop->advanceBy(1.0);
    ASSERT_TRUE(delegate.ended);
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"fail -1001"}));
    // The timeout arrives as a failure in kURLErrorDomain, with no response before it.
    EXPECT_EQ(delegate.error->domain, kURLErrorDomain);
    EXPECT_FALSE(connection->isLoading());
}

TEST_F(URLConnectionTest, TimeoutIntervalIsSettable)
{
    URLRequest request(server.url("/slow"));
    request.setTimeoutInterval(2.0);
    RecordingDelegate delegate;
    auto connection = URLConnection::start(request, delegate, session);
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 1; }));
    // With a 2 s interval, 1.9 s is still short, and 0.2 s more (2.1 s in total) passes it.
    loop->advanceBy(1.9);
    EXPECT_FALSE(delegate.ended);
    loop->advanceBy(0.2);
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"fail -1001"}));
}

TEST_F(URLConnectionTest, EndlessBodyFailsOnceTheCapIsPassed)
{
    constexpr std::size_t cap = 1024 * 1024;
    URLRequest request(server.url("/endless"));
    // A 1 MiB cap equals sixteen of the server's 64 KiB chunks, so the endless body crosses it
    // after a bounded amount of data.
    request.setMaximumBodySize(cap);
    RecordingDelegate delegate;
    auto connection = URLConnection::start(request, delegate, session);
    ASSERT_TRUE(runUntilEnded(delegate));
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"response 200", "data", "fail -1103"}));
    // Data past the cap is not delivered, so the collected body stays at or below the cap.
    EXPECT_LE(delegate.body.size(), cap);
    // The default cap is 16 MiB.
    EXPECT_EQ(URLRequest().maximumBodySize(), 16u * 1024 * 1024);
}

TEST_F(URLConnectionTest, CancelledConnectionNeverReports)
{
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest(server.url("/body")), delegate, session);
    // Cancelled before the loop has run at all; isLoading drops at once.
    connection->cancel();
    EXPECT_FALSE(connection->isLoading());
    settle();
    // The real time in settle and 120 s of virtual time cover both a late network event and any
    // timeout timer.
    loop->advanceBy(120);
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(URLConnectionTest, DelegateMayDestroyTheConnectionInsideACallback)
{
    RecordingDelegate delegate;
    std::unique_ptr<URLConnection> connection;
    // The hook destroys the connection from inside didReceiveResponse; the test passes if nothing
    // more is delivered afterwards.
    delegate.onResponse = [&] { connection.reset(); };
    connection = URLConnection::start(URLRequest(server.url("/body")), delegate, session);
    ASSERT_TRUE(waitFor([&] { return !connection; }));
    settle();
    loop->advanceBy(120);
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"response 200"}));
}

TEST_F(URLConnectionTest, RefusedConnectionMapsToCannotConnect)
{
    // A port that was just free: listen, note the port, close.
    std::string closedURL;
    {
        // The inner server's destructor stops it listening, which leaves its port closed for the
        // request below.
        TestHTTPServer other;
        closedURL = other.url("/body");
    }
    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest(closedURL), delegate, session);
    ASSERT_TRUE(runUntilEnded(delegate));
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"fail -1004"}));
}

TEST_F(URLConnectionTest, ReservedInvalidHostsFailWithoutALookup)
{
    // The reserved name matches bare, as a subdomain, in upper case and with a trailing dot; names
    // that only contain "invalid" elsewhere, IP literals and other domains do not match.
    for (const char* host : {"invalid", "ads.orvex.invalid", "A.B.INVALID", "media.invalid."})
        EXPECT_TRUE(URLConnection::isReservedInvalidHost(host)) << host;
    for (const char* host : {"invalid.example", "notinvalid", "127.0.0.1", "ads.orvex.example"})
        EXPECT_FALSE(URLConnection::isReservedInvalidHost(host)) << host;

    RecordingDelegate delegate;
    auto connection = URLConnection::start(URLRequest("http://ads.orvex.invalid/ad_source.php?s=1"), delegate, session);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(delegate.events.empty()) << "reported later, never from inside start";
    ASSERT_TRUE(runUntilEnded(delegate));
    EXPECT_EQ(delegate.events, (std::vector<std::string> {"fail -1003"}));

    // Cancelled before the failure arrives: nothing.
    RecordingDelegate cancelled;
    auto dropped = URLConnection::start(URLRequest("http://media.orvex.invalid/"), cancelled, session);
    // Destroying the connection before the loop runs drops the pending failure.
    dropped.reset();
    settle();
    EXPECT_TRUE(cancelled.events.empty());
}

TEST_F(URLConnectionTest, AddressesThatCannotBeSentGiveNoConnection)
{
    RecordingDelegate delegate;
    // An empty string, unparsable text, non-HTTP schemes and an http URL with no host each make
    // start return an empty pointer instead of a connection that fails later.
    for (const char* url : {"", "not an address", "ftp://127.0.0.1/file", "file:///etc/passwd", "http://"})
        EXPECT_FALSE(URLConnection::start(URLRequest(url), delegate, session)) << url;
}

TEST_F(URLConnectionTest, CacheAnswersFreshResponsesUnlessTheRequestIgnoresIt)
{
    // A fresh temporary directory, removed at the end, keeps the cache of each run apart.
    g_autofree char* directory = g_dir_make_tmp("orvex-http-cache-XXXXXX", nullptr);
    ASSERT_TRUE(directory);
    URLSession cachingSession {std::string(directory)};
    auto fetchPath = [&](const std::string& path) {
        RecordingDelegate delegate;
        auto connection = URLConnection::start(URLRequest(server.url(path)), delegate, cachingSession);
        EXPECT_TRUE(runUntilEnded(delegate));
        return delegate.body;
    };
    // An answer with neither a lifetime nor a validator could never be reused: nothing is written.
    EXPECT_EQ(fetchPath("/body"), "hello body");
    EXPECT_EQ(fetchPath("/body"), "hello body");
    settle();
    // Both /body fetches reached the server, and nothing was stored.
    EXPECT_EQ(server.requestCount("/body"), 2);
    EXPECT_FALSE(directoryHasEntries(directory));

    auto fetch = [&](URLRequest::CachePolicy policy) {
        URLRequest request(server.url("/cacheable"));
        request.setCachePolicy(policy);
        RecordingDelegate delegate;
        auto connection = URLConnection::start(request, delegate, cachingSession);
        EXPECT_TRUE(runUntilEnded(delegate));
        connection.reset();
        // The cache writes its entry after the transfer has ended.
        waitFor([&] { return directoryHasEntries(directory); });
        settle();
        return delegate.body;
    };
    // The first fetch goes to the server and is stored; the second is answered from the cache, so
    // the count stays at 1.
    EXPECT_EQ(fetch(URLRequest::CachePolicy::UseProtocolCachePolicy), "cached body");
    EXPECT_EQ(fetch(URLRequest::CachePolicy::UseProtocolCachePolicy), "cached body");
    EXPECT_EQ(server.requestCount("/cacheable"), 1);
    // ReloadIgnoringCacheData goes to the server again, raising the count to 2, and gets the same
    // body.
    EXPECT_EQ(fetch(URLRequest::CachePolicy::ReloadIgnoringCacheData), "cached body");
    EXPECT_EQ(server.requestCount("/cacheable"), 2);
    // Removes the cache directory and everything written into it; a non-zero exit status fails the
    // test.
    g_autofree char* command = g_strdup_printf("rm -rf '%s'", directory);
    EXPECT_EQ(std::system(command), 0);
}

} // namespace
