/*
 * Turns one frame into packed pixels in the caller's buffer. decodeFrame settles the mode, the
 * pixel layout and the settings first, so that a bad request ends before any band is read.
 * decodePlanes then fills reduced Bayer planes from the stored bands in parallel, and a second
 * parallel loop takes strips of output rows through reconstruction, an optional blend of two
 * tracks, the colour pipeline and packing. Planes and strip buffers come from one scratch lease
 * held for the whole decode. Bands and strips each write rows of their own, so neither loop locks
 * its output.
 */
#include "FrameDecoder.h"

#include "ColorVersions.h"
#include "DecodeModes.h"
#include "DecoderClip.h"
#include "JobValidation.h"
#include "PixelLayouts.h"

#include <R3DSDK.h>
#include <r3dimaging/Demosaic.h>
#include <r3dimaging/HdrBlend.h>
#include <r3dimaging/Pipeline.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace r3dsdk_detail {

namespace {

// Output rows handed to one task. Fixed, so that the work is cut the same
// way whatever the number of threads; the result never depends on it.
constexpr std::size_t kStripRows = 16;

using Reconstruct = void (*)(const r3dimaging::BayerView&, const r3dimaging::Levels&, std::size_t,
                             std::size_t, std::size_t, float*, std::size_t);

Reconstruct reconstructionOf(Reconstruction method)
{
    switch (method) {
    case Reconstruction::Demosaic:
        return r3dimaging::demosaicRows;
    case Reconstruction::QuadPremium:
        return r3dimaging::quadRowsPremium;
    case Reconstruction::Quad:
        break;
    }
    // Reached by Quad and by any value the switch does not list.
    return r3dimaging::quadRows;
}

// The four reduced Bayer planes of the tracks a decode needs, one set after
// another in the scratch memory.
struct PlaneGeometry
{
    // Width and height are those of one plane after reduction. For 100 by 50, a plane has 5000
    // samples and a track 20000.
    std::size_t width, height;
    std::size_t planeSamples() const { return width * height; }
    std::size_t trackSamples() const { return 4 * planeSamples(); }
};

// Splits one track's samples into its four planes, which lie back to back. The last value is the
// row stride, equal to the width because rows have no padding.
r3dimaging::BayerView viewOf(const std::uint16_t* track, const PlaneGeometry& g)
{
    const std::size_t n = g.planeSamples();
    return {track, track + n, track + 2 * n, track + 3 * n, g.width, g.height, g.width};
}

// Decodes every band of every listed track in parallel: DSDecodeOK, or the
// status of a band that could not be decoded.
R3DSDK::DecodeStatus decodePlanes(const r3dformat::ClipFile& file, const std::size_t* tracks,
                                  std::size_t trackCount, std::size_t frame, int reduce,
                                  const PlaneGeometry& g, std::uint16_t* planes)
{
    const r3dformat::Header& h = file.header();
    const std::size_t bands = h.bandCount;
    // Every band starts at a multiple of a full band's reduced height, while rowsOfBand gives its
    // own row count. With a stride of 32, band 3 starts at row 96.
    const std::size_t bandStride = r3dformat::ClipFile::reducedSize(h.bandRows, reduce);
    std::atomic<int> failure{R3DSDK::DSDecodeOK};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, trackCount * bands),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              // Once a band has failed, the remaining ones are skipped. Relaxed
                              // order is enough, since the flag carries no other data and the
                              // final load comes after parallel_for has joined its tasks. The
                              // return leaves this range only; other ranges see the flag for
                              // themselves.
                              if (failure.load(std::memory_order_relaxed) != R3DSDK::DSDecodeOK)
                                  return;
                              // One index runs over all tracks: with 10 bands, 13 is band 3 of the
                              // second listed track. slot is a place in tracks and in planes, not
                              // the clip's own track number.
                              const std::size_t slot = i / bands;
                              const auto band = static_cast<std::uint32_t>(i % bands);
                              const std::size_t y0 = band * bandStride;
                              const std::size_t rows =
                                  r3dformat::ClipFile::reducedSize(h.rowsOfBand(band), reduce);
                              // Rows beyond the plane's height would land in the next plane, or
                              // past the end of the memory after the last one.
                              if (y0 + rows > g.height) {
                                  failure = R3DSDK::DSDecodeFailed;
                                  return;
                              }
                              std::uint16_t* base = planes + slot * g.trackSamples() + y0 * g.width;
                              r3dformat::BandPlanes out{{base, base + g.planeSamples(),
                                                         base + 2 * g.planeSamples(),
                                                         base + 3 * g.planeSamples()},
                                                        g.width,
                                                        rows,
                                                        g.width};
                              const r3dformat::FrameStatus status =
                                  file.decodeBand(tracks[slot], frame, band, reduce, out);
                              // When several bands fail, the last store wins, so which status is
                              // returned can depend on timing.
                              if (status != r3dformat::FrameStatus::Ok)
                                  failure = toDecodeStatus(status);
                          }
                      });
    return static_cast<R3DSDK::DecodeStatus>(failure.load());
}

