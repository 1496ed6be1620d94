// The reader on real clips written by the clip writer, decoded by the
// stand-in SDK. The SDK runs in this process, so a test can run the decode
// job a frame request should lead to directly and compare the bytes. The
// tests hold in both API shapes of the stand-in: where its SDK does not know
// a value (the 8.6 shape lacks a mode and a pixel type), the reader must
// fail exactly as a direct decode does.
#include "DecodeJob.h"
#include "DecodeSettings.h"
#include "DozudI3Z.h"
#include "FrameBuffers.h"
#include "ProcessReads.h"
#include "ReaderSupport.h"
#include "StdoutCapture.h"

#include <R3DSDK.h>
#include <R3DSDKTest.h>
#include <ZanFB/ColorSpace.h>
#include <ZanFB/IOException.h>
#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using ZanFB::FrameBuffer;
using ZanMovie::DozudI3Z;
using ZanMovie::DozudI3ZIO;
using ZanMovie::MovieInfo;
using ReadRequest = ZanMovie::Movie::ReadRequest;

namespace {

// ---------------------------------------------------------------------------
// Fixture clips, written once for the whole test program.

struct Clips
{
    // Later tests write clips of their own into this folder as well, so the single removal in
    // CleanUp takes them along with the fixtures.
    fs::path dir;
    std::string plain;   // 256 x 136, 6 frames, with a fixed frame item
    std::string hdrx;    // 256 x 136, 3 frames, two tracks
    std::string odd;     // 261 x 139
    std::string empty;   // no frames
    std::string dragon;  // "DRAGON S35" sensor
    std::string damaged; // frame index 2 damaged
    // One track, whose "hdr_mode" is neither 0 nor the 2 of HDRx.
    std::string hdrMode1, hdrMode3;
    // Serves both as the number of frames written into the plain clip and as its last frame
    // number, because the host counts frames from 1 while the SDK and the clip writer count from
    // 0: host frame 6 is index 5.
    int plainFrames = 6;
};

// The clips are written on the first call and shared from then on. The static's initialisation is
// thread-safe, and if a write throws, the static stays uninitialised and the next call tries
// again. Callers get a reference to shared fixtures, so a test that wants to change or remove a
// clip works on a copy or writes its own.
const Clips& clips()
{
    static const Clips made = [] {
        Clips c;
        // The process id keeps test programs that run at the same time out of each other's folder.
        // CleanUp builds the same name again instead of asking this function, so the two
        // expressions have to stay alike or the folder is left behind.
        c.dir = fs::temp_directory_path() / ("roz_reader_" + std::to_string(getpid()));
        fs::create_directories(c.dir);
        // Takes the spec by value, so a fixture can be derived from another by copying and
        // changing fields without touching the one it came from. The path comes back as a string
        // because that is what the readers, the SDK and the expected messages use.
        auto write = [&](const std::string& name, r3dclip::ClipSpec spec) {
            const std::string path = (c.dir / name).string();
            r3dclip::writeClip(path, spec);
            return path;
        };
        // The base of the other fixtures. Its size divides evenly by 4, so the quarter-size
        // default decode gives 64 x 34, the numbers many tests below expect.
        r3dclip::ClipSpec small;
        small.width = 256;
        small.height = 136;
        small.frames = c.plainFrames;
        small.fps = 25;
        // An item known in advance, which the metadata test looks up as "RED/frame/slate".
        small.frameMeta = {{"slate", "A-1"}};
        // The metadata test compares complete maps of names and values, so a reader that skipped
        // items with an empty value would fail there.
        small.meta = {{"lens_serial", ""}}; // an item whose value is empty
        // Legacy clips, which apply every curve and colour space as chosen;
        // the colour-version tests make their own.
        small.colorVersion = 2;
        c.plain = write("plain.r3d", small);

        // Copies the base, so it is a Legacy clip with the same picture size; two tracks are the
        // difference that matters. The given frame items are dropped, yet the test of the label
        // order still expects frame items here and relies on those the clip has without being
        // given any.
        r3dclip::ClipSpec hdrx = small;
        hdrx.frames = 3;
        hdrx.hdrx = true;
        hdrx.frameMeta.clear();
        c.hdrx = write("hdrx.r3d", hdrx);

        // Neither side divides by 2, 4, 8 or 16, so each reduced decode has a remainder to drop:
        // 261 / 4 is 65 with 1 left over, and 139 / 4 is 34 with 3 left over.
        r3dclip::ClipSpec odd = small;
        odd.width = 261;
        odd.height = 139;
        odd.frames = 2;
        c.odd = write("odd.r3d", odd);

        // Writing such a clip succeeds; it is loading it that must fail, both in a reader and in a
        // probe.
        r3dclip::ClipSpec empty = small;
        empty.frames = 0;
        c.empty = write("empty.r3d", empty);

        // The sensor name is what makes a reader pick another colour space on opening, so this
        // clip differs from the base in that and in its length.
        r3dclip::ClipSpec dragon = small;
        dragon.frames = 1;
        dragon.sensor = "DRAGON S35";
        c.dragon = write("dragon.r3d", dragon);

        // Damaged frames are given by index from 0, so the 2 here is the frame a host asks for as
        // 3. A good frame follows it, which lets a test show that the reader still works after the
        // failure.
        r3dclip::ClipSpec damaged = small;
        damaged.frames = 4;
        damaged.corruptFrames = {2};
        c.damaged = write("damaged.r3d", damaged);

        // The item is pushed last, behind "lens_serial", so that meta.back() below is the
        // "hdr_mode" entry and can be rewritten for the second clip. The flag for a second track
        // stays off in both.
        r3dclip::ClipSpec oneTrack = small;
        oneTrack.frames = 3;
        oneTrack.meta.push_back({"hdr_mode", "1"});
        c.hdrMode1 = write("hdr_mode_1.r3d", oneTrack);
        oneTrack.meta.back().second = "3";
        c.hdrMode3 = write("hdr_mode_3.r3d", oneTrack);
        return c;
    }();
    return made;
}

// Removes the fixture folder once all tests have run. It builds the folder's name itself, because
// calling clips() here would write every fixture first in a run whose tests needed none of them.
class CleanUp : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // disturb the test result; a folder that was never made is no error at all.
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("roz_reader_" + std::to_string(getpid())),
                       ignored);
    }
};
// The variable exists so that the registration runs while statics are initialised, before the
// tests start. GoogleTest owns the object from then on, so nothing here may delete it.
const auto* const cleanUp = ::testing::AddGlobalTestEnvironment(new CleanUp);

// ---------------------------------------------------------------------------
// Direct SDK decodes for comparison.

struct AlignedBuffer
{
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
    // up: 100 bytes become (100 + 63) / 64 * 64 = 128. The requested bytes are zeroed, which gives
    // bytes the SDK does not write a fixed value in a comparison.
    explicit AlignedBuffer(std::size_t size)
        : bytes(static_cast<unsigned char*>(std::aligned_alloc(64, (size + 63) / 64 * 64)),
                &std::free),
          size(size)
    {
        std::memset(bytes.get(), 0, size);
    }
    // Memory from std::aligned_alloc has to go back through std::free, hence the deleter. Moving
    // the buffer keeps the address, so it can be returned inside a DirectDecode.
    std::unique_ptr<unsigned char, decltype(&std::free)> bytes;
    // The size asked for, not the rounded one: this is what the decode job is told, so the SDK
    // sees a buffer of exactly the size under test.
    std::size_t size;
};

// What a direct decode should do, in the SDK's own terms. The defaults match those of a reader
// without settings (quarter size, ACES half floats, linear, REDcolor4), so a test fills in just
// what its reader was told differently; change them together with the reader's defaults.
struct DirectJob
{
    R3DSDK::VideoDecodeMode mode = R3DSDK::DECODE_QUARTER_RES_GOOD;
    R3DSDK::VideoPixelType pixelType = R3DSDK::PixelType_HalfFloat_RGB_ACES_Int;
    R3DSDK::ImageGammaCurve gamma = R3DSDK::ImageGammaLinear;
    R3DSDK::ImageColorSpace colorSpace = R3DSDK::ImageColorREDcolor4;
    int version = 0; // 0: the clip's default colour version
    int track = -1;  // -1: DecodeVideoFrame
    // Decides whether the job points at HDR settings at all. When false, blend and bias below have
    // no effect.
    bool hdr = false;
    R3DSDK::HdrBlendAlgorithm blend = R3DSDK::HDRx_MAGIC_MOTION;
    float bias = 0;
    // Development fields set over the clip's defaults; null: none.
    std::function<void(R3DSDK::ImageProcessingSettings&)> develop;
};

// RED's SDK since 8.6 lacks these two value names and the job's BytesPerRow,
// all removed together; an SDK without the field refuses them.
bool sdkKnows(const std::string& valueName)
{
    // The trait is settled at compile time by the SDK's header, so within one build a name is
    // either known throughout or refused throughout. Tests use the answer to choose between
    // expecting a picture and expecting an IOException. The values RED added for IPP2 are not
    // covered here; tests of those compare with the outcome of a direct decode instead.
    return ZanMovie::JobHasBytesPerRow<R3DSDK::VideoDecodeJob>::value ||
           (valueName != "DECODE_ROCKET_CUSTOM_RES" &&
            valueName != "PixelType_12Bit_BGR_Interleaved");
}

// The status comes with the buffer because a refusal is a result too: several tests compare the
// reader's error code with it. The bytes mean something only when the status is DSDecodeOK.
struct DirectDecode
{
    R3DSDK::DecodeStatus status;
    AlignedBuffer out;
};

// Decodes with the SDK directly into a packed buffer of the given size, the
// row length left to the SDK.
DirectDecode directDecode(const std::string& path, std::size_t index, const DirectJob& d,
                          std::size_t bytes)
{
    // A clip object of its own, so nothing the reader under test has set or cached can influence
    // the reference picture.
    R3DSDK::Clip clip(path.c_str());
    EXPECT_EQ(clip.Status(), R3DSDK::LSClipLoaded) << "cannot load " << path;
    R3DSDK::ImageProcessingSettings settings;
    // This fills the whole structure with the clip's own values, so it has to come before the
    // overrides; called later it would wipe them out.
    clip.GetDefaultImageProcessingSettings(settings);
    settings.GammaCurve = d.gamma;
    settings.ColorSpace = d.colorSpace;
    // The labels' version numbers run from 2 for Legacy to 4 for Broadcast, which leaves 0 free to
    // mean that the clip's default from the call above stays.
    if (d.version != 0) {
        settings.Version = static_cast<R3DSDK::ColorVersion>(d.version);
    }
    // Runs after the curve and colour space are set, so a test's function can replace those as
    // well. The development test relies on that for its rows about new curves and colour spaces.
    if (d.develop) {
        d.develop(settings);
    }
    R3DSDK::HdrProcessingSettings hdr;
    hdr.BlendAlgorithm = d.blend;
    hdr.Bias = d.bias;

    // Declared before the job, which points into its memory, and returned afterwards. The settings
    // and HDR structures are locals too, so the job must not be used beyond this function.
    DirectDecode result{R3DSDK::DSDecodeOK, AlignedBuffer(bytes)};
    R3DSDK::VideoDecodeJob job;
    job.Mode = d.mode;
    job.PixelType = d.pixelType;
    job.OutputBuffer = result.out.bytes.get();
    job.OutputBufferSize = result.out.size;
    job.ImageProcessing = &settings;
    job.HdrProcessing = d.hdr ? &hdr : nullptr;
    // The two calls are different requests: the first gives the clip's picture, blended when HDR
    // settings are attached, the second one track by itself. The Routing test checks that the
    // reader picks the same call.
    result.status = d.track < 0 ? clip.DecodeVideoFrame(index, job)
                                : clip.VideoTrackDecodeFrame(d.track, index, job);
    return result;
}

// The bytes of one pixel of fb's layout (of one plane for the planar type).
std::size_t pixelSizeOf(const FrameBuffer& fb)
{
    // Example sizes: 16-bit interleaved RGB is 2 x 3 = 6 bytes and 8-bit BGRA is 1 x 4 = 4, while
    // a planar 16-bit picture counts 2, one sample in one plane. The packed 10-bit type is one
    // channel named "RGB" whose sample already holds the whole pixel.
    const std::size_t sample = FrameBuffer::bytesPerSample(fb.dataType());
    if (fb.isPlanar() || fb.dataType() == FrameBuffer::PACKED_10BIT) {
        return sample;
    }
    return sample * fb.numChannels();
}

