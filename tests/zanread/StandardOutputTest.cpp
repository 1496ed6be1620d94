// zanread's standard descriptors: one the caller left closed is held, so
// that no file zanread opens can take its place.

#include "StandardOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child, with descriptors closed as a caller may leave them: 0 when
// the file opened after the hold is none of the three standard ones and
// writes to each held one fail as on a closed descriptor.
int heldInChild(std::initializer_list<int> closed)
{
    const pid_t child = ::fork();
    if (child == 0) {
        for (int descriptor : closed) {
            ::close(descriptor);
        }
        zanread::holdClosedStandardDescriptors();
        const std::string path = "/tmp/zanread-held-" + std::to_string(::getpid());
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::unlink(path.c_str());
        if (file <= STDERR_FILENO) {
            ::_exit(1);
        }
        for (int descriptor : closed) {
            errno = 0;
            if (descriptor != STDIN_FILENO &&
                (::write(descriptor, "x", 1) != -1 || errno != EBADF)) {
                ::_exit(2);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StandardDescriptors, ClosedOnesAreHeldSoNoFileTakesTheirPlace)
{
    EXPECT_EQ(heldInChild({STDERR_FILENO}), 0);
    EXPECT_EQ(heldInChild({STDOUT_FILENO}), 0);
    EXPECT_EQ(heldInChild({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), 0);
    EXPECT_EQ(heldInChild({}), 0);
}

} // namespace
