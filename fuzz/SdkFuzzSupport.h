// What the fuzzers that go through the SDK's API share: the SDK started
// once for the run from the build's plug-in folder, its decode statuses,
// and an owner of aligned memory for the decodes to write.
#pragma once

#include "FuzzSupport.h"

#include <R3DSDK.h>

#include <cstdlib>

namespace rozfuzz {

inline void startSdk()
{
    static const bool started = [] {
        const int status = R3DSDK::InitializeSdk(ROZ_PLUGIN_DIR, 0);
        check(status == R3DSDK::ISInitializeOK, "the SDK did not start from " ROZ_PLUGIN_DIR);
        return true;
    }();
    (void)started;
}

inline bool knownDecodeStatus(R3DSDK::DecodeStatus status)
{
    return int(status) >= int(R3DSDK::DSDecodeOK) && int(status) <= int(R3DSDK::DSDecoderNotOpened);
}

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

} // namespace rozfuzz
