// The bytes this process has read through read-type system calls so far
// (all threads, page cache hits included), from /proc/self/io: what a reader
// costs in file reads, whoever inside the process made them.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace roztest {

// -1 when the kernel does not report it.
inline std::int64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    std::int64_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") {
            return value;
        }
    }
    return -1;
}

} // namespace roztest
