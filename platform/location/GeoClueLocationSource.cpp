/*
 * Reports the device's location from GeoClue over the system D-Bus. The shared State runs two
 * asynchronous stages: a probe that connects to the system bus and asks whether GeoClue is
 * activatable or already running, and a session that makes a manager proxy, gets a client, starts
 * it and turns each location-updated signal into a Location for the Client. Each GLib callback
 * holds only a weak pointer to State plus its probe or session number, so an answer that comes
 * after State is gone, or after a newer probe or session began, is dropped. services moves from
 * Unknown to Probing to On or Off; Off is probed again after kProbeRetryInterval, and a closed bus
 * ends the session and turns services Off.
 */
#include "platform/location/GeoClueLocationSource.h"

#include "platform/base/GLibPtr.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <string_view>
#include <utility>

#if ORVEX_HAVE_GEOCLUE
#include <geoclue.h>
#endif

namespace platform {

namespace {

// Used only when DBUS_SYSTEM_BUS_ADDRESS is unset or empty.
constexpr std::string_view kDefaultSystemBusSocket = "/var/run/dbus/system_bus_socket";

bool isSocket(const std::string& path)
{
    // False for a missing path, a path that cannot be read, or anything that is not a socket.
    GStatBuf info;
    return g_stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

#if ORVEX_HAVE_GEOCLUE
constexpr const char* kGeoClueBusName = "org.freedesktop.GeoClue2";
constexpr const char* kGeoClueManagerPath = "/org/freedesktop/GeoClue2/Manager";
// GeoClue's "no location yet" object path.
constexpr std::string_view kNoLocationPath = "/";

// The user data of an asynchronous GLib call: what to do with its answer.
using Continuation = std::function<void(GObject*, GAsyncResult*)>;

// The continuation lives on the heap, held by the pending GLib call until runContinuation takes it
// back.
gpointer continuation(Continuation then)
{
    return new Continuation(std::move(then));
}

void runContinuation(GObject* source, GAsyncResult* result, gpointer data)
{
    // The unique_ptr frees the continuation once it has run, so each call's continuation runs once
    // and is freed once.
    std::unique_ptr<Continuation> then(static_cast<Continuation*>(data));
    (*then)(source, result);
}

// A fix as GeoClue gives it. Older GeoClue sends no time stamp, and a fix of unknown age must
// not count as taken in 1970 (more than a day old forever): it is dated on arrival.
Location locationFromGeoClue(GClueLocation* fix)
{
    Location location;
    location.latitude = gclue_location_get_latitude(fix);
    location.longitude = gclue_location_get_longitude(fix);
    location.horizontalAccuracy = gclue_location_get_accuracy(fix);
    // Arrival time on the run loop's clock is the default; a usable stamp from GeoClue replaces it
    // below.
    location.timestamp = RunLoop::main().now();
    if (GVariant* stamp = gclue_location_get_timestamp(fix);
        stamp && g_variant_is_of_type(stamp, G_VARIANT_TYPE("(tt)"))) {
        guint64 seconds = 0;
        guint64 microseconds = 0;
        g_variant_get(stamp, "(tt)", &seconds, &microseconds);
        // A stamp of (0, 0) counts as missing. Example: (10, 250000) gives a timestamp of 10.25
        // seconds.
        if (seconds || microseconds)
            location.timestamp = static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6;
    }
    return location;
}
#endif

} // namespace

// State lives in a shared_ptr so that asynchronous callbacks can hold weak references;
// GeoClueLocationSource owns it through m_state.
struct GeoClueLocationSource::State : std::enable_shared_from_this<State> {
    // Unknown before any probe, Probing while one runs, On once GeoClue was found, Off after a
    // failure until the next probe.
    enum class Services { Unknown, Probing, On, Off };

    explicit State(std::string id)
        : desktopId(std::move(id))
    {
    }
    ~State();

    // Probes when no answer stands: none yet, or an "off" older than the retry interval.
    void refresh();

