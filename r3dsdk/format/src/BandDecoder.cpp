// The reader's side of the band coding: the head checked, then only the
// levels the reduction needs, each checked against its CRC, decompressed
// to exactly the size its subbands give, its byte planes turned back into
// coefficients (dequantised for the 9/7) where the forward transform left
// them, and each plane's inverse wavelet level-shifted into the caller's
// samples. Every size is computed from the band's geometry, never from the
// bytes: the bytes only have to match it.
#include "BandLayout.h"
#include "SubbandPlacement.h"
#include "Wavelet.h"
#include "WaveletVariants.h"

#include <zstd.h>

namespace r3dformat {

using namespace band;

namespace {

struct ZstdContext
{
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

// No band of a clip is wider or taller than this (a plane is at most 8192
// samples a side); the bound keeps every buffer the decoder sizes small.
constexpr std::size_t kMaxSide = 8192;
// The largest window a level's frame may ask for: a level of the largest
// band, at three bytes a coefficient, is under 2^24 bytes.
constexpr int kWindowLogMax = 25;

// A subband into the plane, with AVX2 where the processor has it.
template <typename T>
void place(const std::uint8_t* src, std::size_t planeBytes, std::uint32_t coefficientBytes,
           const Subband& s, T* plane, std::size_t stride, float scale)
{
#if defined(__x86_64__)
    if (wavelet::hasAvx2()) {
        avx2::placeSubband(src, planeBytes, coefficientBytes, s, plane, stride, scale);
        return;
    }
#endif
    detail::placeSubband(src, planeBytes, coefficientBytes, s, plane, stride, scale);
}

} // namespace

struct DecodeWorkspace::Impl
{
    std::unique_ptr<ZSTD_DCtx, ZstdContext> zstd;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> integers, integerLines;
    std::vector<float> reals, realLines;
};

DecodeWorkspace::DecodeWorkspace() : m_impl(std::make_unique<Impl>())
{}
DecodeWorkspace::~DecodeWorkspace() = default;

namespace {

// Where each level's coefficients are once decompressed.
struct Levels
{
    std::uint32_t used = 0;
    std::size_t coefficients[kMaxLevels + 1] = {}; // of one plane
    std::size_t offset[kMaxLevels + 1] = {};       // in the workspace's bytes
};

// Checks and decompresses the coded levels 0..used - 1 into ws.bytes.
bool decompress(const std::uint8_t* data, std::size_t size, const Head& head, std::size_t width,
                std::size_t rows, DecodeWorkspace::Impl& ws, Levels& levels)
{
    std::size_t at = bandHeadBytes(head.levels), total = 0;
    for (std::uint32_t k = 0; k < levels.used; ++k) {
        const LevelEntry& e = head.level[k];
        if (e.size > size - at || crc32Of(data + at, e.size) != e.crc) {
            return false;
        }
        at += e.size;
        levels.coefficients[k] = coefficientsOf(width, rows, head.levels, k);
        levels.offset[k] = total;
        total += levels.coefficients[k] * kPlanes * e.coefficientBytes;
    }
    if (!ws.zstd) {
        ws.zstd.reset(ZSTD_createDCtx());
        if (!ws.zstd || ZSTD_isError(ZSTD_DCtx_setParameter(ws.zstd.get(), ZSTD_d_windowLogMax,
                                                            kWindowLogMax))) {
            ws.zstd.reset();
            return false;
        }
    }
    ws.bytes.resize(total);
    at = bandHeadBytes(head.levels);
    for (std::uint32_t k = 0; k < levels.used; ++k) {
        const LevelEntry& e = head.level[k];
        const std::size_t expected = levels.coefficients[k] * kPlanes * e.coefficientBytes;
        const std::size_t got = ZSTD_decompressDCtx(
            ws.zstd.get(), ws.bytes.data() + levels.offset[k], expected, data + at, e.size);
        if (ZSTD_isError(got) || got != expected) {
            return false;
        }
        at += e.size;
    }
    return true;
}

// Plane p's coefficients of every level read, into `plane` (reduced width
// wide) as the forward transform left them.
template <typename T>
void placePlane(const DecodeWorkspace::Impl& ws, const Head& head, const Levels& levels,
                std::uint32_t p, std::size_t width, std::size_t rows, std::uint32_t reduce,
                T* plane, std::size_t stride)
{
    for (std::uint32_t k = 0; k < levels.used; ++k) {
        const std::size_t n = levels.coefficients[k];
        const std::uint8_t* src = ws.bytes.data() + levels.offset[k] + p * n;
        Subband subbands[3];
        for (std::uint32_t i = 0, count = subbandsOf(width, rows, head.levels, k, subbands);
             i < count; ++i) {
            const Subband& s = subbands[i];
            const float scale =
                head.level[k].step[i] * wavelet::synthesisGain97(s.level, s.orientation, reduce);
            place(src, kPlanes * n, head.level[k].coefficientBytes, s, plane, stride, scale);
            src += s.width * s.height;
        }
    }
}

template <typename T>
void synthesiseAll(const DecodeWorkspace::Impl& ws, const Head& head, const Levels& levels,
                   std::size_t width, std::size_t rows, std::uint32_t reduce, const BandPlanes& out,
                   std::vector<T>& plane, std::vector<T>& lines,
                   void (*inverse)(T*, std::size_t, std::size_t, std::size_t, std::uint32_t,
                                   std::vector<T>&, std::uint16_t*, std::size_t))
{
    const std::size_t w = ClipFile::reducedSize(width, int(reduce));
    const std::size_t h = ClipFile::reducedSize(rows, int(reduce));
    plane.resize(w * h);
    for (std::uint32_t p = 0; p < kPlanes; ++p) {
        placePlane(ws, head, levels, p, width, rows, reduce, plane.data(), w);
        inverse(plane.data(), w, h, w, head.levels - reduce, lines, out.plane[p], out.stride);
    }
}

} // namespace

bool decodeCodedBand(const std::uint8_t* data, std::size_t size, std::size_t width,
                     std::size_t rows, std::uint32_t levels, int reduce, const BandPlanes& out,
                     DecodeWorkspace& workspace)
{
    if (data == nullptr || levels > kMaxLevels || reduce < 0 || std::uint32_t(reduce) > levels ||
        width == 0 || rows == 0 || width > kMaxSide || rows > kMaxSide ||
        out.width < ClipFile::reducedSize(width, reduce) ||
        out.rows < ClipFile::reducedSize(rows, reduce) || out.stride < out.width) {
        return false;
    }
    Head head;
    if (!readHead(data, size, levels, head)) {
        return false;
    }
    DecodeWorkspace::Impl& ws = *workspace.m_impl;
    const std::uint32_t r = std::uint32_t(reduce);
    Levels coded;
    coded.used = levels - r + 1;
    if (!decompress(data, size, head, width, rows, ws, coded)) {
        return false;
    }
    if (head.transform == kReversible53) {
        // At most three bytes a coefficient: every one is within
        // +-2^23, inside the 5/3's 32-bit bound.
        static_assert((std::int64_t(1) << (8 * kMaxCoefficientBytes - 1)) <= wavelet::kLift53Bound);
        synthesiseAll(ws, head, coded, width, rows, r, out, ws.integers, ws.integerLines,
                      wavelet::inverse53);
    } else {
        synthesiseAll(ws, head, coded, width, rows, r, out, ws.reals, ws.realLines,
                      wavelet::inverse97);
    }
    return true;
}

bool decodeCodedBand(const std::uint8_t* data, std::size_t size, std::size_t width,
                     std::size_t rows, std::uint32_t levels, int reduce, const BandPlanes& out)
{
    DecodeWorkspace workspace;
    return decodeCodedBand(data, size, width, rows, levels, reduce, out, workspace);
}

} // namespace r3dformat
