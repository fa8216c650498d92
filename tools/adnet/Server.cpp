/*
 * Runs the local ad network's HTTP server on libsoup. listen installs an early handler that
 * refuses bodies over kMaxRequestBody and a main handler; handle turns each message into a
 * Request, passes "/__adnet/" paths to handleControl, which reads or clears the RequestLog and
 * edits the fault table, and logs and routes every other path to a Response. deliver then applies
 * the fault taken for that path: a delay parks the message in m_delayed behind a timer, distort
 * rewrites the answer, closeAfter writes raw bytes and hangs up, and oversize streams a large
 * blank JSON body. The catalog, pictures and word list are only read; the log and fault table
 * change.
 */
#include "tools/adnet/Server.h"

#include "platform/base/GLibPtr.h"
#include "platform/base/RunLoop.h"
#include "tools/adnet/JsonText.h"
#include "tools/adnet/Resources.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace adnet {

namespace {

constexpr std::string_view kServerHeader = "orvex-adnet ";
constexpr std::string_view kControlFolder = "/__adnet/";
constexpr std::string_view kAdSourcePath = "/ad_source.php";
constexpr std::string_view kPixelFolder = "/pixel/";
constexpr std::string_view kAcquisitionFolder = "/acquisition/";
constexpr std::string_view kCanvasPath = "/static/iphone/canvas.html";
constexpr std::string_view kStringsFolder = "/static/iphone/i18n/20090617/";
constexpr std::string_view kStringsExtension = ".strings";
constexpr std::string_view kSuggestPath = "/suggest";
constexpr std::string_view kAffiliatePath = "/affiliate/click";
constexpr std::string_view kStoreFolder = "/store/";
constexpr std::string_view kHelpPath = "/search/help.html";
constexpr std::string_view kLandingFolder = "/landing/";
constexpr std::string_view kDefaultStoreAppId = "284417350";

constexpr std::string_view kJSONType = "application/json; charset=utf-8";
constexpr std::string_view kHTMLType = "text/html; charset=utf-8";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kPNGType = "image/png";

// What a "not_json" fault answers with: an error page with bytes no JSON reader takes.
constexpr std::string_view kNotJSONBody = "\xff\xfe<html><body>502 Bad Gateway</body></html>\n";

constexpr std::size_t kStreamChunk = 64 * 1024;
constexpr std::string_view kTranslatedLanguages[] = {"fr", "de", "es", "it"};

// Accepts a Host value only if it has 1 to 255 characters, all letters, digits or ". - : [ ]",
// enough for a host name, an IP literal and a port; anything else makes baseFor fall back to the
// listening URL.
bool isAuthority(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// Escapes &, <, >, quotes and apostrophes, so paths taken from requests go into pages as text, not
// markup.
std::string htmlEscaped(std::string_view text)
{
    platform::GPtr<char> escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    return escaped.get();
}

std::string simplePage(std::string_view title, std::string_view paragraph)
{
    std::string t = htmlEscaped(title);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=320, initial-scale=1\"><title>"
        + t + "</title></head>\n<body style=\"font: 15px Helvetica, sans-serif; margin: 16px\"><h1>" + t + "</h1>\n<p>"
        + htmlEscaped(paragraph) + "</p></body></html>\n";
}

bool parseCount(std::string_view text, long long low, long long high, long long& out)
{
    long long value = 0;
    // from_chars takes an optional leading minus but no "+", spaces or hex, and the end must reach
    // the last character, so "12x" and "" fail; a value outside low..high also fails, and out is
    // left untouched on any failure.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

} // namespace

struct Server::Request {
    std::string method;
    std::string path;
    std::string rawQuery;
    Pairs query;
    Pairs headers;
    std::string body;
    // The Host header the client sent when isAuthority accepts it, otherwise the listening URL;
    // links in answers are built on it.
    std::string base; // "http://host:port" to put into answers

    // The first value given for `name`.
    std::optional<std::string> param(std::string_view name) const
    {
        // Keys are compared after percent decoding; with "a=1&a=2", param("a") gives "1".
        for (const auto& [key, value] : query)
            if (key == name)
                return value;
        return std::nullopt;
    }
};

struct Server::Response {
    unsigned status {SOUP_STATUS_OK};
    std::string contentType;
    std::string body;
    Pairs headers;

    // Answers that change from one request to the next must not come from a cache.
    static Response json(const json::Value& value)
    {
        return {SOUP_STATUS_OK, std::string(kJSONType), writeJSON(value), {{"Cache-Control", "no-store"}}};
    }
    static Response html(std::string body) { return {SOUP_STATUS_OK, std::string(kHTMLType), std::move(body), {}}; }
    static Response text(unsigned status, std::string body)
    {
        return {status, std::string(kTextType), std::move(body), {}};
    }
    static Response notFound(std::string_view path)
    {
        return text(SOUP_STATUS_NOT_FOUND, "not found: " + std::string(path) + "\n");
    }
    static Response redirect(std::string location)
    {
        // The body is empty but the text content type makes writeBody still set an (empty)
        // response.
        return {SOUP_STATUS_FOUND, std::string(kTextType), "", {{"Location", std::move(location)}}};
    }
};

// An answer held back by a "delay" fault.
struct Server::Delayed {
    Server* server {nullptr};
    platform::GPtr<SoupServerMessage> msg; // referenced while delayed
    Request request;
    Response response;
    Fault fault;
    // The GLib timeout id that shutdown removes.
    guint source {0};
};

// A body streamed in chunks so that it is never held in memory whole.
struct StreamedBody {
    std::uint64_t total {0};
    std::uint64_t appended {0};
    platform::GPtr<GBytes> filler;

    static void appendNext(SoupServerMessage* msg, StreamedBody* stream)
    {
        SoupMessageBody* body = soup_server_message_get_response_body(msg);
        if (stream->appended >= stream->total) {
            soup_message_body_complete(body);
            return;
        }
        // Chunks are kStreamChunk bytes except the last. For a total of 150000: 65536 bytes
        // starting with "{", 65536 bytes of filler, then 18928 bytes ending with "}".
        std::uint64_t size = std::min<std::uint64_t>(kStreamChunk, stream->total - stream->appended);
        const bool first = stream->appended == 0;
        const bool last = stream->appended + size == stream->total;
        // Only full middle chunks use the shared filler bytes; the first and last are built and
        // copied because they carry a brace.
        if (!first && !last && size == kStreamChunk) {
            soup_message_body_append_bytes(body, stream->filler.get());
        } else {
            // The body reads as one JSON object of white space.
            std::string chunk(size, ' ');
            if (first)
                chunk.front() = '{';
            if (last)
                chunk.back() = '}';
            soup_message_body_append(body, SOUP_MEMORY_COPY, chunk.data(), chunk.size());
        }
        stream->appended += size;
        // Completing after the last chunk ends the response; a total of 0 completes on the first
        // call.
        if (stream->appended >= stream->total)
            soup_message_body_complete(body);
    }
};

Server::Server(const Catalog& catalog, const PictureStore& pictures, const WordList& words, RequestLog& log)
    : m_catalog(catalog)
    , m_pictures(pictures)
    , m_words(words)
    , m_log(log)
    , m_picker(catalog)
{
    // The catalog's faults seed the table; handleControl can change it afterwards.
    for (const auto& [path, fault] : catalog.faults())
        m_faults.set(path, fault);
}

Server::~Server()
{
    shutdown();
}

void Server::shutdown()
{
    // Removing each timeout keeps its callback from running on a Delayed that clear frees.
    for (auto& delayed : m_delayed)
        g_source_remove(delayed->source);
    m_delayed.clear();
    if (m_server)
        soup_server_disconnect(m_server.get());
    m_server.reset();
}

platform::ErrorOr<void> Server::listen(const std::string& host, std::uint16_t port)
{
    m_server.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", kServerHeader.data(), nullptr)));
    // The early handler runs for every path once the request headers are in, before the body is
    // read; the main handler runs after the whole request has arrived.
    soup_server_add_early_handler(m_server.get(), nullptr, onEarlyRequest, this, nullptr);
    soup_server_add_handler(m_server.get(), nullptr, onRequest, this, nullptr);

    // Only numeric addresses parse; a name such as "localhost" gives null and the BadHostAddress
    // error.
    platform::GPtr<GInetAddress> address(g_inet_address_new_from_string(host.c_str()));
    if (!address)
        return platform::Error {std::string(kServerErrorDomain), BadHostAddress,
                                "--host wants a numeric IPv4 or IPv6 address such as 127.0.0.1, not '" + host + "'"};
    platform::GPtr<GSocketAddress> socketAddress(g_inet_socket_address_new(address.get(), port));
    platform::GPtr<GError> error;
    if (!soup_server_listen(m_server.get(), socketAddress.get(), static_cast<SoupServerListenOptions>(0),
                            platform::outPtr(error))) {
        return platform::Error {std::string(kServerErrorDomain), CannotListen,
                                "cannot listen on " + host + " port " + std::to_string(port) + ": " + error->message};
    }

    GSList* uris = soup_server_get_uris(m_server.get());
    // The bound URI gives the real port, which differs from `port` when it is 0 and the system
    // picks one; with no URI, `port` is kept.
    int boundPort = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    // Answers must name an address the client can reach; a wildcard listener is reached on loopback.
    std::string reachable = host;
    if (g_inet_address_get_is_any(address.get()))
        reachable = g_inet_address_get_family(address.get()) == G_SOCKET_FAMILY_IPV6 ? "::1" : "127.0.0.1";
    m_listeningHost = reachable.find(':') != std::string::npos ? "[" + reachable + "]" : reachable;
    m_listeningHost += ":" + std::to_string(boundPort);
    m_listeningURL = "http://" + m_listeningHost;
    return {};
}

void Server::onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self)
{
    // Refuse huge bodies before reading them: answer and hang up, since the client may still be
    // sending the body.
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    // Only a declared Content-Length above kMaxRequestBody is refused here; chunked bodies and
    // smaller ones go on to onRequest.
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH
        || soup_message_headers_get_content_length(headers) <= static_cast<goffset>(kMaxRequestBody))
        return;
    auto* server = static_cast<Server*>(self);
    // The refused request is still logged, with whatever body readRequest finds at this point.
    server->log(server->readRequest(msg));
    Response refusal = Response::text(SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE,
                                      "request bodies are limited to " + std::to_string(kMaxRequestBody) + " bytes\n");
    writeRawAndClose(msg, refusal, refusal.body.size());
}

