/*
 * Starts a program with posix_spawnp, waits for it and reports how it ended and how long it took
 * by the wall clock. runProcess hands a failing exit code back as a result, while timedSuccess
 * turns it into an exception, so its callers deal with a time alone.
 */
#include "ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

extern char** environ;

namespace rozbench {

namespace {

// Ties the file actions to a scope, so that the throws in runProcess release them too. Copying is
// off because two copies would destroy the same actions.
class FileActions
{
  public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
};

} // namespace

ProcessResult runProcess(const std::vector<std::string>& command, const ProcessOptions& options)
{
    if (command.empty()) {
        throw std::invalid_argument("runProcess: no command");
    }
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        // The pointers lead into command's own strings, which stay alive through the spawn; the
        // cast only meets the signature of posix_spawnp.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    FileActions actions;
    const std::string log = options.logFile.empty() ? "/dev/null" : options.logFile;
    posix_spawn_file_actions_addopen(actions.get(), 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added: output is opened first, then error is made a
    // duplicate of it, so both share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(spawned));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // A signal that interrupts the wait does not mean the child has ended, so the wait is
        // repeated.
        if (errno != EINTR) {
            throw std::runtime_error("waiting for " + command[0] + ": " + std::strerror(errno));
        }
    }
    ProcessResult result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.exitedNormally = WIFEXITED(status);
    // A child ended by a signal has no exit code; -1 stands for that.
    result.exitCode = result.exitedNormally ? WEXITSTATUS(status) : -1;
    return result;
}

double timedSuccess(const std::vector<std::string>& command, const std::string& logFile)
{
    const ProcessResult result = runProcess(command, {logFile});
    if (!result.exitedNormally || result.exitCode != 0) {
        throw std::runtime_error(command.at(0) + " failed (exit " +
                                 std::to_string(result.exitCode) + "), see " + logFile);
    }
    return result.seconds;
}

} // namespace rozbench
