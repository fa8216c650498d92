/*
 * Tests GeoClueLocationSource's probe for the location service on the system bus: with no bus,
 * with a bus that takes connections but never answers, and, when built with GeoClue, with a
 * private bus on which FakeGeoClue serves the manager and client interfaces. ScopedEnvironment
 * points DBUS_SYSTEM_BUS_ADDRESS at each test's bus. Bus answers are awaited in real time, while
 * probe timeouts and retries are driven by advancing virtual time on the simulated loop. With the
 * fake service, LocationManager start and stop are checked against the calls the fake counts,
 * fixes are compared through Recorder, and an access denial is checked as a delegate error.
 */
#include "platform/base/GLibPtr.h"
#include "platform/base/RunLoop.h"
#include "platform/location/GeoClueLocationSource.h"
#include "platform/location/LocationManager.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#if ORVEX_HAVE_GEOCLUE
#include <geoclue.h>
#endif

using platform::GeoClueLocationSource;
using platform::Location;

namespace platform {

// gtest finds this PrintTo by argument-dependent lookup in Location's namespace and uses it in
// failure messages; the timestamp is printed in fixed notation so a large seconds value is not
// shortened to exponent form.
void PrintTo(const Location& location, std::ostream* out)
{
    *out << "{ " << location.latitude << ", " << location.longitude << ", " << std::fixed << location.timestamp
         << std::defaultfloat << ", " << location.horizontalAccuracy << " }";
}

} // namespace platform

namespace {

// The desktop id the source sends; the fake service records it for comparison.
constexpr const char* kDesktopId = "org.example.Test";
// Real time for answers over a private bus; virtual time does not move meanwhile.
constexpr auto kBusAnswerTime = std::chrono::seconds(10);

TEST(GeoClueLocationSource, WithoutASystemBusServicesAreOff)
{
    // The socket path does not exist, so no system bus can be reached.
    testsupport::ScopedEnvironment address("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvex/system_bus_socket");
    platform::ScopedSimulatedRunLoop loop;
    EXPECT_FALSE(GeoClueLocationSource::systemBusAddress());
    GeoClueLocationSource source(kDesktopId);
    EXPECT_FALSE(source.servicesEnabled());
    EXPECT_FALSE(source.isProbing());
    platform::LocationManager manager(std::make_shared<GeoClueLocationSource>(kDesktopId));
    EXPECT_FALSE(manager.locationServicesEnabled());
    manager.startUpdatingLocation();
    manager.stopUpdatingLocation();
    // With services off, starting and stopping updates leaves no timer scheduled on the loop.
    EXPECT_EQ(loop->scheduledTimerCount(), 0u);
}

// A unix socket that takes connections and never says a word: a stuck system bus.
class SilentSocket {
public:
    // Binds and listens in a fresh temporary directory but never accepts or writes, so a client
    // that connects waits for a bus handshake that never comes.
    SilentSocket()
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = m_directory.path() + "/bus";
        // The address struct was zero-initialised and copy leaves its last byte alone, so the path
        // stays NUL-terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failure at any step leaves isListening false, which the test asserts first.
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_fd, 8) == 0;
        m_address = "unix:path=" + path;
    }
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isListening() const { return m_listening; }
    const std::string& address() const { return m_address; }

private:
    // Declared before the socket fields, so the directory exists when the constructor builds the
    // path and is removed only after the destructor has closed the socket.
    testsupport::TemporaryDirectory m_directory {"orvex-silent-bus"};
    int m_fd {-1};
    bool m_listening {false};
    std::string m_address;
};

