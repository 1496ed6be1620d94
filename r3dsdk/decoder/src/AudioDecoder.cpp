/*
 * Each call checks its arguments in a fixed order, has the container read the stored words
 * straight into the caller's buffer, and converts them there only when a float clip is asked for
 * integers. Samples keep four bytes either way, so the conversion needs no second buffer and
 * changes no size. audioInfoOf reports sizes and gains that match these calls: its largest block
 * size is one checkRequest accepts, and its gains are the ones toInt24 applies. The functions keep
 * no state between calls.
 */
#include "AudioDecoder.h"

#include "DecoderClip.h"

#include <R3DSDK.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace r3dsdk_detail {

namespace {

// RED's rule for the buffers of the sound calls.
constexpr std::size_t kAudioAlignment = 512;
constexpr double kFullScale24 = 8388607.0; // 2^23 - 1

// Rounds up to a whole number of 512-byte units: 1 and 512 give 512, 513 gives 1024, and 0 stays
// 0.
std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + kAudioAlignment - 1) / kAudioAlignment * kAudioAlignment;
}

bool isFloat(const r3dformat::AudioLayout& audio)
{
    return audio.format == r3dformat::AudioFormat::Float32;
}

// A channel whose float peak is above full scale is brought down to it.
float conversionGain(float peak)
{
    // A peak of 2.0 gives a gain of 0.5. Quieter channels are not raised, and a NaN peak fails the
    // comparison and gives 1.
    return peak > 1.0f ? 1.0f / peak : 1.0f;
}

std::uint32_t loadBigEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void storeBigEndian(std::uint8_t* p, std::uint32_t word)
{
    p[0] = std::uint8_t(word >> 24);
    p[1] = std::uint8_t(word >> 16);
    p[2] = std::uint8_t(word >> 8);
    p[3] = std::uint8_t(word);
}

// Float words to 24-bit ones, in place, each channel by its default gain.
void toInt24(std::uint8_t* words, std::size_t count, const r3dformat::AudioLayout& audio)
{
    const std::uint32_t channels = audio.channelCount();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* w = words + 4 * i;
        // The word is put in host order before its bits are copied into a float; the stored bytes
        // are big-endian.
        const std::uint32_t bits = loadBigEndian(w);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // Channels are interleaved, so the index modulo the channel count picks the peak. This
        // holds only if words starts at the first channel.
        const double scaled = double(value) * conversionGain(audio.peaks[i % channels]);
        // NaN becomes silence, since clamp would let it through and its conversion to an integer
        // is undefined. Clamping also comes before that conversion: 1.0 gives 8388607, and
        // anything that rounds below -8388608 stops there.
        const double code = std::isnan(scaled) ? 0.0
                                               : std::clamp(std::round(scaled * kFullScale24),
                                                            -kFullScale24 - 1, kFullScale24);
        // The 24-bit code sits in the upper three bytes with a zero byte last: 1.0 is stored as 7F
        // FF FF 00. The cast to unsigned comes before the shift, which then drops the extra sign
        // bits of a negative code.
        storeBigEndian(w, std::uint32_t(std::int32_t(code)) << 8);
    }
}

// The checks every sound call makes, in this order: the kind of samples
// asked of the clip, then the buffer.
int checkRequest(const r3dformat::AudioLayout& audio, bool asFloat, const void* buffer,
                 std::size_t bufferSize)
{
    // Only this direction is refused: integer sound is not turned into float, while float sound
    // can be had as integers.
    if (asFloat && !isFloat(audio)) {
        return R3DSDK::DSUnsupportedClipFormat;
    }
    // Both the address and the size must be multiples of 512, and a size of 0 is refused too.
    if (!buffer || reinterpret_cast<std::uintptr_t>(buffer) % kAudioAlignment != 0 ||
        bufferSize == 0 || bufferSize % kAudioAlignment != 0) {
        return R3DSDK::DSOutputBufferInvalid;
    }
    return R3DSDK::DSDecodeOK;
}

} // namespace

