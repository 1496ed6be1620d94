/*
 * Decodes a four-component JPEG 2000 codestream from memory into four 16-bit planes, using
 * OpenJPH. The headers are read and checked first, then the resolution is restricted, the decoder
 * created, and lines are pulled one at a time and copied to the plane of the component they belong
 * to. Both failed checks and exceptions come back as false, possibly after some lines have been
 * written.
 */
#include "Decoders.h"
#include "OpenJphMessages.h"

#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>

#include <algorithm>
#include <exception>

namespace r3dformat {

namespace {
// The codestream must describe exactly the band we expect before OpenJPH
// sizes any buffer from it.
bool geometryMatches(ojph::codestream& cs, std::size_t width, std::size_t rows, int reduce)
{
    ojph::param_siz siz = cs.access_siz();
    const ojph::point extent = siz.get_image_extent();
    const ojph::point offset = siz.get_image_offset();
    if (extent.x != width || extent.y != rows || offset.x != 0 || offset.y != 0 ||
        siz.get_num_components() != 4) {
        return false;
    }
    for (ojph::ui32 c = 0; c < 4; ++c) {
        const ojph::point sub = siz.get_downsampling(c);
        if (siz.get_bit_depth(c) != 16 || siz.is_signed(c) || sub.x != 1 || sub.y != 1) {
            return false;
        }
    }
    // Resolution can be dropped only by whole decompositions: a stream with one cannot serve a
    // reduce of 2.
    return int(cs.access_cod().get_num_decompositions()) >= reduce;
}
} // namespace

bool decodeWithOpenJph(const std::uint8_t* data, std::size_t size, std::size_t width,
                       std::size_t rows, int reduce, const BandPlanes& out)
{
    silenceOpenJph();
    try {
        ojph::mem_infile file;
        file.open(data, size);
        ojph::codestream cs;
        cs.read_headers(&file);
        if (!geometryMatches(cs, width, rows, reduce)) {
            return false;
        }
        // Skips the finest levels both in reading and in reconstruction. This and the planar
        // setting must come before create, which allocates for them.
        cs.restrict_input_resolution(ojph::ui32(reduce), ojph::ui32(reduce));
        cs.set_planar(true);
        cs.create();
        const std::size_t w = ClipFile::reducedSize(width, reduce);
        const std::size_t h = ClipFile::reducedSize(rows, reduce);
        ojph::param_siz siz = cs.access_siz();
        for (ojph::ui32 c = 0; c < 4; ++c) {
            if (siz.get_recon_width(c) != w || siz.get_recon_height(c) != h) {
                return false;
            }
        }
        // The next row of each component. Counting them separately lets the copy follow whatever
        // component order pull reports.
        std::size_t rowOf[4] = {0, 0, 0, 0};
        for (std::size_t n = 0; n < 4 * h; ++n) {
            ojph::ui32 c = 0;
            const ojph::line_buf* line = cs.pull(c);
            // c is tested before it indexes rowOf, and the row test stops a component from running
            // past its plane.
            if (line == nullptr || c >= 4 || rowOf[c] >= h) {
                return false;
            }
            std::uint16_t* dst = out.plane[c] + rowOf[c]++ * out.stride;
            const ojph::si32* src = line->i32;
            for (std::size_t x = 0; x < w; ++x) {
                dst[x] = std::uint16_t(std::clamp<ojph::si32>(src[x], 0, 65535));
            }
        }
        cs.close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace r3dformat
