/*
 * Writes a stream's characters straight to descriptor 1, and keeps descriptors 0 to 2 occupied.
 * Characters collect in m_buffer until overflow, sync or the destructor calls drain, which writes
 * them out and starts the buffer afresh. The first failed write sets m_failure, after which drain
 * discards what it is given.
 */
#include "StandardOutput.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zanread {

void holdClosedStandardDescriptors()
{
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor: this one, the ones below it being open.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != descriptor) {
            ::dup2(held, descriptor);
            ::close(held);
        }
    }
}

StandardOutput::StandardOutput()
{
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

StandardOutput::~StandardOutput()
{
    drain();
}

bool StandardOutput::drain()
{
    const char* next = pbase();
    const char* const end = pptr();
    while (m_failure == 0 && next < end) {
        const ssize_t written = ::write(STDOUT_FILENO, next, static_cast<std::size_t>(end - next));
        // A signal that came before any byte was written only calls for another try.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of zero bytes sets no errno, so it is recorded as EIO: an m_failure of 0
            // means success.
            m_failure = written < 0 ? errno : EIO;
            break;
        }
        next += written;
    }
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    return m_failure == 0;
}

StandardOutput::int_type StandardOutput::overflow(int_type c)
{
    if (!drain()) {
        return traits_type::eof();
    }
    // With eof as its argument overflow is only a flush; otherwise c goes into the buffer just
    // emptied, which has room.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int StandardOutput::sync()
{
    return drain() ? 0 : -1;
}

} // namespace zanread
