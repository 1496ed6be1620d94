// TBB's worker threads belong to the process and never end, and the code
// they run for the decoder's parallel loops is the decoder module's own.
// Each round here is a host's whole use of the plug-in -- loaded, a reader
// decoding, everything destroyed, the last FinalizeSdk, the plug-in unloaded
// -- while the workers that finished the decoder's loops are held back on
// their way back into its code (LateWorkers.cpp), as a busy machine can hold
// them. Had the decoder been unmapped by then, the process would crash.
#include "LateWorkers.h"
#include "Support.h"

#include <ZanMovie/Movie.h>
#include <ZanMovie/MovieIO.h>
#include <ZanMovie/MoviePlugin.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace reliability;
using ZanMovie::MovieInfo;
using ZanMovie::MoviePlugin;
using ReadRequest = ZanMovie::Movie::ReadRequest;

namespace {

// A host's whole use of the plug-in: loaded, a reader decoding a few frames,
// everything destroyed, the last FinalizeSdk, the plug-in unloaded.
void runRound(const std::string& clip)
{
    MoviePlugin plugin(ROZ_PLUGIN_MODULE);
    std::unique_ptr<ZanMovie::MovieReader> reader(plugin.io().movieReader());
    ASSERT_TRUE(reader) << "the SDK did not start";
    reader->open(clip, MovieInfo(), ReadRequest());
    // Full resolution: nine strips of rows, more tasks for the workers.
    reader->setStringAttribute("VideoDecodeMode", "DECODE_FULL_RES_PREMIUM");
    for (int frame = 1; frame <= 3; ++frame) {
        FrameBuffers fbs;
        ReadRequest request;
        request.frame = frame;
        reader->imagesAtFrame(request, fbs.list);
        ASSERT_EQ(fbs.list.size(), 1u);
    }
}

TEST(LateWorkers, FindTheDecoderStillMappedAfterTheLastFinalize)
{
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one processor: TBB starts no workers";
    }
    // Frames big enough that a woken worker finds work left to take.
    r3dclip::ClipSpec spec = smallSpec(3);
    spec.width = 512;
    spec.height = 272;
    const std::string clip = makeClip("late-workers.r3d", spec);
    QuietStdout quiet;
    holdBackWorkers();
    // Each worker held back returns only after the round's last FinalizeSdk,
    // so one alone would crash a process whose decoder was unmapped. How
    // often a worker finishes a loop last depends on what else the machine
    // runs (one round in ten on two busy cores): the rounds go on until a
    // few were held back, within a bound far above what a busy machine
    // needs.
    constexpr long kEnough = 5;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int round = 0;
    for (; workersHeldBack() < kEnough && std::chrono::steady_clock::now() < deadline; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        runRound(clip);
        // Everything is gone: the workers held back in this round return
        // only now, into the decoder's code, which must still be there.
        awaitLateWorkers();
    }
    releaseWorkers();
    EXPECT_GE(workersHeldBack(), kEnough) << "the workers were late " << workersHeldBack()
                                          << " times in " << round << " rounds: they proved little";
}

} // namespace
