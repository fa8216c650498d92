/*
 * Runs the built jsoncheck program as a child process and checks its exit code and output. Input
 * files go into a temporary folder named after the process id. The cases cover UTF-16 input, the
 * depth error, the --dict/--any modes, standard input, and usage, version and missing-file
 * outcomes.
 */
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Outcome = testsupport::ProgramOutcome;

// The arguments are joined into a single command string after a space, so shell redirection such
// as "- < file" works.
Outcome runJsonCheck(const std::string& arguments)
{
    return testsupport::runProgram(std::string(JSONCHECK_PATH) + " " + arguments);
}

class JsonCheck : public testing::Test {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const auto path = directory_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // The folder is created when each fixture is built and removed in TearDown, so files never
    // outlive a test.
    std::filesystem::path directory_ = [] {
        auto path = std::filesystem::temp_directory_path() / ("jsoncheck-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
};

TEST_F(JsonCheck, ReadsAUTF16LittleEndianFile)
{
    std::string utf16;
    // UTF-16LE with no byte-order mark: the low byte of each unit is written first.
    for (char16_t unit : std::u16string(u"{\"ad\": {\"text\": \"caf\u00e9\", \"n\": [1, 2.5]}}")) {
        utf16.push_back(static_cast<char>(unit & 0xFF));
        utf16.push_back(static_cast<char>(unit >> 8));
    }
    const Outcome outcome = runJsonCheck(writeFile("utf16le.json", utf16));
    EXPECT_EQ(outcome.exitCode, 0);
    // The value comes back as compact UTF-8 followed by a newline.
    EXPECT_EQ(outcome.output, "{\"ad\":{\"text\":\"caf\xC3\xA9\",\"n\":[1,2.5]}}\n");
}

TEST_F(JsonCheck, RejectsAHundredThousandDeepArrayWithAClearError)
{
    const Outcome outcome
        = runJsonCheck("--any " + writeFile("deep.json", std::string(100000, '[') + std::string(100000, ']')));
    // A parse failure exits with 1 and prints the domain, code and message on one line.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output,
              "error: CJSONScannerErrorDomain -18 Could not scan value. Arrays and dictionaries nested deeper than 512 "
              "levels.\n");
}

TEST_F(JsonCheck, ModesStandardInputAndUsage)
{
    const std::string spaced = writeFile("spaced.json", " [1,]");
    // Without a mode the file is read as a dictionary, so leading whitespace fails.
    EXPECT_EQ(runJsonCheck(spaced).output,
              "error: CJSONScannerErrorDomain -1 Could not scan dictionary. Dictionary that does not start with '{' "
              "character.\n");
    EXPECT_EQ(runJsonCheck("--any - < " + spaced).output, "[1]\n");
    const Outcome empty = runJsonCheck("--dict " + writeFile("empty.json", ""));
    EXPECT_EQ(empty.exitCode, 1);
    // An empty file prints the deserializer's domain and code with no message.
    EXPECT_EQ(empty.output, "error: CJSONDeserializerErrorDomain -1\n");
    for (const char* arguments : {"--pretty", "a.json b.json"}) {
        const Outcome usage = runJsonCheck(arguments);
        EXPECT_EQ(usage.exitCode, 2) << arguments;
        EXPECT_EQ(usage.output, "usage: jsoncheck [--dict|--any] [FILE|-] [--help] [--version]\n") << arguments;
    }
    const Outcome version = runJsonCheck("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.output.starts_with("jsoncheck 0.")) << version.output;
    // A missing file exits with 2, like a usage error, rather than with 1.
    EXPECT_EQ(runJsonCheck((directory_ / "missing.json").string()).exitCode, 2);
}

} // namespace
