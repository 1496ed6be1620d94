// Decodes are threaded inside the call: the result must not depend on how
// many threads there are, and several clips must decode at once from
// several threads of the caller without getting in each other's way.
#include "SdkTestSupport.h"

#include <R3DSDKTest.h>

#include <tbb/task_arena.h>

#include <gtest/gtest.h>

#include <thread>

using namespace R3DSDK;
using namespace sdktest;

namespace {

// The blend settings travel by value beside the request, whose hdrProcessing pointer stays null
// here. Jobs are copied into a vector, and a pointer set while building one would still aim at the
// local object it was copied from, so run() sets it instead.
struct Job
{
    Fixture fixture;
    DecodeRequest request;
    HdrProcessingSettings hdr;
};

// Gives six jobs, the chart and the HDRx clip in turn for three modes, each fixture with its own
// pixel type. Both thread tests use the same list.
std::vector<Job> someJobs()
{
    std::vector<Job> jobs;
    for (VideoDecodeMode mode :
         {DECODE_FULL_RES_PREMIUM, DECODE_HALF_RES_PREMIUM, DECODE_QUARTER_RES_GOOD}) {
        Job chart{Fixture::Chart, {}, {}};
        chart.request.mode = mode;
        chart.request.pixelType = PixelType_HalfFloat_RGB_ACES_Int;
        jobs.push_back(chart);
        Job hdrx{Fixture::Hdrx, {}, {}};
        hdrx.request.mode = mode;
        hdrx.request.pixelType = PixelType_10Bit_DPX_MethodB;
        hdrx.hdr.Bias = 0.25f;
        jobs.push_back(hdrx);
    }
    return jobs;
}

std::vector<std::uint8_t> run(const Job& job)
{
    // The request is copied because the job is const and may be shared by several threads. The
    // pointer into job.hdr is good for the whole decode, since the caller's job outlives this
    // call.
    DecodeRequest request = job.request;
    if (job.fixture == Fixture::Hdrx)
        request.hdrProcessing = &job.hdr;
    const Decoded d = decode(fixtureClip(job.fixture), request);
    EXPECT_EQ(d.status, DSDecodeOK);
    return d.packed();
}

TEST(DecodeThreads, TheResultDoesNotDependOnTheNumberOfThreads)
{
    for (const Job& job : someJobs()) {
        SCOPED_TRACE(fourCc(job.request.mode) + " " + fourCc(job.request.pixelType));
        std::vector<std::uint8_t> one, many;
        // An arena limits how many threads may join TBB work started inside execute(), so the same
        // job runs once with a single slot and once with up to eight.
        tbb::task_arena(1).execute([&] { one = run(job); });
        tbb::task_arena(8).execute([&] { many = run(job); });
        EXPECT_EQ(one, many);
    }
}

TEST(DecodeThreads, SeveralClipsDecodeAtOnceFromSeveralThreads)
{
    const std::vector<Job> jobs = someJobs();
    // The expected pictures are decoded one after another before any thread starts. This also
    // makes the first use of both fixtures, and so the start of the SDK, happen on this thread
    // alone.
    std::vector<std::vector<std::uint8_t>> expected;
    for (const Job& job : jobs)
        expected.push_back(run(job));

    // Each thread writes just its own element, so the counters need no lock. They are read after
    // the joins below.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    // Each thread starts at a different job, so different clips and modes overlap.
                    // Thread 3 at i = 4 takes job 7 % 6 = 1.
                    const std::size_t j = (i + std::size_t(t)) % jobs.size();
                    mismatches[std::size_t(t)] += run(jobs[j]) != expected[j];
                }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(DecodeRecord, TheLastJobIsRecordedForTests)
{
    const Clip& clip = fixtureClip(Fixture::Hdrx);
    ImageProcessingSettings look;
    clip.GetDefaultImageProcessingSettings(look);
    look.GammaCurve = ImageGammaREDlogFilm;
    HdrProcessingSettings hdr;
    hdr.BlendAlgorithm = HDRx_SIMPLE_BLEND;
    hdr.Bias = 0.5f;
    DecodeRequest request;
    request.mode = DECODE_EIGHT_RES_GOOD;
    request.pixelType = PixelType_8Bit_BGR_Interleaved;
    request.imageProcessing = &look;
    request.hdrProcessing = &hdr;
    request.frame = 1;
    const Decoded d = decode(clip, request);

    R3DSDKTest::LastJob seen = R3DSDKTest::lastJob();
    EXPECT_EQ(seen.call, R3DSDKTest::DecodeCall::DecodeVideoFrame);
    EXPECT_EQ(seen.frame, 1u);
    EXPECT_EQ(seen.mode, DECODE_EIGHT_RES_GOOD);
    EXPECT_EQ(seen.pixelType, PixelType_8Bit_BGR_Interleaved);
    EXPECT_EQ(seen.outputBuffer, d.buffer->data());
    EXPECT_EQ(seen.outputBufferSize, d.buffer->size());
    EXPECT_EQ(seen.bytesPerRow, 0u); // decode() leaves the row length to the SDK
    EXPECT_TRUE(seen.hasImageProcessing);
    EXPECT_EQ(seen.imageProcessing.GammaCurve, ImageGammaREDlogFilm);
    EXPECT_TRUE(seen.hasHdrProcessing);
    EXPECT_EQ(seen.blendAlgorithm, HDRx_SIMPLE_BLEND);
    EXPECT_EQ(seen.bias, 0.5f);
    EXPECT_EQ(seen.status, DSDecodeOK);

    // The second decode changes every path the first one took: no settings, the track call, and
    // frame 9 of a clip with two frames. The refused job must be recorded too, and without
    // settings left over from the job before.
    request.hdrProcessing = nullptr;
    request.imageProcessing = nullptr;
    request.track = 1;
    request.frame = 9;
    decode(clip, request);
    seen = R3DSDKTest::lastJob();
    EXPECT_EQ(seen.call, R3DSDKTest::DecodeCall::VideoTrackDecodeFrame);
    EXPECT_EQ(seen.track, 1u);
    EXPECT_FALSE(seen.hasImageProcessing);
    EXPECT_FALSE(seen.hasHdrProcessing);
    EXPECT_EQ(seen.status, DSRequestOutOfRange);
}

} // namespace
