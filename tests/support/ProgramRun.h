#pragma once

#include <string>

namespace testsupport {

struct ProgramOutcome {
    int exitCode {-1}; // -1 when the program did not exit normally
    std::string output; // standard output and standard error, interleaved
};

// Runs a command line through the shell and collects what it prints.
ProgramOutcome runProgram(const std::string& commandLine);

} // namespace testsupport
