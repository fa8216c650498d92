// The GUI tests run in an environment of their own, whatever machine or desktop they run on: a
// private session bus, GTK settings from a file of ours, software drawing without OpenGL, and
// folders of their own for configuration and caches. Programs they start inherit it.
#include "tests/support/PrivateBus.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <glib.h>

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
        if (m_bus) {
            g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
            m_bus.reset();
        }
        m_home.reset();
    }

private:
    // A bus of the tests' own, so that GTK neither looks for the user's nor tries to launch one.
    void startSessionBus()
    {
        m_bus = std::make_unique<testsupport::PrivateBus>();
        ASSERT_TRUE(m_bus->isRunning());
        g_setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str(), TRUE);
    }

    std::unique_ptr<testsupport::TemporaryDirectory> m_home;
    std::unique_ptr<testsupport::PrivateBus> m_bus;
};

[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

} // namespace
