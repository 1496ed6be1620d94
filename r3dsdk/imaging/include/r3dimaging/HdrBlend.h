// Blending the two tracks of an HDRx clip into one picture, in scene-linear
// light. Both inputs are interleaved RGB floats of `pixels` pixels; track1 is
// already brought up by 2^hdrStops, so both tracks show the same scene level.
#pragma once

#include <cstddef>

namespace r3dimaging {

// Linear mix: out = w0 * track0 + (1 - w0) * track1 with w0 = (1 + bias) / 2.
// bias is limited to [-1, 1]; +1 gives track 0 exactly, -1 track 1 exactly.
// out may alias track0 or track1.
void blendSimple(const float* track0, const float* track1, std::size_t pixels, float bias,
                 float* out);

// Highlight-aware blend: takes track 1 where track 0 nears its clip level.
// Per pixel, m = max(R, G, B) of track 0 / clipLinear and
//   w1 = smoothstep(c - 0.1, c + 0.1, m), c = 0.7 + 0.15 * bias (bias in [-1, 1]),
//   out = (1 - w1) * track0 + w1 * track1.
// Whatever the bias, track 0 is kept as it is below 0.45 of clip and track 1
// taken as it is from 0.95 of clip up (so everywhere track 0 clipped); a
// positive bias keeps track 0 further up, a negative one hands over earlier.
// out may alias track0 or track1.
void blendMagicMotion(const float* track0, const float* track1, std::size_t pixels, float bias,
                      float clipLinear, float* out);

// The track-1 weight of blendMagicMotion for a track-0 level m (relative to clip).
float magicMotionWeight(float m, float bias);

} // namespace r3dimaging
