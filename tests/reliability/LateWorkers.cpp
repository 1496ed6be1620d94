// A task of a TBB parallel loop ends in the loop's own code: start_for's
// finalize, a template instantiated in the module that ran the loop (the
// decoder module, for its decodes), folds the loop's tree -- the last fold
// wakes the thread waiting for the loop -- then gives the task's memory
// back through TBB's deallocate and returns into the module. A worker can
// be slow to make that return, and the woken thread far along by then.
//
// This program defines deallocate and spawn itself and exports them, so the
// modules it loads call these, the executable coming first in the symbol
// search; each calls TBB's own.
// - deallocate, called from the decoder's code on a worker for a task (not
//   for one of the tree nodes that the fold frees on its way up): the
//   worker has finished a task of the decoder's loop and its share of the
//   loop is already counted, so holding it there cannot stall the loop:
//   what it has not run yet is in its task pool, where the host thread
//   takes it. It is held until the host's word, then checks that the code
//   it returns into is still mapped.
// - spawn, called from the decoder's code on the host thread: the host has
//   just handed a task to TBB and waits, until a worker has finished one,
//   before it can take that task back itself. So a worker takes part in
//   every round however quiet the machine is.
// The waits are bounded so that nothing can hang on them; the test fails
// when a bound, far above what a loaded machine needs, runs out.
#include "LateWorkers.h"

#include <dlfcn.h>
#include <oneapi/tbb/detail/_small_object_pool.h>
#include <oneapi/tbb/detail/_task.h>
#include <oneapi/tbb/partitioner.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace reliability {

namespace {

constexpr char kDeallocate[] =
    "_ZN3tbb6detail2r110deallocateERNS0_2d117small_object_poolEPvmRKNS2_14execution_dataE";
constexpr char kSpawn[] = "_ZN3tbb6detail2r15spawnERNS0_2d14taskERNS2_18task_group_contextE";
constexpr char kDecoderModule[] = "REDR3D-x64.so";
// The longest anything waits for the other side.
constexpr std::chrono::seconds kLongestWait{30};

using Deallocate = void (*)(tbb::detail::d1::small_object_pool&, void*, std::size_t,
                            const tbb::detail::d1::execution_data&);
using Spawn = void (*)(tbb::detail::d1::task&, tbb::detail::d1::task_group_context&);

struct Round
{
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    std::thread::id host;
    // Advanced by the host each time it ends a round; ending while it waits
    // for the workers it let go. A worker can reach deallocate only then,
    // slow to come from its part of a loop that ended rounds ago; it is
    // late already and goes at once.
    long generation = 0;
    bool ending = false;
    // Whether a worker has finished a task of the decoder's loops in this
    // round.
    bool workerTookPart = false;
    // Workers inside deallocate now, and those of this round that the
    // host's word let go.
    int holdingNow = 0;
    int letGo = 0;
};

Round& round()
{
    static Round state;
    return state;
}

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

Deallocate tbbDeallocate()
{
    static const auto tbb = reinterpret_cast<Deallocate>(tbbEntry(kDeallocate));
    return tbb;
}

Spawn tbbSpawn()
{
    static const auto tbb = reinterpret_cast<Spawn>(tbbEntry(kSpawn));
    return tbb;
}

// Whether code is the decoder module's. False for an address no module
// maps any more.
bool inDecoder(const void* code)
{
    Dl_info info;
    if (dladdr(code, &info) == 0 || !info.dli_fname) {
        return false;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    return std::strcmp(slash ? slash + 1 : info.dli_fname, kDecoderModule) == 0;
}

void holdBeforeReturningInto(const void* code)
{
    Round& r = round();
    std::unique_lock<std::mutex> lock(r.mutex);
    const long generation = r.generation;
    r.workerTookPart = true;
    ++r.holdingNow;
    r.changed.notify_all();
    const bool toldToGo = r.ending || r.changed.wait_for(lock, kLongestWait, [&] {
        return r.generation != generation;
    });
    lock.unlock();
    // Everything the round made is gone by now: the decoder must not be.
    if (toldToGo && !inDecoder(code)) {
        std::fprintf(stderr,
                     "LateWorkers: a late worker is about to return into the decoder's "
                     "code at %p, which is no longer mapped\n",
                     code);
        std::abort();
    }
    lock.lock();
    if (toldToGo) {
        ++r.letGo;
    }
    --r.holdingNow;
    r.changed.notify_all();
}

} // namespace

void holdBackWorkers()
{
    Round& r = round();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.host = std::this_thread::get_id();
    r.holding = true;
}

int awaitLateWorkers()
{
    Round& r = round();
    std::unique_lock<std::mutex> lock(r.mutex);
    ++r.generation;
    r.ending = true;
    r.changed.notify_all();
    const bool allBack = r.changed.wait_for(lock, kLongestWait, [&] { return r.holdingNow == 0; });
    r.ending = false;
    // A worker that never came back proves nothing about this round.
    const int late = allBack ? r.letGo : 0;
    r.letGo = 0;
    r.workerTookPart = false;
    return late;
}

void releaseWorkers()
{
    {
        Round& r = round();
        const std::lock_guard<std::mutex> lock(r.mutex);
        r.holding = false;
    }
    awaitLateWorkers();
}

} // namespace reliability

void tbb::detail::r1::deallocate(d1::small_object_pool& pool, void* task, std::size_t bytes,
                                 const d1::execution_data& ed)
{
    using namespace reliability;
    const void* caller = __builtin_return_address(0);
    bool hold = false;
    {
        Round& r = round();
        const std::lock_guard<std::mutex> lock(r.mutex);
        hold = r.holding && std::this_thread::get_id() != r.host && bytes != sizeof(d1::tree_node);
    }
    if (hold && inDecoder(caller)) {
        holdBeforeReturningInto(caller);
    }
    tbbDeallocate()(pool, task, bytes, ed);
}

void tbb::detail::r1::spawn(d1::task& task, d1::task_group_context& context)
{
    using namespace reliability;
    const void* caller = __builtin_return_address(0);
    tbbSpawn()(task, context);
    Round& r = round();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.holding || r.workerTookPart || std::this_thread::get_id() != r.host) {
        return;
    }
    lock.unlock();
    if (!inDecoder(caller)) {
        return;
    }
    lock.lock();
    r.changed.wait_for(lock, kLongestWait, [&] { return r.workerTookPart; });
}
