/*
 * Formats and builds dates through GLib time zones. Formatting takes the whole second in the
 * chosen zone and keeps the fraction apart. It then walks the pattern: quoted text is copied,
 * other non-letters pass through, and each run of one letter becomes one field. An unknown zone or
 * a date outside GLib's range yields an empty string or nullopt.
 */
#include "platform/base/Date.h"

#include "platform/base/GLibPtr.h"
#include "platform/base/RunLoop.h"

#include <glib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

using TimeZonePtr = GPtr<GTimeZone>;
using DateTimePtr = GPtr<GDateTime>;

constexpr double kMicrosecondsPerSecond = 1e6;

// Names in the fixed English form that machine-read dates use, whatever the user's locale.
constexpr std::array<const char*, 12> kMonthNames {"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
// Monday first, to match GLib's day of week, where 1 is Monday and 7 is Sunday.
constexpr std::array<const char*, 7> kWeekdayNames {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                    "Friday", "Saturday", "Sunday"};

TimeZonePtr localZone()
{
    // A new local zone is built on each call, so changes to the process's zone take effect at the
    // next call.
    return TimeZonePtr(g_time_zone_new_local());
}

TimeZonePtr namedZone(std::string_view identifier)
{
    // UTC and GMT map to GLib's UTC zone. Any other name that GLib does not know gives null.
    const std::string name(identifier);
    if (name == "UTC" || name == "GMT")
        return TimeZonePtr(g_time_zone_new_utc());
    return TimeZonePtr(g_time_zone_new_identifier(name.c_str()));
}

// The width counts digits only, and the sign is added in front: padded(-5, 3) is "-005", and
// padded(123, 2) stays "123".
std::string padded(long value, std::size_t width)
{
    std::string digits = std::to_string(std::labs(value));
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// The whole second `seconds` as a date and time in `zone`; null when out of GLib's range.
DateTimePtr dateTimeIn(double seconds, GTimeZone* zone)
{
    // The caller passes a floored value, so this cast truncates nothing.
    DateTimePtr utc(g_date_time_new_from_unix_utc(static_cast<gint64>(seconds)));
    if (!utc)
        return nullptr;
    return DateTimePtr(g_date_time_to_timezone(utc.get(), zone));
}

// 'literal' text from the quote at pattern[i]; '' is an apostrophe, inside or outside quotes.
// Returns the position after it.
std::size_t appendQuotedText(std::string& out, std::string_view pattern, std::size_t i)
{
    // Two apostrophes outside quotes give one apostrophe and open no quoted run.
    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        return i + 2;
    }
    ++i;
    while (i < pattern.size()) {
        if (pattern[i] == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        out += pattern[i++];
    }
    // An unterminated quote copies the rest of the pattern as text.
    return i;
}

std::string monthText(int month, std::size_t count)
{
    // With four or more letters the full name is used, with three the first three letters, and
    // otherwise the number: "MMM" gives "Jan" and "MM" gives "01".
    if (count >= 4)
        return kMonthNames[month - 1];
    if (count == 3)
        return std::string(kMonthNames[month - 1]).substr(0, 3);
    return padded(month, count);
}

std::string weekdayText(int dayOfWeek, std::size_t count)
{
    // Only names are produced: fewer than four letters give the three-letter form, so "E" gives
    // "Mon".
    const std::string name = kWeekdayNames[dayOfWeek - 1];
    return count >= 4 ? name : name.substr(0, 3);
}

// Truncated, so a fraction never rounds up into the next second.
std::string fractionText(double fraction, std::size_t count)
{
    // The fraction is in 0...1. With 0.9996 and "SSS", 999.6 floors to 999, giving "999" and not
    // "1000".
    const double scaled = std::floor(fraction * std::pow(10.0, static_cast<double>(count)));
    return padded(static_cast<long>(scaled), count);
}

std::string zoneOffsetText(GDateTime* dateTime)
{
    // GLib gives the offset in microseconds. An offset of -330 minutes gives "-" + "05" + "30",
    // that is "-0530".
    const long minutes = static_cast<long>(g_date_time_get_utc_offset(dateTime) / G_TIME_SPAN_MINUTE);
    return (minutes < 0 ? "-" : "+") + padded(std::labs(minutes) / 60, 2) + padded(std::labs(minutes) % 60, 2);
}

// One field: `count` repetitions of a pattern letter.
void appendField(std::string& out, char letter, std::size_t count, GDateTime* dt, double fraction)
{
    switch (letter) {
    case 'y': {
        const int year = g_date_time_get_year(dt);
        // "yy" keeps the last two digits (2024 gives "24"), while "y" gives the full year
        // unpadded.
        out += count == 2 ? padded(year % 100, 2) : padded(year, count);
        break;
    }
    case 'M': out += monthText(g_date_time_get_month(dt), count); break;
    case 'd': out += padded(g_date_time_get_day_of_month(dt), count); break;
    case 'H': out += padded(g_date_time_get_hour(dt), count); break;
    case 'h': {
        // Hour 0 and hour 12 both show as 12, so midnight is "12" with "AM" and noon is "12" with
        // "PM".
        const int hour = g_date_time_get_hour(dt) % 12;
        out += padded(hour == 0 ? 12 : hour, count);
        break;
    }
    case 'm': out += padded(g_date_time_get_minute(dt), count); break;
    case 's': out += padded(g_date_time_get_second(dt), count); break;
    case 'S': out += fractionText(fraction, count); break;
    // AM covers hours 0 through 11.
    case 'a': out += g_date_time_get_hour(dt) < 12 ? "AM" : "PM"; break;
    case 'E': out += weekdayText(g_date_time_get_day_of_week(dt), count); break;
    case 'Z': out += zoneOffsetText(dt); break;
    // Letters with no meaning here are copied as they are, as many times as they appear.
    default: out.append(count, letter); break;
    }
}

std::string formatIn(double seconds, std::string_view pattern, GTimeZone* zone)
{
    if (!zone || !std::isfinite(seconds))
        return {};
    // Flooring, not truncation, keeps the fraction positive: -1.25 becomes second -2 with fraction
    // 0.75.
    const double whole = std::floor(seconds);
    const DateTimePtr local = dateTimeIn(whole, zone);
    if (!local)
        return {};

    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char letter = pattern[i];
        if (letter == '\'') {
            i = appendQuotedText(out, pattern, i);
            continue;
        }
        if (!g_ascii_isalpha(letter)) {
            out += letter;
            ++i;
            continue;
        }
        std::size_t count = 1;
        // A whole run of the same letter forms one field, so "yyyy-MM" gives a count of 4 and then
        // 2.
        while (i + count < pattern.size() && pattern[i + count] == letter)
            ++count;
        i += count;
        appendField(out, letter, count, local.get(), seconds - whole);
    }
    return out;
}

std::optional<Date> dateFromFields(GTimeZone* zone, int year, int month, int day, int hour, int minute, double second)
{
    if (!zone)
        return std::nullopt;
    // GLib returns null for fields out of range, such as month 13 or February 30, and that becomes
    // nullopt. The seconds may carry a fraction.
    DateTimePtr dt(g_date_time_new(zone, year, month, day, hour, minute, second));
    if (!dt)
        return std::nullopt;
    const double microseconds = g_date_time_get_microsecond(dt.get());
    // g_date_time_to_unix gives whole seconds, so the microseconds are added back to keep
    // fractional seconds.
    return Date(static_cast<double>(g_date_time_to_unix(dt.get())) + microseconds / kMicrosecondsPerSecond);
}

} // namespace

Date Date::now()
{
    return Date(RunLoop::main().now());
}

std::optional<Date> Date::fromLocalComponents(int year, int month, int day, int hour, int minute, double second)
{
    return dateFromFields(localZone().get(), year, month, day, hour, minute, second);
}

std::optional<Date> Date::fromComponents(std::string_view timeZone, int year, int month, int day, int hour, int minute,
                                         double second)
{
    return dateFromFields(namedZone(timeZone).get(), year, month, day, hour, minute, second);
}

double Date::timeIntervalSinceNow() const
{
    // Positive for dates in the future and negative for dates in the past.
    return m_seconds - RunLoop::main().now();
}

std::string Date::format(std::string_view pattern) const
{
    return formatIn(m_seconds, pattern, localZone().get());
}

std::string Date::format(std::string_view pattern, std::string_view timeZone) const
{
    // An unknown zone name gives an empty string, as does a non-finite date.
    return formatIn(m_seconds, pattern, namedZone(timeZone).get());
}

} // namespace platform
