/*
 * Checks that app data reports the bundle identifier it was given, takes the bundle name from a
 * desktop entry found in one of the listed data directories, and has a single shared instance.
 */
#include "platform/base/Files.h"
#include "tests/services/OrvexServicesTesting.h"

#include <gtest/gtest.h>

using namespace orvex;

TEST(OrvexAppData, ReadsTheIdAndTheDesktopEntry)
{
    TemporaryDirectory first;
    TemporaryDirectory second;
    // Only the second directory holds the desktop entry, so the lookup has to go past the first,
    // empty one.
    platform::createDirectory(platform::joinPath(second.path(), "applications"));
    platform::writeFileAtomically(platform::joinPath(second.path(), "applications/org.example.Kiss.desktop"),
                                  std::string_view("[Desktop Entry]\nType=Application\nName=Kiss Test\n"
                                                   "Name[xx]=Translated\nExec=kiss\n"));
    const std::vector<std::string> directories {first.path(), second.path()};

    auto data = OrvexServicesTesting::makeAppData("org.example.Kiss", directories);
    EXPECT_EQ(data->bundleIdentifier(), "org.example.Kiss");
    EXPECT_EQ(data->bundleName(), "Kiss Test");
    EXPECT_TRUE(data->bundleDisplayName());

    // An identifier with no desktop entry, or no identifier at all, leaves both names absent.
    auto noEntry = OrvexServicesTesting::makeAppData("org.example.Other", directories);
    EXPECT_EQ(noEntry->bundleIdentifier(), "org.example.Other");
    EXPECT_FALSE(noEntry->bundleName());
    EXPECT_FALSE(noEntry->bundleDisplayName());

    auto noId = OrvexServicesTesting::makeAppData(std::nullopt, directories);
    EXPECT_FALSE(noId->bundleIdentifier());
    EXPECT_FALSE(noId->bundleName());
    EXPECT_FALSE(noId->bundleDisplayName());
}

TEST(OrvexAppData, SharedInstanceIsOneAndTheSame)
{
    auto& shared = OrvexAppData::sharedAppData();
    EXPECT_EQ(&shared, &OrvexAppData::sharedAppData());
    // Once the shared instance exists, create() makes no second one and returns null.
    EXPECT_EQ(OrvexAppData::create(), nullptr);
}
