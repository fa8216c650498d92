#pragma once

#include "platform/base/ErrorOr.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace adnet {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived.
struct LoggedRequest {
    std::uint64_t seq {0};
    double time {0}; // seconds since 1970
    std::string method;
    std::string path;
    // The query exactly as sent (still escaped), and split into pairs in arrival order with percent
    // escapes replaced ("+" stays "+").
    std::string rawQuery;
    Pairs query;
    Pairs headers;
    std::string body;
};

// Every request the network receives: one JSON line per request, appended to a file if one is
// given, and the latest ones kept in memory for /__adnet/log.
class RequestLog {
public:
    static constexpr std::size_t kMaxRecordsKept = 20000;

    RequestLog() = default;

    // Opens (appends to) the log file.
    platform::ErrorOr<void> openFile(const std::string& path);

    // Records a request; fills in its sequence number. Returns the JSON line (without newline).
    const std::string& add(LoggedRequest request);

    // The JSON lines of the records with a sequence number above `since`, each followed by "\n".
    std::string linesSince(std::uint64_t since) const;
    void clear();
    std::uint64_t lastSequence() const { return m_nextSeq - 1; }

    // The JSON record of one request.
    static std::string recordText(const LoggedRequest& request);

    // Splits a raw query at "&" and "=" and replaces percent escapes.
    static Pairs splitQuery(const std::string& rawQuery);

private:
    struct Record {
        std::uint64_t seq;
        std::string line;
    };
    std::deque<Record> m_records;
    std::uint64_t m_nextSeq {1};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file {nullptr, std::fclose};
};

} // namespace adnet
