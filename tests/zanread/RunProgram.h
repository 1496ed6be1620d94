// Running a program as a user would, for end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zanread_test {

struct ProgramResult
{
    int exitCode = -1;     // the exit status, or 128 + the signal that ended it
    bool exited = false;   // it returned from main or called exit, not killed
    bool outlived = false; // killed for running past ProgramLimits::killAfterSeconds
    std::string out;
    std::string err;
};

using Environment = std::map<std::string, std::optional<std::string>>;

struct ProgramLimits
{
    // RLIMIT_FSIZE: writes past this many bytes of a file fail (EFBIG), as
    // on a full disk.
    std::optional<std::size_t> fileSize;
    // Held to one of this process's CPUs, as `taskset -c` holds a command.
    bool oneCpu = false;
    // Killed (SIGKILL, which no handler can catch) if still running this
    // long after it started: a program that hangs fails its test instead
    // of holding up the whole run. A bound far above any sound run.
    std::optional<int> killAfterSeconds;
    // Without root's rights to read and search any file and folder
    // (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that permissions hold for
    // it as for any user (where this process may drop them).
    bool withoutReadingRights = false;
};

// A program started with arguments and this process's environment, changed
// by environment (a value of nullopt removes the variable). Standard input
// is empty; standard output and error are captured.
class StartedProgram
{
  public:
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const Environment& environment = {}, const ProgramLimits& limits = {});
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    // Waits for the program if wait() was not called.
    ~StartedProgram();

    void signal(int number) const;
    ProgramResult wait();

  private:
    pid_t m_pid = -1;
    std::string m_outPath;
    std::string m_errPath;
    bool m_waited = false;
    std::optional<std::chrono::steady_clock::time_point> m_killAt;
};

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Environment& environment = {}, const ProgramLimits& limits = {});

// The program of that name on $PATH, or empty when there is none.
std::string findProgram(const std::string& name);

// The last line of text, without its newline.
std::string lastLine(const std::string& text);

} // namespace zanread_test
