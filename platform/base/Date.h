#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A point in time as seconds since 1970 (UTC), like the phone platform's date object.
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970)
        : m_seconds(secondsSince1970)
    {
    }

    // The current time of the main run loop's clock (virtual in tests).
    static Date now();
    // A date from calendar fields in the local time zone (month 1-12, day 1-31); none when the
    // fields name no valid date.
    static std::optional<Date> fromLocalComponents(int year, int month, int day, int hour = 0, int minute = 0,
                                                   double second = 0);
    // The same in the named time zone ("UTC", "Europe/Berlin", "+02:00").
    static std::optional<Date> fromComponents(std::string_view timeZone, int year, int month, int day, int hour = 0,
                                              int minute = 0, double second = 0);

    constexpr double timeIntervalSince1970() const { return m_seconds; }
    constexpr double timeIntervalSinceDate(Date other) const { return m_seconds - other.m_seconds; }
    // Negative for a date in the past.
    double timeIntervalSinceNow() const;
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // Formats with date-pattern letters, in the local time zone:
    //   yyyy year (yy two digits, y unpadded), MM month (M unpadded, MMM "Mar", MMMM "March"),
    //   dd day, HH hour 0-23 (H), hh hour 1-12 (h), mm minute (m), ss second (s),
    //   S... fraction of a second (as many digits as letters), a "AM"/"PM",
    //   EEE "Mon" (EEEE "Monday"), Z "+0100", 'text' literal text, '' an apostrophe.
    // Any other character stands for itself.
    std::string format(std::string_view pattern) const;
    // The same in the named time zone.
    std::string format(std::string_view pattern, std::string_view timeZone) const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_seconds {0};
};

} // namespace platform
