#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace adnet {

// What the command line asks for.
struct Options {
    std::string host {"127.0.0.1"};
    std::uint16_t port {0};
    // Empty: the catalog built into the program.
    std::string catalogPath;
    // Empty: no request log file (the log is still kept in memory for /__adnet/log).
    std::string logPath;
    bool showHelp {false};
    bool showVersion {false};
};

struct OptionsResult {
    std::optional<Options> options;
    // Set when the command line is wrong; says what is wrong and how to fix it.
    std::string error;
};

OptionsResult parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string usageText();

} // namespace adnet
