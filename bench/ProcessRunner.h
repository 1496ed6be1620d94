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

// runProcess for a run that must succeed: its seconds, or std::runtime_error
// naming the program and the log when it exits other than 0.
double timedSuccess(const std::vector<std::string>& command, const std::string& logFile);

} // namespace rozbench
