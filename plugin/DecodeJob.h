// The one field of R3DSDK::VideoDecodeJob that not every release of RED's
// SDK has: BytesPerRow, which 8.6 removed ("this feature has not worked for a
// long time"). Whether the job has it is found from the job type itself, so
// the same sources build against the headers of 8.4 and of 8.6 and later.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace ZanMovie {

template <class Job, class = void> struct JobHasBytesPerRow : std::false_type
{
};

template <class Job>
struct JobHasBytesPerRow<Job, std::void_t<decltype(std::declval<Job&>().BytesPerRow)>>
    : std::true_type
{
};

// Sets the job's row length where the job has the field; elsewhere the SDK
// writes packed rows, which is all it ever does.
template <class Job> void setBytesPerRow(Job& job, std::size_t bytes)
{
    if constexpr (JobHasBytesPerRow<Job>::value) {
        job.BytesPerRow = bytes;
    } else {
        (void)job;
        (void)bytes;
    }
}

} // namespace ZanMovie
