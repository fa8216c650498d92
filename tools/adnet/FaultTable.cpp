/*
 * Reads and writes the misbehaviour settings of one path, and keeps them in a table by path.
 * Fault::fromJSON checks each key of a fault object against its range. Fault::toJSON writes back
 * only the members that differ from the defaults, so a fault read and written again keeps the same
 * keys apart from "path". FaultTable keeps its entries in the order they were set, and set
 * replaces any entry with the same path text. take scans from the newest entry, hands out a copy
 * and counts down "times", dropping the entry when the count runs out.
 */
#include "tools/adnet/FaultTable.h"

#include <cmath>

namespace adnet {

namespace {

constexpr int kMinStatus = 100;
constexpr int kMaxStatus = 599;

// A whole number within [low, high].
bool readWhole(const json::Value& value, double low, double high, double& out)
{
    if (!value.isNumber())
        return false;
    double number = value.asNumber();
    // NaN fails the range test because every comparison with it is false. A number such as 2.5
    // passes the range but fails the floor test. `out` is written only on success.
    if (!(number >= low && number <= high) || std::floor(number) != number)
        return false;
    out = number;
    return true;
}

} // namespace

std::optional<Fault> Fault::fromJSON(const json::Value& object, std::string& error)
{
    if (!object.isDictionary()) {
        error = "a fault must be a JSON object";
        return std::nullopt;
    }
    Fault fault;
    for (const auto& member : object.members()) {
        std::string key = member.key.toUTF8();
        const json::Value& value = member.value;
        double number = 0;
        // Sets `error` to name the key and returns an empty optional, which the caller passes on
        // as it is.
        auto bad = [&](std::string_view expected) {
            error = "fault key \"" + key + "\" wants " + std::string(expected);
            return std::nullopt;
        };
        if (key == "path") {
            continue; // the address it applies to, read by the caller
        } else if (key == "status") {
            if (!readWhole(value, kMinStatus, kMaxStatus, number))
                return bad("an HTTP status from 100 to 599");
            fault.status = static_cast<int>(number);
        } else if (key == "delay") {
            // Unlike the counts, the delay may have a fraction and does not go through readWhole,
            // so 1.5 is kept as 1.5 seconds.
            if (!value.isNumber() || !(value.asNumber() >= 0 && value.asNumber() <= kMaxDelay))
                return bad("seconds from 0 to 600");
            fault.delay = value.asNumber();
        } else if (key == "truncate") {
            if (!readWhole(value, 0, 1e12, number))
                return bad("a number of bytes");
            fault.truncate = static_cast<std::size_t>(number);
        } else if (key == "oversize") {
            // false leaves oversize unset, and true picks the 64 MiB default. A number from 1 to 4
            // GiB sets the size itself, and 0 is refused.
            if (value.isBool()) {
                if (value.asBool())
                    fault.oversize = kDefaultOversize;
            } else if (readWhole(value, 1, static_cast<double>(kMaxOversize), number)) {
                fault.oversize = static_cast<std::uint64_t>(number);
            } else {
                return bad("true or a number of bytes up to 4 GiB");
            }
        } else if (key == "not_json") {
            if (!value.isBool())
                return bad("true or false");
            fault.notJSON = value.asBool();
        } else if (key == "redirect_loop") {
            if (!value.isBool())
                return bad("true or false");
            fault.redirectLoop = value.asBool();
        } else if (key == "close_after") {
            if (!readWhole(value, 0, 1e12, number))
                return bad("a number of bytes");
            fault.closeAfter = static_cast<std::size_t>(number);
        } else if (key == "times") {
            if (!readWhole(value, 1, 1e9, number))
                return bad("a count of 1 or more");
            fault.times = static_cast<int>(number);
        } else {
            // Reading stops at the first unknown key, even when later keys are valid.
            error = "unknown fault key \"" + key
                + "\" (known: status, delay, truncate, oversize, not_json, redirect_loop, close_after, times)";
            return std::nullopt;
        }
    }
    // Keys that are absent keep their defaults, so an empty object gives a fault that changes
    // nothing.
    return fault;
}

json::Value Fault::toJSON() const
{
    std::vector<json::Value::Member> members;
    auto add = [&](std::string_view key, json::Value value) {
        members.push_back({json::Value::fromUTF8(key), std::move(value)});
    };
    // Members at their default are left out, so an empty fault writes {}. A delay of 0 and flags
    // that are false never appear.
    if (status)
        add("status", json::Value::number(*status));
    if (delay > 0)
        add("delay", json::Value::number(delay));
    if (truncate)
        add("truncate", json::Value::number(static_cast<double>(*truncate)));
    if (oversize)
        add("oversize", json::Value::number(static_cast<double>(*oversize)));
    if (notJSON)
        add("not_json", json::Value::boolean(true));
    if (redirectLoop)
        add("redirect_loop", json::Value::boolean(true));
    if (closeAfter)
        add("close_after", json::Value::number(static_cast<double>(*closeAfter)));
    if (times)
        add("times", json::Value::number(*times));
    return json::Value::dictionaryFromMembers(members);
}

void FaultTable::set(std::string path, Fault fault)
{
    // Dropping the old entry first keeps one entry per path text and puts the new one last, where
    // take looks first.
    clear(path);
    m_entries.push_back({std::move(path), std::move(fault)});
}

void FaultTable::clear(std::string_view path)
{
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.path == path; });
}

std::optional<Fault> FaultTable::take(std::string_view path)
{
    // The latest fault set wins when several match.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        std::string_view pattern = it->path;
        bool matches
            = pattern.ends_with('*') ? path.starts_with(pattern.substr(0, pattern.size() - 1)) : path == pattern;
        if (!matches)
            continue;
        // The copy is taken before the count goes down, so its `times` includes this use. With
        // times 1 the caller gets times 1 and the entry is erased. A fault without times stays
        // until it is cleared.
        Fault fault = it->fault;
        if (it->fault.times && --*it->fault.times <= 0)
            m_entries.erase(std::next(it).base());
        return fault;
    }
    return std::nullopt;
}

json::Value FaultTable::toJSON() const
{
    std::vector<json::Value::Member> members;
    for (const auto& entry : m_entries)
        members.push_back({json::Value::fromUTF8(entry.path), entry.fault.toJSON()});
    return json::Value::dictionaryFromMembers(members);
}

} // namespace adnet
