#pragma once

#include "platform/base/GLibPtr.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace testing_support {

// A small HTTP server on loopback for transport tests, running on the default GLib context, so it
// answers while a test pumps the run loop. Fixed routes:
//   /body            200 "hello body" (text/plain, header X-Test: yes)
//   /echo            200 with "METHOD\nContent-Type or -\nbody" of the request
//   /status/<n>      status n with body "status body"
//   /redirect/<n>    302 to /redirect/<n-1>, /redirect/0 redirects to /body
//   /redirect-to-store  302 to an "itms:" address
//   /slow            never answers (held until the server stops)
//   /endless         a chunked body that never ends
//   /cacheable       200 with Cache-Control: max-age=600
class TestHTTPServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // lower-case names
        std::string body;
    };

    TestHTTPServer();
    ~TestHTTPServer();

    // "http://127.0.0.1:<port>"
    const std::string& baseURL() const { return m_baseURL; }
    std::string url(const std::string& path) const { return m_baseURL + path; }
    const std::vector<Request>& requests() const { return m_requests; }
    int requestCount(const std::string& path) const;
    // Answers `path` with `status` and `body` from now on (before the fixed routes).
    void setRoute(const std::string& path, int status, std::string body);

private:
    static void handle(SoupServer*, SoupServerMessage*, const char* path, void* query, void* data);

    platform::GPtr<SoupServer> m_server;
    std::string m_baseURL;
    std::vector<Request> m_requests;
    std::vector<platform::GPtr<SoupServerMessage>> m_held;
    std::map<std::string, std::pair<int, std::string>> m_routes;
};

} // namespace testing_support
