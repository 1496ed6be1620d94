// The thread that finishes the last task of a TBB parallel loop wakes the
// thread waiting for the loop through TBB's notify_waiters, and then returns
// from it into the loop's own code: TBB's task templates, instantiated in
// whatever module ran the loop (the decoder module, for its decodes). The
// waiting thread may be far along by then. This program defines
// notify_waiters itself and exports it, so the modules it loads call this
// one, the executable coming first in the symbol search; it wakes the waiter
// through TBB's and then, on threads that are held back, waits for the
// host's word before it returns.
//
// A worker takes part in a loop only if it wakes before the waiting thread
// has done all the work itself, which on a busy machine it seldom does. So
// the host thread also pauses briefly after each task it spawns, for a
// worker to take that task.
#include "LateWorkers.h"

#include <dlfcn.h>
#include <oneapi/tbb/detail/_task.h>

#include <atomic>
#include <chrono>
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
constexpr char kSpawn[] = "_ZN3tbb6detail2r15spawnERNS0_2d14taskERNS2_18task_group_contextE";
// How long the host thread leaves a task it spawned for a worker to take.
constexpr std::chrono::microseconds kOfferTime{500};
// The longest a worker is held back without the host's word.
constexpr std::chrono::seconds kLongestHold{1};

std::atomic<bool> g_holding{false};
std::atomic<std::thread::id> g_host{};
// Advanced by the host each time it lets the workers held back go.
std::atomic<long> g_generation{0};
std::atomic<long> g_heldBack{0};
std::atomic<int> g_pausing{0};

using NotifyWaiters = void (*)(std::uintptr_t);
using Spawn = void (*)(tbb::detail::d1::task&, tbb::detail::d1::task_group_context&);

// TBB's own definition of one of its entry points.
void* tbbEntry(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "LateWorkers: TBB's %s not found\n", name);
        std::abort();
    }
    return symbol;
}

NotifyWaiters tbbNotifyWaiters()
{
    static const auto tbb = reinterpret_cast<NotifyWaiters>(tbbEntry(kNotifyWaiters));
    return tbb;
}

Spawn tbbSpawn()
{
    static const auto tbb = reinterpret_cast<Spawn>(tbbEntry(kSpawn));
    return tbb;
}

bool onHostThread()
{
    return std::this_thread::get_id() == g_host.load();
}

} // namespace

void holdBackWorkers()
{
    g_host = std::this_thread::get_id();
    g_holding = true;
}

long workersHeldBack()
{
    return g_heldBack.load();
}

void awaitLateWorkers()
{
    ++g_generation;
    while (g_pausing.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last of them may not yet have made its return.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void releaseWorkers()
{
    g_holding = false;
    awaitLateWorkers();
}

} // namespace reliability

void tbb::detail::r1::notify_waiters(std::uintptr_t waitContext)
{
    using namespace reliability;
    if (!g_holding.load() || onHostThread()) {
        tbbNotifyWaiters()(waitContext);
        return;
    }
    // Counted before the waiter wakes, so that it cannot miss this thread.
    const long generation = g_generation.load();
    ++g_pausing;
    ++g_heldBack;
    tbbNotifyWaiters()(waitContext);
    const auto giveUp = std::chrono::steady_clock::now() + kLongestHold;
    while (g_generation.load() == generation && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    --g_pausing;
}

void tbb::detail::r1::spawn(d1::task& task, d1::task_group_context& context)
{
    using namespace reliability;
    tbbSpawn()(task, context);
    // Once a worker is held back there is none to offer the task to.
    if (g_holding.load() && onHostThread() && g_pausing.load() == 0) {
        std::this_thread::sleep_for(kOfferTime);
    }
}