    std::string desktopId;
    Services services {Services::Unknown};
    // Set by turnOff; refresh compares it with kProbeRetryInterval.
    double offSince {0}; // on the run loop's monotonic clock
    // Not owned; set by start and cleared by stop, and fixes are delivered only while it is
    // non-null.
    LocationSource::Client* client {nullptr};

#if ORVEX_HAVE_GEOCLUE
    void probe();
    void askWhetherGeoClueIsActivatable(std::uint64_t probe);
    void askWhetherGeoClueRuns(std::uint64_t probe);
    // A probe's callbacks act only while Probing and only if no newer probe has replaced theirs.
    bool isCurrentProbe(std::uint64_t probe) const
    {
        return services == Services::Probing && probe == probeNumber;
    }
    // Keeps the probe's connection for sessions when GeoClue is there, else closes it.
    void finishProbe(bool on);
    void turnOff();
    void dropBus();

    void beginSession();
    void askForClient(std::uint64_t session);
    void startClient(const char* clientPath, std::uint64_t session);
    void readFix(const char* locationPath);
    // A session's callbacks act only while a session runs and only if no newer session has
    // replaced theirs.
    bool isCurrentSession(std::uint64_t session) const
    {
        return sessionCancellable && session == sessionNumber;
    }
    void sessionFailed(const GError* error);
    void endSession();

    // The connection that found GeoClue, kept for its sessions.
    GPtr<GDBusConnection> bus;
    // Kept so that dropBus disconnects exactly this handler.
    gulong busClosedHandler {0};

    std::uint64_t probeNumber {0};
    GPtr<GDBusConnection> probeBus;
    GPtr<GCancellable> probeCancellable;
    TimerHandle probeDeadline;

    std::uint64_t sessionNumber {0};
    GPtr<GCancellable> sessionCancellable; // set while a session runs
    GPtr<GClueManager> manager;
    GPtr<GClueClient> geoClueClient;
    gulong locationUpdatedHandler {0};
#endif
};

GeoClueLocationSource::State::~State()
{
#if ORVEX_HAVE_GEOCLUE
    // Cancelling makes pending GLib calls finish at once; their callbacks then find the weak
    // pointer expired and do nothing.
    probeDeadline.invalidate();
    if (probeCancellable)
        g_cancellable_cancel(probeCancellable.get());
    if (probeBus)
        g_dbus_connection_close(probeBus.get(), nullptr, nullptr, nullptr);
    endSession();
    dropBus();
#endif
}

void GeoClueLocationSource::State::refresh()
{
#if ORVEX_HAVE_GEOCLUE
    // An Off answer stands until kProbeRetryInterval seconds have passed on the monotonic clock;
    // Probing and On are never probed again from here.
    if (services == Services::Unknown
        || (services == Services::Off && RunLoop::main().monotonicNow() - offSince >= kProbeRetryInterval))
        probe();
#endif
}

#if ORVEX_HAVE_GEOCLUE

void GeoClueLocationSource::State::probe()
{
    // With no usable address services turn Off at once without any connection attempt, and the
    // retry interval starts from now.
    const auto address = systemBusAddress();
    if (!address) {
        turnOff();
        return;
    }
    services = Services::Probing;
    // Bumping the number makes every callback of an earlier probe stale.
    const std::uint64_t probe = ++probeNumber;
    probeCancellable.reset(g_cancellable_new());
    // The deadline holds only a weak pointer as well, and does nothing once the probe has finished
    // or been replaced.
    probeDeadline = RunLoop::main().performAfterDelay(kProbeTimeout, [weak = weak_from_this(), probe] {
        auto state = weak.lock();
        if (!state || !state->isCurrentProbe(probe))
            return;
        logf("Location: the system bus gave no answer within %.0f s; location services are off for now", kProbeTimeout);
        // GDBus's own time-outs are far longer; its late answer finds this probe given up.
        g_cancellable_cancel(state->probeCancellable.get());
        state->finishProbe(false);
    });
    // Connecting, authenticating and the bus's Hello run on GDBus's worker thread.
    g_dbus_connection_new_for_address(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, probeCancellable.get(), runContinuation,
        continuation([weak = weak_from_this(), probe](GObject*, GAsyncResult* result) {
            GPtr<GError> error;
            // The result is taken even when the probe is stale, so a connection made too late is
            // released by its GPtr on return.
            GPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_finish(result, outPtr(error)));
            auto state = weak.lock();
            if (!state || !state->isCurrentProbe(probe))
                return;
            if (!connection) {
                state->finishProbe(false);
                return;
            }
            // The connection is kept in probeBus so the next two calls, and finishProbe, can use
            // it.
            state->probeBus = std::move(connection);
            state->askWhetherGeoClueIsActivatable(probe);
        }));
}

void GeoClueLocationSource::State::askWhetherGeoClueIsActivatable(std::uint64_t probe)
{
    // ListActivatableNames asks for the names the bus can start on demand.
    g_dbus_connection_call(
        probeBus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, probeCancellable.get(), runContinuation,
        continuation([weak = weak_from_this(), probe](GObject* source, GAsyncResult* result) {
            GPtr<GError> error;
            GPtr<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, outPtr(error)));
            auto state = weak.lock();
            if (!state || !state->isCurrentProbe(probe))
                return;
            // A failed call leaves found false and falls through to the NameHasOwner check.
            bool found = false;
            if (reply) {
                GVariantIter* names = nullptr;
                g_variant_get(reply.get(), "(as)", &names);
                const char* name = nullptr;
                // The loop runs to the end rather than breaking, as g_variant_iter_loop frees each
                // string it lends only on the next step or at the end.
                while (g_variant_iter_loop(names, "&s", &name))
                    found = found || g_strcmp0(name, kGeoClueBusName) == 0;
                g_variant_iter_free(names);
            }
            if (found)
                state->finishProbe(true);
            else
                state->askWhetherGeoClueRuns(probe);
        }));
}