void Server::writeRawAndClose(SoupServerMessage* msg, const Response& response, std::size_t bodyBytes)
{
    // The whole HTTP/1.1 answer is built as one string because the connection is taken from
    // libsoup and written to directly.
    std::string head
        = "HTTP/1.1 " + std::to_string(response.status) + " " + soup_status_get_phrase(response.status) + "\r\n";
    if (!response.contentType.empty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Content-Length states the full body while only the first bodyBytes bytes follow, so a client
    // waiting for the rest sees the connection close early; with bodyBytes equal to the body size
    // the answer is complete.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    head += response.body.substr(0, std::min(bodyBytes, response.body.size()));

    struct RawWrite {
        std::string bytes;
        platform::GPtr<GIOStream> stream;
    };
    // Once stolen, the connection is no longer written by libsoup; RawWrite keeps the bytes alive
    // during the asynchronous write and owns the stream.
    auto* write = new RawWrite {std::move(head), platform::GPtr<GIOStream>(soup_server_message_steal_connection(msg))};
    g_output_stream_write_all_async(
        g_io_stream_get_output_stream(write->stream.get()), write->bytes.data(), write->bytes.size(),
        G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Taking ownership back frees RawWrite whether or not the write worked; write errors
            // are ignored and the stream is closed either way.
            std::unique_ptr<RawWrite> write(static_cast<RawWrite*>(data));
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
            g_io_stream_close(write->stream.get(), nullptr, nullptr);
        },
        write);
}