R3DDecoderAudioInfo audioInfoOf(const r3dformat::ClipFile& file)
{
    const r3dformat::AudioLayout& audio = file.header().audio;
    R3DDecoderAudioInfo info{};
    info.channelCount = audio.channelCount();
    info.channelMask = audio.channelMask;
    info.isFloat = isFloat(audio);
    info.sampleRate = audio.sampleRate;
    info.sampleCount = audio.sampleCount;
    info.blockCount = audio.blockCount;
    // A block whose info cannot be had is passed over, so the result covers the readable ones and
    // is 0 when there are none.
    std::size_t largest = 0;
    for (std::size_t b = 0; b < audio.blockCount; ++b) {
        r3dformat::ClipFile::AudioBlockInfo block{};
        if (file.audioBlockInfo(b, block) == r3dformat::FrameStatus::Ok) {
            largest = std::max<std::size_t>(largest, block.bytes);
        }
    }
    // Rounded up so that a buffer of exactly this size passes checkRequest.
    info.maxBlockBytes = roundedUp(largest);
    for (std::size_t c = 0; c < 4; ++c) {
        info.peaks[c] = info.isFloat ? audio.peaks[c] : 0.0f;
        info.gains[c] = info.isFloat ? conversionGain(audio.peaks[c]) : 1.0f;
    }
    return info;
}

// bufferSize holds the buffer's capacity on entry and the block's size in bytes on success; on
// failure it is left as it was.
int decodeAudioBlock(const r3dformat::ClipFile& file, std::size_t block, bool asFloat, void* buffer,
                     std::size_t* bufferSize)
{
    const r3dformat::AudioLayout& audio = file.header().audio;
    if (!bufferSize) {
        return R3DSDK::DSInvalidParameter;
    }
    if (const int status = checkRequest(audio, asFloat, buffer, *bufferSize)) {
        return status;
    }
    r3dformat::ClipFile::AudioBlockInfo info{};
    if (file.audioBlockInfo(block, info) != r3dformat::FrameStatus::Ok) {
        return R3DSDK::DSRequestOutOfRange;
    }
    // Tested before the read, which is not told the buffer's capacity.
    if (info.bytes > *bufferSize) {
        return R3DSDK::DSOutputBufferInvalid;
    }
    auto* words = static_cast<std::uint8_t*>(buffer);
    if (const auto status = file.readAudioBlock(block, words);
        status != r3dformat::FrameStatus::Ok) {
        return toDecodeStatus(status);
    }
    if (isFloat(audio) && !asFloat) {
        toInt24(words, info.bytes / 4, audio);
    }
    *bufferSize = info.bytes;
    return R3DSDK::DSDecodeOK;
}

int decodeAudio(const r3dformat::ClipFile& file, std::uint64_t firstSample, std::size_t* samples,
                bool asFloat, void* buffer, std::size_t bufferSize)
{
    const r3dformat::AudioLayout& audio = file.header().audio;
    if (!samples) {
        return R3DSDK::DSInvalidParameter;
    }
    // The request is saved before the count is zeroed, so that every failure from here on reports
    // 0 samples.
    const std::size_t wanted = *samples;
    *samples = 0;
    if (const int status = checkRequest(audio, asFloat, buffer, bufferSize)) {
        return status;
    }
    if (firstSample >= audio.sampleCount) {
        return R3DSDK::DSRequestOutOfRange;
    }
    // Cut at the end of the sound: 200 samples asked for at 900 of 1000 give 100. The range check
    // above keeps the subtraction from wrapping.
    const std::size_t count =
        std::size_t(std::min<std::uint64_t>(wanted, audio.sampleCount - firstSample));
    const std::size_t frameBytes = audio.frameBytes();
    // Dividing the capacity avoids the overflow that count * frameBytes could have with a huge
    // request.
    if (count > bufferSize / frameBytes) {
        return R3DSDK::DSOutputBufferInvalid;
    }
    auto* words = static_cast<std::uint8_t*>(buffer);
    if (const auto status = file.readAudio(firstSample, count, words);
        status != r3dformat::FrameStatus::Ok) {
        return toDecodeStatus(status);
    }
    if (isFloat(audio) && !asFloat) {
        // One sample here spans all channels, so the word count is count times the channels.
        toInt24(words, count * audio.channelCount(), audio);
    }
    *samples = count;
    return R3DSDK::DSDecodeOK;
}

} // namespace r3dsdk_detail
