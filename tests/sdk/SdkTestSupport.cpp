/*
 * Makes the clips, buffers and pixel readings that the SDK tests work with. A request for a
 * fixture clip starts the SDK, takes the fixture's spec, writes the clip into a shared scratch
 * directory and loads it from there; later requests reuse the stored results. decode turns a
 * request into a video job over a marked buffer and returns status, layout and bytes together,
 * which value and mean then read as numbers. Specs and the fixture set sit behind two separate
 * mutexes that are not held together, and the set lives until the process ends.
 */
#include "SdkTestSupport.h"

#include <Imath/half.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace sdktest {

ScratchDirectory::ScratchDirectory()
{
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and
    // holds the real directory name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "r3dsdk-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory from " + pattern);
    m_path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    // With an error_code a failed removal is reported there instead of thrown, and an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Buffer::Buffer(std::size_t size, std::uint8_t fill) : m_size(size)
{
    // aligned_alloc wants a multiple of the alignment, so the size is rounded up and one more
    // block of 64 added: 100 gives 128 + 64 = 192, and 0 gives 64. m_size keeps the size asked
    // for.
    const std::size_t rounded = (size + 63) / 64 * 64 + 64;
    m_data.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, rounded)));
    if (!m_data)
        throw std::bad_alloc();
    std::fill(m_data.get(), m_data.get() + rounded, fill);
}

std::size_t modeDivisor(R3DSDK::VideoDecodeMode mode)
{
    switch (mode) {
    case R3DSDK::DECODE_HALF_RES_PREMIUM:
    case R3DSDK::DECODE_HALF_RES_GOOD:
        return 2;
    case R3DSDK::DECODE_QUARTER_RES_GOOD:
        return 4;
    case R3DSDK::DECODE_EIGHT_RES_GOOD:
        return 8;
    case R3DSDK::DECODE_SIXTEENTH_RES_GOOD:
        return 16;
    default:
        return 1;
    }
}

std::size_t bytesPerPixel(R3DSDK::VideoPixelType type)
{
    switch (type) {
    case R3DSDK::PixelType_16Bit_RGB_Planar:
        return 2;
    case R3DSDK::PixelType_8Bit_BGRA_Interleaved:
    case R3DSDK::PixelType_10Bit_DPX_MethodB:
        return 4;
    case R3DSDK::PixelType_8Bit_BGR_Interleaved:
        return 3;
    // Three channels of 16 bits, as in the interleaved RGB and half-float types; a type not listed
    // above also gets 6.
    default:
        return 6;
    }
}

unsigned planeCount(R3DSDK::VideoPixelType type)
{
    return type == R3DSDK::PixelType_16Bit_RGB_Planar ? 3 : 1;
}

std::string fourCc(std::uint32_t code)
{
    // The highest byte comes first, so 0x44524352 gives "DRCR". A zero byte stays in the string,
    // which has four characters whatever the code.
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

} // namespace sdktest

