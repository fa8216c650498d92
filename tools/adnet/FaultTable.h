#pragma once

#include "json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adnet {

// Misbehaviour asked for on a path, for failure tests. Several may be combined; a delay comes first.
struct Fault {
    static constexpr std::uint64_t kDefaultOversize = 64ull * 1024 * 1024;
    static constexpr std::uint64_t kMaxOversize = 1ull << 32;
    static constexpr double kMaxDelay = 600;

    std::optional<int> status; // answer with this HTTP status (the body stays)
    double delay {0}; // seconds before the answer starts
    std::optional<std::size_t> truncate; // keep only this many bytes of the body
    std::optional<std::uint64_t> oversize; // a body of this many bytes, streamed
    bool notJSON {false}; // a body of bytes that are not JSON
    bool redirectLoop {false}; // redirect to the same address, forever
    std::optional<std::size_t> closeAfter; // send this many body bytes, then close the connection
    std::optional<int> times; // applies to this many requests, then goes away

    // Reads a fault object ({"status": 500, "delay": 1.5, ...}); none with `error` set when a key is
    // unknown or a value is out of range.
    static std::optional<Fault> fromJSON(const json::Value& object, std::string& error);
    json::Value toJSON() const;
};

// Faults by path. A path ending in "*" matches every path that begins with the rest.
class FaultTable {
public:
    void set(std::string path, Fault fault);
    void clear(std::string_view path);
    void clearAll() { m_entries.clear(); }

    // The fault for a request on `path`, counting one use of it.
    std::optional<Fault> take(std::string_view path);

    json::Value toJSON() const;

private:
    struct Entry {
        std::string path;
        Fault fault;
    };
    std::vector<Entry> m_entries;
};

} // namespace adnet