TEST(GeoClueLocationSource, AStuckBusIsGivenUpWithinTheTimeOutWithoutHoldingUpTheLoop)
{
    SilentSocket bus;
    ASSERT_TRUE(bus.isListening());
    testsupport::ScopedEnvironment address("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    platform::ScopedSimulatedRunLoop loop;
    GeoClueLocationSource source(kDesktopId);

    // The question is answered at once, and the loop goes on while the bus keeps silent.
    EXPECT_FALSE(source.servicesEnabled());
    // The first question has started a probe, which is still waiting on the bus.
    EXPECT_TRUE(source.isProbing());
    bool ran = false;
    // A posted task still runs while the probe waits, so the wait does not block the loop.
    loop->post([&] { ran = true; });
    loop->runUntilIdle();
    EXPECT_TRUE(ran);

    // 0.1 s before kProbeTimeout the probe is still pending; the last 0.1 s gives it up.
    loop->advanceBy(GeoClueLocationSource::kProbeTimeout - 0.1);
    EXPECT_TRUE(source.isProbing());
    loop->advanceBy(0.1);
    EXPECT_FALSE(source.isProbing());
    EXPECT_FALSE(source.servicesEnabled());

    // The "off" stands for a while, then a question tries again.
    loop->advanceBy(GeoClueLocationSource::kProbeRetryInterval - 1);
    EXPECT_FALSE(source.servicesEnabled());
    EXPECT_FALSE(source.isProbing());
    loop->advanceBy(1);
    EXPECT_FALSE(source.servicesEnabled());
    EXPECT_TRUE(source.isProbing());
}

#if ORVEX_HAVE_GEOCLUE

// GeoClue's service as a test plays it on a private bus, with GeoClue's own interface skeletons: a
// manager that hands out one client, which reports a fix when started, or refuses access.
class FakeGeoClue {
public:
    static constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";

    // Connects as an ordinary bus client, connects the method handlers, exports the manager and
    // the client, and requests the GeoClue well-known name; any failure is kept in m_error for
    // isRunning instead of aborting.
    explicit FakeGeoClue(const std::string& busAddress)
    {
        platform::GPtr<GError> error;
        m_connection.reset(g_dbus_connection_new_for_address_sync(
            busAddress.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                              | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, platform::outPtr(error)));
        if (!m_connection) {
            m_error = error->message;
            return;
        }
        g_signal_connect(m_manager.get(), "handle-get-client", G_CALLBACK(handleGetClient), this);
        g_signal_connect(m_manager.get(), "handle-delete-client", G_CALLBACK(handleDeleteClient), this);
        g_signal_connect(m_client.get(), "handle-start", G_CALLBACK(handleStart), this);
        g_signal_connect(m_client.get(), "handle-stop", G_CALLBACK(handleStop), this);
        export_(G_DBUS_INTERFACE_SKELETON(m_manager.get()), "/org/freedesktop/GeoClue2/Manager");
        export_(G_DBUS_INTERFACE_SKELETON(m_client.get()), kClientPath);
        // Owning the well-known name is what lets a caller addressing the service by name reach
        // this connection.
        platform::GPtr<GVariant> reply(g_dbus_connection_call_sync(
            m_connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.GeoClue2", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, platform::outPtr(error)));
        if (!reply)
            m_error = error->message;
    }

    ~FakeGeoClue()
    {
        // The objects are unexported while the connection is still open, and the connection is
        // closed last.
        for (auto& location : m_locations)
            g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(location.get()));
        g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(m_client.get()));
        g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(m_manager.get()));
        if (m_connection)
            g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
    }

    testing::AssertionResult isRunning() const
    {
        if (m_error.empty())
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the fake GeoClue did not start: " << m_error;
    }

    // Reports a fix to the started client; no time stamp when `stamp` is none.
    void report(double latitude, double longitude, double accuracy, std::optional<std::pair<guint64, guint64>> stamp)
    {
        platform::GPtr<GClueLocation> location(gclue_location_skeleton_new());
        gclue_location_set_latitude(location.get(), latitude);
        gclue_location_set_longitude(location.get(), longitude);
        gclue_location_set_accuracy(location.get(), accuracy);
        // The timestamp is a (seconds, microseconds) pair; the test's (1699990000, 500000) arrives
        // as 1699990000.5.
        if (stamp)
            gclue_location_set_timestamp(location.get(), g_variant_new("(tt)", stamp->first, stamp->second));
        // Each fix gets its own object at a numbered path, the first at .../Location/1 and the
        // next at .../Location/2; LocationUpdated carries the old and new paths, with "/" for no
        // earlier fix.
        const std::string path = "/org/freedesktop/GeoClue2/Location/" + std::to_string(m_locations.size() + 1);
        export_(G_DBUS_INTERFACE_SKELETON(location.get()), path.c_str());
        const std::string old
            = gclue_client_get_location(m_client.get()) ? gclue_client_get_location(m_client.get()) : "/";
        gclue_client_set_location(m_client.get(), path.c_str());
        gclue_client_emit_location_updated(m_client.get(), old.c_str(), path.c_str());
        // Kept so each exported location stays alive until the destructor unexports it.
        m_locations.push_back(std::move(location));
    }

    // Set before start to make handleStart refuse with AccessDenied.
    bool denyAccess {false};
    // Counts of Start, Stop and DeleteClient calls, which tests wait on in real time.
    int starts {0};
    int stops {0};
    int deletions {0};
    // What the app set on its client before starting it.
    std::string startedDesktopId;
    guint startedAccuracyLevel {0};

private:
    void export_(GDBusInterfaceSkeleton* skeleton, const char* path)
    {
        platform::GPtr<GError> error;
        if (!g_dbus_interface_skeleton_export(skeleton, m_connection.get(), path, platform::outPtr(error)))
            m_error = error->message;
    }

    static gboolean handleGetClient(GClueManager* manager, GDBusMethodInvocation* invocation, FakeGeoClue*)
    {
        // Every GetClient call is answered with the same single client path.
        gclue_manager_complete_get_client(manager, invocation, kClientPath);
        return TRUE;
    }
    static gboolean handleDeleteClient(GClueManager* manager, GDBusMethodInvocation* invocation, const char*,
                                       FakeGeoClue* self)
    {
        ++self->deletions;
        gclue_manager_complete_delete_client(manager, invocation);
        return TRUE;
    }
    // Records the desktop id and accuracy level set on the client, then completes or refuses the
    // call; a refused start is still counted.
    static gboolean handleStart(GClueClient* client, GDBusMethodInvocation* invocation, FakeGeoClue* self)
    {
        ++self->starts;
        self->startedDesktopId = gclue_client_get_desktop_id(client) ? gclue_client_get_desktop_id(client) : "";
        self->startedAccuracyLevel = gclue_client_get_requested_accuracy_level(client);
        if (self->denyAccess) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                       "not allowed by the user");
            return TRUE;
        }
        gclue_client_complete_start(client, invocation);
        // Returning TRUE marks the invocation as handled by this handler.
        return TRUE;
    }
    static gboolean handleStop(GClueClient* client, GDBusMethodInvocation* invocation, FakeGeoClue* self)
    {
        ++self->stops;
        gclue_client_complete_stop(client, invocation);
        return TRUE;
    }

    platform::GPtr<GDBusConnection> m_connection;
    // Both skeletons are created with the object but exported only when the bus connection
    // succeeds.
    platform::GPtr<GClueManager> m_manager {gclue_manager_skeleton_new()};
    platform::GPtr<GClueClient> m_client {gclue_client_skeleton_new()};
    std::vector<platform::GPtr<GClueLocation>> m_locations;
    std::string m_error;
};