// fb's rows are packed, and its memory holds exactly the bytes a direct
// decode writes into a packed buffer of that size.
::testing::AssertionResult sameAsDirectDecode(const std::string& path, std::size_t index,
                                              const DirectJob& d, const FrameBuffer& fb)
{
    // For 130 x 69 in 16-bit RGB an interleaved row is 6 x 130 = 780 bytes, and a planar one 2 x
    // 130 = 260 with three planes. Both come to 53820 bytes in all.
    const std::size_t packedRow = pixelSizeOf(fb) * fb.width();
    const std::size_t planes = fb.isPlanar() ? fb.numChannels() : 1;
    // The layout is checked before the bytes, because the comparison below runs over the whole
    // memory in one go; padding at the row ends would shift or spoil it and be reported as a
    // different picture.
    if (fb.rowBytes() != packedRow || fb.pixelBytes() != packedRow * fb.height() * planes) {
        return ::testing::AssertionFailure()
               << "rows of " << fb.rowBytes() << " bytes in " << fb.pixelBytes()
               << " are not packed rows of " << packedRow;
    }
    const DirectDecode direct = directDecode(path, index, d, fb.pixelBytes());
    // A failed direct decode must stop here: its buffer may still be all zeros, and comparing
    // against that would say nothing about the reader.
    if (direct.status != R3DSDK::DSDecodeOK) {
        return ::testing::AssertionFailure() << "direct decode failed with " << direct.status;
    }
    if (std::memcmp(fb.pixels(), direct.out.bytes.get(), fb.pixelBytes()) != 0) {
        return ::testing::AssertionFailure() << "the pictures differ";
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Opening

TEST(Open, DescribesTheClip)
{
    // Without settings the descriptor decodes at quarter size into half floats, so the 256 x 136
    // clip is described as 64 x 34 with three HALF channels. The description speaks of the frames
    // a host will receive, not of the size the camera recorded.
    Descriptor d;
    auto reader = d.opened(clips().plain);
    const MovieInfo& info = reader->movieInfo();
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 34);
    EXPECT_EQ(info.fullWidth, 64);
    EXPECT_EQ(info.fullHeight, 34);
    EXPECT_EQ(info.offsetX, 0);
    EXPECT_EQ(info.offsetY, 0);
    EXPECT_EQ(info.pixelAspect, 1.0f);
    EXPECT_EQ(info.numChannels, 3);
    EXPECT_EQ(info.dataType, FrameBuffer::HALF);
    EXPECT_EQ(info.orientation, FrameBuffer::TOPLEFT);
    EXPECT_TRUE(info.video);
    EXPECT_FALSE(info.audio);
    EXPECT_EQ(info.audioSampleRate, 0.0);
    // The movie's range counts from 1 and includes its end, so six frames give 1 to 6.
    EXPECT_EQ(info.start, 1);
    EXPECT_EQ(info.end, clips().plainFrames);
    EXPECT_EQ(info.inc, 1);
    EXPECT_EQ(info.fps, 25.0f);
    EXPECT_TRUE(info.hostFlag);
    EXPECT_EQ(reader->filename(), clips().plain);
}

// Opens the odd-sized clip once for each mode and holds both the description made by open and the
// decoded frame buffer to the same expected size, so the two ways of working out the size cannot
// drift apart.
TEST(Open, PictureSizeFollowsTheDecodeMode)
{
    struct Case
    {
        const char* mode;
        int width, height;
    };
    // 261 x 139: every division drops its remainder.
    const Case cases[] = {
        {"DECODE_FULL_RES_PREMIUM", 261, 139},  {"DECODE_HALF_RES_PREMIUM", 130, 69},
        {"DECODE_HALF_RES_GOOD", 130, 69},      {"DECODE_QUARTER_RES_GOOD", 65, 34},
        {"DECODE_EIGHT_RES_GOOD", 32, 17},      {"DECODE_SIXTEENTH_RES_GOOD", 16, 8},
        {"DECODE_ROCKET_CUSTOM_RES", 261, 139},
    };
    for (const Case& c : cases) {
        Descriptor d({{"VideoDecodeMode", c.mode}});
        auto reader = d.opened(clips().odd);
        EXPECT_EQ(reader->movieInfo().width, c.width) << c.mode;
        EXPECT_EQ(reader->movieInfo().height, c.height) << c.mode;
        // The frame buffer is shaped before the decode, which an SDK that
        // does not know the mode refuses.
        FrameBuffers fbs;
        // Whichever way the decode ends, the size checks below still run, because the frame buffer
        // is in the list and shaped even when the decode throws.
        if (sdkKnows(c.mode)) {
            decode(*reader, 1, fbs);
        } else {
            EXPECT_THROW(decode(*reader, 1, fbs), ZanFB::IOException) << c.mode;
        }
        EXPECT_EQ(fbs.front().width(), c.width) << c.mode;
        EXPECT_EQ(fbs.front().height(), c.height) << c.mode;
    }
}

TEST(Open, AChangeOfModeResizesFramesButNotTheDescription)
{
    // The description is worked out by open and stays as it was: 256 x 136 from full size. The
    // frame request uses the mode in force when it is made, so after the change the frames come as
    // 64 x 34.
    Descriptor d({{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"}});
    auto reader = d.opened(clips().plain);
    reader->setStringAttribute("VideoDecodeMode", "DECODE_QUARTER_RES_GOOD");
    FrameBuffers fbs;
    decode(*reader, 1, fbs);
    EXPECT_EQ(fbs.front().width(), 64);
    EXPECT_EQ(fbs.front().height(), 34);
    EXPECT_EQ(reader->movieInfo().width, 256);
    EXPECT_EQ(reader->movieInfo().height, 136);
}

// The clip's "pixel_aspect_ratio" when it is a finite number above 0;
// square pixels otherwise. A probe says the same.
TEST(Open, PixelAspectIsTheClipsDesqueezeFactor)
{
    struct Case
    {
        const char* name;
        float written;    // the writer's pixel aspect
        const char* item; // a value written over the item, or null
        float expected;
    };
    // Rows without an item test the value the writer stores itself; the others write the item as
    // text over a pixel aspect of 1. "1e40" is a finite number but lies above the largest float,
    // about 3.4e38, so it counts as not finite, and "1.5x" is refused whole instead of being read
    // as 1.5.
    const Case cases[] = {
        {"2x", 2.0f, nullptr, 2.0f},
        {"1.25x", 1.25f, nullptr, 1.25f},
        {"square", 1.0f, nullptr, 1.0f},
        {"as an int item", 1.0f, "2", 2.0f},
        {"zero", 1.0f, "0", 1.0f},
        {"negative", 1.0f, "-1.5", 1.0f},
        {"too large for a float", 1.0f, "1e40", 1.0f},
        {"not a number", 1.0f, "nan", 1.0f},
        {"text", 1.0f, "wide", 1.0f},
        {"a number and text", 1.0f, "1.5x", 1.0f},
    };
    Descriptor d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r3dclip::ClipSpec spec;
        spec.width = 64;
        spec.height = 34;
        spec.frames = 1;
        spec.pixelAspect = c.written;
        if (c.item) {
            spec.meta.push_back({"pixel_aspect_ratio", c.item});
        }
        // Each round writes the same file again. The reader below is a temporary that is gone at
        // the end of its statement, and the probe keeps nothing open, so no clip is still in use
        // when the next round overwrites it.
        const std::string path = (clips().dir / "aspect.r3d").string();
        r3dclip::writeClip(path, spec);
        EXPECT_EQ(d.opened(path)->movieInfo().pixelAspect, c.expected);
        MovieInfo probed;
        d.io.getMovieInfo(path, probed);
        EXPECT_EQ(probed.pixelAspect, c.expected);
    }
}

TEST(Open, KeepsWhatTheHostPassedOnTheProxy)
{
    Descriptor d;
    auto reader = d.reader();
    // The description handed to open is the starting point of the reader's own, so attributes the
    // host put on its proxy survive. A probe behaves differently: the Probe test expects a stale
    // attribute to be gone.
    MovieInfo given;
    given.proxy.attribute<std::string>("Host/Tag") = "mine";
    reader->open(clips().plain, given, ReadRequest());
    EXPECT_EQ(attribute(reader->movieInfo().proxy, "Host/Tag"), "mine");
}

TEST(Open, AMissingFileThrowsAndKeepsThePath)
{
    Descriptor d;
    auto reader = d.reader();
    // Captures standard output to show that the failure reaches the host through the exception
    // alone, with no line printed beside it.
    StdoutCapture out;
    try {
        reader->open("/no/such/dir/clip.r3d", MovieInfo(), ReadRequest());
        FAIL() << "no exception";
    } catch (const ZanFB::IOException& error) {
        EXPECT_STREQ(error.what(), "RED: error loading /no/such/dir/clip.r3d");
    }
    // The reader remembers the path even though loading failed, so a host can still ask which file
    // the failed reader was meant for.
    EXPECT_EQ(reader->filename(), "/no/such/dir/clip.r3d");
    EXPECT_EQ(out.text(), "");

    // A file that is not a clip is refused the same way.
    const std::string notAClip = (clips().dir / "text.r3d").string();
    // The stream is a temporary, so the text is flushed and the file closed before the next line
    // opens it.
    std::ofstream(notAClip) << "hello\n";
    EXPECT_THROW(reader->open(notAClip, MovieInfo(), ReadRequest()), ZanFB::IOException);
}

TEST(Open, DragonS35DecodesInDragonColor2UnlessAColorSpaceWasChosen)
{
    {
        // An integer pixel type is used throughout this test because the default ACES type reports
        // "ACES" whatever the colour space is, which would hide the choice.
        Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"}});
        auto reader = d.opened(clips().dragon);
        EXPECT_EQ(reader->getStringAttribute("ImageColorSpace"), "ImageColorDRAGONcolor2");
        EXPECT_EQ(reader->movieInfo().proxy.primaryColorSpace(), ZanFB::ColorSpace::DragonColor2());
        FrameBuffers fbs;
        decode(*reader, 1, fbs);
        // The setting and the proxy could both be right while the decode used something else, so
        // the value the SDK was handed is checked as well.
        EXPECT_EQ(R3DSDKTest::lastJob().imageProcessing.ColorSpace, R3DSDK::ImageColorDRAGONcolor2);
    }
    {
        // A colour space given on the descriptor counts as chosen, so the sensor rule stays out of
        // it.
        Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                      {"ImageColorSpace", "ImageColorRec709"}});
        EXPECT_EQ(d.opened(clips().dragon)->getStringAttribute("ImageColorSpace"),
                  "ImageColorRec709");
    }
    {
        // Chosen on the reader before open, even with a name it does not know.
        Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"}});
        auto reader = d.reader();
        // An unknown name falls back to REDcolor4 but still counts as a choice. Had it counted as
        // none, the sensor rule would have given DRAGONcolor2 here.
        reader->setStringAttribute("ImageColorSpace", "unknown");
        reader->open(clips().dragon, MovieInfo(), ReadRequest());
        EXPECT_EQ(reader->getStringAttribute("ImageColorSpace"), "ImageColorREDcolor4");
    }
    {
        // Other sensors keep the configured fallback, also on a reader that
        // opened a DRAGON clip before: the rule picks for one clip.
        Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"}});
        EXPECT_EQ(d.opened(clips().plain)->getStringAttribute("ImageColorSpace"),
                  "ImageColorREDcolor4");
        // The automatic choice must be made afresh by each open. If it were stored like a setting,
        // the plain clip would inherit DRAGONcolor2 from the clip before it.
        auto reader = d.opened(clips().dragon);
        reader->open(clips().plain, MovieInfo(), ReadRequest());
        EXPECT_EQ(reader->getStringAttribute("ImageColorSpace"), "ImageColorREDcolor4");
        EXPECT_EQ(reader->movieInfo().proxy.primaryColorSpace(), ZanFB::ColorSpace::RedColor4());
    }
}

// ---------------------------------------------------------------------------
// Decoding

TEST(Decode, FrameNumbersAreClampedIntoTheMovie)
{
    Descriptor d;
    auto reader = d.opened(clips().plain);
    // Opened directly to supply the items of the frame that should have been decoded. The frame
    // items show that the labels, too, belong to the clamped frame and not to the requested
    // number.
    R3DSDK::Clip clip(clips().plain.c_str());
    const int last = clips().plainFrames;
    struct Case
    {
        int requested, frame;
    };
    // The movie runs from 1 to 6, so 0 and -5 become 1 and 1000 becomes 6, while 4 and 1 lie
    // inside and stay.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1000, last}, Case{4, 4}, Case{1, 1}}) {
        FrameBuffers fbs;
        decode(*reader, c.requested, fbs);
        const R3DSDKTest::LastJob job = R3DSDKTest::lastJob();
        // The SDK counts from 0: a request for 1000 is clamped to frame 6 and must arrive as index
        // 5.
        EXPECT_EQ(job.frame, static_cast<std::size_t>(c.frame - 1)) << c.requested;
        EXPECT_EQ(fbs.front().identifier(), std::to_string(c.frame) + ":" + clips().plain);
        std::vector<std::string> ids;
        ReadRequest request;
        request.frame = c.requested;
        // Asking for identifiers clamps the same way as decoding, so a host that looks up a frame
        // by its identifier finds the one it decoded, also for numbers outside the movie.
        reader->identifiersAtFrame(request, ids);
        EXPECT_EQ(ids, std::vector<std::string>{fbs.front().identifier()}) << c.requested;
        R3DSDK::Metadata items;
        ASSERT_EQ(clip.GetFrameMetadata(items, c.frame - 1), R3DSDK::DSDecodeOK);
        for (std::size_t i = 0; i < items.MetadataCount(); ++i) {
            EXPECT_EQ(attribute(fbs.front(), "RED/frame/" + items.MetadataItemKey(i)),
                      items.MetadataItemAsString(i))
                << "frame metadata of the decoded frame " << c.frame;
        }
    }
}

