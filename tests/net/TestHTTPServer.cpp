/*
 * Runs an in-process libsoup server on a loopback port that the system picks, and answers every
 * request through one static handler that gets the object back as its user data. The constructor
 * registers that handler for all paths, starts listening and builds the base URL from the chosen
 * port. Each request is logged first (method, path, lower-cased headers, flattened body) and only
 * then answered, so tests can inspect requests that never get a reply. Routes added with setRoute
 * are checked before the fixed paths, and any path that matches nothing gets a 404.
 */
#include "tests/net/TestHTTPServer.h"

#include <cstdlib>
#include <cstring>
#include <libsoup/soup.h>

namespace testing_support {

namespace {

// Size of each piece of the /endless body; another piece is appended after each chunk is written,
// so the body never ends.
constexpr std::size_t kEndlessChunkSize = 64 * 1024;

void appendEndlessChunk(SoupServerMessage* message)
{
    // A function-local static lives for the whole process, which is why the bytes can be handed to
    // libsoup as SOUP_MEMORY_STATIC without a copy for each chunk.
    static const std::string chunk(kEndlessChunkSize, 'x');
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_STATIC, chunk.data(),
                             chunk.size());
}

} // namespace

TestHTTPServer::TestHTTPServer()
{
    m_server.reset(soup_server_new(nullptr, nullptr));
    // A null path registers the handler for every path, so all routing happens in handle; `this`
    // comes back to it as the last argument.
    soup_server_add_handler(m_server.get(), nullptr, reinterpret_cast<SoupServerCallback>(&TestHTTPServer::handle),
                            this, nullptr);
    platform::GPtr<GError> error;
    // Port 0 lets the system choose a free port; failing to listen aborts the test binary, because
    // no test can run without the server.
    if (!soup_server_listen_local(m_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, platform::outPtr(error))) {
        g_printerr("test server: %s\n", error->message);
        std::abort();
    }
    GSList* uris = soup_server_get_uris(m_server.get());
    auto* uri = static_cast<GUri*>(uris->data);
    m_baseURL = "http://127.0.0.1:" + std::to_string(g_uri_get_port(uri));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

TestHTTPServer::~TestHTTPServer()
{
    // Stops the server from listening before the extra references kept for paused /slow messages
    // are dropped.
    soup_server_disconnect(m_server.get());
    m_held.clear();
}

int TestHTTPServer::requestCount(const std::string& path) const
{
    // Linear scan of the log: each exact path match adds 1, so a path that was never requested
    // gives 0.
    int count = 0;
    for (const auto& request : m_requests)
        count += request.path == path;
    return count;
}

void TestHTTPServer::setRoute(const std::string& path, int status, std::string body)
{
    // Assigning replaces any earlier route for the same path; handle looks routes up by exact
    // path.
    m_routes[path] = {status, std::move(body)};
}

// libsoup calls this for every request, with `data` set to the TestHTTPServer registered in the
// constructor; it records the request and then takes the first match among the routes and fixed
// paths.
void TestHTTPServer::handle(SoupServer*, SoupServerMessage* message, const char* pathText, void*, void* data)
{
    auto* self = static_cast<TestHTTPServer*>(data);
    const std::string path = pathText;
    Request record;
    record.method = soup_server_message_get_method(message);
    record.path = path;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    // Names are lower-cased so tests can look them up by one spelling; when a name repeats, the
    // later value overwrites the earlier one in the map.
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        g_autofree char* lower = g_ascii_strdown(name, -1);
        record.headers[lower] = value;
    }
    auto* body = soup_server_message_get_request_body(message);
    // Flattening joins the request body chunks into one owned buffer.
    platform::GPtr<GBytes> bytes(soup_message_body_flatten(body));
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // The null guard covers an empty body; assigning with an explicit size keeps embedded NUL
    // bytes, such as those in the POST test's payload.
    record.body.assign(raw ? raw : "", size);
    // The request is logged before a response is chosen, so /slow and /endless are counted even
    // though they never finish.
    self->m_requests.push_back(record);

    // The text is copied into libsoup, so the temporary strings passed here may go away once the
    // call returns.
    auto respond = [&](int status, const std::string& text) {
        soup_server_message_set_status(message, status, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, text.data(), text.size());
    };
    auto* responseHeaders = soup_server_message_get_response_headers(message);

    // setRoute entries take priority, so a test can even override a fixed path such as /body.
    if (auto route = self->m_routes.find(path); route != self->m_routes.end()) {
        respond(route->second.first, route->second.second);
    } else if (path == "/body") {
        soup_message_headers_append(responseHeaders, "X-Test", "yes");
        respond(200, "hello body");
    } else if (path == "/echo") {
        // A missing Content-Type shows as "-"; for example, a POST of "ab" without one echoes
        // "POST\n-\nab".
        auto type = record.headers.count("content-type") ? record.headers["content-type"] : std::string("-");
        respond(200, record.method + "\n" + type + "\n" + record.body);
    } else if (path.rfind("/status/", 0) == 0) {
        // The number is read after the 8-character prefix, so /status/404 gives 404; a non-numeric
        // tail makes atoi return 0.
        respond(std::atoi(path.c_str() + 8), "status body");
    } else if (path.rfind("/redirect/", 0) == 0) {
        // Counts down: /redirect/2 leads to /redirect/1, then /redirect/0, then /body, so n+1
        // redirects in all, each to an absolute URL on the base URL.
        int left = std::atoi(path.c_str() + 10);
        auto target = left > 0 ? "/redirect/" + std::to_string(left - 1) : std::string("/body");
        soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, (self->m_baseURL + target).c_str());
    } else if (path == "/redirect-to-store") {
        soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, "itms://store.example/app/id1?mt=8");
    } else if (path == "/slow") {
        // Pausing leaves the request unanswered; the extra reference in m_held keeps the message
        // alive until the server is destroyed.
        soup_server_message_pause(message);
        self->m_held.emplace_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
    } else if (path == "/endless") {
        soup_server_message_set_status(message, 200, nullptr);
        // Chunked encoding needs no Content-Length, so the body can keep growing; each wrote-chunk
        // signal appends another chunk, so the response never completes.
        soup_message_headers_set_encoding(responseHeaders, SOUP_ENCODING_CHUNKED);
        appendEndlessChunk(message);
        // The unary plus turns the captureless lambda into a plain function pointer that
        // G_CALLBACK can cast.
        g_signal_connect(message, "wrote-chunk",
                         G_CALLBACK(+[](SoupServerMessage* m, gpointer) { appendEndlessChunk(m); }), nullptr);
    } else if (path == "/cacheable") {
        // A ten-minute freshness lifetime makes the response storable and reusable by an HTTP
        // cache, which the cache test depends on.
        soup_message_headers_append(responseHeaders, "Cache-Control", "max-age=600");
        respond(200, "cached body");
    } else {
        respond(404, "not found");
    }
}

} // namespace testing_support
