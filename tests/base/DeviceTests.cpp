/*
 * Tests how Device fills in its model, system name and version, machine and a per-app unique
 * identifier from files on disk. The fixture points every source at its own file in a temporary
 * directory but creates none of them. Each test writes only the files it needs, so any source left
 * unwritten counts as missing and makes Device fall back. Device is built after the files are
 * written, and a fresh one is built after any change, because the expectations depend on what
 * exists at construction.
 */
#include "platform/base/Device.h"
#include "platform/base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Device;

namespace {

constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";

class DeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory is named per process, not per test; TearDown removes it, so each test
        // still starts with no source files.
        m_root = fs::temp_directory_path() / ("orvex-device-" + std::to_string(::getpid()));
        fs::create_directories(m_root);
        m_sources.productNamePath = file("product_name");
        m_sources.osReleasePath = file("os-release");
        m_sources.fallbackOsReleasePath = file("lib-os-release");
        m_sources.machineIdPath = file("machine-id");
        m_sources.fallbackMachineIdPath = file("dbus-machine-id");
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string file(const char* name) const { return (m_root / name).string(); }
    void write(const char* name, std::string_view text) const
    {
        // An ASSERT inside a helper only returns from the helper, so a failed write is reported
        // and the test body keeps running.
        ASSERT_FALSE(platform::writeFileAtomically(file(name), text).isError());
    }

    fs::path m_root;
    Device::Sources m_sources;
};

} // namespace

TEST_F(DeviceTest, ReadsModelAndSystemFromTheirSources)
{
    write("product_name", "ThinkPad X1 Carbon Gen 9\n");
    // Quoted values, a comment line and single quotes are mixed in. The expectations show NAME is
    // used rather than PRETTY_NAME, and both kinds of quote are stripped.
    write("os-release",
          "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
          "NAME=\"Debian GNU/Linux\"\n"
          "# comment\n"
          "VERSION_ID='12.4'\n"
          "ID=debian\n");
    // The second argument is the application id, which only matters for uniqueIdentifier.
    const Device device(m_sources, "lipmeter");
    EXPECT_EQ(device.model(), "ThinkPad X1 Carbon Gen 9");
    EXPECT_EQ(device.systemName(), "Debian GNU/Linux");
    EXPECT_EQ(device.systemVersion(), "12.4");

    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // The machine name comes from uname rather than from any of the source files.
    EXPECT_EQ(device.machine(), names.machine);
}

TEST_F(DeviceTest, FallsBackWhenSourcesAreMissing)
{
    // Only the fallback os-release exists here. The product name holds nothing but whitespace,
    // which counts as no model and yields kFallbackModel.
    write("lib-os-release", "NAME=Fedora Linux\nVERSION_ID=39\n");
    write("product_name", "  \n");
    const Device device(m_sources, "lipmeter");
    EXPECT_EQ(device.model(), Device::kFallbackModel);
    EXPECT_EQ(device.systemName(), "Fedora Linux");
    EXPECT_EQ(device.systemVersion(), "39");

    // With neither os-release file left, the system name and version come from uname's sysname and
    // release.
    fs::remove(file("lib-os-release"));
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const Device bare(m_sources, "lipmeter");
    EXPECT_EQ(bare.systemName(), names.sysname);
    EXPECT_EQ(bare.systemVersion(), names.release);
}

TEST_F(DeviceTest, UniqueIdentifierIsAppSpecificAndHidesTheMachineId)
{
    write("machine-id", std::string(kMachineId) + "\n");
    const auto lipmeter = Device(m_sources, "lipmeter").uniqueIdentifier();
    const auto other = Device(m_sources, "other-app").uniqueIdentifier();
    ASSERT_TRUE(lipmeter);
    ASSERT_TRUE(other);
    // The identifier depends on the app id, is 64 lowercase hex digits, and does not contain the
    // raw machine id.
    EXPECT_NE(*lipmeter, *other);
    EXPECT_EQ(lipmeter->find(kMachineId), std::string::npos);
    EXPECT_EQ(lipmeter->size(), 64u);
    EXPECT_EQ(lipmeter->find_first_not_of("0123456789abcdef"), std::string::npos);
    // Stable across launches.
    EXPECT_EQ(Device(m_sources, "lipmeter").uniqueIdentifier(), lipmeter);

    // A different machine gives a different identifier for the same app.
    write("machine-id", "fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(Device(m_sources, "lipmeter").uniqueIdentifier(), lipmeter);
}

TEST_F(DeviceTest, NoUniqueIdentifierWithoutAUsableMachineId)
{
    // With no machine-id file at all there is no identifier rather than one built from empty text.
    EXPECT_EQ(Device(m_sources, "lipmeter").uniqueIdentifier(), std::nullopt);

    // The literal text "uninitialized" is rejected just like a missing file.
    write("machine-id", "uninitialized\n");
    EXPECT_EQ(Device(m_sources, "lipmeter").uniqueIdentifier(), std::nullopt);

    // The D-Bus copy serves when the systemd one is unusable.
    write("dbus-machine-id", std::string(kMachineId) + "\n");
    const auto fromDbus = Device(m_sources, "lipmeter").uniqueIdentifier();
    // The primary file now holds the same id without a newline. Getting the same identifier shows
    // that it depends on the id's value, not on which file supplied it.
    write("machine-id", kMachineId);
    EXPECT_TRUE(fromDbus);
    EXPECT_EQ(Device(m_sources, "lipmeter").uniqueIdentifier(), fromDbus);
}