// A decoded and labelled frame costs one read of it from the file: the
// frame's items come with the decode, not from a second read of the frame.
TEST(Decode, ReadsEachFrameFromTheFileOnce)
{
    for (const std::string& path : {clips().plain, clips().hdrx}) {
        // At full resolution every level of every band is read; a reduced
        // decode reads only the levels it needs.
        Descriptor d({{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"}});
        auto reader = d.opened(path);
        // The clip file is opened a second time with the format library to learn how many bytes
        // each frame occupies. It happens before the counting starts, so its own reads are not
        // charged to the reader.
        std::unique_ptr<r3dformat::ClipFile> file;
        ASSERT_EQ(r3dformat::ClipFile::open(path, file), r3dformat::OpenStatus::Ok);
        FrameBuffers fbs;
        for (int frame = 1; frame <= reader->movieInfo().end; ++frame) {
            const auto stored = static_cast<std::int64_t>(file->storedFrameBytes(frame - 1));
            // The counter covers the whole process, so nothing else may read between the two
            // calls; the decode is the one thing between them.
            const std::int64_t before = roztest::bytesReadSoFar();
            decode(*reader, frame, fbs);
            const std::int64_t read = roztest::bytesReadSoFar() - before;
            // The job itself asks for the frame's metadata. Fetching the items with a separate
            // call would need the frame from the file again.
            EXPECT_TRUE(R3DSDKTest::lastJob().wantsFrameMetadata);
            // The read must lie between the frame's stored size and that size plus 2048 bytes. The
            // lower bound shows that the frame really came from the file during this call; the
            // upper one leaves no room for a second read as long as a stored frame is larger than
            // those 2048 bytes.
            EXPECT_GE(read, stored) << path << " frame " << frame;
            // The frame's index entries and the read of /proc/self/io.
            EXPECT_LE(read, stored + 2048) << path << " frame " << frame << ", stored " << stored;
        }
    }
}

TEST(Decode, UsesTheHostsFrameBuffersAndAppendsOnlyWhenThereAreNone)
{
    Descriptor d;
    auto reader = d.opened(clips().plain);

    // An empty list is the case in which the reader makes a frame buffer itself; with buffers
    // present it fills the first and adds none.
    FrameBuffers none;
    decode(*reader, 1, none);
    EXPECT_EQ(none.list.size(), 1u);

    FrameBuffers two;
    // The second buffer is a witness: it gets a shape of its own and a fill pattern, and after the
    // decode its width, last byte and empty attribute list show that the reader left it alone.
    two.list = {new FrameBuffer, new FrameBuffer};
    two.list[1]->restructure(7, 3, 0, 1, FrameBuffer::UCHAR, nullptr, nullptr, FrameBuffer::TOPLEFT,
                             true, 0, 0, nullptr, true);
    std::memset(two.list[1]->pixels(), 0x5a, two.list[1]->pixelBytes());
    FrameBuffer* first = two.list[0];
    decode(*reader, 2, two);
    ASSERT_EQ(two.list.size(), 2u);
    // The same pointer must still be first, so the host's object was filled and not exchanged for
    // another.
    EXPECT_EQ(two.list[0], first);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(two.list[1]->width(), 7);
    EXPECT_EQ(two.list[1]->pixels()[two.list[1]->pixelBytes() - 1], 0x5a);
    EXPECT_EQ(two.list[1]->attributes().size(), 0u);

    // Handed back frame after frame, the same memory is decoded into.
    unsigned char* memory = first->pixels();
    // Frame 3 has the same shape as frame 2, so reshaping the buffer must not allocate anew. A
    // changed address here would mean a new allocation for every frame a host plays.
    decode(*reader, 3, two);
    EXPECT_EQ(first->pixels(), memory);
}

// How a frame buffer has to look for one pixel type. The channel names are listed in the order in
// which the SDK writes the samples, which is why the BGR types start with "B"; for the planar type
// it is the order of the planes.
struct ShapeCase
{
    const char* pixelType;
    std::vector<std::string> channels;
    FrameBuffer::DataType dataType;
    bool planar;
};

const ShapeCase shapeCases[] = {
    {"PixelType_HalfFloat_RGB_ACES_Int", {"R", "G", "B"}, FrameBuffer::HALF, false},
    {"PixelType_HalfFloat_RGB_Interleaved", {"R", "G", "B"}, FrameBuffer::HALF, false},
    {"PixelType_16Bit_RGB_Planar", {"R", "G", "B"}, FrameBuffer::USHORT, true},
    {"PixelType_16Bit_RGB_Interleaved", {"R", "G", "B"}, FrameBuffer::USHORT, false},
    {"PixelType_8Bit_BGRA_Interleaved", {"B", "G", "R", "A"}, FrameBuffer::UCHAR, false},
    {"PixelType_10Bit_DPX_MethodB", {"RGB"}, FrameBuffer::PACKED_10BIT, false},
    {"PixelType_12Bit_BGR_Interleaved", {"B", "G", "R"}, FrameBuffer::USHORT, false},
    {"PixelType_8Bit_BGR_Interleaved", {"B", "G", "R"}, FrameBuffer::UCHAR, false},
};

// Every pixel type: the frame buffer describes the bytes the SDK writes,
// and the bytes are the SDK's own, written straight into the frame buffer.
TEST(Decode, EveryPixelTypeIsShapedForWhatTheSdkWrites)
{
    const DirectJob defaults;
    for (const ShapeCase& c : shapeCases) {
        SCOPED_TRACE(c.pixelType);
        Descriptor d({{"VideoPixelType", c.pixelType},
                      {"VideoDecodeMode", "DECODE_HALF_RES_GOOD"},
                      {"ImageGammaCurve", "ImageGammaRec709"},
                      {"ImageColorSpace", "ImageColorRec709"}});
        // Half of 261 x 139 with the remainders dropped is 130 x 69, an even width but an odd
        // height, so the packed-row check meets sizes that are not multiples of large powers of
        // two.
        auto reader = d.opened(clips().odd);
        FrameBuffers fbs;
        // For a pixel type the SDK refuses, the buffer is still shaped and the job still handed
        // over, so the checks of layout and job below apply to both outcomes.
        if (!sdkKnows(c.pixelType)) {
            EXPECT_THROW(decode(*reader, 2, fbs), ZanFB::IOException);
        } else {
            decode(*reader, 2, fbs);
        }
        const FrameBuffer& fb = fbs.front();
        EXPECT_EQ(fb.width(), 130);
        EXPECT_EQ(fb.height(), 69);
        ASSERT_EQ(fb.numChannels(), static_cast<int>(c.channels.size()));
        for (int i = 0; i < fb.numChannels(); ++i) {
            EXPECT_EQ(fb.channelName(i), c.channels[i]);
        }
        EXPECT_EQ(fb.dataType(), c.dataType);
        EXPECT_EQ(fb.isPlanar(), c.planar);
        EXPECT_EQ(fb.orientation(), FrameBuffer::TOPLEFT);

        // The job names the frame buffer's memory and, where the SDK's job
        // has one, its row length: the packed one.
        const R3DSDKTest::LastJob job = R3DSDKTest::lastJob();
        // The job's output address is the frame buffer's own memory, so the SDK writes there
        // directly with no copy in between, and the size it is told ends exactly where that memory
        // does.
        EXPECT_EQ(job.outputBuffer, fb.pixels());
        EXPECT_EQ(job.outputBufferSize, fb.pixelBytes());
        EXPECT_EQ(job.bytesPerRow,
                  ZanMovie::JobHasBytesPerRow<R3DSDK::VideoDecodeJob>::value ? fb.rowBytes() : 0u);
        if (!sdkKnows(c.pixelType)) {
            // Pins down the reason for the refusal: the SDK objected to the pixel type, not to the
            // buffer or its row length.
            EXPECT_EQ(job.status, R3DSDK::DSInvalidPixelType);
            continue;
        }

        DirectJob direct = defaults;
        direct.mode = R3DSDK::DECODE_HALF_RES_GOOD;
        // The type is taken from the job as a number, because the header of some SDKs has no name
        // for it. That the number itself is the right one is the business of the test over every
        // value name.
        direct.pixelType = static_cast<R3DSDK::VideoPixelType>(job.pixelType);
        direct.gamma = R3DSDK::ImageGammaRec709;
        direct.colorSpace = R3DSDK::ImageColorRec709;
        EXPECT_TRUE(sameAsDirectDecode(clips().odd, 1, direct, fb));
    }
}

// A picture of 4095 x 2161 in every mode and every pixel type: rows of any
// length (1023 x 3 = 3069 bytes at quarter size in 8-bit BGR), each frame
// equal byte for byte to the SDK's own decode into a packed buffer, or
// refused with the SDK's own status where its API shape lacks the value.
TEST(Decode, EveryModeAndPixelTypeEqualsADirectDecodeIntoPackedRows)
{
    // Seven modes against the eight pixel types give 56 combinations, run through a single reader.
    // Changing settings between frames, with no reopening, is thereby tested as well.
    static const char* const modes[] = {"DECODE_FULL_RES_PREMIUM", "DECODE_HALF_RES_PREMIUM",
                                        "DECODE_HALF_RES_GOOD",    "DECODE_QUARTER_RES_GOOD",
                                        "DECODE_EIGHT_RES_GOOD",   "DECODE_SIXTEENTH_RES_GOOD",
                                        "DECODE_ROCKET_CUSTOM_RES"};
    r3dclip::ClipSpec spec;
    spec.width = 4095;
    spec.height = 2161;
    spec.frames = 1;
    const std::string wide = (clips().dir / "wide.r3d").string();
    r3dclip::writeClip(wide, spec);

    Descriptor d(
        {{"ImageGammaCurve", "ImageGammaRec709"}, {"ImageColorSpace", "ImageColorRec709"}});
    auto reader = d.opened(wide);
    int refusals = 0;
    for (const char* mode : modes) {
        for (const ShapeCase& type : shapeCases) {
            SCOPED_TRACE(std::string(mode) + " " + type.pixelType);
            reader->setStringAttribute("VideoDecodeMode", mode);
            reader->setStringAttribute("VideoPixelType", type.pixelType);
            FrameBuffers fbs;
            std::string refusal;
            // Both outcomes are carried on: an empty refusal means that a picture came, otherwise
            // the text is compared with the status a direct decode gets.
            try {
                decode(*reader, 1, fbs);
            } catch (const ZanFB::IOException& error) {
                refusal = error.what();
            }
            const R3DSDKTest::LastJob job = R3DSDKTest::lastJob();
            DirectJob direct;
            direct.mode = static_cast<R3DSDK::VideoDecodeMode>(job.mode);
            direct.pixelType = static_cast<R3DSDK::VideoPixelType>(job.pixelType);
            direct.gamma = R3DSDK::ImageGammaRec709;
            direct.colorSpace = R3DSDK::ImageColorRec709;
            if (sdkKnows(mode) && sdkKnows(type.pixelType)) {
                EXPECT_EQ(refusal, "");
                EXPECT_TRUE(sameAsDirectDecode(wide, 0, direct, fbs.front()));
                continue;
            }
            ++refusals;
            // The 64 bytes could not hold the picture and need not: this call is made for its
            // status, which the reader's message has to repeat as its error code.
            const DirectDecode refused = directDecode(wide, 0, direct, 64);
            EXPECT_NE(refused.status, R3DSDK::DSDecodeOK);
            EXPECT_EQ(refusal, "RED: decode failed at frame 1, error code: " +
                                   std::to_string(refused.status));
        }
    }
    // Without the two values, 8 combinations have the missing mode and 7 have the missing pixel
    // type; one has both, so 8 + 7 - 1 = 14 are refused. Counting them keeps a wrong answer from
    // sdkKnows from passing unnoticed.
    EXPECT_EQ(refusals, ZanMovie::JobHasBytesPerRow<R3DSDK::VideoDecodeJob>::value ? 0 : 14);
}

// One combination of clip and HDR settings, with the SDK call it must lead to.
struct RoutingCase
{
    const char* name;
    // A pointer to the member instead of the path itself: the table is built while statics are
    // initialised, and naming the path there would write all fixture clips before a single test
    // has been chosen.
    std::string Clips::*clip;
    const char* blend;
    const char* bias;
    int track; // -1: the blended or only picture
    // Whether the job must carry HDR settings. They belong to a blended decode and are left out
    // both for a single track and for a clip that is not HDRx.
    bool hdrSettings;
};

// A simple blend at +1 or -1 is wholly one track, so the reader asks for that track alone: 0 for
// +1, 1 for -1. The comparison is exact: "0.9999999" becomes a float just below 1 and is still
// blended, and so is "2". Magic motion is blended at +1 too.
const RoutingCase routingCases[] = {
    {"simple_plus_one_is_track_0", &Clips::hdrx, "HDRx_SIMPLE_BLEND", "1", 0, false},
    {"simple_minus_one_is_track_1", &Clips::hdrx, "HDRx_SIMPLE_BLEND", "-1", 1, false},
    {"simple_half_blends", &Clips::hdrx, "HDRx_SIMPLE_BLEND", "0.5", -1, true},
    {"simple_zero_blends", &Clips::hdrx, "HDRx_SIMPLE_BLEND", "0", -1, true},
    {"simple_nearly_one_blends", &Clips::hdrx, "HDRx_SIMPLE_BLEND", "0.9999999", -1, true},
    {"magic_motion_plus_one_blends", &Clips::hdrx, "HDRx_MAGIC_MOTION", "1", -1, true},
    {"magic_motion_minus_half_blends", &Clips::hdrx, "HDRx_MAGIC_MOTION", "-0.5", -1, true},
    // The SDK clips a bias outside [-1, 1]; the reader passes it on as it is.
    {"simple_two_blends_clipped", &Clips::hdrx, "HDRx_SIMPLE_BLEND", "2", -1, true},
    {"magic_motion_minus_three_blends_clipped", &Clips::hdrx, "HDRx_MAGIC_MOTION", "-3", -1, true},
    {"one_track_ignores_blend_settings", &Clips::plain, "HDRx_SIMPLE_BLEND", "1", -1, false},
    // Only an "hdr_mode" of 2 is HDRx.
    {"hdr_mode_1_is_one_track", &Clips::hdrMode1, "HDRx_SIMPLE_BLEND", "1", -1, false},
    {"hdr_mode_3_is_one_track", &Clips::hdrMode3, "HDRx_MAGIC_MOTION", "0.5", -1, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const RoutingCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds nothing of its own; TEST_P needs a fixture class that carries the parameter type.
class Routing : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P(Routing, DecodesWhatTheBlendSettingsAskFor)
{
    const RoutingCase& c = GetParam();
    const std::string& path = clips().*c.clip;
    // Comparing the member pointers is enough to tell the two-track clip from the others, since it
    // is the one clip in the table written with two tracks.
    const bool hdrx = c.clip == &Clips::hdrx;
    Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                  {"HdrBlendAlgorithm", c.blend},
                  {"HdrBias", c.bias}});
    auto reader = d.opened(path);
    FrameBuffers fbs;
    decode(*reader, 2, fbs);

    const R3DSDKTest::LastJob job = R3DSDKTest::lastJob();
    EXPECT_EQ(job.call, c.track < 0 ? R3DSDKTest::DecodeCall::DecodeVideoFrame
                                    : R3DSDKTest::DecodeCall::VideoTrackDecodeFrame);
    // The track number belongs to the single-track call, so it is looked at for those rows alone.
    if (c.track >= 0) {
        EXPECT_EQ(job.track, static_cast<std::size_t>(c.track));
    }
    EXPECT_EQ(job.hasHdrProcessing, c.hdrSettings);
    // The HDR labels follow the clip, not the call: on an HDRx clip they are present even when the
    // settings led to a single track, and on a one-track clip they are missing although the
    // descriptor was given values for both.
    for (const FrameBuffer* fb :
         {&reader->movieInfo().proxy, static_cast<const FrameBuffer*>(&fbs.front())}) {
        EXPECT_EQ(attribute(*fb, "RED/Decode/HdrBlendAlgorithm") != "<absent>", hdrx);
        EXPECT_EQ(attribute(*fb, "RED/Decode/HdrBias") != "<absent>", hdrx);
    }

    DirectJob direct;
    direct.pixelType = R3DSDK::PixelType_16Bit_RGB_Interleaved;
    direct.track = c.track;
    direct.hdr = c.hdrSettings;
    if (c.hdrSettings) {
        // Compared without tolerance, since the text must reach the SDK as the very float strtof
        // makes of it. In the rows with "2" and "-3" this shows that the reader did not clip the
        // value first.
        EXPECT_EQ(job.bias, std::strtof(c.bias, nullptr));
        EXPECT_EQ(static_cast<std::uint32_t>(job.blendAlgorithm),
                  std::string(c.blend) == "HDRx_SIMPLE_BLEND" ? 0x48445253u : 0x4844524du);
        direct.blend = job.blendAlgorithm;
        direct.bias = std::strtof(c.bias, nullptr);
    }
    // Host frame 2 is index 1 for the SDK. The mode is left at DirectJob's default, which is also
    // what the reader uses here.
    EXPECT_TRUE(sameAsDirectDecode(path, 1, direct, fbs.front()));
}

// The row names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Hdrx, Routing, ::testing::ValuesIn(routingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Every value name decodes as the SDK decodes its number

struct ValueCase
{
    const char* key;
    const char* name;
    std::uint32_t number; // RED's number for the value the name selects
};

// Every value name of every setting, with RED's number for it. The numbers
// are written here, not taken from the SDK's header: the header of RED's
// 8.6 and later has no name for two of them.
const ValueCase valueCases[] = {
    {"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM", 0x44465250},
    {"VideoDecodeMode", "DECODE_HALF_RES_PREMIUM", 0x44485250},
    {"VideoDecodeMode", "DECODE_HALF_RES_GOOD", 0x44485247},
    {"VideoDecodeMode", "DECODE_QUARTER_RES_GOOD", 0x44515247},
    {"VideoDecodeMode", "DECODE_EIGHT_RES_GOOD", 0x44455247},
    {"VideoDecodeMode", "DECODE_SIXTEENTH_RES_GOOD", 0x44535247},
    {"VideoDecodeMode", "DECODE_ROCKET_CUSTOM_RES", 0x44524352},
    {"VideoPixelType", "PixelType_HalfFloat_RGB_ACES_Int", 0x52424841},
    {"VideoPixelType", "PixelType_HalfFloat_RGB_Interleaved", 0x52424846},
    {"VideoPixelType", "PixelType_16Bit_RGB_Planar", 0x52423650},
    {"VideoPixelType", "PixelType_16Bit_RGB_Interleaved", 0x52423649},
    {"VideoPixelType", "PixelType_8Bit_BGRA_Interleaved", 0x42524138},
    {"VideoPixelType", "PixelType_10Bit_DPX_MethodB", 0x44503042},
    {"VideoPixelType", "PixelType_12Bit_BGR_Interleaved", 0x42523132},
    {"VideoPixelType", "PixelType_8Bit_BGR_Interleaved", 0x42475238},
    {"ImageGammaCurve", "ImageGammaLinear", 0},
    {"ImageGammaCurve", "ImageGammaRec709", 1},
    {"ImageGammaCurve", "ImageGammaREDspace", 2},
    {"ImageGammaCurve", "ImageGammaREDlog", 3},
    {"ImageGammaCurve", "ImageGammaREDgamma", 7},
    {"ImageGammaCurve", "ImageGammaSRGB", 8},
    {"ImageGammaCurve", "ImageGammaREDlogFilm", 9},
    {"ImageGammaCurve", "ImageGammaREDgamma2", 10},
    {"ImageGammaCurve", "ImageGammaREDgamma3", 11},
    {"ImageGammaCurve", "ImageGammaREDgamma4", 12},
    {"ImageGammaCurve", "ImageGammaHDR2084", 14},
    {"ImageGammaCurve", "ImageGammaBT1886", 15},
    {"ImageGammaCurve", "ImageGammaLog3G12", 16},
    {"ImageGammaCurve", "ImageGammaLog3G10", 18},
    {"ImageColorSpace", "ImageColorCameraRGB", 0},
    {"ImageColorSpace", "ImageColorRec709", 1},
    {"ImageColorSpace", "ImageColorREDspace", 2},
    {"ImageColorSpace", "ImageColorREDcolor", 3},
    {"ImageColorSpace", "ImageColorSRGB", 4},
    {"ImageColorSpace", "ImageColorAdobe1998", 5},
    {"ImageColorSpace", "ImageColorREDcolor2", 6},
    {"ImageColorSpace", "ImageColorREDcolor3", 8},
    {"ImageColorSpace", "ImageColorDRAGONcolor", 9},
    {"ImageColorSpace", "ImageColorREDcolor4", 11},
    {"ImageColorSpace", "ImageColorDRAGONcolor2", 12},
    {"ImageColorSpace", "ImageColorRec2020", 13},
    {"ImageColorSpace", "ImageColorREDWideGamutRGB", 15},
    {"HdrBlendAlgorithm", "HDRx_SIMPLE_BLEND", 0x48445253},
    {"HdrBlendAlgorithm", "HDRx_MAGIC_MOTION", 0x4844524d},
};

// The reader given a value name, through the host's interface, against the
// SDK given that value's number, on an HDRx clip so that every setting plays
// a part. An SDK that has no such value refuses it; the reader must then
// fail with the SDK's own status, so outcomes are compared, not assumed.
TEST(Decode, EveryValueNameDecodesAsTheSdkDecodesItsNumber)
{
    // Integer samples, so that the gamma curve and colour space apply, and a
    // blended HDRx picture.
    const std::map<std::string, std::string> base = {
        {"VideoDecodeMode", "DECODE_HALF_RES_GOOD"},
        {"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
        {"ImageGammaCurve", "ImageGammaRec709"},
        {"ImageColorSpace", "ImageColorRec709"},
        {"HdrBlendAlgorithm", "HDRx_SIMPLE_BLEND"},
        {"HdrBias", "0.5"}};
    // The same settings as the map above, written as numbers. The two must be kept in step,
    // because each case replaces one value in both and expects the rest to agree.
    DirectJob baseJob;
    baseJob.mode = static_cast<R3DSDK::VideoDecodeMode>(0x44485247);
    baseJob.pixelType = static_cast<R3DSDK::VideoPixelType>(0x52423649);
    baseJob.gamma = static_cast<R3DSDK::ImageGammaCurve>(1);
    baseJob.colorSpace = static_cast<R3DSDK::ImageColorSpace>(1);
    baseJob.hdr = true;
    baseJob.blend = static_cast<R3DSDK::HdrBlendAlgorithm>(0x48445253);
    baseJob.bias = 0.5f;

    const Descriptor d;
    for (const ValueCase& c : valueCases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name);
        auto reader = d.reader();
        for (const auto& [key, value] : base) {
            // Sets all six settings, with the value under test taking the place of its base value.
            // The colour space is therefore always one that was chosen, never one the reader
            // picked by itself.
            reader->setStringAttribute(key, key == c.key ? c.name : value);
        }
        reader->open(clips().hdrx, MovieInfo(), ReadRequest());

        DirectJob job = baseJob;
        const std::string key = c.key;
        if (key == "VideoDecodeMode") {
            job.mode = static_cast<R3DSDK::VideoDecodeMode>(c.number);
        } else if (key == "VideoPixelType") {
            job.pixelType = static_cast<R3DSDK::VideoPixelType>(c.number);
        } else if (key == "ImageGammaCurve") {
            job.gamma = static_cast<R3DSDK::ImageGammaCurve>(c.number);
        } else if (key == "ImageColorSpace") {
            // What remains is the blend algorithm: the table has rows for five of the settings and
            // none for the bias, which stays at 0.5.
            job.colorSpace = static_cast<R3DSDK::ImageColorSpace>(c.number);
        } else {
            job.blend = static_cast<R3DSDK::HdrBlendAlgorithm>(c.number);
        }

        FrameBuffers fbs;
        std::string failure;
        try {
            decode(*reader, 2, fbs);
        } catch (const ZanFB::IOException& error) {
            failure = error.what();
        }
        // The buffer has to be there even if the decode was refused, because its size is used for
        // the direct decode below.
        ASSERT_EQ(fbs.list.size(), 1u);

        // Some values decode alike in the stand-in (Rec.709, REDspace and
        // sRGB; camera RGB and REDWideGamutRGB; ROCKET and full resolution),
        // so the number handed over is checked too.
        const R3DSDKTest::LastJob handed = R3DSDKTest::lastJob();
        const std::map<std::string, std::uint32_t> numbers = {
            {"VideoDecodeMode", handed.mode},
            {"VideoPixelType", handed.pixelType},
            {"ImageGammaCurve", static_cast<std::uint32_t>(handed.imageProcessing.GammaCurve)},
            {"ImageColorSpace", static_cast<std::uint32_t>(handed.imageProcessing.ColorSpace)},
            {"HdrBlendAlgorithm", handed.blendAlgorithm}};
        // Checked for refused values as well: the reader hands over RED's number for the name and
        // leaves the refusal to the SDK, instead of replacing the value with one it knows.
        EXPECT_EQ(numbers.at(key), c.number);

        const FrameBuffer& fb = fbs.front();
        const DirectDecode direct = directDecode(clips().hdrx, 1, job, fb.pixelBytes());
        if (direct.status != R3DSDK::DSDecodeOK) {
            EXPECT_EQ(failure, "RED: decode failed at frame 2, error code: " +
                                   std::to_string(direct.status));
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(std::memcmp(fb.pixels(), direct.out.bytes.get(), fb.pixelBytes()), 0);
        }
    }
}

TEST(Decode, ADamagedFrameThrowsLeavesTheBufferUnlabelledAndTheReaderUsable)
{
    Descriptor d;
    auto reader = d.opened(clips().damaged);
    FrameBuffers fbs;
    try {
        // Host frame 3 is index 2, the one the fixture damages.
        decode(*reader, 3, fbs);
        FAIL() << "the damaged frame decoded";
    } catch (const ZanFB::IOException& error) {
        EXPECT_STREQ(error.what(), "RED: decode failed at frame 3, error code: 6");
    }
    // The buffer was added and shaped before the decode failed, but it carries neither attributes
    // nor an identifier, so a host that keeps buffers by identifier cannot take it for a finished
    // frame.
    ASSERT_EQ(fbs.list.size(), 1u);
    EXPECT_EQ(fbs.front().attributes().size(), 0u);
    EXPECT_EQ(fbs.front().identifier(), "");
    EXPECT_EQ(fbs.front().width(), 64);

    // Decodes the next frame with the same reader into the same buffer: the failure leaves no
    // state behind that would spoil either.
    decode(*reader, 4, fbs);
    EXPECT_EQ(fbs.front().identifier(), "4:" + clips().damaged);
}

// RED's SDK refuses a clip without video frames when it is loaded.
TEST(Open, AClipWithoutFramesIsRefused)
{
    Descriptor d;
    auto reader = d.reader();
    try {
        reader->open(clips().empty, MovieInfo(), ReadRequest());
        FAIL() << "a clip without frames opened";
    } catch (const ZanFB::IOException& error) {
        EXPECT_EQ(error.what(), "RED: error loading " + clips().empty);
    }
    MovieInfo info;
    // The probe refuses the clip in the same way, so a host does not see a movie with an empty
    // range from one interface and an error from the other.
    EXPECT_THROW(d.io.getMovieInfo(clips().empty, info), ZanFB::IOException);
}

// ---------------------------------------------------------------------------
// Identifiers

TEST(Identifiers, AreFrameColonPathAndAgreeWithDecodedFrames)
{
    Descriptor d;
    auto reader = d.opened(clips().plain);
    // The list arrives with entries in it, to show that the reader appends its identifier and
    // keeps what the host had collected before.
    std::vector<std::string> ids = {"a", "b"};
    ReadRequest request;
    request.frame = 5;
    reader->identifiersAtFrame(request, ids);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[2], "5:" + clips().plain);

    FrameBuffers fbs;
    fbs.list.push_back(new FrameBuffer);
    // A reused buffer arrives with the identifier of an older picture, which the decode has to
    // replace.
    fbs.front().setIdentifier("stale");
    decode(*reader, 5, fbs);
    EXPECT_EQ(fbs.front().identifier(), ids[2]);

    // Settings play no part; the path is taken as written.
    Descriptor other({{"VideoPixelType", "PixelType_16Bit_RGB_Planar"},
                      {"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"}});
    std::vector<std::string> otherIds;
    other.opened(clips().plain)->identifiersAtFrame(request, otherIds);
    EXPECT_EQ(otherIds.front(), ids[2]);

    // Both spellings lead to the same file, yet the identifier holds the path exactly as it was
    // given to open. Normalising it in one place and not in another would break the match between
    // lookup and frame.
    const std::string doubled = (clips().dir.string() + "//plain.r3d");
    std::vector<std::string> doubledIds;
    d.opened(doubled)->identifiersAtFrame(request, doubledIds);
    EXPECT_EQ(doubledIds.front(), "5:" + doubled);
}

// Hosts adopt the user's locale; a locale that groups digits must not make
// the identifier the host asks for differ from the one on the decoded frame.
TEST(Identifiers, DoNotFollowTheHostsLocale)
{
    std::locale german;
    try {
        // The constructor throws when the system does not have this locale, and then the test has
        // nothing to show.
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale is installed";
    }
    r3dclip::ClipSpec many;
    many.width = 32;
    many.height = 16;
    // Digit grouping starts at a thousand, so the clip needs a frame number above 999: with German
    // grouping 1100 would be written as "1.100". The picture is tiny to keep so many frames cheap.
    many.frames = 1200;
    many.lossless = true;
    const std::string path = (clips().dir / "many.r3d").string();
    r3dclip::writeClip(path, many);

    Descriptor d;
    auto reader = d.opened(path);
    // The global locale is what newly made streams take over, so both identifiers are produced
    // while it is in force: one by the request, one by the decode.
    const std::locale previous = std::locale::global(german);
    std::vector<std::string> ids;
    ReadRequest request;
    request.frame = 1100;
    reader->identifiersAtFrame(request, ids);
    FrameBuffers fbs;
    decode(*reader, 1100, fbs);
    // Put back before the results are compared, so the expected text and any later test are made
    // under the locale the program started with.
    std::locale::global(previous);

    EXPECT_EQ(ids.front(), "1100:" + path);
    EXPECT_EQ(fbs.front().identifier(), ids.front());
}

// ---------------------------------------------------------------------------
// Colour description

struct ColorCase
{
    const char* pixelType;
    const char* colorSpace;
    // Kept as a function and called when the test runs, so building the table needs nothing from
    // the frame buffer library's own statics.
    const std::string& (*primaryName)(); // null: none set
    // Pairs of x and y in the order white point, red, green, blue: the Rec.709 row below starts
    // with 0.3127, 0.329, which is D65, and goes on with red at 0.64, 0.33.
    std::vector<float> primaries;        // empty: none set
    // The label "RED/Decode/ImageColorSpace" a frame gets, which is not always the setting: the
    // ACES pixel type reports "ACES".
    const char* reported;
};

// Statics in one source file are initialised in the order they are written, so this row and the
// next have to stay above the table that copies them.
const std::vector<float> acesRow = {0.32168f, 0.33767f, 0.7347f, 0.2653f,
                                    0.0f,     1.0f,     0.0001f, -0.077f};
const std::vector<float> rec709Row = {0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};

// For an integer type the chosen colour space is also the one of the output, so each space can be
// tested for its own description.
const char* const integerType = "PixelType_16Bit_RGB_Planar";

// Three kinds of row stand out. Camera RGB has neither a name nor primaries, and REDWideGamutRGB
// has a name but no primaries. The ACES type is described as ACES whichever colour space was set,
// while the other half-float type keeps the chosen one.
const ColorCase colorCases[] = {
    {integerType, "ImageColorCameraRGB", nullptr, {}, "ImageColorCameraRGB"},
    {integerType, "ImageColorRec709", ZanFB::ColorSpace::Rec709, rec709Row, "ImageColorRec709"},
    {integerType, "ImageColorREDspace", ZanFB::ColorSpace::RedSpace, rec709Row,
     "ImageColorREDspace"},
    {integerType,
     "ImageColorREDcolor",
     ZanFB::ColorSpace::RedColor,
     {0.3216833f, 0.33767346f, 0.699747f, 0.32904693f, 0.30426404f, 0.62364113f, 0.13491397f,
      0.03471744f},
     "ImageColorREDcolor"},
    {integerType, "ImageColorSRGB", ZanFB::ColorSpace::sRGB, rec709Row, "ImageColorSRGB"},
    {integerType,
     "ImageColorAdobe1998",
     ZanFB::ColorSpace::AdobeRGB,
     {0.3127f, 0.329f, 0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f},
     "ImageColorAdobe1998"},
    {integerType,
     "ImageColorREDcolor2",
     ZanFB::ColorSpace::RedColor2,
     {0.3216833f, 0.33767346f, 0.8786825f, 0.32496402f, 0.30088872f, 0.67905474f, 0.095398694f,
      -0.029379327f},
     "ImageColorREDcolor2"},
    {integerType,
     "ImageColorREDcolor3",
     ZanFB::ColorSpace::RedColor3,
     {0.3216832f, 0.3376736f, 0.70118105f, 0.32901415f, 0.3006003f, 0.68378884f, 0.10815445f,
      -0.008688176f},
     "ImageColorREDcolor3"},
    {integerType,
     "ImageColorDRAGONcolor",
     ZanFB::ColorSpace::DragonColor,
     {0.3216832f, 0.3376733f, 0.75304425f, 0.32783058f, 0.29957023f, 0.7006993f, 0.079642065f,
      -0.05493795f},
     "ImageColorDRAGONcolor"},
    {integerType,
     "ImageColorREDcolor4",
     ZanFB::ColorSpace::RedColor4,
     {0.3216833f, 0.33767346f, 0.7011806f, 0.3290137f, 0.3006004f, 0.68378884f, 0.14533195f,
      0.051616803f},
     "ImageColorREDcolor4"},
    {integerType,
     "ImageColorDRAGONcolor2",
     ZanFB::ColorSpace::DragonColor2,
     {0.3216832f, 0.3376736f, 0.7530445f, 0.32783103f, 0.2995705f, 0.7006994f, 0.14501159f,
      0.051097125f},
     "ImageColorDRAGONcolor2"},
    {integerType,
     "ImageColorRec2020",
     ZanFB::ColorSpace::Rec2020,
     {0.3127f, 0.329f, 0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f},
     "ImageColorRec2020"},
    {integerType,
     "ImageColorREDWideGamutRGB",
     ZanFB::ColorSpace::RedWideGamut,
     {},
     "ImageColorREDWideGamutRGB"},
    {"PixelType_HalfFloat_RGB_ACES_Int", "ImageColorRec2020", ZanFB::ColorSpace::ACES, acesRow,
     "ACES"},
    {"PixelType_HalfFloat_RGB_ACES_Int", "ImageColorCameraRGB", ZanFB::ColorSpace::ACES, acesRow,
     "ACES"},
    {"PixelType_HalfFloat_RGB_Interleaved",
     "ImageColorRec2020",
     ZanFB::ColorSpace::Rec2020,
     {0.3127f, 0.329f, 0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f},
     "ImageColorRec2020"},
};

TEST(ColorDescription, FollowsPixelTypeAndColorSpace)
{
    for (const ColorCase& c : colorCases) {
        Descriptor d({{"VideoPixelType", c.pixelType}, {"ImageColorSpace", c.colorSpace}});
        auto reader = d.opened(clips().plain);
        FrameBuffers fbs;
        decode(*reader, 1, fbs);
        // The proxy is labelled by open and the frame by the decode. Checking both holds the
        // description a host sees first to the one that comes with the pixels.
        for (const FrameBuffer* fb :
             {&reader->movieInfo().proxy, static_cast<const FrameBuffer*>(&fbs.front())}) {
            EXPECT_EQ(fb->primaryColorSpace(), c.primaryName ? c.primaryName() : std::string())
                << c.pixelType << " " << c.colorSpace;
            EXPECT_EQ(fb->primaries(), c.primaries) << c.pixelType << " " << c.colorSpace;
            EXPECT_EQ(attribute(*fb, "RED/Decode/ImageColorSpace"), c.reported);
        }
    }
}

TEST(ColorDescription, TransferFunctionFollowsTheGammaField)
{
    struct Case
    {
        const char* pixelType;
        const char* gamma;
        const std::string& (*transfer)(); // null: none, whatever the frame buffer had
        const char* reported;
    };
    // In the last row the two answers part: for a half-float type the label says linear, while the
    // transfer function is still looked up from the curve that was set.
    const Case cases[] = {
        {integerType, "ImageGammaLinear", ZanFB::ColorSpace::Linear, "ImageGammaLinear"},
        {integerType, "ImageGammaRec709", ZanFB::ColorSpace::Rec709, "ImageGammaRec709"},
        {integerType, "ImageGammaREDlog", ZanFB::ColorSpace::RedLog, "ImageGammaREDlog"},
        {integerType, "ImageGammaSRGB", ZanFB::ColorSpace::sRGB, "ImageGammaSRGB"},
        {integerType, "ImageGammaREDlogFilm", ZanFB::ColorSpace::RedLogFilm,
         "ImageGammaREDlogFilm"},
        {integerType, "ImageGammaLog3G10", nullptr, "ImageGammaLog3G10"},
        {integerType, "ImageGammaHDR2084", nullptr, "ImageGammaHDR2084"},
        {integerType, "ImageGammaREDgamma4", nullptr, "ImageGammaREDgamma4"},
        {"PixelType_HalfFloat_RGB_Interleaved", "ImageGammaREDlog", ZanFB::ColorSpace::RedLog,
         "ImageGammaLinear"},
    };
    for (const Case& c : cases) {
        Descriptor d({{"VideoPixelType", c.pixelType}, {"ImageGammaCurve", c.gamma}});
        auto reader = d.opened(clips().plain);
        FrameBuffers fbs;
        fbs.list.push_back(new FrameBuffer);
        // Stands for a buffer used before. For a curve with no transfer function of its own the
        // decode has to clear this text; leaving it would describe the new picture with an old
        // curve.
        fbs.front().setTransferFunction("kept from before");
        decode(*reader, 1, fbs);
        EXPECT_EQ(fbs.front().transferFunction(), c.transfer ? c.transfer() : std::string())
            << c.gamma;
        EXPECT_EQ(attribute(fbs.front(), "RED/Decode/ImageGammaCurve"), c.reported) << c.gamma;
    }
}

TEST(ColorDescription, DecodeAttributesAndFile)
{
    Descriptor d;
    // A relative path shows that "File" repeats what the host passed to open and is not made
    // absolute on the way.
    const std::string relative = fs::relative(clips().plain, fs::current_path()).string();
    auto reader = d.opened(relative);
    FrameBuffers fbs;
    decode(*reader, 1, fbs);
    const FrameBuffer& fb = fbs.front();
    EXPECT_EQ(attribute(fb, "File"), relative);
    EXPECT_EQ(attribute(fb, "RED/Decode/VideoDecodeMode"), "DECODE_QUARTER_RES_GOOD");
    EXPECT_EQ(attribute(fb, "RED/Decode/VideoPixelType"), "PixelType_HalfFloat_RGB_ACES_Int");
    EXPECT_EQ(attribute(fb, "RED/Decode/ImageGammaCurve"), "ImageGammaLinear");
    EXPECT_EQ(attribute(fb, "RED/Decode/ImageColorSpace"), "ACES");
    EXPECT_EQ(fb.transferFunction(), ZanFB::ColorSpace::Linear());
    EXPECT_EQ(fb.primaryColorSpace(), ZanFB::ColorSpace::ACES());
    EXPECT_EQ(attribute(fb, "RED/Decode/HdrBlendAlgorithm"), "<absent>");
    EXPECT_EQ(attribute(fb, "RED/Decode/HdrBias"), "<absent>");

    // The HDR labels appear with their default values on a two-track clip although neither was
    // set.
    auto hdrx = d.opened(clips().hdrx);
    EXPECT_EQ(attribute(hdrx->movieInfo().proxy, "RED/Decode/HdrBlendAlgorithm"),
              "HDRx_MAGIC_MOTION");
    EXPECT_EQ(attribute(hdrx->movieInfo().proxy, "RED/Decode/HdrBias"), "0");

    // Labelling twice leaves one attribute of each name, with the new values.
    reader->setStringAttribute("VideoDecodeMode", "DECODE_HALF_RES_GOOD");
    // Labels the same buffer again after a change of mode. The count below must be 1: the existing
    // attribute takes the new value and no second one of that name is added.
    reader->setAttributes(&fbs.front());
    int decodeModeAttributes = 0;
    for (const auto& a : fbs.front().attributes()) {
        decodeModeAttributes += a->name() == "RED/Decode/VideoDecodeMode";
    }
    EXPECT_EQ(decodeModeAttributes, 1);
    EXPECT_EQ(attribute(fbs.front(), "RED/Decode/VideoDecodeMode"), "DECODE_HALF_RES_GOOD");
}

// ---------------------------------------------------------------------------
// Metadata

TEST(Metadata, EveryClipItemThenTheFramesItemsThenTheVersion)
{
    Descriptor d;
    auto reader = d.opened(clips().plain);
    R3DSDK::Clip clip(clips().plain.c_str());
    ASSERT_EQ(clip.Status(), R3DSDK::LSClipLoaded);
    // Guards the comparison: a clip with hardly any items would let a reader pass that copies
    // hardly any.
    ASSERT_GE(clip.MetadataCount(), 30u);

    std::map<std::string, std::string> expected;
    for (std::size_t i = 0; i < clip.MetadataCount(); ++i) {
        expected["RED/" + clip.MetadataItemKey(i)] = clip.MetadataItemAsString(i);
    }
    // Builds the labels expected for one frame, by index from 0, straight from the SDK, so that
    // they do not pass through the reader's code.
    auto frameItems = [&](std::size_t index) {
        std::map<std::string, std::string> items;
        R3DSDK::Metadata set;
        EXPECT_EQ(clip.GetFrameMetadata(set, index), R3DSDK::DSDecodeOK);
        for (std::size_t j = 0; j < set.MetadataCount(); ++j) {
            items["RED/frame/" + set.MetadataItemKey(j)] = set.MetadataItemAsString(j);
        }
        return items;
    };

    // The proxy carries the first frame's items.
    std::map<std::string, std::string> proxyExpected = expected;
    for (const auto& item : frameItems(0)) {
        proxyExpected.insert(item);
    }
    proxyExpected["R3DSDK/Version"] = ROZ_R3DSDK_VERSION;
    std::map<std::string, std::string> onProxy;
    // The file name and the decode settings have tests of their own and are left out here. What
    // remains is compared as a whole map, so an extra label fails as surely as a missing one.
    for (const auto& a : reader->movieInfo().proxy.attributes()) {
        if (a->name() == "File" || a->name().rfind("RED/Decode/", 0) == 0) {
            continue;
        }
        onProxy[a->name()] = a->valueAsString();
    }
    EXPECT_EQ(onProxy, proxyExpected);
    // No sensor was set for this clip, so this is the one the clip writer uses by default.
    EXPECT_EQ(attribute(reader->movieInfo().proxy, "RED/sensor_name"), "MONSTRO 8K VV");
    EXPECT_EQ(attribute(reader->movieInfo().proxy, "RED/frame/slate"), "A-1");

    // Decoding the last frame over an earlier one overwrites every shared key.
    FrameBuffers fbs;
    // Two frames into one buffer: if labels of frame 2 were kept where the last frame has the same
    // key, the loop below would find the old value.
    decode(*reader, 2, fbs);
    decode(*reader, clips().plainFrames, fbs);
    for (const auto& [name, value] : frameItems(clips().plainFrames - 1)) {
        EXPECT_EQ(attribute(fbs.front(), name), value) << name;
    }
    EXPECT_EQ(attribute(fbs.front(), "R3DSDK/Version"), ROZ_R3DSDK_VERSION);

    // The same reader opened on another clip labels that clip's items.
    reader->open(clips().hdrx, MovieInfo(), ReadRequest());
    R3DSDK::Clip other(clips().hdrx.c_str());
    ASSERT_EQ(other.Status(), R3DSDK::LSClipLoaded);
    FrameBuffers next;
    decode(*reader, 1, next);
    for (std::size_t i = 0; i < other.MetadataCount(); ++i) {
        EXPECT_EQ(attribute(next.front(), "RED/" + other.MetadataItemKey(i)),
                  other.MetadataItemAsString(i))
            << other.MetadataItemKey(i);
    }
}

// The labels come in a fixed order: "File", the decode settings in the
// vocabulary's order, the clip's items and then the frame's in the SDK's
// order, the version last.
TEST(Metadata, AttributesComeInTheirOrder)
{
    Descriptor d;
    auto reader = d.opened(clips().hdrx);
    FrameBuffers fbs;
    decode(*reader, 2, fbs);

    R3DSDK::Clip clip(clips().hdrx.c_str());
    auto expectedFor = [&](std::size_t index) {
        // The HDRx clip is used because it has the longest list: the two HDR labels appear here
        // and stand between the colour space and the colour version. The development and look
        // labels are missing, as neither was set nor recorded.
        std::vector<std::string> names = {"File",
                                          "RED/Decode/VideoDecodeMode",
                                          "RED/Decode/VideoPixelType",
                                          "RED/Decode/ImageGammaCurve",
                                          "RED/Decode/ImageColorSpace",
                                          "RED/Decode/HdrBlendAlgorithm",
                                          "RED/Decode/HdrBias",
                                          "RED/Decode/ColorVersion"};
        for (std::size_t i = 0; i < clip.MetadataCount(); ++i) {
            names.push_back("RED/" + clip.MetadataItemKey(i));
        }
        R3DSDK::Metadata items;
        EXPECT_EQ(clip.GetFrameMetadata(items, index), R3DSDK::DSDecodeOK);
        EXPECT_GT(items.MetadataCount(), 0u);
        for (std::size_t j = 0; j < items.MetadataCount(); ++j) {
            names.push_back("RED/frame/" + items.MetadataItemKey(j));
        }
        names.push_back("R3DSDK/Version");
        return names;
    };
    auto namesOf = [](const FrameBuffer& fb) {
        std::vector<std::string> names;
        for (const auto& a : fb.attributes()) {
            names.push_back(a->name());
        }
        return names;
    };
    // The proxy carries the items of the first frame, index 0, while the decoded host frame 2 is
    // index 1.
    EXPECT_EQ(namesOf(reader->movieInfo().proxy), expectedFor(0));
    EXPECT_EQ(namesOf(fbs.front()), expectedFor(1));
}

// A host hands one frame buffer to readers of other clips and other
// settings, and may clear it in between. Each decode labels it as it labels
// a fresh frame buffer: the names already there keep their places and take
// the new values, the others follow in the reader's order, and names this
// reader does not write stay as they were.
TEST(Metadata, AFrameBufferPassedBetweenReadersIsLabelledAsAFreshOne)
{
    // The readers differ in clip, pixel type, colour space and curve, so that passing the buffer
    // on has to add labels, change them and take parts of the colour description away.
    Descriptor d;
    auto plain = d.opened(clips().plain);
    auto hdrx = d.opened(clips().hdrx);
    auto other = d.reader();
    other->setStringAttribute("VideoPixelType", "PixelType_16Bit_RGB_Interleaved");
    other->setStringAttribute("ImageColorSpace", "ImageColorREDcolor4");
    other->setStringAttribute("ImageGammaCurve", "ImageGammaREDlogFilm");
    other->open(clips().hdrMode1, MovieInfo(), ReadRequest());
    // Colour descriptions with parts missing: no primaries and no primary
    // colour space for camera RGB, no primaries for REDWideGamutRGB, no
    // transfer function for Log3G10.
    auto bare = d.reader();
    bare->setStringAttribute("VideoPixelType", "PixelType_16Bit_RGB_Interleaved");
    bare->setStringAttribute("ImageColorSpace", "ImageColorCameraRGB");
    bare->setStringAttribute("ImageGammaCurve", "ImageGammaLog3G10");
    bare->open(clips().plain, MovieInfo(), ReadRequest());
    auto wide = d.reader();
    wide->setStringAttribute("VideoPixelType", "PixelType_16Bit_RGB_Interleaved");
    wide->setStringAttribute("ImageColorSpace", "ImageColorREDWideGamutRGB");
    wide->open(clips().hdrx, MovieInfo(), ReadRequest());

    using Labels = std::vector<std::pair<std::string, std::string>>;
    auto labelsOf = [](const FrameBuffer& fb) {
        Labels labels;
        for (const auto& a : fb.attributes()) {
            labels.emplace_back(a->name(), a->valueAsString());
        }
        return labels;
    };
    struct Step
    {
        DozudI3Z* reader;
        int frame;
        bool hostClears;
    };
    // The order makes different neighbours meet: after the HDRx reader comes one whose clip has a
    // single track, so the HDR labels stay behind untouched, and after the full descriptions come
    // readers with parts missing. The step that clears starts again from an empty buffer that
    // keeps its memory.
    const Step steps[] = {
        {plain.get(), 1, false}, {plain.get(), 2, false}, {hdrx.get(), 3, false},
        {other.get(), 1, false}, {bare.get(), 3, false},  {plain.get(), 4, true},
        {other.get(), 2, false}, {wide.get(), 2, false},  {hdrx.get(), 1, false},
        {bare.get(), 1, false},  {plain.get(), 6, false},
    };

    FrameBuffers shared;
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        const Step& step = steps[s];
        if (step.hostClears) {
            shared.front().clearAttributes();
        }
        // The expected labels are worked out here: begin with what the buffer carries before the
        // decode, then lay the labels of a fresh buffer over it. A name already there keeps its
        // place and gets the new value, and a new one goes to the end.
        Labels expected = shared.list.empty() ? Labels() : labelsOf(shared.front());
        decode(*step.reader, step.frame, shared);
        // The same frame from the same reader into an untouched buffer is the standard of
        // comparison, so the test needs no list of names of its own.
        FrameBuffers fresh;
        decode(*step.reader, step.frame, fresh);
        for (const auto& label : labelsOf(fresh.front())) {
            auto at = std::find_if(expected.begin(), expected.end(),
                                   [&](const auto& e) { return e.first == label.first; });
            if (at == expected.end()) {
                expected.push_back(label);
            } else {
                at->second = label.second;
            }
        }
        EXPECT_EQ(labelsOf(shared.front()), expected) << "step " << s;
        EXPECT_EQ(shared.front().identifier(), fresh.front().identifier()) << "step " << s;
        // Unlike the labels, these leave no trace of the earlier reader: a part this reader has no
        // value for must be emptied, not kept.
        EXPECT_EQ(shared.front().primaries(), fresh.front().primaries()) << "step " << s;
        EXPECT_EQ(shared.front().primaryColorSpace(), fresh.front().primaryColorSpace());
        EXPECT_EQ(shared.front().transferFunction(), fresh.front().transferFunction());
    }
}

TEST(Metadata, AFrameWithoutMetadataStillGetsClipItemsAndVersion)
{
    Descriptor d;
    auto reader = d.opened(clips().plain);
    R3DSDK::Clip clip(clips().plain.c_str());
    FrameBuffer fb;
    // Calls the labelling function directly with an index far beyond the six frames, so that the
    // SDK has no frame items to give. The call must neither throw nor stop before the version
    // label.
    ZanMovie::readAttrs(clip, &fb, 1000);
    std::size_t clipItems = 0, frameItems = 0;
    for (const auto& a : fb.attributes()) {
        // rfind with position 0 asks whether the name starts with the prefix. Frame items also
        // start with "RED/", so they are taken out of the first count and counted by themselves.
        clipItems += a->name().rfind("RED/", 0) == 0 && a->name().rfind("RED/frame/", 0) != 0;
        frameItems += a->name().rfind("RED/frame/", 0) == 0;
    }
    EXPECT_EQ(clipItems, clip.MetadataCount());
    EXPECT_EQ(frameItems, 0u);
    EXPECT_EQ(attribute(fb, "R3DSDK/Version"), ROZ_R3DSDK_VERSION);
}

// ---------------------------------------------------------------------------
// Copies and probing

TEST(Clone, StartsFromTheDescriptorsSettings)
{
    Descriptor d({{"VideoDecodeMode", "DECODE_HALF_RES_GOOD"}});
    // A reader that was never opened has no clip to pass on, so its clone has an empty file name
    // and the cloning does not try to load anything.
    auto unopened = d.reader();
    std::unique_ptr<ZanMovie::Movie> blank(unopened->clone());
    EXPECT_EQ(static_cast<DozudI3Z*>(blank.get())->filename(), "");

    auto reader = d.opened(clips().plain);
    // Changed on the reader alone. The clone must not pick it up: it starts with the half size the
    // descriptor holds, 256 / 2 = 128, while the original goes on decoding at 256.
    reader->setStringAttribute("VideoDecodeMode", "DECODE_FULL_RES_PREMIUM");
    std::unique_ptr<ZanMovie::Movie> copy(reader->clone());
    auto* clone = static_cast<DozudI3Z*>(copy.get());
    EXPECT_EQ(clone->filename(), clips().plain);
    EXPECT_EQ(clone->getStringAttribute("VideoDecodeMode"), "DECODE_HALF_RES_GOOD");
    EXPECT_EQ(clone->movieInfo().width, 128);

    FrameBuffers mine, theirs;
    decode(*reader, 3, mine);
    decode(*clone, 3, theirs);
    // Same path and frame give the same identifier although the two pictures differ in size,
    // because the settings are no part of it.
    EXPECT_EQ(mine.front().identifier(), theirs.front().identifier());
    EXPECT_EQ(mine.front().width(), 256);
    EXPECT_EQ(theirs.front().width(), 128);
}

TEST(Clone, OfAReaderWhoseClipVanishedThrows)
{
    Descriptor d;
    const std::string path = (clips().dir / "vanishing.r3d").string();
    // Works on a copy, since the test deletes the file and the shared fixture has to survive for
    // the other tests.
    fs::copy_file(clips().plain, path, fs::copy_options::overwrite_existing);
    auto reader = d.opened(path);
    fs::remove(path);
    // Cloning opens the clip again by its path, so it fails once the file is gone, even though the
    // original reader loaded it earlier. The unique_ptr would release the clone if none of this
    // threw.
    EXPECT_THROW(std::unique_ptr<ZanMovie::Movie>(reader->clone()), ZanFB::IOException);
}

// The directory being listed is itself open while it is read and so adds the same extra entry each
// time. Only a comparison of two results means anything, not the number itself.
std::size_t openFileDescriptors()
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(Probe, EqualsAReadersDescriptionAndKeepsNothingOpen)
{
    Descriptor d({{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"}});
    auto reader = d.opened(clips().hdrx);

    // Taken after the reader was opened, so its own open clip is part of both counts and any
    // difference comes from the probes.
    const std::size_t before = openFileDescriptors();
    MovieInfo probed;
    // The description is handed in with old content, which a successful probe has to replace, the
    // proxy's attributes included.
    probed.width = 999;
    probed.proxy.attribute<std::string>("Stale") = "x";
    d.io.getMovieInfo(clips().hdrx, probed);
    MovieInfo again;
    // A second probe shows that the first left nothing behind that changes the answer, and that
    // neither leaves a file descriptor open.
    d.io.getMovieInfo(clips().hdrx, again);
    EXPECT_EQ(openFileDescriptors(), before);

    const MovieInfo& expected = reader->movieInfo();
    for (const MovieInfo* info : {&probed, &again}) {
        EXPECT_EQ(info->width, 256);
        EXPECT_EQ(info->height, 136);
        EXPECT_EQ(info->end, expected.end);
        EXPECT_EQ(info->fps, expected.fps);
        EXPECT_EQ(attribute(info->proxy, "Stale"), "<absent>");
        ASSERT_EQ(info->proxy.attributes().size(), expected.proxy.attributes().size());
        // Compared by position, so the order of the labels has to agree as well as their names and
        // values.
        for (std::size_t i = 0; i < expected.proxy.attributes().size(); ++i) {
            EXPECT_EQ(info->proxy.attributes()[i]->name(), expected.proxy.attributes()[i]->name());
            EXPECT_EQ(info->proxy.attributes()[i]->valueAsString(),
                      expected.proxy.attributes()[i]->valueAsString());
        }
        EXPECT_EQ(info->proxy.primaries(), expected.proxy.primaries());
    }

    MovieInfo untouched;
    untouched.width = 5;
    EXPECT_THROW(d.io.getMovieInfo("/no/such.r3d", untouched), ZanFB::IOException);
    // A probe that fails must not leave the host with a half-written description.
    EXPECT_EQ(untouched.width, 5);
}

TEST(Probe, LeavesTheDescriptionAloneWhenTheSdkDidNotStart)
{
    // The clip itself is good, so nothing but the missing init can be the reason why the
    // description stays as it was. The call returns quietly; it does not throw as it does for a
    // clip that cannot be loaded.
    DozudI3ZIO io; // init never ran
    MovieInfo info;
    info.width = 3;
    info.proxy.attribute<std::string>("Mine") = "kept";
    io.getMovieInfo(clips().plain, info);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.proxy.attributes().size(), 1u);
}

// ---------------------------------------------------------------------------
// Threads

TEST(Threads, ReadersOfOneDescriptorDecodeAtOnce)
{
    Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                  {"VideoDecodeMode", "DECODE_HALF_RES_GOOD"}});
    // The pictures decoded one after the other on a single thread, against which the threads'
    // pictures are compared.
    std::vector<std::vector<unsigned char>> alone(clips().plainFrames);
    {
        auto reader = d.opened(clips().plain);
        for (int f = 1; f <= clips().plainFrames; ++f) {
            FrameBuffers fbs;
            decode(*reader, f, fbs);
            alone[f - 1].assign(fbs.front().pixels(),
                                fbs.front().pixels() + fbs.front().pixelBytes());
        }
    }

    const int threads = 4;
    // Each worker counts in an element of its own, and the counts are read after all have been
    // joined, so the test needs no lock.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Each thread has its own reader and its own frame buffer; what they share is the
            // descriptor and the SDK. The buffer is reused from frame to frame, as a host would
            // do.
            auto reader = d.opened(clips().plain);
            FrameBuffers fbs;
            for (int round = 0; round < 3; ++round) {
                for (int f = 1; f <= clips().plainFrames; ++f) {
                    decode(*reader, f, fbs);
                    const FrameBuffer& fb = fbs.front();
                    for (int row = 0; row < fb.height(); ++row) {
                        const std::size_t offset = row * fb.rowBytes();
                        // 6 is the size of a pixel, three 16-bit samples, so at half size 128 x 6
                        // = 768 bytes of each row are compared. The offset is used for both
                        // pictures, which works because they have the same row length.
                        mismatches[t] +=
                            std::memcmp(fb.pixels() + offset, alone[f - 1].data() + offset,
                                        fb.width() * 6) != 0;
                    }
                    MovieInfo probed;
                    // Once in each round a probe of another clip runs between the decodes, so that
                    // loading a clip meets decoding on other threads.
                    if (f == 1) {
                        d.io.getMovieInfo(clips().hdrx, probed);
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(threads, 0));
}

// ---------------------------------------------------------------------------
// Colour versions: every frame is labelled with the version, curve and
// colour space the SDK applied.

struct VersionedClips
{
    std::string versionOne, legacy, ipp2, ipp2Only, broadcast, broadcastIpp2Only, dragonIpp2, nikon;
};

// Written on first use like the other fixtures and into their folder, which clips() creates. The
// clips hold one small frame each, since the tests decode them very many times.
const VersionedClips& versionedClips()
{
    static const VersionedClips made = [] {
        VersionedClips v;
        r3dclip::ClipSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frames = 1;
        // version is the colour version the clip asks for by default, minimum the lowest one it
        // accepts. The pair 3, 1 is an IPP2 clip that may also be decoded in Legacy; 3, 3 is one
        // that may not.
        auto write = [&](const char* name, int version, int minimum) {
            r3dclip::ClipSpec s = spec;
            s.colorVersion = version;
            s.minColorVersion = minimum;
            const std::string path = (clips().dir / name).string();
            r3dclip::writeClip(path, s);
            return path;
        };
        v.versionOne = write("cv_version_one.r3d", 1, 1);
        v.legacy = write("cv_legacy.r3d", 2, 1);
        v.ipp2 = write("cv_ipp2.r3d", 3, 1);
        v.ipp2Only = write("cv_ipp2_only.r3d", 3, 3);
        v.broadcast = write("cv_broadcast.r3d", 4, 1);
        v.broadcastIpp2Only = write("cv_broadcast_ipp2_only.r3d", 4, 3);
        // write copies spec at each call, so the sensor set here reaches just the two clips
        // written below. The .nev clip is nevertheless expected to report its sensor as "NIKON".
        spec.sensor = "DRAGON S35";
        v.dragonIpp2 = write("cv_dragon_ipp2.r3d", 3, 1);
        v.nikon = write("cv_nikon.nev", 3, 3);
        return v;
    }();
    return made;
}

const char* const allPixelTypes[] = {
    "PixelType_HalfFloat_RGB_ACES_Int", "PixelType_HalfFloat_RGB_Interleaved",
    "PixelType_16Bit_RGB_Planar",       "PixelType_16Bit_RGB_Interleaved",
    "PixelType_8Bit_BGRA_Interleaved",  "PixelType_10Bit_DPX_MethodB",
    "PixelType_12Bit_BGR_Interleaved",  "PixelType_8Bit_BGR_Interleaved",
};
const char* const allGammaCurves[] = {
    "ImageGammaLinear",    "ImageGammaRec709",    "ImageGammaREDspace",   "ImageGammaREDlog",
    "ImageGammaREDgamma",  "ImageGammaSRGB",      "ImageGammaREDlogFilm", "ImageGammaREDgamma2",
    "ImageGammaREDgamma3", "ImageGammaREDgamma4", "ImageGammaHDR2084",    "ImageGammaBT1886",
    "ImageGammaLog3G12",   "ImageGammaLog3G10",
};
const char* const allColorSpaces[] = {
    "ImageColorCameraRGB",       "ImageColorRec709",       "ImageColorREDspace",
    "ImageColorREDcolor",        "ImageColorSRGB",         "ImageColorAdobe1998",
    "ImageColorREDcolor2",       "ImageColorREDcolor3",    "ImageColorDRAGONcolor",
    "ImageColorREDcolor4",       "ImageColorDRAGONcolor2", "ImageColorRec2020",
    "ImageColorREDWideGamutRGB",
};

// Turns the label into the number the SDK uses. An unknown text, "<absent>" included, gives -1,
// which equals no version a job can carry, so a missing label fails the comparison.
int colorVersionNumber(const std::string& name)
{
    const std::map<std::string, int> numbers = {{"Legacy", 2}, {"IPP2", 3}, {"Broadcast", 4}};
    const auto found = numbers.find(name);
    return found == numbers.end() ? -1 : found->second;
}

// Every pixel type with every curve (colour space not chosen) and with every
// colour space (chosen), on a Legacy, an IPP2, an IPP2-only and a Broadcast
// clip. In every row the job ran in the labelled version with the labelled
// curve and colour space, the picture equals a direct decode with the
// labels' settings and also one with what was chosen in that version (so the
// SDK replaced what it does not apply with what the labels name), and the
// colour description is the one a Legacy clip gives for the same labels.
TEST(ColorVersion, EveryFrameIsLabelledWithWhatTheSdkApplied)
{
    const VersionedClips& v = versionedClips();
    Descriptor d;
    using Description = std::tuple<std::string, std::string, std::vector<float>>;
    // Both maps are filled from the Legacy clip and looked up for the later ones, so the Legacy
    // clip has to stay first in the list below.
    std::map<std::int32_t, std::string> transferByGamma;                // from the Legacy clip
    std::map<std::pair<std::string, std::string>, Description> byLabel; // pixel type, colour space
    int rows = 0;
    for (const std::string& path : {v.legacy, v.ipp2, v.ipp2Only, v.broadcast}) {
        const bool legacyClip = path == v.legacy;
        for (const char* pixelType : allPixelTypes) {
            const bool halfFloat = std::string(pixelType).find("HalfFloat") != std::string::npos;
            const bool aces = std::string(pixelType) == "PixelType_HalfFloat_RGB_ACES_Int";
            // Sets the curve, and the colour space if one is given, on an already open reader,
            // decodes, and compares the labels with the job and the pictures. A null space means
            // that the reader is left to pick one itself.
            auto check = [&](DozudI3Z& reader, const char* gamma, const char* space) {
                SCOPED_TRACE(path + " " + pixelType + " " + gamma + " " + (space ? space : "-"));
                reader.setStringAttribute("ImageGammaCurve", gamma);
                if (space) {
                    reader.setStringAttribute("ImageColorSpace", space);
                }
                FrameBuffers fbs;
                if (!sdkKnows(pixelType)) {
                    EXPECT_THROW(decode(reader, 1, fbs), ZanFB::IOException);
                    return;
                }
                decode(reader, 1, fbs);
                ++rows;
                const FrameBuffer& fb = fbs.front();
                const R3DSDKTest::LastJob job = R3DSDKTest::lastJob();
                const std::string gammaLabel = attribute(fb, "RED/Decode/ImageGammaCurve");
                const std::string spaceLabel = attribute(fb, "RED/Decode/ImageColorSpace");
                const int version = colorVersionNumber(attribute(fb, "RED/Decode/ColorVersion"));
                EXPECT_EQ(job.imageProcessing.Version, version);
                // With half floats the curve's label says linear whatever the job carried, so
                // label and job can be compared for the integer types alone. The colour space
                // below is treated the same way for ACES.
                if (!halfFloat) {
                    EXPECT_EQ(job.imageProcessing.GammaCurve,
                              ZanMovie::gammaCurveFromName(gammaLabel));
                }
                if (!aces) {
                    EXPECT_EQ(job.imageProcessing.ColorSpace,
                              ZanMovie::colorSpaceFromName(spaceLabel));
                }

                // Two reference decodes follow. This one uses the settings the job carried; the
                // next puts back what the user chose, in the same version. If both give the
                // reader's picture, the SDK itself replaces the choice by what the label names.
                DirectJob labelled;
                labelled.pixelType = static_cast<R3DSDK::VideoPixelType>(job.pixelType);
                labelled.version = version;
                labelled.gamma = job.imageProcessing.GammaCurve;
                labelled.colorSpace = job.imageProcessing.ColorSpace;
                EXPECT_TRUE(sameAsDirectDecode(path, 0, labelled, fb));
                DirectJob chosen = labelled;
                chosen.gamma =
                    static_cast<R3DSDK::ImageGammaCurve>(ZanMovie::gammaCurveFromName(gamma));
                if (!aces) {
                    chosen.colorSpace = static_cast<R3DSDK::ImageColorSpace>(
                        ZanMovie::colorSpaceFromName(reader.getStringAttribute("ImageColorSpace")));
                }
                EXPECT_TRUE(sameAsDirectDecode(path, 0, chosen, fb));

                const Description description{fb.transferFunction(), fb.primaryColorSpace(),
                                              fb.primaries()};
                const auto key = std::make_pair(std::string(pixelType), spaceLabel);
                if (legacyClip) {
                    // emplace keeps the first entry for a curve. Later clips look theirs up with
                    // at, which throws if a later clip was decoded with a curve the Legacy rows
                    // never used.
                    transferByGamma.emplace(job.imageProcessing.GammaCurve, fb.transferFunction());
                    byLabel.emplace(key, description);
                } else {
                    EXPECT_EQ(fb.transferFunction(),
                              transferByGamma.at(job.imageProcessing.GammaCurve));
                    ASSERT_EQ(byLabel.count(key), 1u);
                    // The transfer function was compared above by curve, so what is compared here
                    // are the name of the colour space and its primaries, found by pixel type and
                    // label.
                    EXPECT_EQ(std::get<1>(description), std::get<1>(byLabel.at(key)));
                    EXPECT_EQ(std::get<2>(description), std::get<2>(byLabel.at(key)));
                }
            };
            // Colour spaces first, so that the Legacy clip's rows give every
            // description the later clips look up.
            auto chooser = d.reader();
            chooser->setStringAttribute("VideoPixelType", pixelType);
            chooser->open(path, MovieInfo(), ReadRequest());
            for (const char* space : allColorSpaces) {
                check(*chooser, "ImageGammaLinear", space);
            }
            // Needs a reader of its own: once a colour space has been set, the reader treats it as
            // chosen, and the rows in which it has to pick for itself could not be run any more.
            auto unchosen = d.reader();
            unchosen->setStringAttribute("VideoPixelType", pixelType);
            unchosen->open(path, MovieInfo(), ReadRequest());
            for (const char* gamma : allGammaCurves) {
                check(*unchosen, gamma, nullptr);
            }
        }
    }
    // Four clips, 14 curves plus 13 colour spaces, and at least 7 of the 8 pixel types, as an SDK
    // may lack one: at least 4 x 7 x 27 = 756 rows must have been decoded. It guards against rows
    // dropping out as refused.
    EXPECT_GE(rows, 4 * 7 * 27);
}

// What the rules give, named: the table above holds the labels to the SDK,
// this one holds the choices to what a user is promised.
TEST(ColorVersion, ChoicesRunInLegacyWhereTheClipAllowsAndAreReplacedWhereNot)
{
    const VersionedClips& v = versionedClips();
    const char* const rb6i = "PixelType_16Bit_RGB_Interleaved";
    struct Case
    {
        const std::string* clip;
        const char* pixelType;
        const char* gamma;
        const char* space; // null: not chosen
        // How the version comes about, by example: ImageGammaREDgamma4 on the IPP2 clip that
        // accepts older versions switches the decode to Legacy, where the curve exists. On the
        // clip whose minimum is 3 the decode stays in IPP2 and the curve is replaced with
        // ImageGammaLog3G10.
        const char* version;
        const char* gammaLabel;
        const char* spaceLabel;
        const char* notice; // the one line printed, after the clip's path; null: none
        // The stand-in's 8.4 shape refuses the values RED added for IPP2.
        bool mayBeRefused = false;
    } cases[] = {
        // Version 1 knows no IPP2 choice and applies the clip's own
        // REDlogFilm and REDWideGamutRGB as it renames them.
        {&v.versionOne, rb6i, "ImageGammaHybridLogGamma", "ImageColorDCIP3D65", "Legacy",
         "ImageGammaREDlog", "ImageColorCameraRGB",
         " decodes in Legacy: ImageGammaHybridLogGamma is applied as ImageGammaREDlog, "
         "ImageColorDCIP3D65 is applied as ImageColorCameraRGB"},
        {&v.legacy, rb6i, "ImageGammaREDgamma4", "ImageColorDRAGONcolor2", "Legacy",
         "ImageGammaREDgamma4", "ImageColorDRAGONcolor2", nullptr},
        {&v.legacy, rb6i, "ImageGammaLinear", nullptr, "Legacy", "ImageGammaLinear",
         "ImageColorREDcolor4", nullptr},
        {&v.ipp2, rb6i, "ImageGammaLog3G10", nullptr, "IPP2", "ImageGammaLog3G10",
         "ImageColorREDWideGamutRGB", nullptr},
        {&v.ipp2, rb6i, "ImageGammaREDgamma4", nullptr, "Legacy", "ImageGammaREDgamma4",
         "ImageColorREDcolor4", nullptr},
        {&v.ipp2, rb6i, "ImageGammaLinear", "ImageColorDRAGONcolor2", "Legacy", "ImageGammaLinear",
         "ImageColorDRAGONcolor2", nullptr},
        {&v.ipp2, rb6i, "ImageGammaRec709", "ImageColorRec709", "IPP2", "ImageGammaBT1886",
         "ImageColorRec709", " decodes in IPP2: ImageGammaRec709 is applied as ImageGammaBT1886"},
        // Legacy knows no IPP2 curve: the clip's own colour space gives way.
        {&v.ipp2, rb6i, "ImageGamma2_6", "ImageColorREDcolor4", "IPP2", "ImageGamma2_6",
         "ImageColorREDWideGamutRGB",
         " decodes in IPP2: ImageColorREDcolor4 is applied as ImageColorREDWideGamutRGB", true},
        {&v.ipp2Only, rb6i, "ImageGammaREDgamma4", "ImageColorREDcolor3", "IPP2",
         "ImageGammaLog3G10", "ImageColorREDWideGamutRGB",
         " decodes in IPP2: ImageGammaREDgamma4 is applied as ImageGammaLog3G10, "
         "ImageColorREDcolor3 is applied as ImageColorREDWideGamutRGB"},
        {&v.ipp2Only, "PixelType_HalfFloat_RGB_Interleaved", "ImageGammaREDlog", nullptr, "IPP2",
         "ImageGammaLinear", "ImageColorREDWideGamutRGB", nullptr},
        {&v.ipp2Only, "PixelType_HalfFloat_RGB_ACES_Int", "ImageGammaREDgamma4",
         "ImageColorREDcolor4", "IPP2", "ImageGammaLinear", "ACES", nullptr},
        {&v.dragonIpp2, rb6i, "ImageGammaLog3G10", nullptr, "IPP2", "ImageGammaLog3G10",
         "ImageColorREDWideGamutRGB", nullptr},
        {&v.broadcast, rb6i, "ImageGammaBT1886", "ImageColorRec2020", "Broadcast",
         "ImageGammaBT1886", "ImageColorRec2020", nullptr},
        {&v.broadcast, rb6i, "ImageGammaLinear", nullptr, "IPP2", "ImageGammaLinear",
         "ImageColorRec709", nullptr},
        {&v.broadcast, "PixelType_HalfFloat_RGB_ACES_Int", "ImageGammaLinear", nullptr, "Broadcast",
         "ImageGammaLinear", "ACES", nullptr},
        // IPP2 is the clip's minimum, so still a version it accepts.
        {&v.broadcastIpp2Only, rb6i, "ImageGammaLog3G10", nullptr, "IPP2", "ImageGammaLog3G10",
         "ImageColorRec709", nullptr},
    };
    Descriptor d;
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.clip + " " + c.pixelType + " " + c.gamma + " " + (c.space ? c.space : "-"));
        auto reader = d.reader();
        reader->setStringAttribute("VideoPixelType", c.pixelType);
        reader->setStringAttribute("ImageGammaCurve", c.gamma);
        if (c.space) {
            reader->setStringAttribute("ImageColorSpace", c.space);
        }
        StdoutCapture out;
        reader->open(*c.clip, MovieInfo(), ReadRequest());
        FrameBuffers fbs;
        std::vector<const FrameBuffer*> labelled = {&reader->movieInfo().proxy};
        try {
            // Decoded twice so that a line printed for each frame would show up as a second one.
            decode(*reader, 1, fbs);
            decode(*reader, 1, fbs);
            // Reached when both decodes succeeded, so the length of the list tells below whether a
            // frame was decoded: 2 for proxy and frame, 1 after a refusal, when no notice is
            // expected either.
            labelled.push_back(&fbs.front());
        } catch (const ZanFB::IOException& error) {
            EXPECT_TRUE(c.mayBeRefused) << error.what();
        }
        for (const FrameBuffer* fb : labelled) {
            EXPECT_EQ(attribute(*fb, "RED/Decode/ColorVersion"), c.version);
            EXPECT_EQ(attribute(*fb, "RED/Decode/ImageGammaCurve"), c.gammaLabel);
            EXPECT_EQ(attribute(*fb, "RED/Decode/ImageColorSpace"), c.spaceLabel);
        }
        // Said once, on the first decode; the settings read back as chosen.
        const std::vector<std::string> expected =
            c.notice && labelled.size() == 2
                ? std::vector<std::string>{"DozudI3Z: " + *c.clip + c.notice}
                : std::vector<std::string>{};
        EXPECT_EQ(out.lines(), expected);
        // What was applied appears in the labels; the setting still answers with the choice. The
        // expected text goes through the pixel type, since the half-float types read the curve
        // back as linear.
        EXPECT_EQ(reader->getStringAttribute("ImageGammaCurve"),
                  ZanMovie::gammaCurveName(ZanMovie::gammaCurveFromName(c.gamma),
                                           ZanMovie::pixelTypeFromName(c.pixelType)));
    }
}

// Nikon's N-RAW files: a reader opens them exactly when the SDK loads them
// (from 9.0 on), always in IPP2, with Nikon's items.
TEST(ColorVersion, NikonFilesOpenWhereTheSdkReadsThemAndDecodeInIpp2)
{
    const std::string& nikon = versionedClips().nikon;
    Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                  {"ImageColorSpace", "ImageColorREDcolor4"}});
    // Asks the SDK itself whether it can read the file, so the test holds for SDKs of either kind
    // and needs no version number.
    R3DSDK::Clip direct(nikon.c_str());
    auto reader = d.reader();
    if (direct.Status() != R3DSDK::LSClipLoaded) {
        EXPECT_EQ(direct.Status(), R3DSDK::LSNotAnR3DFile);
        EXPECT_THROW(reader->open(nikon, MovieInfo(), ReadRequest()), ZanFB::IOException);
        return;
    }
    // The clip accepts nothing below IPP2, so the REDcolor4 given on the descriptor cannot switch
    // the decode to Legacy and is replaced with REDWideGamutRGB.
    EXPECT_EQ(direct.MinimumColorVersion(), R3DSDK::ColorVersion3);
    reader->open(nikon, MovieInfo(), ReadRequest());
    FrameBuffers fbs;
    decode(*reader, 1, fbs);
    EXPECT_EQ(attribute(fbs.front(), "RED/Decode/ColorVersion"), "IPP2");
    EXPECT_EQ(attribute(fbs.front(), "RED/Decode/ImageColorSpace"), "ImageColorREDWideGamutRGB");
    EXPECT_EQ(attribute(fbs.front(), "RED/sensor_name"), "NIKON");
    EXPECT_EQ(attribute(fbs.front(), "RED/redcode"), "N-RAW");
    EXPECT_EQ(attribute(fbs.front(), "RED/camera_id"), "<absent>");
}

