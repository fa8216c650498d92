/*
 * Runs a shell command through popen with standard error merged into standard output, reads until
 * end of output, and turns pclose's wait status into an exit code.
 */
#include "tests/support/ProgramRun.h"

#include <cstdio>
#include <sys/wait.h>

namespace testsupport {

ProgramOutcome runProgram(const std::string& commandLine)
{
    ProgramOutcome outcome;
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        outcome.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A failed popen and a program killed by a signal both leave -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace testsupport
