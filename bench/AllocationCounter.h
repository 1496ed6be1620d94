// Counts heap allocations made by any thread of this process, the SDK's
// worker threads and the dlopen'ed decoder included: the benchmark program
// puts its own malloc family in front of the C library's.
#pragma once

#include <cstdint>

namespace rozbench {

// False when the program was built without the hook (sanitizer builds put
// their own allocator in front of the C library's).
bool allocationCountingAvailable();

// Allocations (malloc, calloc, realloc, the aligned forms, and so every
// operator new) made while some AllocationScope was alive.
std::uint64_t allocationCount();

// Counts the allocations made while it lives. Outside every scope the hook
// only reads a flag, so that the decoder's worker threads, which allocate
// from all cores at once, do not meet on a shared counter while timed
// benchmarks run.
class AllocationScope
{
  public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    std::uint64_t count() const { return allocationCount() - m_start; }

  private:
    std::uint64_t m_start;
};

} // namespace rozbench
