// Shared pieces of the SDK tests: where the decoder module is, temporary
// directories, fixture clips written once per test process, and output
// buffers with the alignment the SDK demands.
#pragma once

#include <R3DSDK.h>
#include <r3dclip/ClipSpec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdktest {

// The directory the build puts REDR3D-x64.so in.
inline std::string decoderDirectory()
{
    return R3D_DECODER_DIR;
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDirectory
{
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

void writeText(const std::string& path, const std::string& text);

// Memory aligned to 64 bytes, filled with a marker byte so that tests can
// see what a decode did not write.
class Buffer
{
  public:
    explicit Buffer(std::size_t size, std::uint8_t fill = 0xA5);
    std::uint8_t* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::vector<std::uint8_t> bytes() const { return {data(), data() + m_size}; }

  private:
    struct Free
    {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> m_data;
    std::size_t m_size;
};

// Picture size a mode gives for a clip, and bytes of one packed pixel (per
// plane for the planar type).
std::size_t modeDivisor(R3DSDK::VideoDecodeMode mode);
std::size_t bytesPerPixel(R3DSDK::VideoPixelType type);
unsigned planeCount(R3DSDK::VideoPixelType type);

// The modes and pixel types of the API shape the stand-in is built in: the
// 8.4 shape also has those that RED's later SDKs dropped.
inline constexpr R3DSDK::VideoDecodeMode kModes[] = {
    R3DSDK::DECODE_FULL_RES_PREMIUM,  R3DSDK::DECODE_HALF_RES_PREMIUM,
    R3DSDK::DECODE_HALF_RES_GOOD,     R3DSDK::DECODE_QUARTER_RES_GOOD,
    R3DSDK::DECODE_EIGHT_RES_GOOD,    R3DSDK::DECODE_SIXTEENTH_RES_GOOD,
#if ROZ_STANDIN_SDK_API_84
    R3DSDK::DECODE_ROCKET_CUSTOM_RES,
#endif
};

inline constexpr R3DSDK::VideoPixelType kPixelTypes[] = {
    R3DSDK::PixelType_16Bit_RGB_Planar,       R3DSDK::PixelType_16Bit_RGB_Interleaved,
    R3DSDK::PixelType_8Bit_BGRA_Interleaved,  R3DSDK::PixelType_10Bit_DPX_MethodB,
    R3DSDK::PixelType_8Bit_BGR_Interleaved,   R3DSDK::PixelType_HalfFloat_RGB_Interleaved,
    R3DSDK::PixelType_HalfFloat_RGB_ACES_Int,
#if ROZ_STANDIN_SDK_API_84
    R3DSDK::PixelType_12Bit_BGR_Interleaved,
#endif
};

// The numbers of the mode and the pixel type that RED's SDK dropped in 8.6
// and 8.5, which the 8.4 shape decodes and the later shape refuses.
inline constexpr std::uint32_t kRocketMode = 0x44524352;    // 'DRCR'
inline constexpr std::uint32_t kTwelveBitType = 0x42523132; // 'BR12'

std::string fourCc(std::uint32_t code);

// The clips the decode tests share. Each is written on first use into one
// temporary directory of the test process.
enum class Fixture
{
    Chart,      // 256x136, lossless chart, 3 frames
    OddChart,   // 255x135, lossy chart, 2 frames: odd sizes everywhere
    Hdrx,       // 256x136, lossless chart, two tracks 3 stops apart, 2 frames
    Damaged,    // 128x64, 3 frames, frame 1's coded data damaged
    FrameItems, // 64x32, 3 frames, a fixed frame item and an overridden clip item
    Tiny,       // 18x10, lossy: fewer wavelet levels, sizes that round to 0
};
const r3dclip::ClipSpec& fixtureSpec(Fixture fixture);
const std::string& fixturePath(Fixture fixture);
// Starts the SDK from decoderDirectory() on first use; it stays up for the
// rest of the process. SDK objects may be made only once it has started.
void startSdk();
// The fixture loaded through the SDK, which is started on first use.
const R3DSDK::Clip& fixtureClip(Fixture fixture);
// A file in the fixtures' directory.
std::string scratchFile(const std::string& name);

// One decode, described by what varies between tests.
struct DecodeRequest
{
    R3DSDK::VideoDecodeMode mode = R3DSDK::DECODE_HALF_RES_GOOD;
    R3DSDK::VideoPixelType pixelType = R3DSDK::PixelType_16Bit_RGB_Interleaved;
    const R3DSDK::ImageProcessingSettings* imageProcessing = nullptr;
    const R3DSDK::HdrProcessingSettings* hdrProcessing = nullptr;
    int track = -1; // -1: DecodeVideoFrame, otherwise VideoTrackDecodeFrame
    std::size_t frame = 0;
    std::size_t extraBytes = 0; // buffer beyond the packed picture, offered to the decode
    std::uint8_t fill = 0xA5;
    R3DSDK::Metadata* frameMetadata = nullptr; // the job's OutputFrameMetadata
};

// Rows are packed: a row is width x bytesPerPixel, planes follow each other.
struct Decoded
{
    R3DSDK::DecodeStatus status = R3DSDK::DSDecodeOK;
    std::size_t width = 0, height = 0, bytesPerRow = 0;
    R3DSDK::VideoPixelType pixelType = R3DSDK::PixelType_16Bit_RGB_Interleaved;
    std::shared_ptr<Buffer> buffer;

    // The picture's bytes: every row of every plane.
    std::vector<std::uint8_t> packed() const;
    // Channel c (0 R, 1 G, 2 B) of pixel (x, y) as a number: integer codes
    // scaled to [0, 1], half floats as they are.
    float value(std::size_t x, std::size_t y, int c) const;
    // The mean of value over the square of side 2r+1 around (x, y).
    float mean(std::size_t x, std::size_t y, int c, int r = 1) const;
};

Decoded decode(const R3DSDK::Clip& clip, const DecodeRequest& request);

// A change of a clip's default settings.
using Change = std::function<void(R3DSDK::ImageProcessingSettings&)>;

// The frame 0 of clip at half resolution, decoded with its default settings
// after change.
Decoded decodeWith(const R3DSDK::Clip& clip, const Change& change,
                   R3DSDK::VideoPixelType type = R3DSDK::PixelType_16Bit_RGB_Interleaved);

} // namespace sdktest
