// A creative LUT's .cube, any bytes, as a camera card may bring one: the
// parse refuses it with a reason or reads a LUT whose every entry is finite,
// and applying that LUT to any input, edges and NaN included, gives values
// among its entries' (tetrahedral interpolation only mixes them).
#include "FuzzSupport.h"

#include <r3dimaging/CubeLut.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const r3dimaging::CubeLut::ReadResult read = r3dimaging::CubeLut::parse(text);
    if (!read.lut) {
        rozfuzz::check(!read.error.empty(), "a refusal without a reason");
        return 0;
    }
    const r3dimaging::CubeLut& lut = *read.lut;
    const int n = lut.size();
    rozfuzz::check(n >= r3dimaging::CubeLut::kMinSize && n <= r3dimaging::CubeLut::kMaxSize,
                   "a size outside 2..256");
    std::array<float, 3> lo, hi;
    lo.fill(std::numeric_limits<float>::infinity());
    hi.fill(-std::numeric_limits<float>::infinity());
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                const std::array<float, 3> e = lut.entry(r, g, b);
                for (int c = 0; c < 3; ++c) {
                    rozfuzz::check(std::isfinite(e[c]), "an entry that is not finite");
                    lo[c] = std::min(lo[c], e[c]);
                    hi[c] = std::max(hi[c], e[c]);
                }
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        rozfuzz::check(lut.domainMax()[c] > lut.domainMin()[c], "an empty domain");
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    float samples[] = {0,    0,   0,   1,   1, 1,  0.5f,  0.25f, 0.75f,
                       -inf, inf, nan, nan, 2, -1, 1e30f, -0.0f, 0.999999f};
    lut.apply(samples, std::size(samples) / 3);
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        const int c = int(i % 3);
        // Weights summing to 1 carry some rounding.
        const float slack = 1e-5f * std::max({1.0f, std::abs(lo[c]), std::abs(hi[c])});
        rozfuzz::check(samples[i] >= lo[c] - slack && samples[i] <= hi[c] + slack,
                       "an output outside the entries' range");
    }
    return 0;
}