void Server::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self)
{
    static_cast<Server*>(self)->handle(msg);
}

std::string Server::baseFor(SoupServerMessage* msg) const
{
    const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
    if (host && isAuthority(host))
        return std::string("http://") + host;
    return m_listeningURL;
}

Server::Request Server::readRequest(SoupServerMessage* msg) const
{
    Request request;
    request.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    // The path is percent-decoded for routing and logging; if decoding fails the escaped path is
    // kept.
    platform::GPtr<char> path(g_uri_unescape_string(g_uri_get_path(uri), nullptr));
    request.path = path ? path.get() : g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        request.rawQuery = query;
    request.query = RequestLog::splitQuery(request.rawQuery);

    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
        request.headers.emplace_back(name, value);

    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    // The body is read only when libsoup has gathered some bytes; otherwise it stays empty.
    if (body && body->length > 0) {
        platform::GPtr<GBytes> bytes(soup_message_body_flatten(body));
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        request.body.assign(data, size);
    }
    request.base = baseFor(msg);
    return request;
}

void Server::log(const Request& request)
{
    // RequestLog::add replaces the 0 sequence number; the time comes from the main run loop's
    // clock.
    m_log.add({0, platform::RunLoop::main().now(), request.method, request.path, request.rawQuery, request.query,
               request.headers, request.body});
}

