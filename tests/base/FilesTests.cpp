/*
 * Tests the file helpers: XDG-based data and config directories, recursive directory creation,
 * whole-file writes and reads, modification dates, removal and joinPath. The fixture saves
 * XDG_DATA_HOME, XDG_CONFIG_HOME and HOME, then points the two XDG variables into a fresh per-test
 * directory. It also sets a known application id. TearDown restores each variable, or unsets one
 * that was unset, and puts the previous application id back. Tests can therefore change the
 * environment freely mid-test.
 */
#include "platform/base/ApplicationId.h"
#include "platform/base/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh directory as XDG_DATA_HOME and XDG_CONFIG_HOME, and a known application id.
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory name includes both the process id and the test name, so tests never share
        // a directory. remove_all clears anything left over from an earlier run.
        m_root = fs::temp_directory_path()
            / ("orvex-files-" + std::to_string(::getpid()) + "-"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // Values are saved before setenv overwrites them. HOME is saved even though it is not set
        // here, because one test sets it.
        remember("XDG_DATA_HOME");
        remember("XDG_CONFIG_HOME");
        remember("HOME");
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        // The previous id is kept so that setApplicationId in TearDown leaves the process as it
        // found it.
        m_previousId = platform::applicationId();
        platform::setApplicationId("lipmeter");
    }

    void TearDown() override
    {
        platform::setApplicationId(m_previousId);
        // A nullopt value means the variable was unset before the test, so it is unset again
        // rather than set to empty text.
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(m_root);
    }

    std::string path(const std::string& relative) const { return (m_root / relative).string(); }

    fs::path m_root;

private:
    void remember(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    // Each entry pairs a variable name with its prior value, or nullopt when it was absent.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::string m_previousId;
};

} // namespace

TEST_F(FilesTest, DocumentsAndConfigDirectoriesFollowTheEnvironmentAndApplicationId)
{
    // Each directory is the XDG base directory joined with the application id.
    EXPECT_EQ(platform::documentsDirectory(), path("data/lipmeter"));
    EXPECT_EQ(platform::configDirectory(), path("config/lipmeter"));

    // A relative XDG path is invalid and ignored, as the base directory rules say.
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    setenv("HOME", path("home").c_str(), 1);
    // With XDG_DATA_HOME relative, the path falls back to HOME/.local/share followed by the
    // application id.
    EXPECT_EQ(platform::documentsDirectory(), path("home/.local/share/lipmeter"));

    // An empty id is not stored as is; applicationId then reports the default id.
    platform::setApplicationId("");
    EXPECT_EQ(platform::applicationId(), platform::kDefaultApplicationId);
}

TEST_F(FilesTest, CreatesDirectoriesWithTheirParents)
{
    // Two levels are created below a documents directory that does not exist yet, and calling
    // again on an existing directory succeeds.
    const std::string deep = platform::joinPath(platform::documentsDirectory(), "orvex/image_cache");
    EXPECT_FALSE(platform::createDirectory(deep).isError());
    EXPECT_TRUE(platform::isDirectory(deep));
    EXPECT_FALSE(platform::createDirectory(deep).isError()); // existing is fine

    // A regular file in the path blocks creating anything under it. The error comes back in the
    // file domain with a negative code.
    ASSERT_FALSE(platform::writeFileAtomically(path("plain"), "x").isError());
    auto result = platform::createDirectory(path("plain/sub"));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error().domain, platform::kFileErrorDomain);
    EXPECT_LT(result.error().code, 0);
}

namespace {

// The two ways to write a whole file: synced to disk, or as a cache file that is not.
struct WholeFileWriter {
    const char* name;
    // Function pointer types pick the text and byte overloads out of the same overloaded name.
    platform::ErrorOr<void> (*text)(const std::string&, std::string_view);
    platform::ErrorOr<void> (*bytes)(const std::string&, std::span<const std::uint8_t>);
};
const WholeFileWriter kWholeFileWriters[] {
    {"writeFileAtomically", platform::writeFileAtomically, platform::writeFileAtomically},
    {"writeCacheFile", platform::writeCacheFile, platform::writeCacheFile},
};

} // namespace