// ---------------------------------------------------------------------------
// RAW development: ISO, white balance, exposure and IPP2's output choices

using Develop = std::function<void(R3DSDK::ImageProcessingSettings&)>;

// One setting on one clip, given three times over: as the text for the reader, as a function for
// the direct decode, and as the number expected in the job.
struct DevelopmentCase
{
    const std::string* clip; // of versionedClips()
    const char* key;
    const char* value;
    const char* label;    // "RED/Decode/KEY" on the frame, "<absent>" when ignored
    Develop develop;      // the same development for a direct SDK decode
    // Counted in hundredths, as handedNumber returns it, so that fractions can be compared as
    // whole numbers: an exposure of 1.5 is 150 and ISO 1600 is 160000.
    std::uint32_t handed; // the number the SDK is handed for the field
    // The output: integer samples on BT.1886 unless a row says otherwise.
    R3DSDK::VideoPixelType pixelType = R3DSDK::PixelType_16Bit_RGB_Interleaved;
    R3DSDK::ImageGammaCurve gamma = R3DSDK::ImageGammaBT1886;
};

// Reads the field that belongs to a setting's name out of the job. All fields go through double,
// times 100 and rounded, so a tint of 12.5 gives 1250 and the tone map with number 3 gives 300. An
// unknown key makes at throw.
std::uint32_t handedNumber(const std::string& key, const R3DSDK::ImageProcessingSettings& s)
{
    const std::map<std::string, double> fields = {
        {"ISO", double(s.ISO)},
        {"Kelvin", s.Kelvin},
        {"Tint", s.Tint},
        {"ExposureAdjust", s.ExposureAdjust},
        {"OutputToneMap", double(s.OutputToneMap)},
        {"HighlightRollOff", double(s.HighlightRollOff)},
        {"ImageGammaCurve", double(s.GammaCurve)},
        {"ImageColorSpace", double(s.ColorSpace)},
    };
    return static_cast<std::uint32_t>(std::lround(fields.at(key) * 100));
}

