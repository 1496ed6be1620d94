// TBB's worker threads belong to the process and never end, and the code
// they run for the decoder's parallel loops is the decoder module's own.
// Each round here is a host's whole use of the plug-in -- loaded, a reader
// decoding, everything destroyed, the last FinalizeSdk, the plug-in unloaded
// -- while workers that finished tasks of the decoder's loops are held back
// on their way back into its code (LateWorkers.cpp), as a busy machine can
// hold them. Had the decoder been unmapped by then, the process would die.
#include "LateWorkers.h"
#include "Support.h"

#include <ZanMovie/Movie.h>
#include <ZanMovie/MovieIO.h>
#include <ZanMovie/MoviePlugin.h>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <memory>
#include <string>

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
    // A worker to make late even where this process may use one processor
    // only: TBB would start none there.
    const int threads = std::max(2, oneapi::tbb::info::default_concurrency());
    oneapi::tbb::global_control parallelism(oneapi::tbb::global_control::max_allowed_parallelism,
                                            std::size_t(threads));
    oneapi::tbb::task_arena arena(threads);
    // Frames big enough that the decoder's loops hand out several tasks.
    r3dclip::ClipSpec spec = smallSpec(3);
    spec.width = 512;
    spec.height = 272;
    const std::string clip = makeClip("late-workers.r3d", spec);
    QuietStdout quiet;
    holdBackWorkers();
    // Every round makes at least one worker late, whatever else the
    // machine runs; each of them alone would crash a process whose decoder
    // had been unmapped.
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        arena.execute([&] { runRound(clip); });
        // Everything is gone: the workers held back in this round return
        // only now, into the decoder's code, which must still be there.
        EXPECT_GE(awaitLateWorkers(), 1) << "no worker of the decoder's loops was held back";
    }
    releaseWorkers();
}

} // namespace