void Server::handle(SoupServerMessage* msg)
{
    Request request = readRequest(msg);
    // Control requests return before logging and fault lookup, so they never appear in the log and
    // faults never affect them.
    if (request.path.starts_with(kControlFolder)) {
        handleControl(msg, request);
        return;
    }

    log(request);

    // A path with no fault gets a default-constructed Fault; the route's answer is built in full
    // before any fault is applied.
    Fault fault = m_faults.take(request.path).value_or(Fault {});
    deliver(msg, request, route(request), std::move(fault));
}

Server::Response Server::route(const Request& request)
{
    const std::string& path = request.path;
    // The first matching test wins, so order matters: the pixel folder is checked before the
    // picture store, and exact paths such as "/" match only themselves.
    if (path == kAdSourcePath)
        return adAnswer(request);
    if (path.starts_with(Catalog::kClickFolder))
        return clickAnswer(request, std::string_view(path).substr(Catalog::kClickFolder.size()));
    if (path.starts_with(kPixelFolder))
        return {SOUP_STATUS_OK, std::string(kPNGType), m_pictures.pixel(), {}};
    if (path.starts_with(kAcquisitionFolder))
        return Response::text(SOUP_STATUS_OK, "ok\n");
    if (const std::string* png = m_pictures.find(path))
        return {SOUP_STATUS_OK, std::string(kPNGType), *png, {}};
    if (path == kCanvasPath)
        return Response::html(builtInFile("canvas.html").value_or(""));
    if (path.starts_with(kStringsFolder) && path.ends_with(kStringsExtension)) {
        std::string_view name = std::string_view(path).substr(kStringsFolder.size());
        // The language is the last part of the path without its extension: ".../fr.strings" gives
        // "fr".
        return stringsTable(name.substr(0, name.size() - kStringsExtension.size()));
    }
    if (path == kSuggestPath)
        return suggestionAnswer(request);
    if (path == kAffiliatePath)
        return affiliateAnswer(request);
    if (path.starts_with(kStoreFolder))
        return Response::html(simplePage("App Store", "The store page of " + path.substr(kStoreFolder.size()) + "."));
    if (path == kHelpPath)
        return Response::html(builtInFile("help.html").value_or(""));
    if (path.starts_with(kLandingFolder))
        return Response::html(
            simplePage("Orvex landing page", "You reached " + path.substr(kLandingFolder.size()) + "."));
    if (path == "/")
        return Response::text(SOUP_STATUS_OK,
                              "orvex-adnet: the local Orvex ad network. Ads: " + m_listeningURL
                                  + "/ad_source.php?s=PUBLISHER\n");
    return Response::notFound(path);
}

