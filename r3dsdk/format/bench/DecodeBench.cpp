// Times the band decoder on the coded bands of one frame of a clip, at
// each reduction, single-threaded; a reduction times that one alone, for a
// profile.
//   r3dformat_decode_bench CLIP.r3d [repeats [REDUCE]]
#include "r3dformat/BandCodec.h"
#include "r3dformat/Clip.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace r3dformat;

// Loads the coded bands of track 0, frame 0 into memory, then decodes them one after another and
// prints the fastest pass for each reduction. File reads and the whole-band check finish before
// the clock starts, so a time covers the head, the CRCs of the levels used, zstd and the inverse
// wavelet. Every decode overwrites the same sample buffer, whose contents are not examined.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: r3dformat_decode_bench CLIP.r3d [repeats [REDUCE]]\n");
        return 2;
    }
    // At least one pass has to run, or the 1e30 start value of best would be printed; atoi turns
    // non-numeric text into 0, hence 1.
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int onlyReduce = argc > 3 ? std::atoi(argv[3]) : -1;
    std::unique_ptr<ClipFile> clip;
    if (const OpenStatus s = ClipFile::open(argv[1], clip); s != OpenStatus::Ok) {
        std::fprintf(stderr, "%s: %s\n", argv[1], toString(s));
        return 1;
    }
    const Header& h = clip->header();
    if (h.frameCount == 0) {
        std::fprintf(stderr, "%s: no frames\n", argv[1]);
        return 1;
    }
    std::vector<std::vector<std::uint8_t>> bands(h.bandCount);
    for (std::uint32_t b = 0; b < h.bandCount; ++b) {
        if (clip->readBand(0, 0, b, bands[b]) != FrameStatus::Ok) {
            std::fprintf(stderr, "band %u is damaged\n", b);
            return 1;
        }
    }
    // Room for four planes of a full-height band unreduced; reduced bands and a shorter last band
    // use only the front.
    std::vector<std::uint16_t> planes(4 * std::size_t(h.planeWidth) * h.bandRows);
    std::printf("%ux%u, %u bands of %u rows, one frame of one track, ms (best of %d)\n", h.width,
                h.height, h.bandCount, h.bandRows, repeats);
    // Shared by all passes, so buffer growth and zstd context creation fall mainly on the earliest
    // decodes.
    DecodeWorkspace workspace;
    {
        for (int reduce = 0; reduce <= 3; ++reduce) {
            if (onlyReduce >= 0 && reduce != onlyReduce) {
                continue;
            }
            double best = 1e30;
            for (int r = 0; r < repeats; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                for (std::uint32_t b = 0; b < h.bandCount; ++b) {
                    const std::size_t w = ClipFile::reducedSize(h.planeWidth, reduce);
                    const std::size_t rows = ClipFile::reducedSize(h.rowsOfBand(b), reduce);
                    std::uint16_t* base = planes.data();
                    // Planes lie back to back at the reduced size: 4096 x 128 at reduce 1 gives
                    // 2048 x 64, so they start at samples 0, 131072, 262144 and 393216.
                    const BandPlanes out{
                        {base, base + w * rows, base + 2 * w * rows, base + 3 * w * rows},
                        w,
                        rows,
                        w};
                    if (!decodeCodedBand(bands[b].data(), bands[b].size(), h.planeWidth,
                                         h.rowsOfBand(b), h.levels, reduce, out, workspace)) {
                        std::fprintf(stderr, "\nband %u did not decode\n", b);
                        return 1;
                    }
                }
                const std::chrono::duration<double, std::milli> t =
                    std::chrono::steady_clock::now() - t0;
                best = std::min(best, t.count());
            }
            std::printf("  reduce %d: %7.2f", reduce, best);
        }
        std::printf("\n");
    }
    return 0;
}
