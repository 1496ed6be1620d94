// The forward 5/3 and 9/7 (T.800 F.4.8), the exact reverse of the inverse
// transforms of Wavelet.cpp: the same lifting steps in the opposite order
// with the opposite sign, the same mirrored neighbours at the ends, and the
// columns of a level lifted before its rows. Scalar: only the writer uses
// them.
#include "Wavelet.h"

#include <algorithm>
#include <vector>

namespace r3dformat::wavelet {

namespace {

constexpr double kK = 1.230174104914001;

// The neighbours of a line's samples under whole-sample symmetric
// extension, on the halves: the odd sample i sits between lo[i] and
// lo[i + 1], the even sample i between hi[i - 1] and hi[i].
struct Halves
{
    std::size_t nl, nh;
    std::size_t loRight(std::size_t i) const { return i + 1 < nl ? i + 1 : i; }
    std::size_t hiLeft(std::size_t i) const { return i > 0 ? i - 1 : 0; }
    std::size_t hiRight(std::size_t i) const { return i < nh ? i : i - 1; }
};

// Each lifting step runs over whole lines of `width` values at once: lo[i]
// and hi[i] are lines (one sample each for a row, a row each for the
// columns), so the columns are lifted row by row through the cache.
struct Forward53
{
    using Value = std::int32_t;
    static void single(Value*, std::size_t) {}
    static void lift(Value* lo, Value* hi, const Halves& n, std::size_t width)
    {
        for (std::size_t i = 0; i < n.nh; ++i) {
            Value* h = hi + i * width;
            const Value *a = lo + i * width, *b = lo + n.loRight(i) * width;
            for (std::size_t k = 0; k < width; ++k) {
                h[k] -= (a[k] + b[k]) >> 1;
            }
        }
        for (std::size_t i = 0; i < n.nl; ++i) {
            Value* l = lo + i * width;
            const Value *a = hi + n.hiLeft(i) * width, *b = hi + n.hiRight(i) * width;
            for (std::size_t k = 0; k < width; ++k) {
                l[k] += (a[k] + b[k] + 2) >> 2;
            }
        }
    }
};

struct Forward97
{
    using Value = float;
    static void single(Value* x, std::size_t width)
    {
        for (std::size_t k = 0; k < width; ++k) {
            x[k] = float(x[k] / kK);
        }
    }
    static void lift(Value* lo, Value* hi, const Halves& n, std::size_t width)
    {
        // alpha, beta, gamma, delta: the inverse's steps undone in turn.
        constexpr float kOdd[2] = {-1.586134342059924f, 0.882911075530934f};
        constexpr float kEven[2] = {-0.052980118572961f, 0.443506852043971f};
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < n.nh; ++i) {
                Value* h = hi + i * width;
                const Value *a = lo + i * width, *b = lo + n.loRight(i) * width;
                for (std::size_t k = 0; k < width; ++k) {
                    h[k] += kOdd[pass] * (a[k] + b[k]);
                }
            }
            for (std::size_t i = 0; i < n.nl; ++i) {
                Value* l = lo + i * width;
                const Value *a = hi + n.hiLeft(i) * width, *b = hi + n.hiRight(i) * width;
                for (std::size_t k = 0; k < width; ++k) {
                    l[k] += kEven[pass] * (a[k] + b[k]);
                }
            }
        }
        single(lo, n.nl * width);
        for (std::size_t k = 0; k < n.nh * width; ++k) {
            hi[k] = float(hi[k] * kK);
        }
    }
};

// n lines of `width` values, line j at x + j * step, analysed into their
// low half then their high half in place. A single line is the low half
// alone: the 5/3 leaves it as it is, the 9/7 still divides it by K, since
// the synthesis gain (synthesisGain97) counts K in each direction at every
// level.
template <typename F>
void analyseLines(typename F::Value* x, std::size_t n, std::size_t step, std::size_t width,
                  std::vector<typename F::Value>& tmp)
{
    using V = typename F::Value;
    if (n < 2) {
        F::single(x, width);
        return;
    }
    const Halves halves{(n + 1) / 2, n / 2};
    tmp.resize(n * width);
    V* lo = tmp.data();
    V* hi = lo + halves.nl * width;
    for (std::size_t j = 0; j < n; ++j) {
        const V* line = x + j * step;
        std::copy(line, line + width, (j % 2 == 0 ? lo : hi) + (j / 2) * width);
    }
    F::lift(lo, hi, halves, width);
    for (std::size_t j = 0; j < n; ++j) {
        std::copy(tmp.data() + j * width, tmp.data() + (j + 1) * width, x + j * step);
    }
}

template <typename F>
void analyse(typename F::Value* plane, std::size_t width, std::size_t height, std::size_t stride,
             std::uint32_t levels)
{
    std::vector<typename F::Value> tmp;
    std::size_t w = width, h = height;
    for (std::uint32_t level = 1; level <= levels; ++level) {
        // The columns, as lines of rows; then each row, as lines of one
        // sample.
        analyseLines<F>(plane, h, stride, w, tmp);
        for (std::size_t y = 0; y < h; ++y) {
            analyseLines<F>(plane + y * stride, w, 1, 1, tmp);
        }
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

} // namespace

void forward53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels)
{
    analyse<Forward53>(plane, width, height, stride, levels);
}

void forward97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels)
{
    analyse<Forward97>(plane, width, height, stride, levels);
}

} // namespace r3dformat::wavelet
