#include "platform/base/Date.h"
#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using platform::Date;

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_previous = old;
        setenv("TZ", zone, 1);
    }
    ~ScopedTimeZone()
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> m_previous;
};

} // namespace

TEST(Date, FormatsPatternLetters)
{
    // Tuesday 9 March 1999, 14:05:07.250 UTC
    const Date date = *Date::fromComponents("UTC", 1999, 3, 9, 14, 5, 7.25);
    const std::pair<const char*, const char*> cases[] {
        {"yyyyMMdd", "19990309"},
        {"yyyy-MM-dd HH:mm:ss.SSS", "1999-03-09 14:05:07.250"},
        {"yy/M/d H:m:s", "99/3/9 14:5:7"},
        {"hh:mm a", "02:05 PM"},
        {"EEE, d MMM yyyy", "Tue, 9 Mar 1999"},
        {"EEEE d MMMM", "Tuesday 9 March"},
        {"yyyy'T'HH 'o''clock' Z", "1999T14 o'clock +0000"},
        {"QQ 'open", "QQ open"}, // other letters stand for themselves; an open quote runs to the end
        {"", ""},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(date.format(pattern, "UTC"), expected) << pattern;

    EXPECT_EQ(Date::fromComponents("UTC", 2009, 6, 17, 0, 0, 0)->format("h a", "UTC"), "12 AM");
    EXPECT_EQ(Date(0.999).format("ss.SS", "UTC"), "00.99"); // truncated, never rounded into the next second
    EXPECT_EQ(date.format("Z", "Asia/Kolkata"), "+0530");
    EXPECT_EQ(date.format("Z", "America/St_Johns"), "-0330");
}

TEST(Date, FormatsInTheLocalTimeZone)
{
    ScopedTimeZone zone("America/Los_Angeles");
    // Midnight of 9 March 1975 in Los Angeles is still 8 March further west: the day depends on
    // the zone, and the local one gives the birth date back.
    const Date birth = *Date::fromLocalComponents(1975, 3, 9);
    EXPECT_EQ(birth.format("yyyyMMdd"), "19750309");
    EXPECT_EQ(birth.format("yyyyMMdd", "Pacific/Honolulu"), "19750308");
    EXPECT_EQ(Date::fromComponents("UTC", 2009, 6, 17, 3)->format("yyyyMMdd HH"), "20090616 20");

    // A daylight-saving date gets its own offset.
    EXPECT_EQ(Date::fromLocalComponents(2009, 6, 17, 12)->format("Z"), "-0700");
    EXPECT_EQ(Date::fromLocalComponents(2009, 1, 17, 12)->format("Z"), "-0800");
}

TEST(Date, RejectsInvalidFieldsAndZones)
{
    EXPECT_FALSE(Date::fromComponents("UTC", 2009, 2, 30));
    EXPECT_FALSE(Date::fromComponents("UTC", 2009, 13, 1));
    EXPECT_FALSE(Date::fromComponents("No/Such_Zone", 2009, 1, 1));
    EXPECT_EQ(Date(0).format("yyyy", "No/Such_Zone"), "");
}

TEST(Date, NowComesFromTheMainRunLoopClock)
{
    platform::ScopedSimulatedRunLoop loop(1'245'196'800.0); // 2009-06-17 00:00 UTC
    EXPECT_EQ(Date::now().timeIntervalSince1970(), 1'245'196'800.0);
    const Date stored = Date::now();
    loop->advanceBy(90.0);
    EXPECT_DOUBLE_EQ(stored.timeIntervalSinceNow(), -90.0);
    EXPECT_EQ(Date::now().format("yyyyMMdd HH:mm:ss", "UTC"), "20090617 00:01:30");
}
