// The thread that finishes the last task of a TBB parallel loop wakes the
// thread waiting for the loop through TBB's notify_waiters, and then returns
// from it into the loop's own code: TBB's task templates, instantiated in
// whatever module ran the loop (the decoder module, for its decodes). The
// waiting thread may be far along by then. This program defines
// notify_waiters itself and exports it, so the modules it loads call this
// one, the executable coming first in the symbol search; it wakes the waiter
// through TBB's and then, on threads that are held back, pauses before it
// returns.
#include "LateWorkers.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tbb::detail::r1 {
__attribute__((visibility("default"))) void notify_waiters(std::uintptr_t waitContext);
}

namespace reliability {

namespace {

constexpr char kNotifyWaiters[] = "_ZN3tbb6detail2r114notify_waitersEm";

std::atomic<long> g_pauseMicroseconds{0};
std::atomic<std::thread::id> g_host{};
std::atomic<long> g_heldBack{0};
std::atomic<int> g_pausing{0};

using NotifyWaiters = void (*)(std::uintptr_t);

NotifyWaiters tbbNotifyWaiters()
{
    static const NotifyWaiters tbb = [] {
        void* symbol = dlsym(RTLD_NEXT, kNotifyWaiters);
        if (!symbol) {
            std::fputs("LateWorkers: TBB's notify_waiters not found\n", stderr);
            std::abort();
        }
        return reinterpret_cast<NotifyWaiters>(symbol);
    }();
    return tbb;
}

} // namespace

void holdBackWorkers(std::chrono::microseconds pause)
{
    g_host = std::this_thread::get_id();
    g_pauseMicroseconds = static_cast<long>(pause.count());
}

long workersHeldBack()
{
    return g_heldBack.load();
}

void releaseWorkers()
{
    g_pauseMicroseconds = 0;
    while (g_pausing.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last of them may not yet have made its return.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace reliability

void tbb::detail::r1::notify_waiters(std::uintptr_t waitContext)
{
    using namespace reliability;
    tbbNotifyWaiters()(waitContext);
    const long pause = g_pauseMicroseconds.load();
    if (pause > 0 && std::this_thread::get_id() != g_host.load()) {
        ++g_pausing;
        ++g_heldBack;
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        --g_pausing;
    }
}