Server::Response Server::adAnswer(const Request& request)
{
    // No publisher, or no ad that fits: an empty answer, which the client takes as no ad.
    std::optional<std::string> publisher = request.param("s");
    Response empty {SOUP_STATUS_OK, std::string(kJSONType), "", {{"Cache-Control", "no-store"}}};
    if (!publisher || publisher->empty())
        return empty;
    AdChoice choice;
    choice.publisher = *publisher;
    choice.adType = request.param("ad_type").value_or("");
    // An absent "m" compares unequal to "test", so test mode needs exactly m=test.
    choice.test = request.param("m") == "test";
    choice.testAction = request.param("test_action").value_or("");
    const CatalogAd* ad = m_picker.pick(choice);
    if (!ad)
        return empty;
    // The "l" parameter and the request base shape the ad's answer; X-Adnet-Ad carries the chosen
    // ad's id.
    Response response = Response::json(ad->answerFor(request.param("l").value_or(""), request.base));
    response.headers.emplace_back("X-Adnet-Ad", ad->id);
    return response;
}

Server::Response Server::clickAnswer(const Request& request, std::string_view adId)
{
    // The rest of the path after the click folder is the ad id; an unknown id answers 404.
    const CatalogAd* ad = m_catalog.findAd(adId);
    if (!ad)
        return Response::notFound(request.path);
    Response response = Response::json(ad->clickResponse(request.base));
    response.headers.emplace_back("X-Adnet-Ad", ad->id);
    return response;
}

Server::Response Server::suggestionAnswer(const Request& request)
{
    std::vector<json::Value> words;
    // At most the catalog's suggestion limit is asked for; the answer is {"data":[...]} even with
    // no words.
    for (const auto& word : m_words.suggestions(request.param("query").value_or(""), m_catalog.suggestionLimit()))
        words.push_back(json::Value::fromUTF8(word));
    return Response::json(json::Value::dictionary({{"data", json::Value::array(words)}}));
}

Server::Response Server::affiliateAnswer(const Request& request)
{
    std::string appId = request.param("id").value_or(std::string(kDefaultStoreAppId));
    long long id = 0;
    // The id must be a decimal number up to twelve digits; the text as given, leading zeros
    // included, goes into the redirect, not the parsed value.
    if (!parseCount(appId, 0, 999'999'999'999LL, id))
        return Response::text(SOUP_STATUS_BAD_REQUEST, "id wants the store's number of the app\n");
    long long hops = m_catalog.affiliateRedirects();
    // A hops parameter overrides the catalog's default; one that is not a count within 0 to
    // kMaxAffiliateRedirects answers 400.
    if (auto given = request.param("hops"); given && !parseCount(*given, 0, Catalog::kMaxAffiliateRedirects, hops))
        return Response::text(SOUP_STATUS_BAD_REQUEST, "hops wants a count from 0 to 50\n");

    if (hops == 0)
        return Response::html(simplePage("Affiliate", "This link does not redirect."));
    if (hops == 1) {
        // Played as the affiliate host (through the network as a proxy), the chain ends on the store
        // host; on the network's own address it stays there.
        const std::string storeBase
            = request.base == "http://" + m_catalog.affiliateHost() ? "http://" + m_catalog.storeHost() : request.base;
        return Response::redirect(storeBase + std::string(kStoreFolder) + "app/id" + appId + "?mt=8");
    }
    // Each redirect comes back here with one hop fewer, so hops 3 gives three redirects: to
    // hops=2, to hops=1, then to the store page.
    return Response::redirect(request.base + std::string(kAffiliatePath) + "?id=" + appId
                              + "&hops=" + std::to_string(hops - 1));
}

Server::Response Server::stringsTable(std::string_view language)
{
    // Only the listed languages have a table; any other, such as "en", answers 404 naming the
    // requested path.
    for (auto translated : kTranslatedLanguages) {
        if (translated == language) {
            Response response = Response::text(SOUP_STATUS_OK,
                                               builtInFile("i18n/" + std::string(language) + ".strings").value_or(""));
            return response;
        }
    }
    return Response::notFound(std::string(kStringsFolder) + std::string(language) + std::string(kStringsExtension));
}

void Server::deliver(SoupServerMessage* msg, const Request& request, Response response, Fault fault)
{
    // A held-back answer returns here later with its delay cleared, so the fault's other parts
    // apply when it is finally sent.
    if (fault.delay > 0)
        return holdBack(msg, request, std::move(response), std::move(fault));
    // distort runs before closeAfter so the raw write also carries a changed status or body.
    distort(response, request, fault);
    if (fault.closeAfter) {
        // Promise the whole body, send part of it and hang up.
        return writeRawAndClose(msg, response, *fault.closeAfter);
    }
    writeHead(msg, response);
    // oversize streams its own blank body of the given size in place of the routed body; the
    // status and extra headers still apply.
    if (fault.oversize)
        return streamOversizedBody(msg, response, *fault.oversize);
    writeBody(msg, response);
}

void Server::holdBack(SoupServerMessage* msg, const Request& request, Response response, Fault fault)
{
    // The delay is in seconds: 1.5 becomes 1500 milliseconds.
    const auto milliseconds = static_cast<guint>(std::lround(fault.delay * 1000));
    auto delayed = std::make_unique<Delayed>();
    delayed->server = this;
    delayed->msg.reset(SOUP_SERVER_MESSAGE(g_object_ref(msg)));
    delayed->request = request;
    delayed->response = std::move(response);
    delayed->fault = std::move(fault);
    // Clearing the delay keeps the second deliver call from holding the answer back again.
    delayed->fault.delay = 0;
    Delayed* raw = delayed.get();
    raw->source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) -> gboolean {
            auto* d = static_cast<Delayed*>(data);
            d->server->finishDelayed(d);
            return G_SOURCE_REMOVE;
        },
        raw, nullptr);
    m_delayed.push_back(std::move(delayed));
    // Pausing keeps libsoup from answering when the handler returns; finishDelayed unpauses once
    // the answer is set.
    soup_server_message_pause(msg);
}

