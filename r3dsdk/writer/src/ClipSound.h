// The sound of a synthetic clip as stored: 32-bit big-endian words,
// interleaved by channel, as RED's SDK hands camera sound out.
#pragma once

#include "r3dclip/ClipSpec.h"

#include <cstdint>
#include <vector>

namespace r3dclip {

inline constexpr int kSampleRate = 48000;

// Channels 1 to spec.audioChannels, as RED's channel_mask says them.
std::uint32_t audioChannelMask(const ClipSpec& spec);

// The words of samples [first, first + count) of every channel: 24-bit
// codes in the top of each word, or floats.
std::vector<std::uint8_t> audioWords(const ClipSpec& spec, std::int64_t first, std::int64_t count);

} // namespace r3dclip
