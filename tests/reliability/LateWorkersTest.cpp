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

TEST(LateWorkers, FindTheDecoderStillMappedAfterTheLastFinalize)
{
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one processor: TBB starts no workers";
    }
    const std::string clip = makeClip("late-workers.r3d", smallSpec(3));
    QuietStdout quiet;
    // Long enough for the host thread to get through the destruction of the
    // reader, the descriptor and the plug-in, and to load the next one.
    holdBackWorkers(std::chrono::milliseconds(5));
    constexpr long kEnough = 20;
    for (int round = 0; round < 100 && workersHeldBack() < kEnough; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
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
    // A held-back worker returns after the last round too.
    releaseWorkers();
    EXPECT_GE(workersHeldBack(), kEnough)
        << "the workers were seldom late: the rounds proved little";
}

} // namespace
