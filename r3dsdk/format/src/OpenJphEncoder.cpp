#include "r3dformat/BandCodec.h"

#include "OpenJphMessages.h"

#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace r3dformat {

float quantisationStep(int quality)
{
    // Quality 1 is a step of 1/16 of the range (4096 codes), quality 90
    // about 2 codes: clean even in the shadows of linear raw data.
    const int q = std::clamp(quality, 1, 100);
    return std::exp2(-4.0f - float(q - 1) / 8.0f);
}

std::vector<std::uint8_t> encodeCodestream(const BandSource& band, const CodingOptions& options)
{
    if (band.width == 0 || band.rows == 0 || band.stride < band.width) {
        throw std::runtime_error("cannot code an empty band");
    }
    silenceOpenJph();
    // OpenJPH 0.9.0's irreversible path shifts the level of a codestream no
    // taller than 2^levels (a short last band, a tiny clip): such bands are
    // coded reversibly, which costs a few bytes and nothing else.
    const bool reversible = options.lossless || band.rows <= (std::size_t(1) << options.levels);
    try {
        ojph::codestream cs;
        ojph::param_siz siz = cs.access_siz();
        siz.set_image_extent(ojph::point(ojph::ui32(band.width), ojph::ui32(band.rows)));
        siz.set_image_offset(ojph::point(0, 0));
        siz.set_tile_size(ojph::size(ojph::ui32(band.width), ojph::ui32(band.rows)));
        siz.set_tile_offset(ojph::point(0, 0));
        siz.set_num_components(4);
        for (ojph::ui32 c = 0; c < 4; ++c) {
            siz.set_component(c, ojph::point(1, 1), 16, false);
        }
        ojph::param_cod cod = cs.access_cod();
        cod.set_num_decomposition(options.levels);
        cod.set_block_dims(64, 64);
        cod.set_progression_order("RPCL");
        cod.set_color_transform(false);
        cod.set_reversible(reversible);
        if (!reversible) {
            cs.access_qcd().set_irrev_quant(quantisationStep(options.quality));
        }
        cs.set_planar(true);

        ojph::mem_outfile file;
        file.open();
        cs.write_headers(&file);
        ojph::ui32 component = 0;
        ojph::line_buf* line = cs.exchange(nullptr, component);
        std::size_t rowOf[4] = {0, 0, 0, 0};
        for (std::size_t n = 0; n < 4 * band.rows; ++n) {
            const std::uint16_t* src = band.plane[component] + rowOf[component]++ * band.stride;
            ojph::si32* dst = line->i32;
            for (std::size_t x = 0; x < band.width; ++x) {
                dst[x] = src[x];
            }
            line = cs.exchange(line, component);
        }
        cs.flush();
        // close() frees the memory file's buffer: take the bytes first.
        const auto* data = file.get_data();
        std::vector<std::uint8_t> out(data, data + file.tell());
        cs.close();
        return out;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("band coding failed: ") + e.what());
    }
}

} // namespace r3dformat
