/*
 * Turns each incoming request into one JSON line numbered in arrival order, appends it to an
 * optional file and keeps the newest lines in a bounded queue that linesSince reads back. Query
 * strings are split and percent-decoded here, and a body that sanitizedString reports as not clean
 * text also gets its exact bytes in base64.
 */
#include "tools/adnet/RequestLog.h"

#include "platform/base/Files.h"
#include "platform/base/GLibPtr.h"
#include "tools/adnet/JsonText.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

namespace adnet {

namespace {

// Decodes percent escapes into raw bytes, so "%00" and non-UTF-8 bytes survive; "+" is left alone,
// and text with a malformed escape such as "%zz" comes back unchanged.
std::string percentDecoded(const std::string& text)
{
    platform::GPtr<GBytes> bytes(
        g_uri_unescape_bytes(text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr));
    if (!bytes)
        return text; // a malformed escape: keep what was sent
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

// Pairs become an array of two-element arrays, so arrival order and repeated names are kept:
// a=1&a=2 gives [["a","1"],["a","2"]].
json::Value pairsValue(const Pairs& pairs)
{
    std::vector<json::Value> elements;
    elements.reserve(pairs.size());
    for (const auto& [name, value] : pairs)
        elements.push_back(json::Value::array({sanitizedString(name), sanitizedString(value)}));
    return json::Value::array(elements);
}

gchar* base64(const std::string& bytes)
{
    return g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
}

} // namespace

platform::ErrorOr<void> RequestLog::openFile(const std::string& path)
{
    m_file.reset(std::fopen(path.c_str(), "a"));
    if (!m_file) {
        const int code = errno;
        return platform::Error {std::string(platform::kFileErrorDomain), -code,
                                "cannot open the log file '" + path + "': " + std::strerror(code)};
    }
    return {};
}

Pairs RequestLog::splitQuery(const std::string& rawQuery)
{
    Pairs pairs;
    std::size_t start = 0;
    // The empty check makes an empty query give no pairs; otherwise each "&"-separated piece is
    // visited, the last included. "a=1&&b=" gives ("a","1") and ("b",""), and the empty middle
    // piece is skipped.
    while (start <= rawQuery.size() && !rawQuery.empty()) {
        std::size_t end = rawQuery.find('&', start);
        if (end == std::string::npos)
            end = rawQuery.size();
        std::string piece = rawQuery.substr(start, end - start);
        if (!piece.empty()) {
            // Only the first "=" splits, so "x=1=2" gives ("x","1=2"); a piece without "=" gets an
            // empty value.
            auto eq = piece.find('=');
            if (eq == std::string::npos)
                pairs.emplace_back(percentDecoded(piece), std::string());
            else
                pairs.emplace_back(percentDecoded(piece.substr(0, eq)), percentDecoded(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

std::string RequestLog::recordText(const LoggedRequest& request)
{
    bool bodyIsText = true;
    // sanitizedString clears bodyIsText when the body is not clean text; body_size always counts
    // the raw bytes.
    json::Value body = sanitizedString(request.body, &bodyIsText);
    std::vector<json::Value::Member> members {
        {json::Value::fromUTF8("seq"), json::Value::number(static_cast<double>(request.seq))},
        {json::Value::fromUTF8("time"), json::Value::number(request.time)},
        {json::Value::fromUTF8("method"), sanitizedString(request.method)},
        {json::Value::fromUTF8("path"), sanitizedString(request.path)},
        {json::Value::fromUTF8("raw_query"), sanitizedString(request.rawQuery)},
        {json::Value::fromUTF8("query"), pairsValue(request.query)},
        {json::Value::fromUTF8("headers"), pairsValue(request.headers)},
        {json::Value::fromUTF8("body"), body},
        {json::Value::fromUTF8("body_size"), json::Value::number(static_cast<double>(request.body.size()))},
    };
    if (!bodyIsText) {
        // The exact bytes, for bodies that are not clean text.
        platform::GPtr<char> encoded(base64(request.body));
        members.push_back({json::Value::fromUTF8("body_base64"), json::Value::fromUTF8(encoded.get())});
    }
    return writeJSON(json::Value::dictionaryFromMembers(members));
}

const std::string& RequestLog::add(LoggedRequest request)
{
    // The number is set before the line is built so the stored and written JSON carry it; numbers
    // start at 1 and clear does not reset them.
    request.seq = m_nextSeq++;
    std::string line = recordText(request);
    if (m_file) {
        std::fwrite(line.data(), 1, line.size(), m_file.get());
        std::fputc('\n', m_file.get());
        std::fflush(m_file.get());
    }
    // Dropping the oldest first keeps at most kMaxRecordsKept lines in memory; the file keeps them
    // all.
    if (m_records.size() >= kMaxRecordsKept)
        m_records.pop_front();
    m_records.push_back({request.seq, std::move(line)});
    return m_records.back().line;
}

std::string RequestLog::linesSince(std::uint64_t since) const
{
    std::string text;
    for (const auto& record : m_records) {
        if (record.seq <= since)
            continue;
        text += record.line;
        text += '\n';
    }
    return text;
}

void RequestLog::clear()
{
    // Only the in-memory lines go; the file and the sequence counter are untouched.
    m_records.clear();
}

} // namespace adnet
