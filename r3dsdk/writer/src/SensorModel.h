// What a photosite records for the scene-linear light reaching it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace r3dclip {

struct SensorModel
{
    float black = 256, white = 65000, whiteLinear = 16.0f;
    // 2^(recorded exposure compensation) times the track's gain (1 for
    // track 0, 2^-hdrStops for track 1 of an HDRx clip).
    float gain = 1.0f;

    std::uint16_t code(float scene) const
    {
        const float v = scene * gain;
        const float c = black + std::nearbyint(v / whiteLinear * (white - black));
        // The sensor clips at its white level.
        return std::uint16_t(std::clamp(c, 0.0f, std::min(65535.0f, white)));
    }
};

} // namespace r3dclip
