/*
 * Runs a program in a forked child whose output goes to two files, and turns its end into a
 * ProgramResult. The constructor prepares the paths, argument and environment arrays and CPU set,
 * forks, and lets the child apply the limits before execve. wait() then reaps the child, killing
 * it first if its deadline has passed, and reads the files back. The destructor calls wait() only
 * when nobody has, so each child is reaped. runProgram() does all of it in one call.
 */
#include "RunProgram.h"

#include "ImageReadBack.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zanread_test {
namespace {

// A file that is empty or cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const Environment& environment, const ProgramLimits& limits)
{
    // The counter gives each run its own directory, so two programs running at once do not share
    // output files.
    static int runs = 0;
    const std::string directory = freshDirectory("run-" + std::to_string(runs++));
    m_outPath = directory + "/out";
    m_errPath = directory + "/err";

    std::vector<std::string> env;
    // An inherited variable that environment mentions is dropped here whether it is to be replaced
    // or removed. The next loop adds back only those with a value, so no name appears twice.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (environment.count(name) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : environment) {
        if (value) {
            env.push_back(name + "=" + *value);
        }
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers lead into env's own strings, so env must not change from here until execve.
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // Chosen before the fork, where a failure can still be thrown to the caller. The lowest CPU
    // this process may use is taken: of 2, 3 and 5 it is 2.
    cpu_set_t oneCpu;
    CPU_ZERO(&oneCpu);
    if (limits.oneCpu) {
        cpu_set_t mine;
        if (::sched_getaffinity(0, sizeof mine, &mine) != 0) {
            throw std::runtime_error("cannot read this process's CPUs");
        }
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &oneCpu);
                break;
            }
        }
    }

    // The strings and arrays are complete by now, so the child need not allocate: in a copy of a
    // process with several threads, another thread may have held the allocator's lock.
    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // An ignored signal stays ignored through execve, where a handler would be reset, and the
        // size limit is kept as well.
        if (limits.fileSize) {
            // Past the limit a write fails instead of raising SIGXFSZ.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(*limits.fileSize),
                               static_cast<rlim_t>(*limits.fileSize)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A child that cannot be set up ends with 126, and one whose execve fails with 127; wait()
        // reports either as an ordinary exit status.
        if (limits.oneCpu && ::sched_setaffinity(0, sizeof oneCpu, &oneCpu) != 0) {
            ::_exit(126);
        }
        if (limits.withoutReadingRights) {
            // Out of the bounding set, root's program does not get them back
            // when it starts; another user never had them.
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // The time counts from the start of the program, not from the call of wait().
    if (limits.killAfterSeconds) {
        m_killAt =
            std::chrono::steady_clock::now() + std::chrono::seconds(*limits.killAfterSeconds);
    }
}

StartedProgram::~StartedProgram()
{
    if (!m_waited) {
        wait();
    }
}

void StartedProgram::signal(int number) const
{
    ::kill(m_pid, number);
}

ProgramResult StartedProgram::wait()
{
    int status = 0;
    bool outlived = false;
    if (m_killAt) {
        // With WNOHANG, waitpid returns 0 while the child still runs. The deadline is looked at
        // only in this loop, so nothing is killed before wait() is called.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > *m_killAt) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                outlived = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else {
        ::waitpid(m_pid, &status, 0);
    }
    m_waited = true;
    ProgramResult result;
    result.outlived = outlived;
    result.exited = WIFEXITED(status);
    // A program ended by SIGKILL (9) gives 137, with exited false.
    result.exitCode = result.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after the program has ended, so that its output is complete.
    result.out = slurp(m_outPath);
    result.err = slurp(m_errPath);
    return result;
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Environment& environment, const ProgramLimits& limits)
{
    return StartedProgram(program, arguments, environment, limits).wait();
}

std::string lastLine(const std::string& text)
{
    std::string trimmed = text;
    // Every newline at the end goes, so "a\nb\n\n" gives "b" and not an empty line.
    while (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    const std::size_t newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    // The first match wins, as in a shell. An empty entry in the list makes the candidate a bare
    // name, looked for in the current directory.
    while (std::getline(directories, directory, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

} // namespace zanread_test
