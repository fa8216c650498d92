// Requests per second that the local ad network answers to one client over one keep-alive
// connection: ad answers (the client's ad request with its usual query), click reports and action
// icons. The client is a bare socket, so the figure is the server's.
//
//   orvex_adnet_bench [benchmark flags]
//
// For a second opinion with wrk, see bench/adnet/wrk.sh.

#include "bench/support/AdnetProcess.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The query a client sends with every ad request.
constexpr std::string_view kAdTarget
    = "/ad_source.php?s=a14a2b3c4d5e6f7&f=jsonp&v=99716146-zRJG-1681ck919digou67&ex=1&client_sdk=1&ad_type=bar"
      "&isu=5f0c1b2d9e8a7c6b5d4e3f2a1b0c9d8e7f6a5b4c&pub_data[display_name]=Lipmeter&pub_data[name]=Lipmeter"
      "&pub_data[identifier]=org.orvex.lipmeter&l=en";
// Body of the click report sent by POST to /click/text-url.
constexpr std::string_view kClickBody = R"({"interactions":["0,57,23,1.250000","1,57,23,1.400000"]})";
constexpr std::string_view kUserAgent
    = "Mozilla/5.0 (Desktop; U; CPU Linux 6_1 like Mac OS X; HW x86_64; en_us) AppleWebKit/525.18.1 "
      "(KHTML, like Gecko) (Orvex-iSDK-20090617)";

// Set in main from the started server before any benchmark runs; the client's connect and the Host
// header both read it.
std::uint16_t gPort = 0;

// One keep-alive connection that sends a request and reads its whole answer.
class KeepAliveClient {
public:
    KeepAliveClient()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(gPort);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~KeepAliveClient() { ::close(m_fd); }
    bool connected() const { return m_connected; }

    // Returns the status, or 0 on a broken connection; the body goes to `body`.
    int exchange(const std::string& request, std::string& body)
    {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a short send
        // also counts as a broken connection.
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return 0;
        std::size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return 0;
        std::string_view head(m_buffer.data(), headEnd);
        int status = 0;
        // Reads the status from characters 9 to 11 of the status line, so "HTTP/1.1 200 OK" gives
        // 200; if they are not digits, status stays 0.
        std::from_chars(head.data() + 9, head.data() + 12, status);
        std::size_t length = 0;
        // The header match is case-sensitive with exactly one space; without it, the body length
        // is taken as 0.
        if (auto at = head.find("Content-Length: "); at != std::string_view::npos)
            std::from_chars(head.data() + at + 16, head.data() + head.size(), length);
        // Waits for the whole body: with headEnd 100 and length 50, the buffer must hold 154
        // bytes.
        while (m_buffer.size() < headEnd + 4 + length)
            if (!fill())
                return 0;
        body.assign(m_buffer, headEnd + 4, length);
        // Only this answer is removed, so any bytes of a following answer that were already read
        // stay for the next exchange.
        m_buffer.erase(0, headEnd + 4 + length);
        return status;
    }

private:
    // Appends what one recv returns, up to 16 KiB; a return of 0 (peer closed) or an error gives
    // false.
    bool fill()
    {
        char chunk[16 * 1024];
        ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd {-1};
    bool m_connected {false};
    std::string m_buffer;
};

// Builds an HTTP/1.1 request with Host, user agent and X-ORVEX-ISU headers. Content-Length is
// added only for a non-empty body, so the GETs carry none. Sending no Connection header leaves the
// HTTP/1.1 default, keep-alive.
std::string requestText(std::string_view method, std::string_view target, std::string_view body)
{
    std::string text = std::string(method) + " " + std::string(target)
        + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(gPort) + "\r\nUSER-AGENT: " + std::string(kUserAgent)
        + "\r\nX-ORVEX-ISU: 5f0c1b2d9e8a7c6b5d4e3f2a1b0c9d8e7f6a5b4c\r\n";
    if (!body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + std::string(body);
}

// One connection per benchmark run, reused by every iteration. Any status other than 200,
// including 0 for a broken connection, ends the run with an error. Items count one per request,
// and bytes count only body bytes.
void runRequests(benchmark::State& state, const std::string& request)
{
    KeepAliveClient client;
    if (!client.connected()) {
        state.SkipWithError("cannot connect to orvex-adnet");
        return;
    }
    std::string body;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (client.exchange(request, body) != 200) {
            state.SkipWithError("a request failed");
            return;
        }
        bytes += body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_AdAnswer(benchmark::State& state)
{
    runRequests(state, requestText("GET", kAdTarget, {}));
}
void BM_ClickReport(benchmark::State& state)
{
    runRequests(state, requestText("POST", "/click/text-url", kClickBody));
}
void BM_ActionIcon(benchmark::State& state)
{
    runRequests(state, requestText("GET", "/static/iphone/img/url.png", {}));
}

// Real time, since most of each iteration is spent waiting on the server process rather than on
// this thread's CPU.
BENCHMARK(BM_AdAnswer)->UseRealTime();
BENCHMARK(BM_ClickReport)->UseRealTime();
BENCHMARK(BM_ActionIcon)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Initialize removes the benchmark flags it knows; anything left over is rejected before the
    // server is started.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchsupport::AdnetProcess adnet;
    if (!adnet.start())
        return 1;
    gPort = adnet.port();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped only after every benchmark has run, since all of them share the one server process.
    adnet.stop();
    return 0;
}
