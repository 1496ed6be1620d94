/*
 * Keeps one process-wide record of initialise and finalise calls and of the last decode job, and
 * hands out copies of it. The record functions write under its mutex; the R3DSDKTest functions,
 * reached through a table of function pointers, read or clear it under the same one.
 */
#include "TestRecord.h"
#include "DecoderModule.h"
#include "SdkState.h"

#include <mutex>

namespace r3dsdk_detail {

namespace {

struct Record
{
    std::mutex mutex;
    R3DSDKTest::Counters counters;
    R3DSDKTest::LastJob lastJob;
};

Record& record()
{
    static Record instance;
    return instance;
}

} // namespace

void recordInitialize(const char* libraryPath, unsigned int optionalComponents, bool succeeded)
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.counters.initializeCalls;
    if (succeeded)
        ++r.counters.initializations;
    // A failed call is noted here too, and a null path reads back as an empty one.
    r.counters.lastLibraryPath = libraryPath ? libraryPath : "";
    r.counters.lastOptionalComponents = optionalComponents;
}

void recordFinalize()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.counters.finalizations;
}

void recordJob(const R3DSDKTest::LastJob& job)
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.lastJob = job;
}

} // namespace r3dsdk_detail

namespace R3DSDKTest {

using namespace r3dsdk_detail;

Counters counters()
{
    Counters result;
    {
        Record& r = record();
        std::lock_guard<std::mutex> lock(r.mutex);
        result = r.counters;
    }
    // These two are asked for live, outside the lock, so reset does not change them.
    result.depth = initializationDepth();
    result.decoderHeld = DecoderModule::openCount() > 0;
    return result;
}

LastJob lastJob()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.lastJob;
}

void reset()
{
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.counters = Counters();
    r.lastJob = LastJob();
}

} // namespace R3DSDKTest

extern "C" __attribute__((visibility("default"))) const R3DSDKTestHooks* R3DSDKTest_Hooks()
{
    // Static, so the returned pointer outlives the call; the initialisers must follow the order of
    // the struct's fields.
    static const R3DSDKTestHooks hooks = {&R3DSDKTest::counters, &R3DSDKTest::lastJob,
                                          &R3DSDKTest::reset};
    return &hooks;
}
