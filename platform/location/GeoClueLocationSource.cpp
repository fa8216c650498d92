#include "platform/location/GeoClueLocationSource.h"

#include "platform/base/Log.h"

#include <cstdlib>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <string_view>

#if ORVEX_HAVE_GEOCLUE
#include <geoclue.h>
#endif

namespace platform {

namespace {

    constexpr std::string_view kDefaultSystemBusSocket = "/var/run/dbus/system_bus_socket";
    constexpr const char* kGeoClueBusName = "org.freedesktop.GeoClue2";

} // namespace

struct GeoClueLocationSource::State {
    LocationSource::Client* client { nullptr };
    GCancellable* cancellable { nullptr };
#if ORVEX_HAVE_GEOCLUE
    GClueSimple* simple { nullptr };
#endif
    ~State()
    {
        if (cancellable) {
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
        }
#if ORVEX_HAVE_GEOCLUE
        if (simple) {
            g_signal_handlers_disconnect_by_data(simple, this);
            g_object_unref(simple);
        }
#endif
    }
};

GeoClueLocationSource::GeoClueLocationSource(std::string desktopId)
    : m_desktopId(std::move(desktopId))
{
}

GeoClueLocationSource::~GeoClueLocationSource() = default;

std::optional<std::string> GeoClueLocationSource::systemBusSocketPath()
{
    std::string path(kDefaultSystemBusSocket);
    if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        // Only plain unix socket addresses can be checked without connecting.
        std::string_view text = address;
        constexpr std::string_view prefix = "unix:path=";
        if (text.rfind(prefix, 0) != 0)
            return std::nullopt;
        text.remove_prefix(prefix.size());
        path = std::string(text.substr(0, text.find(',')));
    }
    GStatBuf info;
    if (g_stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    return path;
}

bool GeoClueLocationSource::servicesEnabled() const
{
#if ORVEX_HAVE_GEOCLUE
    if (m_available)
        return *m_available;
    m_available = false;
    const auto socket = systemBusSocketPath();
    if (!socket)
        return false;
    // Connect to the socket found above and ask, with a short time-out, whether GeoClue is
    // running or can be started; a stuck bus must not stall the caller.
    const std::string address = "unix:path=" + *socket;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
        kProbeTimeoutMilliseconds, nullptr, &error);
    bool found = false;
    if (reply) {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const char* name = nullptr;
        while (g_variant_iter_loop(names, "&s", &name))
            found = found || g_strcmp0(name, kGeoClueBusName) == 0;
        g_variant_iter_free(names);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    if (!found) {
        // Running without being activatable (started by hand) counts too.
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kGeoClueBusName), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMilliseconds, nullptr, &error);
        if (reply) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            found = owned;
            g_variant_unref(reply);
        }
        g_clear_error(&error);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    m_available = found;
    return found;
#else
    return false;
#endif
}

#if ORVEX_HAVE_GEOCLUE
static void deliverLocation(GeoClueLocationSource::State* state, GClueSimple* simple)
{
    if (!state->client)
        return;
    GClueLocation* fix = gclue_simple_get_location(simple);
    if (!fix)
        return;
    Location location;
    location.latitude = gclue_location_get_latitude(fix);
    location.longitude = gclue_location_get_longitude(fix);
    location.horizontalAccuracy = gclue_location_get_accuracy(fix);
    if (GVariant* stamp = gclue_location_get_timestamp(fix)) {
        guint64 seconds = 0;
        guint64 microseconds = 0;
        g_variant_get(stamp, "(tt)", &seconds, &microseconds);
        location.timestamp = static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6;
    }
    state->client->sourceDidUpdate(location);
}
#endif

void GeoClueLocationSource::start(Client& client)
{
    stop();
    if (!servicesEnabled())
        return;
#if ORVEX_HAVE_GEOCLUE
    m_state = std::make_shared<State>();
    m_state->client = &client;
    m_state->cancellable = g_cancellable_new();
    auto* holder = new std::weak_ptr<State>(m_state);
    gclue_simple_new(
        m_desktopId.c_str(), GCLUE_ACCURACY_LEVEL_EXACT, m_state->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
            GError* error = nullptr;
            GClueSimple* simple = gclue_simple_new_finish(result, &error);
            auto state = weak->lock();
            if (!state) {
                if (simple)
                    g_object_unref(simple);
                g_clear_error(&error);
                return;
            }
            if (!simple) {
                // GeoClue refuses apps that the user or the system has not allowed.
                const bool denied = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
                if (!denied)
                    logf("Location: GeoClue is not available: %s", error ? error->message : "unknown error");
                g_clear_error(&error);
                if (denied && state->client)
                    state->client->sourceDidFail(
                        Error { std::string(kLocationErrorDomain), kLocationErrorDenied, "access denied" });
                return;
            }
            state->simple = simple;
            g_signal_connect(simple, "notify::location", G_CALLBACK(+[](GClueSimple* s, GParamSpec*, gpointer d) {
                deliverLocation(static_cast<State*>(d), s);
            }),
                state.get());
            deliverLocation(state.get(), simple);
        },
        holder);
#else
    (void)client;
#endif
}

void GeoClueLocationSource::stop()
{
    if (m_state)
        m_state->client = nullptr;
    m_state.reset();
}

} // namespace platform
