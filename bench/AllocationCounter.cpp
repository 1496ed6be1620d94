/*
 * Puts counting versions of malloc and its relatives in front of glibc's: they add one to a shared
 * atomic counter while at least one scope is alive, then pass the request on. A scope raises
 * activeScopes and keeps the counter's value at its start, so its count is a difference and scopes
 * may nest or overlap. With ROZ_BENCH_NO_ALLOCATION_HOOK defined the wrappers drop out and the
 * counter stays at zero.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace rozbench {
namespace {
std::atomic<std::uint64_t> allocations{0};
std::atomic<int> activeScopes{0};
} // namespace

AllocationScope::AllocationScope()
{
    activeScopes.fetch_add(1);
    m_start = allocationCount();
}

AllocationScope::~AllocationScope()
{
    activeScopes.fetch_sub(1);
}

#ifdef ROZ_BENCH_NO_ALLOCATION_HOOK

bool allocationCountingAvailable()
{
    return false;
}

#else

bool allocationCountingAvailable()
{
    return true;
}

namespace {
inline void countOne()
{
    // Relaxed order is enough because the counter carries only a number; no other data is
    // published through it.
    if (activeScopes.load(std::memory_order_relaxed) > 0) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

#endif

std::uint64_t allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

} // namespace rozbench

#ifndef ROZ_BENCH_NO_ALLOCATION_HOOK

// glibc lets a program define the malloc family itself and reach its own
// implementation under these names; every shared library of the process,
// modules loaded later included, then calls the program's definitions.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size)
{
    rozbench::countOne();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    rozbench::countOne();
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size)
{
    rozbench::countOne();
    return __libc_realloc(memory, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    rozbench::countOne();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    rozbench::countOne();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size)
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and is refused. Refused calls are not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    rozbench::countOne();
    void* allocated = __libc_memalign(alignment, size);
    // A null result for size 0 counts as success; on failure *memory is left as it was.
    if (allocated == nullptr && size != 0) {
        return ENOMEM;
    }
    *memory = allocated;
    return 0;
}
}

#endif