void GeoClueLocationSource::State::askWhetherGeoClueRuns(std::uint64_t probe)
{
    // Running without being activatable (started by hand) counts too.
    g_dbus_connection_call(probeBus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", kGeoClueBusName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, probeCancellable.get(), runContinuation,
                           continuation([weak = weak_from_this(), probe](GObject* source, GAsyncResult* result) {
                               GPtr<GError> error;
                               GPtr<GVariant> reply(
                                   g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, outPtr(error)));
                               auto state = weak.lock();
                               if (!state || !state->isCurrentProbe(probe))
                                   return;
                               // A failed call counts as not owned, which turns services Off.
                               gboolean owned = FALSE;
                               if (reply)
                                   g_variant_get(reply.get(), "(b)", &owned);
                               state->finishProbe(owned);
                           }));
}

void GeoClueLocationSource::State::finishProbe(bool on)
{
    // Cancelling the deadline keeps it from finishing this probe a second time.
    probeDeadline.invalidate();
    probeCancellable.reset();
    // The connection is moved out, so probeBus is empty however the probe ends.
    auto connection = std::move(probeBus);
    if (!on) {
        if (connection)
            g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
        turnOff();
        return;
    }
    // Any connection kept from an earlier probe is closed before the new one replaces it.
    dropBus();
    bus = std::move(connection);
    busClosedHandler
        = g_signal_connect(bus.get(), "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
                               auto* state = static_cast<State*>(data);
                               state->endSession();
                               state->turnOff();
                           }),
                           this);
    services = Services::On;
    // A client that called start while the probe ran gets its session now.
    if (client && !sessionCancellable)
        beginSession();
}

void GeoClueLocationSource::State::turnOff()
{
    dropBus();
    services = Services::Off;
    // The time stamp makes refresh wait kProbeRetryInterval before the next probe.
    offSince = RunLoop::main().monotonicNow();
}

void GeoClueLocationSource::State::dropBus()
{
    if (!bus)
        return;
    // The handler is disconnected before closing, so closing the connection here does not call
    // endSession and turnOff again.
    g_signal_handler_disconnect(bus.get(), busClosedHandler);
    busClosedHandler = 0;
    if (!g_dbus_connection_is_closed(bus.get()))
        g_dbus_connection_close(bus.get(), nullptr, nullptr, nullptr);
    bus.reset();
}

