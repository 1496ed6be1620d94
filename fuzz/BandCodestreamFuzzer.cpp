// Any bytes as a coded band, straight to the band decoder with the
// geometry the container would give it; decoded at every reduction. The
// first byte chooses the geometry (those of the seed bands, cut from real
// r3dclip clips, and a few more) and, in its high bit, whether the levels'
// CRCs are left as they are or made right first, so that most inputs get
// past them to the decompressor and the wavelet; the rest is the band.
// Refusal or a picture are both fine: no abort, hang, read outside the
// bytes or undefined behaviour.
#include "FuzzSupport.h"

#include <r3dformat/BandCodec.h>
#include <r3dformat/Clip.h>

#include <vector>

namespace {

struct Geometry
{
    std::size_t width, rows;
    std::uint32_t levels;
};
// Plane width, band rows and levels as the writer's geometry makes them.
const Geometry kGeometries[] = {
    {32, 64, 5}, {32, 4, 5}, {100, 35, 5}, {2, 1, 1}, {1024, 64, 5}, {9, 40, 4},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const Geometry& g =
        kGeometries[(data[0] & 0x7f) % (sizeof kGeometries / sizeof kGeometries[0])];
    std::vector<std::uint8_t> band(data + 1, data + size);
    if ((data[0] & 0x80) == 0) {
        r3dformat::resealBand(band.data(), band.size(), g.levels);
    }
    static r3dformat::DecodeWorkspace workspace;
    std::vector<std::uint16_t> samples(4 * g.width * g.rows);
    for (int reduce = 0; reduce <= int(g.levels); ++reduce) {
        const std::size_t w = r3dformat::ClipFile::reducedSize(g.width, reduce);
        const std::size_t rows = r3dformat::ClipFile::reducedSize(g.rows, reduce);
        std::uint16_t* p = samples.data();
        const r3dformat::BandPlanes out{
            {p, p + w * rows, p + 2 * w * rows, p + 3 * w * rows}, w, rows, w};
        (void)r3dformat::decodeCodedBand(band.data(), band.size(), g.width, g.rows, g.levels,
                                         reduce, out, workspace);
    }
    return 0;
}
