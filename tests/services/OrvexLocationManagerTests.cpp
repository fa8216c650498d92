/*
 * Tests the location manager against a scripted location source on the simulated loop. The manager
 * keeps the last position as text in location.txt, whose modification date serves as the last
 * update time. It starts the source only while services are on and the cached position is missing
 * or more than a day old. It ignores fixes that are over a day old or have both coordinates near
 * zero, and stops once a fix is accurate enough. The fsync override at the end counts disk syncs
 * for one test, and a final test checks that the platform LocationManager forwards fixes only
 * between start and stop.
 */
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/location/ScriptedLocationSource.h"
#include "tests/services/OrvexServicesTesting.h"
#include "tests/support/CommaLocale.h"

#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace orvex;
using platform::Location;

namespace {

constexpr double kHour = 3600.0;

class OrvexLocationManagerTest : public ::testing::Test {
protected:
    // The third field is the timestamp, so age backdates the fix from the simulated now; the
    // fourth is the accuracy.
    Location fix(double latitude, double longitude, double accuracy, double age = 0) const
    {
        return Location {latitude, longitude, loop->now() - age, accuracy};
    }
    std::string cachePath() const { return platform::joinPath(directory, "location.txt"); }
    // Tests that change the source or the cache file call this again, because a new manager reads
    // the file when it is made.
    void makeManager() { manager = OrvexServicesTesting::makeLocationManager(directory, source); }