// A session: a GeoClue client of our own, started, reporting fixes until the session ends.
void GeoClueLocationSource::State::beginSession()
{
    // A new number makes every callback of an earlier session stale.
    const std::uint64_t session = ++sessionNumber;
    sessionCancellable.reset(g_cancellable_new());
    // The manager is used only for GetClient and DeleteClient, so it loads no properties and
    // connects no signals.
    gclue_manager_proxy_new(bus.get(),
                            static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES
                                                         | G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS),
                            kGeoClueBusName, kGeoClueManagerPath, sessionCancellable.get(), runContinuation,
                            continuation([weak = weak_from_this(), session](GObject*, GAsyncResult* result) {
                                GPtr<GError> error;
                                GPtr<GClueManager> manager(gclue_manager_proxy_new_finish(result, outPtr(error)));
                                auto state = weak.lock();
                                if (!state || !state->isCurrentSession(session))
                                    return;
                                if (!manager) {
                                    state->sessionFailed(error.get());
                                    return;
                                }
                                state->manager = std::move(manager);
                                state->askForClient(session);
                            }));
}

void GeoClueLocationSource::State::askForClient(std::uint64_t session)
{
    gclue_manager_call_get_client(
        manager.get(), sessionCancellable.get(), runContinuation,
        continuation([weak = weak_from_this(), session](GObject* source, GAsyncResult* result) {
            GPtr<GError> error;
            GPtr<char> clientPath;
            const bool answered = gclue_manager_call_get_client_finish(GCLUE_MANAGER(source), outPtr(clientPath),
                                                                       result, outPtr(error));
            auto state = weak.lock();
            if (!state || !state->isCurrentSession(session))
                return;
            if (!answered) {
                state->sessionFailed(error.get());
                return;
            }
            state->startClient(clientPath.get(), session);
        }));
}

void GeoClueLocationSource::State::startClient(const char* clientPath, std::uint64_t session)
{
    gclue_client_proxy_new(
        bus.get(), G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, kGeoClueBusName, clientPath, sessionCancellable.get(),
        runContinuation, continuation([weak = weak_from_this(), session](GObject*, GAsyncResult* result) {
            GPtr<GError> error;
            GPtr<GClueClient> client(gclue_client_proxy_new_finish(result, outPtr(error)));
            auto state = weak.lock();
            if (!state || !state->isCurrentSession(session))
                return;
            if (!client) {
                state->sessionFailed(error.get());
                return;
            }
            state->geoClueClient = std::move(client);
            // The settings go out before Start on the same connection, so GeoClue has them by then.
            gclue_client_set_desktop_id(state->geoClueClient.get(), state->desktopId.c_str());
            // GeoClue is asked for its most exact fixes.
            gclue_client_set_requested_accuracy_level(state->geoClueClient.get(), GCLUE_ACCURACY_LEVEL_EXACT);
            state->locationUpdatedHandler
                = g_signal_connect(state->geoClueClient.get(), "location-updated",
                                   G_CALLBACK(+[](GClueClient*, const char*, const char* newPath, gpointer data) {
                                       static_cast<State*>(data)->readFix(newPath);
                                   }),
                                   state.get());
            gclue_client_call_start(state->geoClueClient.get(), state->sessionCancellable.get(), runContinuation,
                                    continuation([weak, session](GObject* source, GAsyncResult* result) {
                                        GPtr<GError> error;
                                        const bool started = gclue_client_call_start_finish(GCLUE_CLIENT(source),
                                                                                            result, outPtr(error));
                                        auto state = weak.lock();
                                        // A successful start needs nothing more: fixes arrive
                                        // through location-updated.
                                        if (!state || !state->isCurrentSession(session) || started)
                                            return;
                                        state->sessionFailed(error.get());
                                    }));
        }));
}

void GeoClueLocationSource::State::readFix(const char* locationPath)
{
    // A null path or GeoClue's "/" path means there is no fix to read yet.
    if (!locationPath || locationPath == kNoLocationPath)
        return;
    gclue_location_proxy_new(
        bus.get(), G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS, kGeoClueBusName, locationPath, sessionCancellable.get(),
        runContinuation,
        continuation([weak = weak_from_this(), session = sessionNumber](GObject*, GAsyncResult* result) {
            GPtr<GError> error;
            GPtr<GClueLocation> fix(gclue_location_proxy_new_finish(result, outPtr(error)));
            auto state = weak.lock();
            // A fix is also dropped when no client is set, that is after stop.
            if (!state || !state->isCurrentSession(session) || !state->client)
                return;
            if (!fix) {
                logf("Location: cannot read a fix from GeoClue: %s", error->message);
                return;
            }
            state->client->sourceDidUpdate(locationFromGeoClue(fix.get()));
        }));
}

