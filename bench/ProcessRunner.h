// Runs another program of the build tree and times it from spawn to exit.
#pragma once

#include <string>
#include <vector>

namespace rozbench {

struct ProcessOptions
{
    // Standard output and error go here; empty discards them.
    std::string logFile;
};

struct ProcessResult
{
    bool exitedNormally = false;
    int exitCode = -1;
    double seconds = 0;
};

// command[0] is looked up on PATH when it holds no slash. Throws
// std::runtime_error when the program cannot be started at all.
ProcessResult runProcess(const std::vector<std::string>& command, const ProcessOptions& options);

} // namespace rozbench