    platform::ScopedSimulatedRunLoop loop;
    TemporaryDirectory root;
    std::string directory = platform::joinPath(root.path(), "orvex/location_cache");
    // Shared so the test and the manager drive the same scripted source.
    std::shared_ptr<platform::ScriptedLocationSource> source = std::make_shared<platform::ScriptedLocationSource>();
    OrvexServicesTesting::Owned<OrvexLocationManager> manager;
};

TEST_F(OrvexLocationManagerTest, FirstLaunchHasNothingAndStartsAnUpdate)
{
    makeManager();
    EXPECT_TRUE(platform::isDirectory(directory));
    EXPECT_FALSE(manager->locationString());
    EXPECT_FALSE(manager->lastUpdated());
    manager->updateIfAppropriate();
    EXPECT_TRUE(source->isRunning());
    // Nothing arrived yet, so the current request carries no position.
    EXPECT_FALSE(manager->locationString());
}

TEST_F(OrvexLocationManagerTest, ServicesOffStartsNothing)
{
    source->setServicesEnabled(false);
    makeManager();
    EXPECT_FALSE(manager->locationServicesEnabled());
    manager->updateIfAppropriate();
    EXPECT_EQ(source->startCount(), 0);
}

TEST_F(OrvexLocationManagerTest, FixesAtTheOriginOrADayOldAreIgnored)
{
    makeManager();
    manager->updateIfAppropriate();
    source->deliver(fix(0.0005, -0.0008, 10));
    // The first fix has both coordinates near zero and the second is 86,400.5 seconds old, past
    // one day; neither is stored, and the source keeps running.
    source->deliver(fix(40.0, 8.0, 10, 86'400.5));
    EXPECT_FALSE(manager->locationString());
    EXPECT_FALSE(platform::fileExists(cachePath()));
    EXPECT_TRUE(source->isRunning());

    // At 86,399 seconds old and with only the latitude near zero, this fix is accepted and printed
    // with six decimals, and its accuracy of 10 stops the source.
    source->deliver(fix(0.0005, 12.5, 10, 86'399));
    EXPECT_EQ(manager->locationString(), "0.000500,12.500000");
    EXPECT_FALSE(source->isRunning());
}

TEST_F(OrvexLocationManagerTest, CoarseFixIsStoredAndAFinerOneReplacesItAndStops)
{
    makeManager();
    manager->updateIfAppropriate();
    loop->advanceBy(5);
    // Accuracy 350 is stored and written to the file, with lastUpdated set to now, but updating
    // goes on; the accuracy-150 fix below replaces it and stops both the source and the system
    // manager.
    source->deliver(fix(10.5, -20.25, 350));
    EXPECT_EQ(manager->locationString(), "10.500000,-20.250000");
    EXPECT_EQ(platform::readFile(cachePath()), platform::dataFromString("10.500000,-20.250000"));
    EXPECT_EQ(manager->lastUpdated()->timeIntervalSince1970(), loop->now());
    EXPECT_TRUE(source->isRunning());

    loop->advanceBy(5);
    source->deliver(fix(10.501, -20.251, 150));
    EXPECT_EQ(manager->locationString(), "10.501000,-20.251000");
    EXPECT_EQ(manager->lastUpdated()->timeIntervalSince1970(), loop->now());
    EXPECT_FALSE(source->isRunning());
    EXPECT_FALSE(manager->systemLocationManager().isUpdating());
}

TEST_F(OrvexLocationManagerTest, DenialTurnsServicesOffForTheProcess)
{
    makeManager();
    manager->updateIfAppropriate();
    // An unknown-location error keeps the source running.
    source->fail(platform::kLocationErrorLocationUnknown);
    EXPECT_TRUE(source->isRunning());
    EXPECT_TRUE(manager->locationServicesEnabled());

    // A denial stops the source and turns services off in the manager only, since the source still
    // reports them on, so the later call leaves startCount at 1.
    source->fail(platform::kLocationErrorDenied);
    EXPECT_FALSE(source->isRunning());
    EXPECT_TRUE(source->servicesEnabled());
    EXPECT_FALSE(manager->locationServicesEnabled());
    manager->updateIfAppropriate();
    EXPECT_EQ(source->startCount(), 1);
}

TEST_F(OrvexLocationManagerTest, CacheFileDecidesWhetherAnUpdateIsDue)
{
    struct Case {
        double ageHours;
        bool updates;
    };
    // A 23-hour-old file starts no update and a 25-hour-old one does; either way the text and the
    // file's date are offered as the position and lastUpdated.
    for (const auto& c : {Case {23, false}, Case {25, true}}) {
        // A fresh source for each case, so isRunning reflects only that case.
        source = std::make_shared<platform::ScriptedLocationSource>();
        platform::createDirectory(directory);
        platform::writeFileAtomically(cachePath(), std::string_view("1.000000,2.000000"));
        platform::setFileModificationDate(cachePath(), loop->now() - c.ageHours * kHour);
        makeManager();

        manager->updateIfAppropriate();
        EXPECT_EQ(source->isRunning(), c.updates) << c.ageHours;
        // The stored position is offered either way, for the current request.
        EXPECT_EQ(manager->locationString(), "1.000000,2.000000") << c.ageHours;
        EXPECT_EQ(manager->lastUpdated()->timeIntervalSince1970(), loop->now() - c.ageHours * kHour);
    }
}

TEST_F(OrvexLocationManagerTest, CacheFileIsReadWithoutTheProcessLocale)
{
    // Only a position text is a position; anything else (such as a file written under a decimal
    // comma) is none, and dates nothing, so the update that replaces it is due at once.
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.isSet());
    struct Case {
        std::string_view content;
        bool isPosition;
    };
    // Only two fixed-point numbers joined by one comma count as a position; "52,520000,13,405000"
    // is what a decimal-comma locale writes, and a newline, an exponent or nan also spoil it.
    const Case cases[] {
        {"52.520000,13.405000", true},
        {"-33.868820,151.209300", true},
        {"52,520000,13,405000", false},
        {"52.520000", false},
        {"52.520000,13.405000\n", false},
        {"1e5,2.000000", false},
        {"nan,2.000000", false},
        {"", false},
        {std::string_view("\xFF\xFE", 2), false},
    };
    platform::createDirectory(directory);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        source = std::make_shared<platform::ScriptedLocationSource>();
        platform::writeFileAtomically(cachePath(), c.content);
        platform::setFileModificationDate(cachePath(), loop->now() - kHour);
        makeManager();
        // A valid file gives its text back verbatim, and at an hour old needs no update; any other
        // content leaves both values empty and starts the update.
        EXPECT_EQ(manager->locationString(), c.isPosition ? std::optional<std::string>(c.content) : std::nullopt);
        EXPECT_EQ(manager->lastUpdated().has_value(), c.isPosition);
        manager->updateIfAppropriate();
        EXPECT_EQ(source->isRunning(), !c.isPosition);
    }
}

// Every fix rewrites the cache file on the main thread; GLib's durable writes sync the disk for a
// file that already has content, which stalls the loop for as long as the disk is busy.
std::atomic<int> fsyncCalls {0};

TEST_F(OrvexLocationManagerTest, FixesAreStoredWithoutSyncingTheDisk)
{
    makeManager();
    manager->updateIfAppropriate();
    // fsyncCalls rises on every call through the override below, and the second delivery rewrites
    // a file that already has content.
    const int before = fsyncCalls;
    source->deliver(fix(10.5, -20.25, 350));
    source->deliver(fix(10.501, -20.251, 300));
    EXPECT_EQ(platform::readFile(cachePath()), platform::dataFromString("10.501000,-20.251000"));
    EXPECT_EQ(fsyncCalls - before, 0);
}

TEST(OrvexLocationManagerText, PositionAndTimestampTextsHaveSixDecimalsAndAPointInAnyLocale)
{
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.isSet());
    // Always six decimals and a point, even under the comma locale: 12.3456 gives "12.345600", and
    // -0.0000005 rounds to "-0.000000" with its sign kept.
    EXPECT_EQ(OrvexLocationManager::stringForLocation({12.3456, -0.5, 0, 5}), "12.345600,-0.500000");
    EXPECT_EQ(OrvexLocationManager::stringForLocation({-33.8688197, 151.2093, 0, 5}), "-33.868820,151.209300");
    EXPECT_EQ(OrvexLocationManager::stringForLocation({0.0000004, -0.0000005, 0, 5}), "0.000000,-0.000000");
    // Timestamps are seconds since 1970 with six decimals, so 1,700,000,000.25 gives
    // "1700000000.250000".
    EXPECT_EQ(OrvexLocationManager::stringForTimestamp(platform::Date(1'700'000'000.25)), "1700000000.250000");
    EXPECT_EQ(OrvexLocationManager::stringForTimestamp(platform::Date(0)), "0.000000");
}

TEST(LocationManager, ForwardsFixesWhileUpdating)
{
    // Records each forwarded fix with the location it replaced, and each error code.
    struct Recorder : platform::LocationManagerDelegate {
        void didUpdateToLocation(platform::LocationManager&, const Location& fix,
                                 const std::optional<Location>& old) override
        {
            fixes.push_back(fix);
            olds.push_back(old);
        }
        void didFailWithError(platform::LocationManager&, const platform::Error& error) override
        {
            errors.push_back(error.code);
        }
        std::vector<Location> fixes;
        std::vector<std::optional<Location>> olds;
        std::vector<int> errors;
    } recorder;
    auto source = std::make_shared<platform::ScriptedLocationSource>();
    platform::LocationManager manager(source);
    manager.setDelegate(&recorder);
    source->deliver({1, 2, 3, 4});
    // A fix delivered before startUpdatingLocation is not forwarded.
    EXPECT_TRUE(recorder.fixes.empty());

    manager.startUpdatingLocation();
    source->deliver({1, 2, 3, 4});
    source->deliver({5, 6, 7, 8});
    source->fail(platform::kLocationErrorDenied);
    manager.stopUpdatingLocation();
    source->deliver({9, 9, 9, 9});

    // The fix delivered after stop is dropped, the first recorded fix has no previous location and
    // the second has the first, and the denial is forwarded.
    ASSERT_EQ(recorder.fixes.size(), 2u);
    EXPECT_EQ(recorder.olds[0], std::nullopt);
    EXPECT_EQ(recorder.olds[1], (Location {1, 2, 3, 4}));
    EXPECT_EQ(recorder.errors, std::vector<int> {platform::kLocationErrorDenied});
    // location() holds the last forwarded fix, not the dropped one.
    EXPECT_EQ(manager.location(), (Location {5, 6, 7, 8}));
}

} // namespace

// Counts the process's disk syncs for FixesAreStoredWithoutSyncingTheDisk; the libraries' calls reach
// this definition ahead of the C library's.
extern "C" int fsync(int fd)
{
    // dlsym with RTLD_NEXT looks up the following fsync once, on the first call; every call is
    // then counted and passed on with the same descriptor and result.
    static auto* const next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++fsyncCalls;
    return next(fd);
}