namespace sdktest {

namespace {

struct FixtureSet
{
    // Members are destroyed in reverse order of declaration, so the clips go before the directory
    // that holds their files is removed.
    ScratchDirectory directory;
    std::map<Fixture, std::string> paths;
    std::map<Fixture, std::unique_ptr<R3DSDK::Clip>> clips;
    std::mutex mutex;
};

FixtureSet& fixtures()
{
    static FixtureSet set;
    return set;
}

r3dclip::ClipSpec makeSpec(Fixture fixture)
{
    r3dclip::ClipSpec spec;
    spec.width = 256;
    spec.height = 136;
    spec.frames = 3;
    spec.lossless = true;
    // Legacy, which applies every curve and colour space as asked; the
    // colour-version tests write their own clips.
    spec.colorVersion = 2;
    switch (fixture) {
    case Fixture::Chart:
        break;
    case Fixture::OddChart:
        spec.width = 255;
        spec.height = 135;
        spec.frames = 2;
        spec.lossless = false;
        break;
    case Fixture::Hdrx:
        spec.hdrx = true;
        spec.hdrStops = 3;
        spec.frames = 2;
        break;
    case Fixture::Damaged:
        spec.width = 128;
        spec.height = 64;
        spec.corruptFrames = {1};
        break;
    case Fixture::FrameItems:
        spec.width = 64;
        spec.height = 32;
        spec.frameMeta = {{"slate", "take 7"}};
        spec.meta = {{"reel_id", "B042"}, {"framerate", "23.976"}, {"white_balance_tint", "-2.5"}};
        break;
    case Fixture::Tiny:
        spec.width = 18;
        spec.height = 10;
        spec.frames = 1;
        spec.lossless = false;
        break;
    }
    return spec;
}

const char* fileName(Fixture fixture)
{
    switch (fixture) {
    case Fixture::Chart:
        return "chart.r3d";
    case Fixture::OddChart:
        return "odd.r3d";
    case Fixture::Hdrx:
        return "hdrx.r3d";
    case Fixture::Damaged:
        return "damaged.r3d";
    case Fixture::FrameItems:
        return "items.r3d";
    case Fixture::Tiny:
        return "tiny.r3d";
    }
    return "clip.r3d";
}

} // namespace

void startSdk()
{
    // The static makes InitializeSdk run once, even with several threads calling. Its answer is
    // kept, so after a failed start each later call throws again without a new attempt.
    static const R3DSDK::InitializeStatus status =
        R3DSDK::InitializeSdk(decoderDirectory().c_str(), 0);
    if (status != R3DSDK::ISInitializeOK)
        throw std::runtime_error("InitializeSdk failed with status " + std::to_string(status));
}

const r3dclip::ClipSpec& fixtureSpec(Fixture fixture)
{
    static std::map<Fixture, r3dclip::ClipSpec> specs;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = specs.find(fixture);
    if (it == specs.end())
        it = specs.emplace(fixture, makeSpec(fixture)).first;
    // Adding entries to a std::map does not move the others, so the reference stays good after the
    // lock is released.
    return it->second;
}

const std::string& fixturePath(Fixture fixture)
{
    const r3dclip::ClipSpec& spec = fixtureSpec(fixture);
    FixtureSet& set = fixtures();
    std::lock_guard<std::mutex> lock(set.mutex);
    auto it = set.paths.find(fixture);
    // The path is recorded after writeClip returns, so if that throws, the next call writes the
    // clip again.
    if (it == set.paths.end()) {
        std::string path = set.directory.file(fileName(fixture));
        r3dclip::writeClip(path, spec);
        it = set.paths.emplace(fixture, path).first;
    }
    return it->second;
}

const R3DSDK::Clip& fixtureClip(Fixture fixture)
{
    startSdk();
    // Taken before the lock below, because fixturePath locks the same mutex, which is not
    // recursive.
    const std::string& path = fixturePath(fixture);
    FixtureSet& set = fixtures();
    std::lock_guard<std::mutex> lock(set.mutex);
    auto& clip = set.clips[fixture];
    if (!clip) {
        clip = std::make_unique<R3DSDK::Clip>(path.c_str());
        if (clip->Status() != R3DSDK::LSClipLoaded)
            throw std::runtime_error(path + " does not load: status " +
                                     std::to_string(clip->Status()));
    }
    return *clip;
}

std::string scratchFile(const std::string& name)
{
    return fixtures().directory.file(name);
}

Decoded decode(const R3DSDK::Clip& clip, const DecodeRequest& request)
{
    Decoded d;
    d.pixelType = request.pixelType;
    // The division rounds down: 255x135 at half resolution gives 127x67, and 18x10 at a sixteenth
    // gives 1x0.
    d.width = clip.Width() / modeDivisor(request.mode);
    d.height = clip.Height() / modeDivisor(request.mode);
    d.bytesPerRow = d.width * bytesPerPixel(request.pixelType);
    d.buffer = std::make_shared<Buffer>(d.bytesPerRow * d.height * planeCount(request.pixelType) +
                                            request.extraBytes,
                                        request.fill);
    R3DSDK::VideoDecodeJob job;
    job.Mode = request.mode;
    job.PixelType = request.pixelType;
    job.OutputBuffer = d.buffer->data();
    // The size offered is the packed picture plus extraBytes, without the padding that Buffer
    // allocates behind it.
    job.OutputBufferSize = d.buffer->size();
    job.ImageProcessing = const_cast<R3DSDK::ImageProcessingSettings*>(request.imageProcessing);
    job.HdrProcessing = const_cast<R3DSDK::HdrProcessingSettings*>(request.hdrProcessing);
    job.OutputFrameMetadata = request.frameMetadata;
    // The status is handed back unchecked, so a test can expect a refusal and still look at the
    // buffer.
    d.status = request.track < 0
                   ? clip.DecodeVideoFrame(request.frame, job)
                   : clip.VideoTrackDecodeFrame(std::size_t(request.track), request.frame, job);
    return d;
}

std::vector<std::uint8_t> Decoded::packed() const
{
    const std::uint8_t* p = buffer->data();
    return {p, p + bytesPerRow * height * planeCount(pixelType)};
}

float Decoded::value(std::size_t x, std::size_t y, int c) const
{
    const std::uint8_t* row = buffer->data() + y * bytesPerRow;
    // memcpy reads two bytes in the machine's own order and puts no demand on the pointer's
    // alignment or type.
    auto word = [](const std::uint8_t* p) {
        std::uint16_t w;
        std::memcpy(&w, p, 2);
        return w;
    };
    switch (pixelType) {
    case R3DSDK::PixelType_16Bit_RGB_Planar:
        // Each plane takes height x bytesPerRow bytes, so channel c starts c planes further on, at
        // the same row and column.
        return word(row + std::size_t(c) * height * bytesPerRow + 2 * x) / 65535.0f;
    case R3DSDK::PixelType_16Bit_RGB_Interleaved:
        return word(row + 6 * x + 2 * c) / 65535.0f;
    case R3DSDK::PixelType_HalfFloat_RGB_Interleaved:
    case R3DSDK::PixelType_HalfFloat_RGB_ACES_Int: {
        Imath::half h;
        h.setBits(word(row + 6 * x + 2 * c));
        return float(h);
    }
#if ROZ_STANDIN_SDK_API_84
    case R3DSDK::PixelType_12Bit_BGR_Interleaved:
        return word(row + 6 * x + 2 * (2 - c)) / 4095.0f;
#endif
    case R3DSDK::PixelType_8Bit_BGRA_Interleaved:
        // Blue is stored first, so c is turned round: red (0) is byte 2 and blue (2) is byte 0.
        return row[4 * x + (2 - c)] / 255.0f;
    case R3DSDK::PixelType_8Bit_BGR_Interleaved:
        return row[3 * x + (2 - c)] / 255.0f;
    case R3DSDK::PixelType_10Bit_DPX_MethodB: {
        std::uint32_t w;
        std::memcpy(&w, row + 4 * x, 4);
        // Red sits in the top ten bits, then green and blue: the shifts are 22, 12 and 2, and the
        // lowest two bits are unused.
        return ((w >> (22 - 10 * c)) & 1023u) / 1023.0f;
    }
    }
    return 0;
}

float Decoded::mean(std::size_t x, std::size_t y, int c, int r) const
{
    double sum = 0;
    int n = 0;
    // The square has to lie inside the picture, since value checks no range: x and y at least r,
    // and x + r and y + r below width and height. With r = 1 it averages 9 pixels.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx, ++n)
            sum += value(x + dx, y + dy, c);
    return float(sum / n);
}

Decoded decodeWith(const R3DSDK::Clip& clip, const Change& change, R3DSDK::VideoPixelType type)
{
    R3DSDK::ImageProcessingSettings settings;
    clip.GetDefaultImageProcessingSettings(settings);
    // Runs after the clip's defaults are filled in, so what it sets wins. The request points at
    // the local settings, which live until decode has returned.
    change(settings);
    DecodeRequest request;
    request.pixelType = type;
    request.imageProcessing = &settings;
    return decode(clip, request);
}

} // namespace sdktest
