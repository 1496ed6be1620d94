// Any file through the SDK's clip loader, as the reader uses it: load, the
// clip's description and metadata, the items of its frames, and a quarter
// resolution decode of each frame (each track of an HDRx clip). Only
// statuses may come back: no crash, hang or allocation past the limits.
#include "SdkFuzzSupport.h"

#include <R3DSDK.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Frames decoded per input: enough to reach every frame-dependent path,
// few enough that a clip claiming a million frames stays quick.
const std::size_t kMaxFramesDecoded = 4;
// Quarter-resolution pictures beyond this are not decoded: their buffer
// alone would dominate the run, and size checks are reached without it.
const std::size_t kMaxDecodedPixels = std::size_t(1) << 20;

void readMetadata(const R3DSDK::Clip& clip)
{
    for (std::size_t i = 0; i < clip.MetadataCount(); ++i) {
        const std::string key = clip.MetadataItemKey(i);
        rozfuzz::check(clip.MetadataExists(key.c_str()), "a listed item does not exist: " + key);
        (void)clip.MetadataItemType(i);
        (void)clip.MetadataItemAsString(i);
        (void)clip.MetadataItemAsInt(i);
        (void)clip.MetadataItemAsFloat(i);
        (void)clip.MetadataItemAsInt(key.c_str());
        (void)clip.MetadataItemType(key.c_str());
    }
    // The two items the reader asks for by name, present or not.
    (void)clip.MetadataItemAsInt(R3DSDK::RMD_HDR_MODE);
    (void)clip.MetadataItemAsString(R3DSDK::RMD_SENSOR_NAME);
    (void)clip.MetadataItemAsFloat("no such item");
}

void decodeFrames(const R3DSDK::Clip& clip, R3DSDK::ImageProcessingSettings& settings)
{
    const std::size_t width = clip.Width() / 4, height = clip.Height() / 4;
    if (width * height > kMaxDecodedPixels) {
        return;
    }
    const std::size_t bytes = std::max<std::size_t>(width * 6 * height, 16);
    std::unique_ptr<void, rozfuzz::FreeDeleter> buffer(
        std::aligned_alloc(16, (bytes + 15) / 16 * 16));
    rozfuzz::check(buffer != nullptr, "no memory for a quarter-resolution picture");

    R3DSDK::VideoDecodeJob job;
    job.Mode = R3DSDK::DECODE_QUARTER_RES_GOOD;
    job.PixelType = R3DSDK::PixelType_HalfFloat_RGB_ACES_Int;
    job.OutputBuffer = buffer.get();
    job.OutputBufferSize = bytes;
    job.ImageProcessing = &settings;
    R3DSDK::HdrProcessingSettings hdr;
    job.HdrProcessing = &hdr;

    const std::size_t frames = std::min(clip.VideoFrameCount(), kMaxFramesDecoded);
    for (std::size_t frame = 0; frame <= frames; ++frame) { // one past the end too
        R3DSDK::Metadata items;
        const R3DSDK::DecodeStatus metaStatus = clip.GetFrameMetadata(items, frame);
        rozfuzz::check(rozfuzz::knownDecodeStatus(metaStatus), "unknown frame metadata status");
        for (std::size_t i = 0; i < items.MetadataCount(); ++i) {
            (void)items.MetadataItemKey(i);
            (void)items.MetadataItemAsString(i);
        }
        rozfuzz::check(rozfuzz::knownDecodeStatus(clip.DecodeVideoFrame(frame, job)),
                       "unknown decode status");
        for (std::size_t track = 0; track < clip.VideoTrackCount(); ++track) {
            rozfuzz::check(
                rozfuzz::knownDecodeStatus(clip.VideoTrackDecodeFrame(track, frame, job)),
                "unknown track decode status");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rozfuzz::startSdk();
    const std::string& path = rozfuzz::writeScratchFile(data, size);

    R3DSDK::Clip clip;
    clip.LoadFrom(path.c_str());
    const int status = int(clip.Status());
    rozfuzz::check(status >= R3DSDK::LSClipLoaded && status <= R3DSDK::LSNotInitialized,
                   "unknown load status " + std::to_string(status));
    if (status != R3DSDK::LSClipLoaded) {
        return 0;
    }
    (void)clip.VideoAudioFramerate();
    R3DSDK::ImageProcessingSettings settings;
    clip.GetDefaultImageProcessingSettings(settings);
    readMetadata(clip);
    decodeFrames(clip, settings);
    return 0;
}
