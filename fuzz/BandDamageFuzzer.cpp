// Damage that the CRC gate does not stop: the fuzzer's bytes are edits to
// the coded bands of a real clip (heads and coded levels alike), after
// which every changed band's level CRCs are made right again in its head
// and its head's CRC in the band index, so that every edit reaches the
// decoder. Every band of every frame is then decoded at every reduction;
// only Ok or Damaged may come back, and ASan and UBSan watch the decoder.
// Input: a byte choosing the clip, then edits of four bytes each: target
// band, position (a high bit of 1 aims inside the band's head), value, and
// the kind of edit (set, xor, truncate the band there).
#include "FuzzSupport.h"

#include <r3dclip/ClipSpec.h>
#include <r3dformat/BandCodec.h>
#include <r3dformat/Clip.h>

#include <FileLayout.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using r3dformat::ClipFile;
using r3dformat::FrameStatus;
using Bytes = std::vector<std::uint8_t>;
namespace layout = r3dformat::layout;

namespace {

// Where each band's bytes and index entry are.
struct BandSpan
{
    std::size_t entry, offset, size, header;
};

struct Fixture
{
    Bytes bytes;
    std::vector<BandSpan> bands;
};

template <typename T> T load(const Bytes& b, std::size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

Fixture makeFixture(const std::string& name, r3dclip::ClipSpec spec)
{
    const std::string path = rozfuzz::scratchDir() + "/" + name;
    r3dclip::writeClip(path, spec);
    std::ifstream in(path, std::ios::binary);
    Fixture f{Bytes(std::istreambuf_iterator<char>(in), {}), {}};
    const std::size_t index = std::size_t(load<std::uint64_t>(f.bytes, layout::kBandIndexOffsetAt));
    const std::size_t count = std::size_t(load<std::uint64_t>(f.bytes, layout::kBandIndexSizeAt)) /
                              layout::kBandEntryBytes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = index + i * layout::kBandEntryBytes;
        const std::size_t offset = std::size_t(load<std::uint64_t>(f.bytes, entry));
        const std::size_t size = load<std::uint32_t>(f.bytes, entry + 8);
        const std::size_t levels = load<std::uint32_t>(f.bytes, layout::kLevelsAt);
        f.bands.push_back({entry, offset, size, r3dformat::bandHeadBytes(std::uint32_t(levels))});
    }
    return f;
}

const std::vector<Fixture>& fixtures()
{
    static const std::vector<Fixture> made = [] {
        std::vector<Fixture> out;
        r3dclip::ClipSpec spec;
        spec.width = 64;
        spec.height = 136; // two bands a frame
        spec.frames = 2;
        spec.pattern = r3dclip::Pattern::Noise;
        out.push_back(makeFixture("lossy.r3d", spec));
        spec.lossless = true;
        spec.hdrx = true;
        out.push_back(makeFixture("lossless-hdrx.r3d", spec));
        spec.lossless = false;
        spec.width = 200;
        spec.height = 70;
        spec.pattern = r3dclip::Pattern::Chart;
        out.push_back(makeFixture("chart.r3d", spec));
        return out;
    }();
    return made;
}

void decodeEverything(const ClipFile& clip)
{
    const r3dformat::Header& h = clip.header();
    std::vector<std::uint16_t> samples(4 * std::size_t(h.planeWidth) * h.bandRows);
    for (std::size_t track = 0; track < h.trackCount; ++track) {
        for (std::size_t frame = 0; frame < h.frameCount; ++frame) {
            for (std::uint32_t band = 0; band < h.bandCount; ++band) {
                for (int reduce = 0; reduce <= int(h.levels); ++reduce) {
                    const std::size_t w = ClipFile::reducedSize(h.planeWidth, reduce);
                    const std::size_t rows = ClipFile::reducedSize(h.rowsOfBand(band), reduce);
                    std::uint16_t* p = samples.data();
                    const r3dformat::BandPlanes out{
                        {p, p + w * rows, p + 2 * w * rows, p + 3 * w * rows}, w, rows, w};
                    const FrameStatus s = clip.decodeBand(track, frame, band, reduce, out);
                    rozfuzz::check(s == FrameStatus::Ok || s == FrameStatus::Damaged,
                                   "decodeBand gave " + std::string(r3dformat::toString(s)));
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const Fixture& fixture = fixtures()[data[0] % fixtures().size()];
    Bytes bytes = fixture.bytes;
    std::vector<std::size_t> sizes;
    for (const BandSpan& b : fixture.bands) {
        sizes.push_back(b.size);
    }
    std::vector<bool> touched(fixture.bands.size(), false);
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        const std::size_t which = data[at] % fixture.bands.size();
        const BandSpan& band = fixture.bands[which];
        const std::uint32_t position = data[at + 1] | (std::uint32_t(data[at + 2] & 0x7f) << 8);
        const bool inHeader = (data[at + 2] & 0x80) != 0;
        const std::size_t limit = inHeader ? band.header : sizes[which];
        if (limit == 0) {
            continue;
        }
        const std::size_t p = position % limit;
        const std::uint8_t value = data[at + 3];
        switch (value & 3) {
        case 0:
        case 1:
            bytes[band.offset + p] = value;
            break;
        case 2:
            bytes[band.offset + p] ^= std::uint8_t(1u << (value >> 5));
            break;
        case 3:
            sizes[which] = std::max<std::size_t>(p, 1);
            break;
        }
        touched[which] = true;
    }
    for (std::size_t i = 0; i < fixture.bands.size(); ++i) {
        if (!touched[i]) {
            continue;
        }
        const BandSpan& band = fixture.bands[i];
        const std::uint32_t levels = load<std::uint32_t>(bytes, layout::kLevelsAt);
        r3dformat::resealBand(bytes.data() + band.offset, sizes[i], levels);
        const std::uint32_t crc =
            r3dformat::bandChecksum(bytes.data() + band.offset, sizes[i], levels);
        const std::uint32_t stored = std::uint32_t(sizes[i]);
        std::memcpy(bytes.data() + band.entry + 8, &stored, 4);
        std::memcpy(bytes.data() + band.entry + 12, &crc, 4);
    }
    const std::string& path = rozfuzz::writeScratchFile(bytes.data(), bytes.size());
    std::unique_ptr<ClipFile> clip;
    rozfuzz::check(ClipFile::open(path, clip) == r3dformat::OpenStatus::Ok,
                   "a clip with damaged bands no longer opens");
    decodeEverything(*clip);
    return 0;
}