void scale(float* values, std::size_t count, float gain)
{
    for (std::size_t i = 0; i < count; ++i)
        values[i] *= gain;
}

// The job's settings clipped and with its colour version's rules applied;
// without image processing, the clip's own look in its own version, with
// RED's defaults for what it does not record.
ColorSettings settingsOf(const R3DDecoderJob& job, const ClipColor& clip, const PixelLayout& layout)
{
    const ColorSettings asked =
        job.hasImageProcessing ? clippedSettings(job, clip) : clipsOwnSettings(clip);
    return applyColorVersion(asked, clip, layout.output == r3dimaging::Output::Encoded);
}

// How the picture is made from the tracks; None means a single track is decoded.
enum class Blend
{
    None,
    Simple,
    MagicMotion,
};

} // namespace

// The checks run in a fixed order, so a request with several faults reports the first: mode, pixel
// type, buffer, image settings, HDR settings, frame, track, then colour. Nothing is written to the
// output buffer before all of them and the decoding of the bands have succeeded.
int decodeFrame(const r3dformat::ClipFile& file, const CreativeSettings& recorded,
                ScratchPool& scratchPool, std::int64_t track, std::size_t frame,
                const R3DDecoderJob& job)
{
    const DecodeModeInfo* mode = findDecodeMode(job.mode);
    if (!mode)
        return R3DSDK::DSInvalidParameter;
    const PixelLayout* layout = findPixelLayout(job.pixelType);
    if (!layout)
        return R3DSDK::DSInvalidPixelType;

    const r3dformat::Header& h = file.header();
    // Whole-number division drops a remainder: 4097 columns at a divisor of 2 give 2048. The
    // buffer is checked against this reduced size, not the clip's full one.
    const std::size_t width = h.width / mode->divisor;
    const std::size_t height = h.height / mode->divisor;
    if (int status = checkOutputBuffer(job, *layout, width, height))
        return status;

    const r3dformat::Look& look = h.look;
    if (int status = checkImageProcessing(job))
        return status;
    // The track count is passed because a blend reads tracks 0 and 1.
    if (int status = checkHdrProcessing(job, h.trackCount))
        return status;
    // HDR processing blends the tracks whatever track was named; without it
    // the track named is decoded alone, and an HDRx clip's own picture is its
    // main (A) track, as RED decodes it.
    const bool blendTracks = job.hasHdrProcessing;
    // Any algorithm other than the simple blend selects Magic Motion.
    Blend blend = Blend::None;
    if (blendTracks)
        blend =
            job.blendAlgorithm == R3DSDK::HDRx_SIMPLE_BLEND ? Blend::Simple : Blend::MagicMotion;
    const float bias = hdrBias(job);

    if (frame >= h.frameCount)
        return R3DSDK::DSRequestOutOfRange;
    // The sign is tested before the cast, which would turn a negative track into a huge number. A
    // blend skips the test because it ignores the track named.
    if (!blendTracks && track != R3DDECODER_ALL_TRACKS &&
        (track < 0 || std::uint64_t(track) >= h.trackCount))
        return R3DSDK::DSRequestOutOfRange;

    // Filled by position, so the order must follow ClipColor's fields.
    const ClipColor clip{int(h.colorVersion),
                         int(h.minColorVersion),
                         look.gammaCurve,
                         look.colorSpace,
                         look.iso,
                         look.kelvin,
                         look.tint,
                         look.exposure,
                         recorded};
    const ColorSettings s = settingsOf(job, clip, *layout);
    // The first group is what the clip was recorded with; the values after it are those to develop
    // it to. Both ISO and white balance therefore appear twice, and swapping them would still
    // compile.
    const r3dimaging::Pipeline pipeline(
        {look.iso, look.kelvin, look.tint, look.exposure}, s.iso, s.kelvin, s.tint, s.exposure,
        s.colorSpace, s.gammaCurve, layout->output, {s.exposureAdjust, s.toneMap, s.rollOff},
        {s.saturation, s.contrast, {s.pdlogBlack, s.pdlogWhite, s.pdlogGamma}},
        {s.appliedCdl(), s.appliedLut()});
    if (!pipeline.valid())
        return R3DSDK::DSInvalidParameter;
    // A clip smaller than the divisor leaves no pixels. That counts as success, but only after the
    // request has passed the checks above.
    if (width == 0 || height == 0)
        return R3DSDK::DSDecodeOK;

    // Set up for a blend; a single track overwrites the first entry, with R3DDECODER_ALL_TRACKS
    // meaning track 0.
    std::size_t tracks[2] = {0, 1};
    std::size_t trackCount = 2;
    if (!blendTracks) {
        tracks[0] = track == R3DDECODER_ALL_TRACKS ? 0 : std::size_t(track);
        trackCount = 1;
    }

    // planes and the strip buffers point into this lease, so it must live until both parallel
    // loops are done.
    ScratchPool::Lease scratch = scratchPool.lend();
    // Taken from the stored plane size, not from width and height, which describe the output.
    const PlaneGeometry g{r3dformat::ClipFile::reducedSize(h.planeWidth, mode->reduce),
                          r3dformat::ClipFile::reducedSize(h.planeHeight, mode->reduce)};
    std::uint16_t* planes = atLeast(scratch->planes, trackCount * g.trackSamples());
    if (int status = decodePlanes(file, tracks, trackCount, frame, mode->reduce, g, planes))
        return status;

    const r3dimaging::Levels levels{float(h.blackLevel), float(h.whiteLevel), h.whiteLinear};
    const Reconstruct reconstruct = reconstructionOf(mode->reconstruction);
    const r3dimaging::BayerView first = viewOf(planes, g);
    // With one track this points just past the samples asked for, so it may be read only when
    // blending.
    const r3dimaging::BayerView second = viewOf(planes + g.trackSamples(), g);
    // Track 1 was exposed hdrStops darker; bring it up to track 0's level.
    const float trackOneGain = std::exp2(h.hdrStops);
    // Without a blend, track 1 can be the first set, and then needs the gain itself: an hdrStops
    // of 2 gives a factor of 4.
    const bool firstIsTrackOne = tracks[0] == 1;
    // A quad reconstruction of one track whose pipeline is only its matrix
    // takes the matrix in the same pass: one sweep over the strip, not two.
    const bool matrixInQuads = mode->reconstruction == Reconstruction::Quad &&
                               blend == Blend::None && !firstIsTrackOne && pipeline.isMatrixOnly();

    // Rows packed one after another (checkOutputBuffer).
    auto* out = static_cast<std::uint8_t*>(job.buffer);
    // In a planar layout bytesPerPixel counts one plane's bytes, as the planes are set planeBytes
    // apart below.
    const std::size_t bytesPerRow = width * layout->bytesPerPixel;
    const std::size_t planeBytes = height * bytesPerRow;
    // Rounded up so that the last rows get a shorter strip: 1080 rows make 68 strips, the last
    // covering rows 1072 to 1079.
    const std::size_t strips = (height + kStripRows - 1) / kStripRows;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, strips), [&](const tbb::blocked_range<std::size_t>& r) {
            // The buffers belong to the running thread and are reused from strip to strip; each
            // strip overwrites what it uses.
            StripBuffers& buffers = scratch->strips.local();
            for (std::size_t strip = r.begin(); strip != r.end(); ++strip) {
                const std::size_t y0 = strip * kStripRows;
                const std::size_t y1 = std::min(y0 + kStripRows, height);
                const std::size_t pixels = (y1 - y0) * width;
                float* rgb = atLeast(buffers.track0, 3 * pixels);
                // The combined pass is ruled out for a blend or a gain because both work on values
                // that have not yet been through the matrix.
                if (matrixInQuads) {
                    r3dimaging::quadRowsThroughMatrix(first, levels, pipeline.matrix(), width, y0,
                                                      y1, rgb, 3 * width);
                } else {
                    reconstruct(first, levels, width, y0, y1, rgb, 3 * width);
                }
                if (firstIsTrackOne)
                    scale(rgb, 3 * pixels, trackOneGain);
                if (blend != Blend::None) {
                    float* other = atLeast(buffers.track1, 3 * pixels);
                    reconstruct(second, levels, width, y0, y1, other, 3 * width);
                    // Both tracks must be at the same exposure before they are blended, so the
                    // gain comes first. The blend then writes its result over rgb.
                    scale(other, 3 * pixels, trackOneGain);
                    if (blend == Blend::Simple)
                        r3dimaging::blendSimple(rgb, other, pixels, bias, rgb);
                    else
                        r3dimaging::blendMagicMotion(rgb, other, pixels, bias, h.whiteLinear, rgb);
                }
                // quadRowsThroughMatrix has already applied the matrix, and a second pass would
                // apply it twice.
                if (!matrixInQuads)
                    pipeline.apply(rgb, pixels);
                for (std::size_t y = y0; y < y1; ++y) {
                    std::uint8_t* row = out + y * bytesPerRow;
                    // A planar layout gets the same row in each of three planes; any other packs
                    // the whole pixel into one row and leaves the other pointers null.
                    const RowTarget target =
                        layout->planes == 3
                            ? RowTarget{{row, row + planeBytes, row + 2 * planeBytes}}
                            : RowTarget{{row, nullptr, nullptr}};
                    // rgb begins at the strip's first row, while the output is addressed by
                    // picture row: row 35 in the strip starting at 32 is read 9 * width floats in.
                    layout->pack(rgb + 3 * (y - y0) * width, width, target);
                }
            }
        });
    return R3DSDK::DSDecodeOK;
}

} // namespace r3dsdk_detail