struct Recorder : platform::LocationManagerDelegate {
    // Only the new fix is kept; the previous-location argument is ignored.
    void didUpdateToLocation(platform::LocationManager&, const Location& fix, const std::optional<Location>&) override
    {
        fixes.push_back(fix);
    }
    void didFailWithError(platform::LocationManager&, const platform::Error& error) override
    {
        errors.push_back(error.code);
    }
    std::vector<Location> fixes;
    std::vector<int> errors;
};

// A private bus as the system bus, the simulated loop, and a source on them.
class GeoClueOnAPrivateBus : public testing::Test {
protected:
    // Stops each test at once when the private bus did not come up.
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

    // Asks, then waits for the probe to answer; returns the answer.
    bool probe()
    {
        // Called only to start the probe; its immediate answer is discarded.
        source->servicesEnabled();
        EXPECT_TRUE(loop->runUntil([&] { return !source->isProbing(); }, kBusAnswerTime));
        return source->servicesEnabled();
    }

    // Members are built in order: the bus, the system bus address pointed at it, the loop, then
    // the source, so the source sees the private bus; teardown runs in reverse.
    testsupport::PrivateBus bus;
    testsupport::ScopedEnvironment systemBus {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()};
    platform::ScopedSimulatedRunLoop loop;
    std::shared_ptr<GeoClueLocationSource> source = std::make_shared<GeoClueLocationSource>(kDesktopId);
};