// Each development setting, and each output value RED added, through the
// reader against a direct decode with the field set, on clips of each
// colour version. Integer samples on BT.1886 and Rec.2020, which every
// version knows, so that the tone map and roll-off have a display curve to
// act on; on a log curve or in half floats they have none, and are not
// labelled. Where the SDK does not know a value, the reader fails with its
// status, as the direct decode does.
TEST(Development, EachSettingDecodesAsTheSdkWithItsFieldSetAndIsLabelledWhereApplied)
{
    const VersionedClips& v = versionedClips();
    using S = R3DSDK::ImageProcessingSettings;
    // These helpers take RED's number and cast it, so the rows also compile with an SDK whose
    // header has no name for the newer values.
    auto toneMap = [](int n) -> Develop {
        return [n](S& s) { s.OutputToneMap = static_cast<R3DSDK::ToneMap>(n); };
    };
    auto rollOff = [](int n) -> Develop {
        return [n](S& s) { s.HighlightRollOff = static_cast<R3DSDK::RollOff>(n); };
    };
    auto gamma = [](int n) -> Develop {
        return [n](S& s) { s.GammaCurve = static_cast<R3DSDK::ImageGammaCurve>(n); };
    };
    auto space = [](int n) -> Develop {
        return [n](S& s) { s.ColorSpace = static_cast<R3DSDK::ImageColorSpace>(n); };
    };
    const Develop iso1600 = [](S& s) { s.ISO = 1600; };
    const Develop exposure = [](S& s) { s.ExposureAdjust = 1.5f; };
    // Where the label is "<absent>", the colour version or the output ignores the setting, but the
    // number is still expected in the job: the reader passes it on and leaves the ignoring to the
    // SDK. The direct decode sets the field too, so equal pictures confirm it.
    const DevelopmentCase cases[] = {
        {&v.ipp2, "ISO", "1600", "1600", iso1600, 160000},
        {&v.legacy, "ISO", "1600", "1600", iso1600, 160000},
        {&v.broadcast, "ISO", "1600", "1600", iso1600, 160000},
        {&v.ipp2, "ISO", "1000000", "1000000", [](S& s) { s.ISO = 1000000; }, 100000000},
        {&v.ipp2, "Kelvin", "3200", "3200", [](S& s) { s.Kelvin = 3200; }, 320000},
        {&v.legacy, "Kelvin", "3200", "3200", [](S& s) { s.Kelvin = 3200; }, 320000},
        {&v.ipp2, "Tint", "12.5", "12.5", [](S& s) { s.Tint = 12.5f; }, 1250},
        {&v.ipp2, "ExposureAdjust", "1.5", "1.5", exposure, 150},
        {&v.broadcast, "ExposureAdjust", "1.5", "1.5", exposure, 150},
        {&v.legacy, "ExposureAdjust", "1.5", "<absent>", exposure, 150},
        {&v.ipp2, "OutputToneMap", "ToneMap_Low", "ToneMap_Low", toneMap(0), 0},
        {&v.ipp2, "OutputToneMap", "ToneMap_Medium", "ToneMap_Medium", toneMap(1), 100},
        {&v.ipp2, "OutputToneMap", "ToneMap_High", "ToneMap_High", toneMap(2), 200},
        {&v.ipp2, "OutputToneMap", "ToneMap_None", "ToneMap_None", toneMap(3), 300},
        {&v.legacy, "OutputToneMap", "ToneMap_High", "<absent>", toneMap(2), 200},
        {&v.broadcast, "OutputToneMap", "ToneMap_High", "<absent>", toneMap(2), 200},
        {&v.ipp2, "HighlightRollOff", "RollOff_None", "RollOff_None", rollOff(0), 0},
        {&v.ipp2, "HighlightRollOff", "RollOff_Hard", "RollOff_Hard", rollOff(1), 100},
        {&v.ipp2, "HighlightRollOff", "RollOff_Medium", "RollOff_Medium", rollOff(2), 200},
        {&v.ipp2, "HighlightRollOff", "RollOff_Soft", "RollOff_Soft", rollOff(3), 300},
        {&v.ipp2, "HighlightRollOff", "RollOff_Very_Soft", "RollOff_Very_Soft", rollOff(4), 400},
        {&v.legacy, "HighlightRollOff", "RollOff_Hard", "<absent>", rollOff(1), 100},
        {&v.broadcast, "HighlightRollOff", "RollOff_Hard", "<absent>", rollOff(1), 100},
        {&v.ipp2, "OutputToneMap", "ToneMap_High", "<absent>", toneMap(2), 200,
         R3DSDK::PixelType_16Bit_RGB_Interleaved, R3DSDK::ImageGammaLog3G10},
        {&v.ipp2, "HighlightRollOff", "RollOff_Hard", "<absent>", rollOff(1), 100,
         R3DSDK::PixelType_HalfFloat_RGB_Interleaved},
        {&v.ipp2, "ExposureAdjust", "1.5", "1.5", exposure, 150,
         R3DSDK::PixelType_HalfFloat_RGB_ACES_Int},
        {&v.ipp2, "ImageGammaCurve", "ImageGammaHybridLogGamma", "ImageGammaHybridLogGamma",
         gamma(19), 1900},
        {&v.ipp2, "ImageGammaCurve", "ImageGamma2_2", "ImageGamma2_2", gamma(20), 2000},
        {&v.ipp2, "ImageGammaCurve", "ImageGamma2_6", "ImageGamma2_6", gamma(21), 2100},
        {&v.broadcast, "ImageGammaCurve", "ImageGammaHybridLogGamma", "ImageGammaHybridLogGamma",
         gamma(19), 1900},
        {&v.ipp2, "ImageColorSpace", "ImageColorDCIP3", "ImageColorDCIP3", space(16), 1600},
        {&v.legacy, "ImageColorSpace", "ImageColorDCIP3", "ImageColorDCIP3", space(16), 1600},
        {&v.ipp2, "ImageColorSpace", "ImageColorProPhotoRGB", "ImageColorProPhotoRGB", space(17),
         1700},
        {&v.ipp2, "ImageColorSpace", "ImageColorDCIP3D65", "ImageColorDCIP3D65", space(18), 1800},
    };
    const Descriptor d;
    for (const DevelopmentCase& c : cases) {
        SCOPED_TRACE(*c.clip + " " + c.key + "=" + c.value);
        auto reader = d.reader();
        reader->setStringAttribute("VideoDecodeMode", "DECODE_FULL_RES_PREMIUM");
        reader->setStringAttribute("VideoPixelType", ZanMovie::pixelTypeName(c.pixelType));
        // The curve as asked for, also where the pixel type reads it back
        // as linear.
        reader->setStringAttribute(
            "ImageGammaCurve",
            ZanMovie::gammaCurveName(c.gamma, R3DSDK::PixelType_16Bit_RGB_Interleaved));
        reader->setStringAttribute("ImageColorSpace", "ImageColorRec2020");
        // Comes after the curve and the colour space, because in some rows the key is one of those
        // two and has to replace the value set just above.
        reader->setStringAttribute(c.key, c.value);
        EXPECT_EQ(reader->getStringAttribute(c.key), c.value);
        StdoutCapture out;
        reader->open(*c.clip, MovieInfo(), ReadRequest());

        FrameBuffers fbs;
        std::string failure;
        try {
            decode(*reader, 1, fbs);
        } catch (const ZanFB::IOException& error) {
            failure = error.what();
        }
        ASSERT_EQ(fbs.list.size(), 1u);
        // Looked at before the outcome is known, so it also holds for a value the SDK then
        // refuses.
        EXPECT_EQ(handedNumber(c.key, R3DSDKTest::lastJob().imageProcessing), c.handed);

        DirectJob job;
        job.mode = R3DSDK::DECODE_FULL_RES_PREMIUM;
        job.pixelType = c.pixelType;
        job.gamma = c.gamma;
        job.colorSpace = R3DSDK::ImageColorRec2020;
        // The direct decode applies this last, over gamma and colorSpace, just as the reader was
        // given its setting last.
        job.develop = c.develop;
        const FrameBuffer& fb = fbs.front();
        const DirectDecode direct = directDecode(*c.clip, 0, job, fb.pixelBytes());
        if (direct.status != R3DSDK::DSDecodeOK) {
            EXPECT_EQ(failure, "RED: decode failed at frame 1, error code: " +
                                   std::to_string(direct.status));
            // A refused frame has no labels and no notice to check, so the case ends once the
            // error code agrees.
            continue;
        }
        ASSERT_EQ(failure, "");
        EXPECT_EQ(std::memcmp(fb.pixels(), direct.out.bytes.get(), fb.pixelBytes()), 0);

        const std::string attributeName = std::string("RED/Decode/") + c.key;
        EXPECT_EQ(attribute(fb, attributeName), c.label);
        // open already knows which settings will apply, so the proxy carries the same label as the
        // frame, or lacks it just the same.
        EXPECT_EQ(attribute(reader->movieInfo().proxy, attributeName), c.label);
        // Ignored by the colour version, or by an IPP2 decode's output.
        const std::string version = attribute(fb, "RED/Decode/ColorVersion");
        // In IPP2 the output curve can be the reason why a setting has no effect, so the line
        // names it, as in "decodes in IPP2 to ImageGammaLog3G10: OutputToneMap is ignored". In the
        // other versions the version alone is the reason and nothing is added.
        const std::string output =
            version == "IPP2" ? " to " + ZanMovie::gammaCurveName(c.gamma, c.pixelType) : "";
        const std::vector<std::string> notice =
            std::string(c.label) == "<absent>"
                ? std::vector<std::string>{"DozudI3Z: " + *c.clip + " decodes in " + version +
                                           output + ": " + c.key + " is ignored"}
                : std::vector<std::string>{};
        EXPECT_EQ(out.lines(), notice);
    }
}

