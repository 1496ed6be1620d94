// The SDK's start count, read from the API library's test record while
// descriptors of every kind come and go in this process: each descriptor
// whose start succeeded finalises the SDK exactly once, at its destruction;
// one whose start failed, or never ran, never does.
#include "Support.h"

#include "DozudI3Z.h"

#include <R3DSDKTest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace reliability;
using ZanMovie::DozudI3ZIO;

namespace {

struct Kind
{
    const char* name;
    std::function<void(DozudI3ZIO&)> start;
    bool starts; // init reaches InitializeSdk and it succeeds
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"started",
         [](DozudI3ZIO& io) {
             io.setPluginPath(ROZ_PLUGIN_MODULE);
             io.init();
         },
         true},
        {"start failed",
         [](DozudI3ZIO& io) {
             io.setPluginPath(scratchPath("nowhere/roz_e3r.so"));
             io.init();
         },
         false},
        {"no plug-in path", [](DozudI3ZIO& io) { io.init(); }, false},
        {"never started", [](DozudI3ZIO&) {}, false},
    };
    return all;
}

class SdkFinalisation : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ::unsetenv("DOZUDI3Z_ARGS");
        ASSERT_EQ(R3DSDKTest::counters().depth, 0) << "another test left the SDK started";
        R3DSDKTest::reset();
    }
    QuietStdout m_quiet;
};

// Each kind alone: the start it made is the finalisation it does.
TEST_F(SdkFinalisation, EachKindGivesBackExactlyWhatItTook)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        R3DSDKTest::reset();
        {
            DozudI3ZIO io;
            kind.start(io);
            EXPECT_EQ(R3DSDKTest::counters().initializations, kind.starts ? 1 : 0);
            EXPECT_EQ(R3DSDKTest::counters().finalizations, 0);
        }
        const R3DSDKTest::Counters after = R3DSDKTest::counters();
        EXPECT_EQ(after.finalizations, kind.starts ? 1 : 0);
        EXPECT_EQ(after.depth, 0);
        EXPECT_FALSE(after.decoderHeld);
    }
}

// Many descriptors of mixed kinds alive at once, destroyed in an order
// that differs from their making. A descriptor started while another holds
// the SDK succeeds whatever its path (the decoder is loaded already), so
// which ones started is read from the descriptors themselves: those that
// hand out readers. The starts still held always equal the started
// descriptors still alive, and the SDK lets go of the decoder with the last
// of them.
TEST_F(SdkFinalisation, MixedDescriptorsDestroyedInAnyOrder)
{
    const std::size_t pattern[] = {1, 2, 0, 3, 1, 0, 2, 0, 3, 1, 0, 2};
    struct Alive
    {
        std::unique_ptr<DozudI3ZIO> io;
        bool started;
    };
    std::vector<Alive> alive;
    for (std::size_t k : pattern) {
        auto io = std::make_unique<DozudI3ZIO>();
        kinds()[k].start(*io);
        const bool started = std::unique_ptr<ZanMovie::MovieReader>(io->movieReader()) != nullptr;
        alive.push_back({std::move(io), started});
    }
    const auto startedAlive = [&] {
        return int(
            std::count_if(alive.begin(), alive.end(), [](const Alive& a) { return a.started; }));
    };
    ASSERT_GT(startedAlive(), 1);
    ASSERT_LT(startedAlive(), int(alive.size()));
    EXPECT_EQ(R3DSDKTest::counters().depth, startedAlive());

    int finalised = 0;
    for (std::size_t step = 0; !alive.empty(); ++step) {
        const std::size_t victim = (step * 5) % alive.size();
        finalised += alive[victim].started;
        alive.erase(alive.begin() + std::ptrdiff_t(victim));
        const R3DSDKTest::Counters now = R3DSDKTest::counters();
        EXPECT_EQ(now.depth, startedAlive()) << "after destroying step " << step;
        EXPECT_EQ(now.finalizations, finalised);
        EXPECT_EQ(now.decoderHeld, startedAlive() > 0);
    }
}

} // namespace
