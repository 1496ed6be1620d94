// One part of a clip in three parts replaced by any bytes, and the clip
// loaded through the SDK from any of its parts: the parts' checks (place,
// identity, a last part cut short), then every frame's items, a decode of
// each, the markers and the whole sound through both sound calls. Only
// statuses may come back.
//
// An input is: byte 0, the part replaced (its value mod 3, plus 1); byte 1,
// the part loaded, likewise; then the bytes of the replacing file.
#include "SdkFuzzSupport.h"

#include <R3DSDK.h>
#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Follows from the fixture's 6 frames at 2 a part, so a change to either number there has to be
// matched here.
constexpr std::uint32_t kParts = 3;
constexpr std::size_t kAudioAlignment = 512;

// The clip the inputs break, written once: 6 frames with two channels of
// sound at 96 fps (500 samples a frame), markers in every part.
const std::vector<std::vector<char>>& fixtureParts()
{
    // Built on the first call and kept in memory, so later inputs copy these bytes instead of
    // writing the clip again.
    static const std::vector<std::vector<char>> parts = [] {
        r3dclip::ClipSpec spec;
        spec.width = 64;
        spec.height = 34;
        spec.frames = 6;
        spec.fps = 96;
        spec.partFrames = 2;
        spec.audioChannels = 2;
        spec.audioClicks = {3};
        // Frames count from 0 and each part holds two, so the marker from 1 to 4 starts in the
        // first part and ends in the third.
        spec.markers = {{true, 1, 1}, {false, 1, 4}, {true, 5, 5}};
        const std::string first = rozfuzz::scratchDir() + "/fixture/A001_C001_0514AB_001.R3D";
        fs::create_directories(fs::path(first).parent_path());
        r3dclip::writeClip(first, spec);
        std::vector<std::vector<char>> bytes;
        for (std::uint32_t p = 1; p <= kParts; ++p) {
            std::ifstream in(r3dformat::partPathOf(first, p), std::ios::binary);
            bytes.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
        return bytes;
    }();
    return parts;
}

// Reads the sound twice through one buffer, first block by block and then in runs addressed by
// sample number. The largest block size sets the buffer, and so the length of the runs.
void readSound(const R3DSDK::Clip& clip)
{
    std::size_t largest = 0;
    const std::size_t blocks = clip.AudioBlockCountAndSize(&largest);
    rozfuzz::check(largest % kAudioAlignment == 0, "a block size that is not a multiple of 512");
    // Stays a multiple of 512, as aligned_alloc needs, because the check above has passed. A clip
    // without sound reports 0 and still gets 512 + 512 = 1024 bytes for the calls below.
    const std::size_t bytes = std::max<std::size_t>(largest, kAudioAlignment) + kAudioAlignment;
    std::unique_ptr<void, rozfuzz::FreeDeleter> buffer(std::aligned_alloc(kAudioAlignment, bytes));
    rozfuzz::check(buffer != nullptr, "no memory for a sound block");
    for (std::size_t block = 0; block <= blocks; ++block) { // one past the end too
        // Goes in as the room in the buffer and is compared as the block's size after the call, so
        // it is set afresh for each block.
        std::size_t size = bytes;
        const R3DSDK::DecodeStatus status = clip.DecodeAudioBlock(block, buffer.get(), &size);
        rozfuzz::check(rozfuzz::knownDecodeStatus(status), "unknown sound block status");
        rozfuzz::check(status != R3DSDK::DSDecodeOK || size <= largest, "a block past its size");
    }
    const std::size_t channels = clip.AudioChannelCount();
    const unsigned long long samples = clip.AudioSampleCount();
    if (channels == 0) {
        return;
    }
    // Samples per channel that fit at 4 bytes each: 1024 bytes and two channels give 128.
    const std::size_t chunk = bytes / (4 * channels);
    unsigned long long read = 0;
    // The bound is inclusive, so a start at the very end is tried when the chunk divides the
    // total: 1000 samples in chunks of 250 end with a request at 1000. A clip of no samples still
    // gets one request.
    for (unsigned long long start = 0; start <= samples; start += chunk) {
        std::size_t count = chunk;
        const R3DSDK::DecodeStatus status =
            clip.DecodeAudio(start, &count, buffer.get(), chunk * 4 * channels);
        rozfuzz::check(rozfuzz::knownDecodeStatus(status), "unknown sound status");
        if (status == R3DSDK::DSDecodeOK) {
            // Success has to bring at least one sample, so a request at the end of the sound must
            // answer with another status.
            rozfuzz::check(count <= chunk && count > 0, "more or no samples than asked for");
            read += count;
        }
    }
    // The start moves on by a whole chunk even after a short read, so no sample is asked for twice
    // and the sum cannot rightly pass the total.
    rozfuzz::check(read <= samples, "more sound than the clip holds");
}

void decodeFrames(const R3DSDK::Clip& clip)
{
    const std::size_t width = clip.Width() / 4, height = clip.Height() / 4;
    // Three half floats make 6 bytes a pixel. The fixture's 64x34 becomes 16x8 and needs 768
    // bytes; the floor of 16 keeps the allocation from being empty when a side divides to 0.
    const std::size_t bytes = std::max<std::size_t>(width * height * 6, 16);
    std::unique_ptr<void, rozfuzz::FreeDeleter> buffer(
        std::aligned_alloc(16, (bytes + 15) / 16 * 16));
    rozfuzz::check(buffer != nullptr, "no memory for a picture");
    R3DSDK::VideoDecodeJob job;
    job.Mode = R3DSDK::DECODE_QUARTER_RES_GOOD;
    job.PixelType = R3DSDK::PixelType_HalfFloat_RGB_ACES_Int;
    job.OutputBuffer = buffer.get();
    job.OutputBufferSize = bytes;
    R3DSDK::Metadata items;
    // Has each decode hand back the frame's items as well, into one object used again for all
    // frames.
    job.OutputFrameMetadata = &items;
    // Runs one past the last frame, which must also give a known status.
    for (std::size_t frame = 0; frame <= clip.VideoFrameCount(); ++frame) {
        rozfuzz::check(rozfuzz::knownDecodeStatus(clip.DecodeVideoFrame(frame, job)),
                       "unknown decode status");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Both choosing bytes are needed, but nothing has to follow them: an input of two bytes
    // replaces the part with an empty file.
    if (size < 2) {
        return 0;
    }
    rozfuzz::startSdk();
    const std::vector<std::vector<char>>& fixture = fixtureParts();
    const std::uint32_t replaced = data[0] % kParts + 1;
    const std::uint32_t loaded = data[1] % kParts + 1;
    const std::string first = rozfuzz::scratchDir() + "/clip/A001_C001_0514AB_001.R3D";
    fs::create_directories(fs::path(first).parent_path());
    // All three parts are written again for each input, since the one before left its own
    // replacement behind. Each stream closes at the end of its turn, so the files are complete
    // before the clip loads.
    for (std::uint32_t p = 1; p <= kParts; ++p) {
        std::ofstream out(r3dformat::partPathOf(first, p), std::ios::binary | std::ios::trunc);
        if (p == replaced) {
            out.write(reinterpret_cast<const char*>(data + 2), std::streamsize(size - 2));
        } else {
            out.write(fixture[p - 1].data(), std::streamsize(fixture[p - 1].size()));
        }
    }

    R3DSDK::Clip clip(r3dformat::partPathOf(first, loaded).c_str());
    const int status = int(clip.Status());
    rozfuzz::check(status >= R3DSDK::LSClipLoaded && status <= R3DSDK::LSNotInitialized,
                   "unknown load status " + std::to_string(status));
    if (status != R3DSDK::LSClipLoaded) {
        return 0;
    }
    // The fixture's own frame count: a replacing file must not make the clip longer.
    rozfuzz::check(clip.VideoFrameCount() <= 6, "more frames than the parts hold");
    std::string path;
    for (std::size_t i = 0; i <= clip.FileListCount(); ++i) {
        (void)clip.FileList(i, path);
    }
    R3DSDK::Marker marker;
    for (std::size_t i = 0; i < clip.MarkerCount(); ++i) {
        rozfuzz::check(clip.GetMarker(i, marker), "a listed marker is missing");
        rozfuzz::check(marker.StartFrameNumber <= marker.EndFrameNumber &&
                           marker.EndFrameNumber < clip.VideoFrameCount(),
                       "a marker outside the clip");
    }
    decodeFrames(clip);
    readSound(clip);
    return 0;
}
