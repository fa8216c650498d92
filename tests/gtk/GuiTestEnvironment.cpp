// The GUI tests run in an environment of their own, whatever machine or desktop they run on: a
// private session bus, GTK settings from a file of ours, software drawing without OpenGL, and
// folders of their own for configuration and caches. Programs they start inherit it.
#include "platform/base/GLibPtr.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>

namespace {

// Pointer tests must not depend on how fast the machine is: the double-click time is fixed, with
// room for an xdotool that the machine starves between the two clicks of a double click.
constexpr const char* kGtkSettings = "[Settings]\n"
                                     "gtk-double-click-time=600\n"
                                     "gtk-double-click-distance=5\n"
                                     "gtk-enable-animations=false\n"
                                     "gtk-cursor-blink=false\n";

class GuiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_home = std::make_unique<testsupport::TemporaryDirectory>("orvex-gui");
        ASSERT_FALSE(m_home->path().empty());
        const std::string config = m_home->path() + "/config";
        const std::string settingsFolder = config + "/gtk-4.0";
        ASSERT_EQ(g_mkdir_with_parents(settingsFolder.c_str(), 0700), 0);
        ASSERT_TRUE(g_file_set_contents((settingsFolder + "/settings.ini").c_str(), kGtkSettings, -1, nullptr));
        g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (m_home->path() + "/cache").c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (m_home->path() + "/data").c_str(), TRUE);
        // Cairo composites the drawn screen as well as OpenGL does, and takes no shader compiles
        // that make a cold machine's first frames take seconds.
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        g_setenv("GDK_BACKEND", "x11", TRUE);
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
        g_setenv("GTK_A11Y", "none", TRUE);
        startSessionBus();
    }

    void TearDown() override
    {
        if (m_busPid > 0) {
            kill(m_busPid, SIGTERM);
            waitpid(m_busPid, nullptr, 0);
            g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        m_home.reset();
    }

private:
    // A bus of the tests' own, so that GTK neither looks for the user's nor tries to launch one.
    void startSessionBus()
    {
        platform::GPtr<char> daemon(g_find_program_in_path("dbus-daemon"));
        ASSERT_TRUE(daemon) << "dbus-daemon is missing: install the package dbus-daemon (scripts/setup does)";
        std::string program = daemon.get();
        std::string session = "--session";
        std::string nofork = "--nofork";
        std::string printAddress = "--print-address=1";
        char* argv[] = {program.data(), session.data(), nofork.data(), printAddress.data(), nullptr};
        int output = -1;
        platform::GPtr<GError> error;
        const bool started = g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                                      nullptr, &m_busPid, nullptr, &output, nullptr, platform::outPtr(error));
        ASSERT_TRUE(started) << (error ? error->message : "dbus-daemon did not start");
        platform::GPtr<GIOChannel> channel(g_io_channel_unix_new(output));
        g_io_channel_set_close_on_unref(channel.get(), TRUE);
        platform::GPtr<char> line;
        g_io_channel_read_line(channel.get(), platform::outPtr(line), nullptr, nullptr, nullptr);
        channel.reset();
        std::string address = line ? g_strstrip(line.get()) : "";
        ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address";
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    }

    std::unique_ptr<testsupport::TemporaryDirectory> m_home;
    GPid m_busPid {0};
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

} // namespace