void Server::distort(Response& response, const Request& request, const Fault& fault)
{
    // The redirect loop replaces the answer with a 302 to the same address, query included; a
    // status fault applied after it changes that 302's status.
    if (fault.redirectLoop) {
        std::string self = request.base + request.path + (request.rawQuery.empty() ? "" : "?" + request.rawQuery);
        response = Response::redirect(self);
    }
    if (fault.status)
        response.status = static_cast<unsigned>(*fault.status);
    if (fault.notJSON) {
        response.contentType = kHTMLType;
        response.body = kNotJSONBody;
    }
    // Truncation comes last, so it also cuts the not-JSON body; a limit at or above the body size
    // changes nothing, and 10 on a 30-byte body keeps 10 bytes.
    if (fault.truncate && *fault.truncate < response.body.size())
        response.body.resize(*fault.truncate);
}

void Server::writeHead(SoupServerMessage* msg, const Response& response)
{
    // Sets only the status and extra headers; the content type comes from writeBody or
    // streamOversizedBody.
    soup_server_message_set_status(msg, response.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
}

void Server::streamOversizedBody(SoupServerMessage* msg, const Response& response, std::uint64_t size)
{
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_type(
        headers, response.contentType.empty() ? kTextType.data() : response.contentType.c_str(), nullptr);
    soup_message_headers_set_content_length(headers, static_cast<goffset>(size));
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    // Without accumulation each chunk can be dropped once written, so the whole body is never
    // held; the wrote-chunk handler appends the next one.
    soup_message_body_set_accumulate(body, FALSE);
    auto* stream = new StreamedBody;
    stream->total = size;
    std::string filler(kStreamChunk, ' ');
    stream->filler.reset(g_bytes_new(filler.data(), filler.size()));
    // The StreamedBody lives as long as the message: its data entry deletes it when the message is
    // finalized.
    g_object_set_data_full(G_OBJECT(msg), "adnet-stream", stream,
                           [](gpointer data) { delete static_cast<StreamedBody*>(data); });
    g_signal_connect(msg, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage* m, gpointer data) {
                         StreamedBody::appendNext(m, static_cast<StreamedBody*>(data));
                     }),
                     stream);
    // The first chunk is appended here; each later one follows a "wrote-chunk" signal.
    StreamedBody::appendNext(msg, stream);
}

