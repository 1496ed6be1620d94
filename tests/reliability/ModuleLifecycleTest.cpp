// The module's whole life, over and over, as a host lives it: loaded with
// dlopen, descriptors made, started and destroyed, readers made, cloned,
// opened, decoding and destroyed in between, the module unloaded and loaded
// again. Run under LeakSanitizer or valgrind, the rounds prove that nothing
// leaks; probing the module's SDK shows that it is finalised exactly once by
// every descriptor whose start succeeded, and by no other.
#include "Support.h"

#include <ZanFB/IOException.h>
#include <ZanMovie/Movie.h>
#include <ZanMovie/MovieIO.h>
#include <ZanMovie/MoviePlugin.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace reliability;
using ZanMovie::MovieInfo;
using ZanMovie::MovieIO;
using ZanMovie::MoviePlugin;
using ZanMovie::MovieReader;
using ReadRequest = ZanMovie::Movie::ReadRequest;

namespace {

bool loaded(const char* module)
{
    void* handle = dlopen(module, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

int rounds()
{
    const char* text = std::getenv("ROZ_LIFECYCLE_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 100;
}

void setArgs(const std::optional<std::string>& value)
{
    if (value) {
        ::setenv("DOZUDI3Z_ARGS", value->c_str(), 1);
    } else {
        ::unsetenv("DOZUDI3Z_ARGS");
    }
}

// Start-up settings the rounds cycle through: good, rejected, odd.
const std::vector<std::optional<std::string>>& argumentVariants()
{
    static const std::vector<std::optional<std::string>> variants = {
        std::nullopt,
        std::string(""),
        std::string("--videoDecodeMode DECODE_HALF_RES_GOOD --videoPixelType "
                    "PixelType_8Bit_BGRA_Interleaved"),
        std::string("--bogus 1 --hdrBias 0.5"),
        std::string("  --hdrBlendAlgorithm=HDRx_SIMPLE_BLEND   --hdrBias -1 "),
        std::string("--videoPixelType PixelType_16Bit_RGB_Planar --imageColorSpace nonsense"),
        std::string("--hdrBias"),
        std::string("--video X -- --imageGammaCurve ImageGammaRec709"),
    };
    return variants;
}

struct Clips
{
    std::string plain, hdrx;
};

const Clips& clips()
{
    static const Clips made = [] {
        Clips c;
        c.plain = makeClip("lifecycle-plain.r3d", smallSpec(2));
        r3dclip::ClipSpec hdrx = smallSpec(2);
        hdrx.hdrx = true;
        c.hdrx = makeClip("lifecycle-hdrx.r3d", hdrx);
        return c;
    }();
    return made;
}

using ReaderPtr = std::unique_ptr<MovieReader>;
using MoviePtr = std::unique_ptr<ZanMovie::Movie>;

void decodeFrame(ZanMovie::Movie& movie, int frame)
{
    FrameBuffers fbs;
    ReadRequest request;
    request.frame = frame;
    movie.imagesAtFrame(request, fbs.list);
    ASSERT_EQ(fbs.list.size(), 1u);
}

// What a host does with a started descriptor in one round.
void useDescriptor(const MovieIO& io, int round)
{
    ReaderPtr unopened(io.movieReader());
    ASSERT_TRUE(unopened) << "the SDK did not start";
    MoviePtr blank(unopened->clone());
    ASSERT_TRUE(blank);

    ReaderPtr reader(io.movieReader());
    const std::string& path = round % 2 ? clips().hdrx : clips().plain;
    reader->open(path, MovieInfo(), ReadRequest());
    decodeFrame(*reader, 1 + round % 2);
    reader->setStringAttribute("VideoDecodeMode", "DECODE_EIGHT_RES_GOOD");
    decodeFrame(*reader, 2);

    MoviePtr copy(reader->clone());
    decodeFrame(*copy, 1);
    reader.reset();
    decodeFrame(*copy, 2);

    MovieInfo probed;
    io.getMovieInfo(clips().plain, probed);
    EXPECT_EQ(probed.end, 2);

    ReaderPtr missing(io.movieReader());
    EXPECT_THROW(missing->open(path + ".missing", MovieInfo(), ReadRequest()), ZanFB::IOException);
    EXPECT_THROW(MoviePtr(missing->clone()), ZanFB::IOException);
}

// The module opened by hand, so that a test can decide whether and how init
// runs on the descriptors it makes.
class RawModule
{
  public:
    RawModule() : m_handle(dlopen(ROZ_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle) {
            throw std::runtime_error(dlerror());
        }
        m_create = reinterpret_cast<MovieIO* (*)()>(dlsym(m_handle, "create"));
        m_destroy = reinterpret_cast<void (*)(MovieIO*)>(dlsym(m_handle, "destroy"));
        if (!m_create || !m_destroy) {
            throw std::runtime_error("the module lacks create or destroy");
        }
    }
    ~RawModule() { dlclose(m_handle); }
    RawModule(const RawModule&) = delete;
    RawModule& operator=(const RawModule&) = delete;

    struct Destroy
    {
        void (*destroy)(MovieIO*);
        void operator()(MovieIO* io) const { destroy(io); }
    };
    using Descriptor = std::unique_ptr<MovieIO, Destroy>;

    Descriptor create() const { return Descriptor(m_create(), Destroy{m_destroy}); }

  private:
    void* m_handle;
    MovieIO* (*m_create)() = nullptr;
    void (*m_destroy)(MovieIO*) = nullptr;
};

// Whether the module's SDK is started. The SDK counts its starts, and a
// start while it is started does not look for the decoder again, so a
// descriptor pointed at a folder without a decoder starts only then; it
// gives its start back as it goes. Whether the decoder module is mapped says
// nothing: once loaded, its code stays for the life of the process.
bool sdkStarted(const RawModule& module)
{
    auto probe = module.create();
    probe->setPluginPath(scratchPath("no-decoder-here/roz_e3r.so"));
    probe->init();
    return ReaderPtr(probe->movieReader()) != nullptr;
}

class ModuleLifecycle : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        clips();
        ::unsetenv("R3DSDKPATH");
    }
    void TearDown() override { setArgs(std::nullopt); }
    QuietStdout m_quiet;
};

TEST_F(ModuleLifecycle, RoundsOfCreateInitUseDestroyLeaveNothingBehind)
{
    const int n = rounds();
    for (int round = 0; round < n; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        setArgs(argumentVariants()[std::size_t(round) % argumentVariants().size()]);
        // Every other round the module stays loaded past its descriptors,
        // so that its SDK can be seen stopped; in the others it goes with
        // the last of them, as when a host closes the plug-in.
        std::optional<RawModule> kept;
        if (round % 2 == 0) {
            kept.emplace();
        }
        {
            MoviePlugin plugin(ROZ_PLUGIN_MODULE);
            useDescriptor(plugin.io(), round);
            if (round % 5 == 0) {
                // A second descriptor shares the SDK and gives its own
                // start back: the first one's is still held after it goes.
                {
                    MoviePlugin second(ROZ_PLUGIN_MODULE);
                    useDescriptor(second.io(), round + 1);
                }
                if (kept) {
                    EXPECT_TRUE(sdkStarted(*kept));
                }
                useDescriptor(plugin.io(), round);
            }
        }
        if (kept) {
            ASSERT_FALSE(sdkStarted(*kept)) << "the SDK outlived its last descriptor";
        } else {
            EXPECT_FALSE(loaded(ROZ_PLUGIN_MODULE)) << "the plug-in outlived its last descriptor";
        }
    }
}

// Descriptors whose start failed or never ran must not give back a start
// they do not hold: a started descriptor beside them keeps the SDK until it
// is destroyed itself, and only then does the decoder go.
TEST_F(ModuleLifecycle, OnlyDescriptorsThatStartedTheSdkFinaliseIt)
{
    RawModule module;
    const int n = std::max(1, rounds() / 10);
    for (int round = 0; round < n; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto failed = module.create();
        failed->setPluginPath(scratchPath("no-decoder-here/roz_e3r.so"));
        failed->init();
        EXPECT_FALSE(sdkStarted(module));
        EXPECT_EQ(ReaderPtr(failed->movieReader()), nullptr);

        auto noPath = module.create();
        noPath->init();
        auto neverStarted = module.create();

        auto started = module.create();
        started->setPluginPath(ROZ_PLUGIN_MODULE);
        started->init();
        ASSERT_TRUE(sdkStarted(module));

        failed.reset();
        noPath.reset();
        neverStarted.reset();
        EXPECT_TRUE(sdkStarted(module)) << "a descriptor that had not started the SDK finalised it";
        useDescriptor(*started, round);

        // Readers may outlive nothing but their own use: destroyed first,
        // then the descriptor, which stops the SDK.
        started.reset();
        EXPECT_FALSE(sdkStarted(module));
    }
}

// A descriptor whose start failed hands out nothing and probes nothing,
// however often the host asks.
TEST_F(ModuleLifecycle, AFailedStartHandsOutNothing)
{
    RawModule module;
    auto failed = module.create();
    failed->setPluginPath(scratchPath("no-decoder-here/roz_e3r.so"));
    failed->init();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReaderPtr(failed->movieReader()), nullptr);
        MovieInfo info;
        info.end = -7;
        failed->getMovieInfo(clips().plain, info);
        EXPECT_EQ(info.end, -7);
    }
    failed.reset();
    EXPECT_FALSE(sdkStarted(module));
}

} // namespace
