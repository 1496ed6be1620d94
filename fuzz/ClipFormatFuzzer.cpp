// Any file through the container reader directly: open, header, clip and
// frame items, band index entries, and a decode of every band of the first
// frames at every reduction the header allows. Statuses only.
#include "FuzzSupport.h"

#include <r3dformat/Clip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using r3dformat::ClipFile;
using r3dformat::FrameStatus;

namespace {

const std::size_t kMaxFrames = 3;
// Bands whose planes would be larger than this are skipped (a header may
// claim a 16384-pixel wide plane; the check of its size is reached anyway).
const std::size_t kMaxBandSamples = std::size_t(1) << 22;

bool known(FrameStatus s)
{
    return s == FrameStatus::Ok || s == FrameStatus::OutOfRange || s == FrameStatus::Damaged ||
           s == FrameStatus::Unreadable || s == FrameStatus::Dropped;
}

void decodeBands(const ClipFile& clip, std::size_t track, std::size_t frame)
{
    const r3dformat::Header& h = clip.header();
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> coded;
    for (std::uint32_t band = 0; band <= h.bandCount; ++band) { // one past the end too
        ClipFile::BandInfo info{};
        rozfuzz::check(known(clip.bandInfo(track, frame, band, info)), "bandInfo status");
        rozfuzz::check(known(clip.readBand(track, frame, band, coded)), "readBand status");
        for (int reduce = 0; reduce <= int(h.levels) + 1; ++reduce) {
            const std::size_t width = ClipFile::reducedSize(h.planeWidth, reduce);
            const std::size_t rows =
                std::max<std::size_t>(ClipFile::reducedSize(h.rowsOfBand(band), reduce), 1);
            if (width * rows > kMaxBandSamples) {
                continue;
            }
            samples.assign(4 * width * rows, 0);
            r3dformat::BandPlanes planes{};
            for (std::size_t p = 0; p < 4; ++p) {
                planes.plane[p] = samples.data() + p * width * rows;
            }
            planes.width = width;
            planes.rows = rows;
            planes.stride = width;
            rozfuzz::check(known(clip.decodeBand(track, frame, band, reduce, planes)),
                           "decodeBand status");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = rozfuzz::writeScratchFile(data, size);
    std::unique_ptr<ClipFile> clip;
    if (ClipFile::open(path, clip) != r3dformat::OpenStatus::Ok) {
        rozfuzz::check(clip == nullptr, "a refused file still gave a clip");
        return 0;
    }
    rozfuzz::check(clip != nullptr, "an opened file gave no clip");
    for (const r3dformat::Item& item : clip->clipItems()) {
        (void)item.asString();
        (void)item.asInt();
        (void)item.asFloat();
        rozfuzz::check(clip->findClipItem(item.key) != nullptr, "a listed item is not found");
    }
    const r3dformat::Header& h = clip->header();
    for (std::size_t frame = 0; frame <= std::min<std::size_t>(h.frameCount, kMaxFrames); ++frame) {
        std::vector<r3dformat::Item> items;
        rozfuzz::check(known(clip->frameItems(frame, items)), "frameItems status");
        for (std::size_t track = 0; track <= h.trackCount; ++track) {
            decodeBands(*clip, track, frame);
        }
    }
    return 0;
}