void Server::writeBody(SoupServerMessage* msg, const Response& response)
{
    // An answer with neither body nor type leaves the message body unset.
    if (response.body.empty() && response.contentType.empty())
        return;
    soup_server_message_set_response(msg, response.contentType.empty() ? nullptr : response.contentType.c_str(),
                                     SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

void Server::finishDelayed(Delayed* delayed)
{
    // Only a Delayed still listed in m_delayed is delivered.
    auto it = std::find_if(m_delayed.begin(), m_delayed.end(), [&](const auto& d) { return d.get() == delayed; });
    if (it == m_delayed.end())
        return;
    // Moving ownership out before erasing keeps the Delayed alive through deliver and unpause at
    // the end of this call.
    std::unique_ptr<Delayed> owned = std::move(*it);
    m_delayed.erase(it);
    deliver(owned->msg.get(), owned->request, std::move(owned->response), std::move(owned->fault));
    soup_server_message_unpause(owned->msg.get());
}

void Server::handleControl(SoupServerMessage* msg, const Request& request)
{
    // Control answers are set straight on the message, bypassing route, deliver and faults.
    auto reply = [&](unsigned status, std::string_view type, const std::string& body) {
        soup_server_message_set_status(msg, status, nullptr);
        soup_server_message_set_response(msg, type.data(), SOUP_MEMORY_COPY, body.data(), body.size());
    };
    auto fail = [&](unsigned status, const std::string& message) {
        reply(status, kJSONType, writeJSON(json::Value::dictionary({{"error", json::Value::fromUTF8(message)}})));
    };
    const std::string_view name = std::string_view(request.path).substr(kControlFolder.size());
    const std::string& method = request.method;

    if (name == "log") {
        if (method == "GET" || method == "HEAD") {
            long long since = 0;
            // since defaults to 0, which returns every kept line; a negative or non-numeric since
            // answers 400.
            if (auto given = request.param("since"); given && !parseCount(*given, 0, LLONG_MAX, since))
                return fail(SOUP_STATUS_BAD_REQUEST, "since wants a sequence number");
            return reply(SOUP_STATUS_OK, "application/x-ndjson", m_log.linesSince(static_cast<std::uint64_t>(since)));
        }
        if (method == "DELETE") {
            // Clears the in-memory lines only; sequence numbers keep rising.
            m_log.clear();
            return reply(SOUP_STATUS_OK, kJSONType, "{\"cleared\":true}");
        }
        return fail(SOUP_STATUS_METHOD_NOT_ALLOWED, "use GET or DELETE on /__adnet/log");
    }
    if (name == "faults") {
        if (method == "GET" || method == "HEAD")
            return reply(SOUP_STATUS_OK, kJSONType, writeJSON(m_faults.toJSON()));
        if (method == "DELETE") {
            // With a path parameter only that path's fault is cleared, without one all are; each
            // change answers with the whole table.
            if (auto path = request.param("path"))
                m_faults.clear(*path);
            else
                m_faults.clearAll();
            return reply(SOUP_STATUS_OK, kJSONType, writeJSON(m_faults.toJSON()));
        }
        if (method == "POST") {
            std::string error;
            auto body = readJSON(request.body, error);
            if (!body)
                return fail(SOUP_STATUS_BAD_REQUEST, "the body is not JSON: " + error);
            const json::Value* path = body->find("path");
            // The path is checked before the fault itself, so a body without a path beginning with
            // "/" is refused with this message whatever else it holds.
            if (!path || !path->isString() || !path->toUTF8().starts_with('/'))
                return fail(SOUP_STATUS_BAD_REQUEST, "a fault needs a \"path\" that begins with '/'");
            auto fault = Fault::fromJSON(*body, error);
            if (!fault)
                return fail(SOUP_STATUS_BAD_REQUEST, error);
            m_faults.set(path->toUTF8(), *fault);
            return reply(SOUP_STATUS_OK, kJSONType, writeJSON(m_faults.toJSON()));
        }
        return fail(SOUP_STATUS_METHOD_NOT_ALLOWED, "use GET, POST or DELETE on /__adnet/faults");
    }
    fail(SOUP_STATUS_NOT_FOUND, "unknown control address " + request.path + " (known: /__adnet/log, /__adnet/faults)");
}

} // namespace adnet