void GeoClueLocationSource::State::sessionFailed(const GError* error)
{
    // Every failure tears the session down first.
    endSession();
    // GeoClue refuses apps that the user or the system has not allowed.
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) {
        // A denied app is reported to the client as kLocationErrorDenied; services are left as
        // they were, so a later start tries again.
        if (client)
            client->sourceDidFail(Error {std::string(kLocationErrorDomain), kLocationErrorDenied, "access denied"});
        return;
    }
    logf("Location: GeoClue is not available: %s", error ? error->message : "unknown error");
    // Any other failure turns services Off, which also closes the kept connection.
    turnOff();
}

void GeoClueLocationSource::State::endSession()
{
    // Ending when no session runs does nothing, so endSession may be called more than once.
    if (!sessionCancellable)
        return;
    // Cancelling first makes the session's pending calls finish at once; with sessionCancellable
    // reset their callbacks find the session over.
    g_cancellable_cancel(sessionCancellable.get());
    sessionCancellable.reset();
    if (geoClueClient) {
        g_signal_handler_disconnect(geoClueClient.get(), locationUpdatedHandler);
        locationUpdatedHandler = 0;
        // Without answers wanted: GeoClue also drops the client when this connection goes.
        gclue_client_call_stop(geoClueClient.get(), nullptr, nullptr, nullptr);
        // The client is deleted through the manager only if the manager proxy was made.
        if (manager)
            gclue_manager_call_delete_client(manager.get(),
                                             g_dbus_proxy_get_object_path(G_DBUS_PROXY(geoClueClient.get())), nullptr,
                                             nullptr, nullptr);
    }
    geoClueClient.reset();
    manager.reset();
}

#endif

GeoClueLocationSource::GeoClueLocationSource(std::string desktopId)
    : m_state(std::make_shared<State>(std::move(desktopId)))
{
}

GeoClueLocationSource::~GeoClueLocationSource() = default;

// Returns the system bus address to connect to, or nothing when it surely cannot be reached: the
// variable if set, else the default socket path if a socket is there.
std::optional<std::string> GeoClueLocationSource::systemBusAddress()
{
    const char* variable = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!variable || !*variable) {
        if (!isSocket(std::string(kDefaultSystemBusSocket)))
            return std::nullopt;
        return "unix:path=" + std::string(kDefaultSystemBusSocket);
    }
    // A single plain socket path can be checked without connecting; other addresses are tried.
    std::string_view address = variable;
    constexpr std::string_view prefix = "unix:path=";
    // An address with ';' lists several alternatives; those, and addresses that are not unix:path,
    // are returned unchecked.
    if (address.starts_with(prefix) && address.find(';') == std::string_view::npos) {
        // Example: "unix:path=/run/dbus/sock,guid=x" gives "/run/dbus/sock". With no comma, find
        // gives npos, the count becomes huge and substr takes the rest of the string.
        auto escaped = std::string(address.substr(prefix.size(), address.find(',') - prefix.size()));
        GPtr<char> path(g_uri_unescape_string(escaped.c_str(), nullptr));
        if (!path || !isSocket(path.get()))
            return std::nullopt;
    }
    return std::string(address);
}

bool GeoClueLocationSource::servicesEnabled() const
{
    // A call with no standing answer starts a probe and returns false, since services are then
    // Probing or Off.
    m_state->refresh();
    return m_state->services == State::Services::On;
}

bool GeoClueLocationSource::isProbing() const
{
    return m_state->services == State::Services::Probing;
}

void GeoClueLocationSource::start(Client& client)
{
    // The client pointer is stored even without GeoClue support, though no fix ever reaches it
    // then.
    m_state->client = &client;
#if ORVEX_HAVE_GEOCLUE
    m_state->refresh();
    // While a probe runs no session begins here; finishProbe begins it once GeoClue is found.
    if (m_state->services == State::Services::On && !m_state->sessionCancellable)
        m_state->beginSession();
#endif
}

void GeoClueLocationSource::stop()
{
    // Clearing the client first keeps any fix still in flight from being delivered.
    m_state->client = nullptr;
#if ORVEX_HAVE_GEOCLUE
    m_state->endSession();
#endif
}

} // namespace platform