// A reader given none of them is labelled as before; one given them labels
// them after the other decode attributes, in the vocabulary's order, and
// taking one back leaves the clip's own value and no label, also on a
// reused frame buffer. The line about ignored settings is said once.
// Integer samples on a display curve, where all six apply in IPP2.
TEST(Development, LabelsFollowTheDecodeAttributesAndGoWithTheSetting)
{
    const VersionedClips& v = versionedClips();
    const Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                        {"ImageGammaCurve", "ImageGammaBT1886"}});
    // In the order the labels must appear, which is the vocabulary's and not the alphabet's.
    const std::vector<std::string> developmentLabels = {
        "RED/Decode/ISO",           "RED/Decode/Kelvin",
        "RED/Decode/Tint",          "RED/Decode/ExposureAdjust",
        "RED/Decode/OutputToneMap", "RED/Decode/HighlightRollOff"};
    auto decodeAttributes = [](const FrameBuffer& fb) {
        std::vector<std::string> names;
        for (const auto& a : fb.attributes()) {
            if (a->name().rfind("RED/Decode/", 0) == 0) {
                names.push_back(a->name());
            }
        }
        return names;
    };

    // A reader without development settings gives the picture and the label list that the other
    // reader must return to once its settings are taken back.
    auto plain = d.opened(v.ipp2);
    FrameBuffers before;
    decode(*plain, 1, before);
    for (const std::string& name : developmentLabels) {
        EXPECT_EQ(attribute(before.front(), name), "<absent>") << name;
    }
    for (const char* key :
         {"ISO", "Kelvin", "Tint", "ExposureAdjust", "OutputToneMap", "HighlightRollOff"}) {
        EXPECT_EQ(plain->getStringAttribute(key), "") << key;
    }

    auto reader = d.reader();
    // A std::map goes through its keys alphabetically, beginning with ExposureAdjust, so the
    // settings arrive in another order than the labels have to come out in.
    for (const auto& [key, value] :
         std::map<std::string, std::string>{{"HighlightRollOff", "RollOff_Hard"},
                                            {"OutputToneMap", "ToneMap_Low"},
                                            {"ExposureAdjust", "-0.25"},
                                            {"Tint", "3"},
                                            {"Kelvin", "4300.5"},
                                            {"ISO", "640"}}) {
        reader->setStringAttribute(key, value);
    }
    reader->open(v.ipp2, MovieInfo(), ReadRequest());
    FrameBuffers fbs;
    decode(*reader, 1, fbs);
    std::vector<std::string> expected = decodeAttributes(before.front());
    expected.insert(expected.end(), developmentLabels.begin(), developmentLabels.end());
    EXPECT_EQ(decodeAttributes(fbs.front()), expected);
    EXPECT_EQ(attribute(fbs.front(), "RED/Decode/Kelvin"), "4300.5");
    EXPECT_EQ(attribute(fbs.front(), "RED/Decode/ExposureAdjust"), "-0.25");

    for (const char* key :
         {"ISO", "Kelvin", "Tint", "ExposureAdjust", "OutputToneMap", "HighlightRollOff"}) {
        // The empty text takes a setting back; it is not stored as a value.
        reader->setStringAttribute(key, "");
    }
    // Decodes into the buffer that carries the six labels, so they must be removed from it; not
    // writing them again would not be enough.
    decode(*reader, 1, fbs);
    EXPECT_EQ(decodeAttributes(fbs.front()), decodeAttributes(before.front()));
    EXPECT_EQ(
        std::memcmp(fbs.front().pixels(), before.front().pixels(), before.front().pixelBytes()), 0);

    // A Legacy clip ignores three of them: one line for the first decode.
    auto legacy = d.reader();
    legacy->setStringAttribute("ExposureAdjust", "1");
    legacy->setStringAttribute("OutputToneMap", "ToneMap_High");
    legacy->setStringAttribute("HighlightRollOff", "RollOff_Soft");
    legacy->setStringAttribute("ISO", "400");
    StdoutCapture out;
    // ISO is set as well but missing from the expected line, because Legacy applies it. The line
    // names just the settings without effect.
    legacy->open(v.legacy, MovieInfo(), ReadRequest());
    FrameBuffers legacyFbs;
    decode(*legacy, 1, legacyFbs);
    decode(*legacy, 1, legacyFbs);
    // The same reader on another clip says it again, for that clip.
    legacy->open(v.broadcast, MovieInfo(), ReadRequest());
    // Broadcast applies the exposure, so for this clip the line names two settings where Legacy
    // named three.
    decode(*legacy, 1, legacyFbs);
    EXPECT_EQ(out.lines(),
              (std::vector<std::string>{
                  "DozudI3Z: " + v.legacy +
                      " decodes in Legacy: ExposureAdjust, OutputToneMap, HighlightRollOff are "
                      "ignored",
                  "DozudI3Z: " + v.broadcast +
                      " decodes in Broadcast: OutputToneMap, HighlightRollOff are ignored"}));
    EXPECT_EQ(attribute(legacyFbs.front(), "RED/Decode/ISO"), "400");
}

