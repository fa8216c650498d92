/*
 * Helpers shared by the ad network tests: they read JSON text as a dictionary with the project's
 * deserializer, read whole files, write throwaway catalog files and turn server addresses into
 * request targets. Failures are reported as non-fatal gtest expectations, so a test keeps running
 * with an empty value, an empty path remainder or the raw pattern path.
 */
#pragma once

#include "tests/support/AdnetServer.h"
#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace adnettest {

inline std::optional<json::Value> readDictionary(std::string_view text)
{
    return json::CJSONDeserializer().deserializeAsDictionary(text);
}

inline std::string fileText(const std::string& path)
{
    // A file that cannot be opened leaves the stream failed, so nothing is copied and an empty
    // string comes back instead of an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The built-in catalog, read with the project's reader.
inline json::Value builtInCatalog()
{
    auto catalog
        = json::CJSONDeserializer().deserializeAsDictionary(fileText(testsupport::AdnetServer::builtInCatalogPath()));
    EXPECT_TRUE(catalog) << "the built-in catalog does not read as a JSON object";
    return catalog.value_or(json::Value());
}

// A catalog file for one test, removed at the end.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view contents, std::string_view suffix = ".json")
    {
        std::string pattern = ::testing::TempDir() + "adnet-XXXXXX" + std::string(suffix);
        // mkstemps replaces the six X's in place and leaves the suffix alone, since it is told the
        // suffix length; the path is kept even when creation failed.
        int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
            ::close(fd);
        }
        m_path = pattern;
    }
    ~TemporaryFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The path and query of an address on the server ("http://127.0.0.1:1/a?b" -> "/a?b").
inline std::string localTarget(const testsupport::AdnetServer& server, const std::string& address)
{
    EXPECT_TRUE(address.starts_with(server.baseURL())) << address << " is not on " << server.baseURL();
    // std::min keeps substr in range when the address is shorter than the base URL, so a mismatch
    // yields an empty string instead of throwing.
    return address.substr(std::min(address.size(), server.baseURL().size()));
}

inline bool isPNG(const std::string& bytes)
{
    return bytes.starts_with("\x89PNG\r\n\x1a\n");
}

} // namespace adnettest
