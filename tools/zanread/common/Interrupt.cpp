/*
 * Turns SIGINT, SIGTERM and SIGHUP into one process-wide flag that the handler raises and nothing
 * here lowers, so once a signal has come each later check throws.
 */
#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace zanread {
namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void onSignal(int)
{
    g_interrupted.store(true);
}

} // namespace

void catchInterrupts()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, onSignal);
    }
}

bool interruptRequested() noexcept
{
    return g_interrupted.load();
}

void checkInterrupt()
{
    if (interruptRequested()) {
        throw Interrupted();
    }
}

} // namespace zanread
