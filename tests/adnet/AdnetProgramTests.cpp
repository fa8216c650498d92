// The program itself: its command line, its catalog checks, its shutdown and its robustness.

#include "tests/adnet/AdnetTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <thread>

using namespace adnettest;
using testsupport::AdnetFault;
using testsupport::AdnetServer;
using testsupport::HttpReply;
using testsupport::SimpleHttpClient;

namespace {

// A connection that the test holds open and feeds by hand.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawConnection() { close(); }
    void send(std::string_view bytes) { EXPECT_GT(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), 0); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd {-1};
};

} // namespace

TEST(AdnetProgram, BadCommandLinesExitWithStatusTwoAndSayWhy)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--port"},
        {"--port", "abc"},
        {"--port", "70000"},
        {"--host", "example.org"},
        {"--catalog", "/nonexistent/catalog.json"},
        {"--log", "/nonexistent/dir/requests.log"},
    };
    for (const auto& arguments : cases) {
        auto result = AdnetServer::run(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments[0];
        EXPECT_TRUE(result.standardError.starts_with("orvex-adnet: ")) << result.standardError;
        EXPECT_EQ(result.standardOutput, "") << "nothing may look like a listening line";
    }
    auto help = AdnetServer::run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.standardOutput.find("--catalog FILE"), std::string::npos);
    auto version = AdnetServer::run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_TRUE(version.standardOutput.starts_with("orvex-adnet 0.")) << version.standardOutput;
}

TEST(AdnetProgram, BadCatalogsExitWithStatusTwoAndSayWhatIsWrong)
{
    const std::string ad = R"({"id": "a", "answer": {"6": "url", "text": "t", "204": "/p.png"}})";
    const std::pair<std::string, const char*> cases[] = {
        {"{\"ads\": [", "not valid JSON"},
        {"[1, 2]", "must be a JSON object"},
        {R"({"ads": []})", "no ads"},
        {"{\"ads\": [" + ad + ", " + ad + "]}", "used twice"},
        {R"({"ads": [{"id": "a"}]})", "answer"},
        {R"({"ads": [{"id": "a b", "answer": {}}]})", "id"},
        {"{\"ads\": [" + ad + "], \"pictures\": {\"p\": {\"glyph\": \"unicorn\"}}}", "glyph"},
        {"{\"ads\": [" + ad + "], \"pictures\": {\"p\": {\"size\": [0, 10]}}}", "size"},
        {"{\"ads\": [" + ad + "], \"faults\": {\"/x\": {\"status\": \"500\"}}}", "status"},
        {"{\"ads\": [" + ad + "], \"settings\": {\"affiliate_redirects\": -1}}", "affiliate_redirects"},
        {"{\"ads\": [" + ad + "], \"settings\": {\"store_host\": \"a b\"}}", "store_host"},
        {"{\"ads\": [" + ad + "], \"extra\": 1}", "extra"},
    };
    for (const auto& [text, mentioned] : cases) {
        TemporaryFile catalog(text);
        auto result = AdnetServer::run({"--port", "0", "--catalog", catalog.path()});
        EXPECT_EQ(result.exitStatus, 2) << text;
        EXPECT_NE(result.standardError.find(mentioned), std::string::npos) << result.standardError;
    }
}

TEST(AdnetProgram, StopsCleanlyOnInterruptAndTerminate)
{
    for (int number : {SIGINT, SIGTERM}) {
        AdnetServer server;
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(server.get("/ad_source.php?s=x").status, 200);
        // A delayed answer still pending must not keep it from stopping.
        server.setFault("/ad_source.php", AdnetFault().withDelay(30));
        RawConnection pending(server.port());
        pending.send("GET /ad_source.php?s=x HTTP/1.1\r\nHost: a\r\n\r\n");
        while (server.requestsTo("/ad_source.php").size() < 2)
            std::this_thread::yield();
        server.signal(number);
        // stop() sends SIGTERM on top: a second signal during shutdown must not kill it either.
        EXPECT_EQ(server.stop(), 0) << "signal " << number;
    }
}

TEST(AdnetProgram, StopsCleanlyRightAfterSayingWhereItListens)
{
    // The signal handlers must be in place before the address is printed: a client may stop the
    // server the moment it has read it.
    for (int attempt = 0; attempt < 10; ++attempt) {
        AdnetServer server;
        ASSERT_TRUE(server.isRunning());
        EXPECT_EQ(server.stop(), 0) << "attempt " << attempt;
    }
}

TEST(AdnetProgram, SurvivesGarbageHugeHeadersAndSlowOrVanishingClients)
{
    AdnetServer server;
    const std::string host = "127.0.0.1";

    // Bytes that are no HTTP at all.
    SimpleHttpClient::exchangeRaw(host, server.port(), std::string("\x00\x01\x02 GARBAGE \xff\r\n\r\n", 17),
                                  std::chrono::seconds(5));
    // A header of a megabyte, and a request line of 64 KB.
    server.get("/ad_source.php?s=x", {{"X-Huge", std::string(1024 * 1024, 'h')}});
    server.get("/ad_source.php?s=" + std::string(64 * 1024, 'q'));
    // A body larger than the server takes, refused before it is read.
    HttpReply tooBig = server.send("POST", "/click/text-url", "", {{"Content-Length", "100000000"}});
    EXPECT_EQ(tooBig.status, 413);

    // A client that sends half a request and waits does not stop others.
    RawConnection slow(server.port());
    slow.send("GET /ad_source.php?s=slow HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // A client that goes away while its answer is delayed.
    server.setFault("/ad_source.php", AdnetFault().withDelay(0.3).withTimes(2));
    RawConnection vanishing(server.port());
    vanishing.send("GET /ad_source.php?s=gone HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    while (server.requestsTo("/ad_source.php").empty()
           || server.requestsTo("/ad_source.php").back().queryValue("s") != "gone")
        std::this_thread::yield();
    vanishing.close();
    // This one is delayed just as long and answers after the vanished client's delay has run out.
    HttpReply after = server.get("/ad_source.php?s=after");
    EXPECT_TRUE(after.complete()) << after.error;
    EXPECT_TRUE(readDictionary(after.body));

    slow.send("\r\n");
    slow.close();
    EXPECT_EQ(server.get("/static/iphone/canvas.html").status, 200);
    // The destructor checks that the server then exits cleanly (no crash, no leak).
}