TEST_F(GeoClueOnAPrivateBus, GeoClueThatComesUpAfterStartIsNoticedOnALaterQuestion)
{
    // No service is on the bus yet, so the first probe answers off.
    EXPECT_FALSE(probe());
    FakeGeoClue geoClue(bus.address());
    ASSERT_TRUE(geoClue.isRunning());

    // The off answer is kept: asking again neither probes nor notices the service that has just
    // started, until kProbeRetryInterval passes.
    EXPECT_FALSE(source->servicesEnabled());
    EXPECT_FALSE(source->isProbing());
    loop->advanceBy(GeoClueLocationSource::kProbeRetryInterval);
    EXPECT_TRUE(probe());
}

TEST_F(GeoClueOnAPrivateBus, FixesArriveAndOneWithoutATimeStampIsDatedOnArrival)
{
    FakeGeoClue geoClue(bus.address());
    ASSERT_TRUE(geoClue.isRunning());
    ASSERT_TRUE(probe());

    Recorder recorder;
    platform::LocationManager manager(source);
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    // The wait on the fake's counter confirms that Start crossed the bus.
    ASSERT_TRUE(loop->runUntil([&] { return geoClue.starts == 1; }, kBusAnswerTime));
    EXPECT_EQ(geoClue.startedDesktopId, kDesktopId);
    EXPECT_EQ(geoClue.startedAccuracyLevel, static_cast<guint>(GCLUE_ACCURACY_LEVEL_EXACT));

    // Moves virtual time 30 s so the arrival time of the undated fix differs from the start time.
    loop->advanceBy(30);
    geoClue.report(52.52, 13.405, 350, std::nullopt);
    ASSERT_TRUE(loop->runUntil([&] { return recorder.fixes.size() == 1; }, kBusAnswerTime));
    // With no timestamp, the fix is dated loop->now() at arrival.
    EXPECT_EQ(recorder.fixes[0], (Location {52.52, 13.405, loop->now(), 350}));

    geoClue.report(52.5201, 13.4051, 20, std::pair<guint64, guint64> {1'699'990'000, 500'000});
    ASSERT_TRUE(loop->runUntil([&] { return recorder.fixes.size() == 2; }, kBusAnswerTime));
    EXPECT_EQ(recorder.fixes[1], (Location {52.5201, 13.4051, 1'699'990'000.5, 20}));

    manager.stopUpdatingLocation();
    // Stopping updates both stops the client and deletes it on the manager.
    EXPECT_TRUE(loop->runUntil([&] { return geoClue.stops == 1 && geoClue.deletions == 1; }, kBusAnswerTime));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(GeoClueOnAPrivateBus, ADenialIsReportedAsDenied)
{
    FakeGeoClue geoClue(bus.address());
    ASSERT_TRUE(geoClue.isRunning());
    geoClue.denyAccess = true;
    // The probe still succeeds, because the denial applies only to Start.
    ASSERT_TRUE(probe());

    Recorder recorder;
    platform::LocationManager manager(source);
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    ASSERT_TRUE(loop->runUntil([&] { return !recorder.errors.empty(); }, kBusAnswerTime));
    EXPECT_EQ(recorder.errors, std::vector<int> {platform::kLocationErrorDenied});
    // The denial reaches the delegate, but services are still reported as enabled.
    EXPECT_TRUE(source->servicesEnabled());
}

#endif

} // namespace