// The clip is recorded at ISO 800 and 5600 K. Linear output, so that the
// gains show as they are.
struct DevelopedPatches
{
    // The spec is kept beside the path because patchMean needs the picture size to find the
    // chart's patches.
    std::string path;
    r3dclip::ClipSpec spec;
};

const DevelopedPatches& developedClip()
{
    static const DevelopedPatches made = [] {
        DevelopedPatches c;
        c.spec.width = 256;
        c.spec.height = 136;
        c.spec.frames = 1;
        c.path = (clips().dir / "development.r3d").string();
        r3dclip::writeClip(c.path, c.spec);
        return c;
    }();
    return made;
}

// Mean R, G, B of a patch's inner half in a half-float RGB frame.
std::array<double, 3> patchMean(const FrameBuffer& fb, const std::string& name)
{
    // Patch positions are worked out for the clip's full size and used directly as pixel
    // positions, so the frame must have been decoded at full size into interleaved half floats, as
    // developedFrame does.
    const DevelopedPatches& c = developedClip();
    for (const r3dclip::Patch& p : r3dclip::chartPatches(c.spec.width, c.spec.height)) {
        if (p.name != name) {
            continue;
        }
        // Leaves out a quarter on every side: a patch 40 pixels wide loses 10 left and right and
        // the middle 20 are averaged, so pixels next to a neighbouring patch play no part.
        const int dx = (p.x1 - p.x0) / 4, dy = (p.y1 - p.y0) / 4;
        std::array<double, 3> sum{};
        int count = 0;
        const auto* pixels = reinterpret_cast<const half*>(fb.pixels());
        for (int y = p.y0 + dy; y < p.y1 - dy; ++y) {
            for (int x = p.x0 + dx; x < p.x1 - dx; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    // The index counts samples, three to a pixel, and assumes packed rows; with
                    // padded rows it would drift further off with each row.
                    sum[ch] += float(pixels[(std::size_t(y) * fb.width() + x) * 3 + ch]);
                }
                ++count;
            }
        }
        for (double& s : sum) {
            s /= count;
        }
        return sum;
    }
    // A misspelt patch name fails the test here. The zeros returned just let the caller run to its
    // end.
    ADD_FAILURE() << "no patch " << name;
    return {};
}

