/*
 * Times decodeCodedBand over all bands of one frame, with one benchmark per reduction. CodecState
 * reads the coded bands into memory up front, so the timed loop reads no file and only decodes, in
 * parallel, into planes allocated beforehand. The registered benchmarks share one state, which the
 * first of them to run creates.
 */
#include "BandCodecBenchmarks.h"

#include <r3dformat/BandCodec.h>
#include <r3dformat/Clip.h>

#include <benchmark/benchmark.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace rozbench {

namespace {

using r3dformat::ClipFile;

// The coded bands of frame 1, track 0, and room for every band's planes.
struct CodecState
{
    explicit CodecState(const std::string& path)
    {
        if (ClipFile::open(path, clip) != r3dformat::OpenStatus::Ok) {
            throw std::runtime_error("cannot open " + path);
        }
        const r3dformat::Header& h = clip->header();
        bands.resize(h.bandCount);
        planes.resize(h.bandCount);
        for (std::uint32_t b = 0; b < h.bandCount; ++b) {
            if (clip->readBand(0, 0, b, bands[b]) != r3dformat::FrameStatus::Ok) {
                throw std::runtime_error("a fixture band is damaged");
            }
            // Four planes at unreduced size, so the same memory serves every reduction; smaller
            // planes are packed at its front.
            planes[b].resize(4 * std::size_t(h.planeWidth) * h.rowsOfBand(b));
        }
    }

    void decode(int reduce)
    {
        const r3dformat::Header& h = clip->header();
        // Each band writes only its own planes and each thread takes its own workspace from
        // local(), so the tasks need no lock. An exception thrown in a task reaches the caller of
        // parallel_for.
        tbb::parallel_for(std::uint32_t(0), h.bandCount, [&](std::uint32_t b) {
            const std::size_t w = ClipFile::reducedSize(h.planeWidth, reduce);
            const std::size_t rows = ClipFile::reducedSize(h.rowsOfBand(b), reduce);
            std::uint16_t* p = planes[b].data();
            // The four planes lie one after another with no gap: for w = 8 and rows = 4 they start
            // at elements 0, 32, 64 and 96.
            const r3dformat::BandPlanes out{
                {p, p + w * rows, p + 2 * w * rows, p + 3 * w * rows}, w, rows, w};
            if (!r3dformat::decodeCodedBand(bands[b].data(), bands[b].size(), h.planeWidth,
                                            h.rowsOfBand(b), h.levels, reduce, out,
                                            workspaces.local())) {
                throw std::runtime_error("a fixture band did not decode");
            }
        });
    }

    std::unique_ptr<ClipFile> clip;
    std::vector<std::vector<std::uint8_t>> bands;
    std::vector<std::vector<std::uint16_t>> planes;
    tbb::enumerable_thread_specific<r3dformat::DecodeWorkspace> workspaces;
};

} // namespace

std::string codecBenchmark(int reduce)
{
    return "codec/reduce_" + std::to_string(reduce);
}

void registerBandCodecBenchmarks(const FixtureClips& clips, double minTime)
{
    // An empty holder shared by the lambdas: registering opens no clip, and a filter that skips
    // these benchmarks never pays for reading it. The lambdas copy the holder and the path because
    // they run after this function has returned.
    auto state = std::make_shared<std::unique_ptr<CodecState>>();
    const std::string path = clips.oneTrack;
    for (int reduce = 0; reduce < kCodecReductions; ++reduce) {
        benchmark::RegisterBenchmark(codecBenchmark(reduce).c_str(),
                                     [state, path, reduce](benchmark::State& s) {
                                         if (!*state) {
                                             *state = std::make_unique<CodecState>(path);
                                         }
                                         (*state)->decode(reduce); // warm
                                         for (auto _ : s) {
                                             (*state)->decode(reduce);
                                         }
                                     })
            ->UseRealTime()
            ->MinTime(minTime)
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace rozbench
