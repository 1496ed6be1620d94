// The sound a synthetic clip records: made for checking, so that a test can
// tell every channel, every sample and the frame of each clap.
#include "ClipSound.h"

#include "ClipMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace r3dclip {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A tone a channel: 500, 750, 1000 and 1250 Hz at a quarter of full scale.
constexpr double kToneHz[4] = {500, 750, 1000, 1250};
constexpr double kToneLevel = 0.25;
// A clap: a 3 kHz burst as long as its frame, at 0.9 of full scale, or
// twice full scale in float sound, which has the headroom.
constexpr double kClickHz = 3000;
constexpr double kClickLevel = 0.9;
constexpr double kFloatClickLevel = 2.0;
constexpr double kFullScale24 = 8388607.0; // 2^23 - 1

bool inClick(const ClipSpec& spec, std::int64_t sample)
{
    for (int frame : spec.audioClicks) {
        if (sample >= audioFrameStart(spec, frame) && sample < audioFrameStart(spec, frame + 1)) {
            return true;
        }
    }
    return false;
}

void storeBigEndian(std::uint8_t* out, std::uint32_t word)
{
    out[0] = std::uint8_t(word >> 24);
    out[1] = std::uint8_t(word >> 16);
    out[2] = std::uint8_t(word >> 8);
    out[3] = std::uint8_t(word);
}

} // namespace

std::int64_t audioFrameStart(const ClipSpec& spec, std::int64_t frame)
{
    const Fraction rate = rateOf(spec.fps);
    // floor(frame * 48000 * den / num), exactly; frames are at most a million.
    const std::int64_t scaled = frame * std::int64_t(kSampleRate) * rate.denominator;
    const std::int64_t q = scaled / rate.numerator;
    return scaled % rate.numerator < 0 ? q - 1 : q;
}

double audioSignal(const ClipSpec& spec, int channel, std::int64_t sample)
{
    const double t = double(sample) / kSampleRate;
    if (inClick(spec, sample)) {
        const double level = spec.floatAudio ? kFloatClickLevel : kClickLevel;
        return level * std::sin(2 * kPi * kClickHz * t);
    }
    return kToneLevel * std::sin(2 * kPi * kToneHz[channel % 4] * t);
}

std::uint32_t audioChannelMask(const ClipSpec& spec)
{
    return spec.audioChannels > 0 ? (1u << spec.audioChannels) - 1 : 0;
}

std::vector<std::uint8_t> audioWords(const ClipSpec& spec, std::int64_t first, std::int64_t count)
{
    const int channels = spec.audioChannels;
    std::vector<std::uint8_t> words(std::size_t(count) * std::size_t(channels) * 4);
    std::uint8_t* out = words.data();
    for (std::int64_t n = first; n < first + count; ++n) {
        for (int c = 0; c < channels; ++c, out += 4) {
            const double value = audioSignal(spec, c, n);
            if (spec.floatAudio) {
                const float f = float(value);
                std::uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                storeBigEndian(out, bits);
            } else {
                const double code =
                    std::clamp(std::round(value * kFullScale24), -kFullScale24 - 1, kFullScale24);
                storeBigEndian(out, std::uint32_t(std::int32_t(code) * 256));
            }
        }
    }
    return words;
}

} // namespace r3dclip