void developedFrame(const std::map<std::string, std::string>& development, FrameBuffers& fbs)
{
    // The curve is not set, so the reader's linear default applies and a gain in the development
    // appears as the same factor in the samples.
    const Descriptor d({{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"},
                        {"VideoPixelType", "PixelType_HalfFloat_RGB_Interleaved"},
                        {"ImageColorSpace", "ImageColorREDWideGamutRGB"}});
    auto reader = d.reader();
    for (const auto& [key, value] : development) {
        reader->setStringAttribute(key, value);
    }
    reader->open(developedClip().path, MovieInfo(), ReadRequest());
    decode(*reader, 1, fbs);
}

TEST(Development, Iso1600IsOneStopAboveTheClipsIso800)
{
    FrameBuffers asShot, pushed;
    developedFrame({}, asShot);
    developedFrame({{"ISO", "1600"}}, pushed);
    for (const char* patch : {"neutral 5", "moderate red", "blue sky"}) {
        const auto base = patchMean(asShot.front(), patch);
        const auto up = patchMean(pushed.front(), patch);
        for (int ch = 0; ch < 3; ++ch) {
            // ISO 1600 against the recorded 800 is a factor of 1600 / 800 = 2, one stop. A grey, a
            // reddish and a bluish patch must all follow it in each channel, which a change of
            // colour balance would not do.
            EXPECT_NEAR(up[ch] / base[ch], 2.0, 0.02) << patch << " channel " << ch;
        }
    }
}

// Telling the SDK the light was 3200 K where the clip says 5600 K
// compensates for a warmer light: the grey patch turns blue.
TEST(Development, Kelvin3200TurnsTheGreyPatchOfA5600KClipBlue)
{
    FrameBuffers asShot, tungsten;
    developedFrame({}, asShot);
    developedFrame({{"Kelvin", "3200"}}, tungsten);
    const auto base = patchMean(asShot.front(), "neutral 5");
    const auto warm = patchMean(tungsten.front(), "neutral 5");
    // First makes sure that the patch is grey as shot, with blue and red within 5 percent of each
    // other; otherwise a bluish result below would prove nothing.
    EXPECT_NEAR(base[2] / base[0], 1.0, 0.05);
    // The ratio of blue to red must grow by more than 30 percent. Comparing ratios leaves any
    // change of overall brightness out of the judgement.
    EXPECT_GT(warm[2] / warm[0], 1.3 * base[2] / base[0]);
}

// ---------------------------------------------------------------------------
// The look the camera recorded (IPP2's CDL and creative LUT) and the setting
// Look.

struct LookClips
{
    std::string warm, plain, lost, offByDefault;
};

// A warm CDL and a LUT that lifts red a little, on IPP2 clips; the same
// clip without a look; one whose LUT went missing; one whose look is off
// by default.
const LookClips& lookClips()
{
    static const LookClips made = [] {
        LookClips l;
        const fs::path folder = clips().dir / "looks";
        fs::create_directories(folder);
        const std::string lut = (folder / "Warm Look.cube").string();
        // In a .cube file red runs fastest, so the rows alternate between red 0 and red 1. Red 0
        // becomes 0.02 and red 1 stays, while green and blue pass through: with linear
        // interpolation red 0.5 comes out as 0.02 + 0.98 x 0.5 = 0.51. The temporary stream closes
        // the file before a clip refers to it.
        std::ofstream(lut) << "LUT_3D_SIZE 2\n0.02 0 0\n1 0 0\n0.02 1 0\n1 1 0\n"
                              "0.02 0 1\n1 0 1\n0.02 1 1\n1 1 1\n";
        r3dclip::ClipSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frames = 2;
        spec.colorVersion = 3;
        auto write = [&](const char* name, bool look,
                         std::vector<std::pair<std::string, std::string>> meta = {}) {
            r3dclip::ClipSpec s = spec;
            if (look) {
                // Ten numbers in the usual order of a CDL: slope, offset and power for red, green
                // and blue, then the saturation. With slope 0.9 and offset -0.02, blue 0.5 becomes
                // 0.43 before the saturation, which is what makes the look warm.
                s.cdl = {1.0f, 0.98f, 0.9f, 0.02f, 0.0f, -0.02f, 1, 1, 1, 0.95f};
                s.lookLut = lut;
            }
            s.meta = std::move(meta);
            const std::string path = (folder / name).string();
            r3dclip::writeClip(path, s);
            return path;
        };
        l.warm = write("warm.r3d", true);
        l.plain = write("plain.r3d", false);
        // Records the same look but turns both halves off by default, so a reader told nothing
        // must leave it off as well.
        l.offByDefault =
            write("off.r3d", true, {{"cdl_default_enabled", "0"}, {"3d_lut_default_enabled", "0"}});
        // A clip in a folder of its own whose LUT is gone.
        const fs::path lostFolder = folder / "lost";
        // The LUT is removed from the clip's own folder, so this clip cannot share one with the
        // others: warm.r3d would lose its LUT too.
        fs::create_directories(lostFolder);
        r3dclip::ClipSpec lost = spec;
        // A CDL that differs from neutral in the blue slope alone. It must still be applied and
        // labelled when the LUT cannot be loaded.
        lost.cdl = {1.0f, 1.0f, 0.9f, 0, 0, 0, 1, 1, 1, 1};
        lost.lookLut = lut;
        l.lost = (lostFolder / "lost.r3d").string();
        r3dclip::writeClip(l.lost, lost);
        fs::remove(lostFolder / "Warm Look.cube");
        return l;
    }();
    return made;
}

// The CDL given to the clips in lookClips(), written as the label shows it: separated by spaces,
// with whole numbers without a decimal point. It has to change together with the numbers there.
const char kWarmCdlLabel[] = "1 0.98 0.9 0.02 0 -0.02 1 1 1 0.95";

// Each row: a reader's Look and output on a clip, the labels its frames
// get, the look the SDK was handed (checked by a direct decode with it),
// and the one line printed.
TEST(Look, DecodesAsTheSdkDoesAndLabelsWhatWasApplied)
{
    const LookClips& l = lookClips();
    using S = R3DSDK::ImageProcessingSettings;
    // Turns off both halves of the look on top of the clip's defaults. Rows with this function
    // state that the reader's picture has to be the one without any look.
    const Develop off = [](S& s) {
        s.CdlEnabled = false;
        s.Lut3DEnabled = false;
    };
    const char* const absent = "<absent>";
    const char* const rb6i = "PixelType_16Bit_RGB_Interleaved";
    const char* const aces = "PixelType_HalfFloat_RGB_ACES_Int";
    const struct
    {
        const std::string* clip;
        const char* look; // null: not set
        const char* pixelType;
        const char* gamma;
        // The look's label says what became of the whole look, the other two what was applied of
        // its halves. With the look off by default the first reads "AsShot" while both halves are
        // missing, because as shot means without them there.
        const char *lookLabel, *cdlLabel, *lutLabel;
        Develop develop = nullptr; // null: the clip's own defaults
        std::string notice = {};   // empty: nothing printed
    } cases[] = {
        {&l.warm, nullptr, rb6i, "ImageGammaBT1886", "AsShot", kWarmCdlLabel, "Warm Look.cube"},
        {&l.warm, "AsShot", rb6i, "ImageGammaLog3G10", "AsShot", kWarmCdlLabel, "Warm Look.cube"},
        {&l.warm, "None", rb6i, "ImageGammaBT1886", "None", absent, absent, off},
        {&l.warm, "Sepia", rb6i, "ImageGammaBT1886", "AsShot", kWarmCdlLabel, "Warm Look.cube"},
        // Legacy (REDlog is Legacy's) and the half floats have no creative stage.
        {&l.warm, nullptr, rb6i, "ImageGammaREDlog", "None", absent, absent, off},
        {&l.warm, nullptr, aces, "ImageGammaLinear", "None", absent, absent, off},
        {&l.warm, "AsShot", aces, "ImageGammaLinear", "None", absent, absent, off,
         "DozudI3Z: " + l.warm + " decodes in IPP2 to ImageGammaLinear: Look is ignored"},
        {&l.warm, "AsShot", rb6i, "ImageGammaREDlog", "None", absent, absent, off,
         "DozudI3Z: " + l.warm + " decodes in Legacy: Look is ignored"},
        // A clip without a look is labelled as before unless Look is set.
        {&l.plain, nullptr, rb6i, "ImageGammaBT1886", absent, absent, absent},
        {&l.plain, "AsShot", rb6i, "ImageGammaBT1886", "AsShot", absent, absent},
        {&l.plain, "None", rb6i, "ImageGammaBT1886", "None", absent, absent, off},
        {&l.offByDefault, nullptr, rb6i, "ImageGammaBT1886", "AsShot", absent, absent},
        {&l.lost, nullptr, rb6i, "ImageGammaBT1886", "AsShot", "1 1 0.9 0 0 0 1 1 1 1", absent,
         nullptr,
         "DozudI3Z: " + l.lost +
             " records the creative LUT Warm Look.cube, which the SDK could not load: it is not "
             "applied"},
    };
    const Descriptor d;
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.clip + " Look=" + (c.look ? c.look : "-") + " " + c.pixelType + " " +
                     c.gamma);
        auto reader = d.reader();
        reader->setStringAttribute("VideoDecodeMode", "DECODE_FULL_RES_PREMIUM");
        reader->setStringAttribute("VideoPixelType", c.pixelType);
        reader->setStringAttribute("ImageGammaCurve", c.gamma);
        reader->setStringAttribute("ImageColorSpace", "ImageColorREDWideGamutRGB");
        if (c.look) {
            reader->setStringAttribute("Look", c.look);
        }
        StdoutCapture out;
        reader->open(*c.clip, MovieInfo(), ReadRequest());
        FrameBuffers fbs;
        // Two different frames, so a notice repeated for each frame would be seen, and the labels
        // checked below are those left by the second decode over the first.
        decode(*reader, 1, fbs);
        decode(*reader, 2, fbs);
        const FrameBuffer& fb = fbs.front();
        for (const FrameBuffer* labelled : {&fb, &reader->movieInfo().proxy}) {
            EXPECT_EQ(attribute(*labelled, "RED/Decode/Look"), c.lookLabel);
            EXPECT_EQ(attribute(*labelled, "RED/Decode/CDL"), c.cdlLabel);
            EXPECT_EQ(attribute(*labelled, "RED/Decode/CreativeLUT"), c.lutLabel);
        }
        EXPECT_EQ(fb.identifier(), "2:" + *c.clip);
        EXPECT_EQ(out.lines(), c.notice.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.notice});

        // Version, curve and colour space are copied from the job, as other tests answer for
        // those. The look is deliberately not copied: it comes from the row, so a reader that
        // handed the SDK the wrong look fails the comparison of pictures.
        const R3DSDKTest::LastJob job = R3DSDKTest::lastJob();
        DirectJob direct;
        direct.mode = R3DSDK::DECODE_FULL_RES_PREMIUM;
        direct.pixelType = static_cast<R3DSDK::VideoPixelType>(job.pixelType);
        direct.version = job.imageProcessing.Version;
        direct.gamma = job.imageProcessing.GammaCurve;
        direct.colorSpace = job.imageProcessing.ColorSpace;
        direct.develop = c.develop;
        EXPECT_TRUE(sameAsDirectDecode(*c.clip, 1, direct, fb));
    }
}

TEST(Look, NoneDecodesAsAClipRecordedWithoutALookAndAsShotDiffers)
{
    const LookClips& l = lookClips();
    const Descriptor d({{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"},
                        {"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                        {"ImageGammaCurve", "ImageGammaBT1886"},
                        {"ImageColorSpace", "ImageColorRec709"}});
    // Every call uses a reader and a buffer of its own and returns a copy of the bytes, since the
    // buffer does not outlive the call.
    auto pixels = [&](const std::string& clip, const char* look) {
        auto reader = d.reader();
        if (look) {
            reader->setStringAttribute("Look", look);
        }
        reader->open(clip, MovieInfo(), ReadRequest());
        FrameBuffers fbs;
        decode(*reader, 1, fbs);
        const auto* bytes = static_cast<const unsigned char*>(fbs.front().pixels());
        return std::vector<unsigned char>(bytes, bytes + fbs.front().pixelBytes());
    };
    const auto without = pixels(l.plain, nullptr);
    EXPECT_EQ(pixels(l.warm, "None"), without);
    // Without this check the test would also pass if the look had no effect on the picture at all.
    EXPECT_NE(pixels(l.warm, nullptr), without);
    EXPECT_EQ(pixels(l.warm, "AsShot"), pixels(l.warm, nullptr));
}

// The setting reads back as set, the empty text takes it back, and a frame
// buffer labelled with a look loses those labels on a clip without one.
// A host hands its frame buffers from reader to reader: a frame of a clip
// without a look, from a reader without development settings, carries no
// look or development label of the reader that used the buffer before.
TEST(Look, AFrameBufferFromAnotherReaderKeepsNoneOfItsLookOrDevelopmentLabels)
{
    const LookClips& l = lookClips();
    const Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                        {"ImageGammaCurve", "ImageGammaBT1886"}});
    auto graded = d.reader();
    // One development setting beside the clip's look, so labels of both kinds are on the buffer
    // before it changes hands.
    graded->setStringAttribute("ISO", "640");
    graded->open(l.warm, MovieInfo(), ReadRequest());
    const auto plain = d.opened(l.plain);
    const char* labels[] = {"RED/Decode/ISO", "RED/Decode/Look", "RED/Decode/CDL",
                            "RED/Decode/CreativeLUT"};
    FrameBuffers fbs;
    decode(*graded, 1, fbs);
    for (const char* name : labels) {
        // The labels have to be there first; if they were not, their absence after the second
        // decode would prove nothing. Hence an assertion that ends the test.
        ASSERT_NE(attribute(fbs.front(), name), "<absent>") << name;
    }
    // These labels are an exception to the rule that names a reader does not write stay on the
    // buffer: left behind, they would claim a look or a development that this picture never had.
    decode(*plain, 1, fbs);
    for (const char* name : labels) {
        EXPECT_EQ(attribute(fbs.front(), name), "<absent>") << name;
    }
}

TEST(Look, TheSettingReadsBackAndItsLabelsGoWithIt)
{
    const LookClips& l = lookClips();
    const Descriptor d({{"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"},
                        {"ImageGammaCurve", "ImageGammaBT1886"}});
    auto reader = d.reader();
    EXPECT_EQ(reader->getStringAttribute("Look"), "AsShot");
    reader->setStringAttribute("Look", "None");
    EXPECT_EQ(reader->getStringAttribute("Look"), "None");
    // Names are matched with their case, so "none" is unknown and falls back to "AsShot" instead
    // of turning the look off.
    reader->setStringAttribute("Look", "none");
    EXPECT_EQ(reader->getStringAttribute("Look"), "AsShot");

    // Taking the setting back matters for the second half of the test: a clip without a look would
    // still get the label "AsShot" if Look counted as set.
    reader->setStringAttribute("Look", "");
    FrameBuffers fbs;
    reader->open(l.warm, MovieInfo(), ReadRequest());
    decode(*reader, 1, fbs);
    EXPECT_EQ(attribute(fbs.front(), "RED/Decode/CDL"), kWarmCdlLabel);
    // The same reader and the same buffer go on to a clip without a look, so what the first clip
    // recorded must be forgotten by the reader and its labels taken off the buffer.
    reader->open(l.plain, MovieInfo(), ReadRequest());
    decode(*reader, 1, fbs);
    for (const char* name : {"RED/Decode/Look", "RED/Decode/CDL", "RED/Decode/CreativeLUT"}) {
        EXPECT_EQ(attribute(fbs.front(), name), "<absent>") << name;
    }

    // Given on the descriptor, the setting is handed on to the readers it makes.
    const Descriptor none({{"Look", "None"}});
    EXPECT_EQ(none.reader()->getStringAttribute("Look"), "None");
}

} // namespace
