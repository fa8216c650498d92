#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/GLibPtr.h"
#include "tools/adnet/AdPicker.h"
#include "tools/adnet/Catalog.h"
#include "tools/adnet/FaultTable.h"
#include "tools/adnet/PictureStore.h"
#include "tools/adnet/RequestLog.h"
#include "tools/adnet/WordList.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace adnet {

// The network's HTTP server: one base address that is both the ad server and the media server.
// Runs on the thread's default GLib main context.
class Server {
public:
    static constexpr std::size_t kMaxRequestBody = 16 * 1024 * 1024;

    Server(const Catalog& catalog, const PictureStore& pictures, const WordList& words, RequestLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening; fails in kServerErrorDomain when the address cannot be used.
    static constexpr std::string_view kServerErrorDomain = "adnet.server";
    enum ServerErrorCode { BadHostAddress = -1, CannotListen = -2 };
    platform::ErrorOr<void> listen(const std::string& host, std::uint16_t port);

    // "http://HOST:PORT" of the listening socket.
    const std::string& listeningURL() const { return m_listeningURL; }

    // Closes every connection; pending delayed answers are dropped.
    void shutdown();

    struct Request;
    struct Response;

private:
    struct Delayed;

    static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);
    static void onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);

    Request readRequest(SoupServerMessage* msg) const;
    void log(const Request& request);
    void handle(SoupServerMessage* msg);
    void handleControl(SoupServerMessage* msg, const Request& request);
    Response route(const Request& request);
    Response adAnswer(const Request& request);
    Response clickAnswer(const Request& request, std::string_view adId);
    Response suggestionAnswer(const Request& request);
    Response affiliateAnswer(const Request& request);
    Response stringsTable(std::string_view language);

    // Sends `response` as `fault` says; a delay pauses the message first.
    void deliver(SoupServerMessage* msg, const Request& request, Response response, Fault fault);
    void holdBack(SoupServerMessage* msg, const Request& request, Response response, Fault fault);
    void finishDelayed(Delayed* delayed);
    // What the faults that change the answer itself make of it.
    static void distort(Response& response, const Request& request, const Fault& fault);
    static void writeHead(SoupServerMessage* msg, const Response& response);
    static void streamOversizedBody(SoupServerMessage* msg, const Response& response, std::uint64_t size);
    static void writeBody(SoupServerMessage* msg, const Response& response);
    // Writes `response` with only `bodyBytes` of its body straight to the socket and closes it.
    static void writeRawAndClose(SoupServerMessage* msg, const Response& response, std::size_t bodyBytes);

    std::string baseFor(SoupServerMessage* msg) const;

    const Catalog& m_catalog;
    const PictureStore& m_pictures;
    const WordList& m_words;
    RequestLog& m_log;
    AdPicker m_picker;
    FaultTable m_faults;
    platform::GPtr<SoupServer> m_server;
    std::string m_listeningURL;
    std::string m_listeningHost;
    std::list<std::unique_ptr<Delayed>> m_delayed;
};

} // namespace adnet