TEST_F(FilesTest, WholeFileWritesReplaceContentAndLeaveNoTemporaryFile)
{
    for (const auto& writer : kWholeFileWriters) {
        SCOPED_TRACE(writer.name);
        const std::string folder = path(writer.name);
        ASSERT_FALSE(platform::createDirectory(folder).isError());
        const std::string file = platform::joinPath(folder, "fr.strings");
        // A longer write followed by a shorter one checks that the old tail is truncated, not
        // kept.
        ASSERT_FALSE(writer.text(file, "old content that is longer").isError());
        ASSERT_FALSE(writer.text(file, "new").isError());
        EXPECT_EQ(platform::readFile(file), platform::dataFromString("new"));

        // The bytes include a zero and 0xFF, so binary content must come back exactly.
        const platform::Data binary {0x89, 'P', 'N', 'G', 0x00, 0xFF};
        ASSERT_FALSE(writer.bytes(platform::joinPath(folder, "image"), binary).isError());
        EXPECT_EQ(platform::readFile(platform::joinPath(folder, "image")), binary);

        // An empty write gives a file that reads as empty Data rather than nullopt.
        ASSERT_FALSE(writer.text(platform::joinPath(folder, "empty"), "").isError());
        EXPECT_EQ(platform::readFile(platform::joinPath(folder, "empty")), platform::Data {});

        // The directory listing must hold only the three written names, so no temporary file may
        // remain beside them.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string> {"empty", "fr.strings", "image"}));
    }
}

TEST_F(FilesTest, FailuresAreReportedNotHidden)
{
    for (const auto& writer : kWholeFileWriters) {
        auto result = writer.text(path("missing-dir/file"), "x");
        ASSERT_TRUE(result.isError()) << writer.name;
        // The error code is the negated errno, and the message contains the offending path.
        EXPECT_EQ(result.error().code, -ENOENT) << writer.name;
        EXPECT_NE(result.error().message.find("missing-dir/file"), std::string::npos) << writer.name;
    }

    EXPECT_EQ(platform::readFile(path("missing")), std::nullopt);
    // readFile gives nullopt both for a missing path and for a directory.
    EXPECT_EQ(platform::readFile(m_root.string()), std::nullopt); // a directory is not a file
    EXPECT_FALSE(platform::fileExists(path("missing")));
    EXPECT_EQ(platform::fileModificationDate(path("missing")), std::nullopt);
    EXPECT_TRUE(platform::setFileModificationDate(path("missing"), 0).isError());
}

TEST_F(FilesTest, ModificationDatesCanBeSetAndRead)
{
    const std::string file = path("location.txt");
    ASSERT_FALSE(platform::writeFileAtomically(file, "1.0,2.0").isError());
    EXPECT_TRUE(platform::fileExists(file));

    // Dates are seconds since the epoch as doubles. 37 days is 3,196,800 seconds, giving
    // 1,696,803,200.
    const double now = 1'700'000'000.0;
    const double thirtySevenDaysAgo = now - 37 * 86'400.0;
    ASSERT_FALSE(platform::setFileModificationDate(file, thirtySevenDaysAgo).isError());
    // A whole-second date reads back exactly. A fractional one is only compared to within a
    // microsecond.
    EXPECT_EQ(platform::fileModificationDate(file), thirtySevenDaysAgo);

    ASSERT_FALSE(platform::setFileModificationDate(file, now + 0.25).isError());
    EXPECT_NEAR(*platform::fileModificationDate(file), now + 0.25, 1e-6);

    // Rewriting dates the file afresh.
    ASSERT_FALSE(platform::setFileModificationDate(file, thirtySevenDaysAgo).isError());
    ASSERT_FALSE(platform::writeFileAtomically(file, "3.0,4.0").isError());
    // Rewriting stamps the current time, which assumes the system clock reads later than the
    // constant.
    EXPECT_GT(*platform::fileModificationDate(file), now);
}

TEST_F(FilesTest, RemovesFilesAndToleratesMissingOnes)
{
    const std::string file = path("gone");
    ASSERT_FALSE(platform::writeFileAtomically(file, "x").isError());
    EXPECT_FALSE(platform::removeFile(file).isError());
    EXPECT_FALSE(platform::fileExists(file));
    // Removing a file that is already gone is not an error.
    EXPECT_FALSE(platform::removeFile(file).isError());
}

TEST(Files, JoinPathPutsOneSeparatorBetween)
{
    // Duplicate separators at the join collapse to one. An empty side yields the other side
    // unchanged.
    EXPECT_EQ(platform::joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(platform::joinPath("/a", "b/c"), "/a/b/c");
    EXPECT_EQ(platform::joinPath("/", "b"), "/b");
    EXPECT_EQ(platform::joinPath("", "b"), "b");
    EXPECT_EQ(platform::joinPath("/a", ""), "/a");
}
