// The forward 5/3 and 9/7 (T.800 F.4.8), the exact reverse of the inverse
// transforms of Wavelet.cpp: the same lifting steps in the opposite order
// with the opposite sign, the same mirrored neighbours at the ends, and the
// columns of a level lifted before its rows. Scalar: only the writer uses
// them.
#include "Wavelet.h"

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

struct Forward53
{
    using Value = std::int32_t;
    static void single(Value*) {}
    static void lift(Value* lo, Value* hi, const Halves& n)
    {
        for (std::size_t i = 0; i < n.nh; ++i) {
            hi[i] -= (lo[i] + lo[n.loRight(i)]) >> 1;
        }
        for (std::size_t i = 0; i < n.nl; ++i) {
            lo[i] += (hi[n.hiLeft(i)] + hi[n.hiRight(i)] + 2) >> 2;
        }
    }
};

struct Forward97
{
    using Value = float;
    static void single(Value* x) { *x = float(*x / kK); }
    static void lift(Value* lo, Value* hi, const Halves& n)
    {
        // alpha, beta, gamma, delta: the inverse's steps undone in turn.
        constexpr float kOdd[2] = {-1.586134342059924f, 0.882911075530934f};
        constexpr float kEven[2] = {-0.052980118572961f, 0.443506852043971f};
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < n.nh; ++i) {
                hi[i] += kOdd[pass] * (lo[i] + lo[n.loRight(i)]);
            }
            for (std::size_t i = 0; i < n.nl; ++i) {
                lo[i] += kEven[pass] * (hi[n.hiLeft(i)] + hi[n.hiRight(i)]);
            }
        }
        for (std::size_t i = 0; i < n.nl; ++i) {
            lo[i] = float(lo[i] / kK);
        }
        for (std::size_t i = 0; i < n.nh; ++i) {
            hi[i] = float(hi[i] * kK);
        }
    }
};

// One line of n samples `step` apart, analysed into its low half then its
// high half in place. A single sample is the low half alone: the 5/3
// leaves it as it is, the 9/7 still divides it by K, since the synthesis
// gain (synthesisGain97) counts K in each direction at every level.
template <typename F>
void analyseLine(typename F::Value* x, std::size_t n, std::size_t step,
                 std::vector<typename F::Value>& tmp)
{
    if (n < 2) {
        F::single(x);
        return;
    }
    const Halves halves{(n + 1) / 2, n / 2};
    tmp.resize(n);
    typename F::Value* lo = tmp.data();
    typename F::Value* hi = lo + halves.nl;
    for (std::size_t i = 0; i < n; ++i) {
        (i % 2 == 0 ? lo[i / 2] : hi[i / 2]) = x[i * step];
    }
    F::lift(lo, hi, halves);
    for (std::size_t i = 0; i < n; ++i) {
        x[i * step] = tmp[i];
    }
}

template <typename F>
void analyse(typename F::Value* plane, std::size_t width, std::size_t height, std::size_t stride,
             std::uint32_t levels)
{
    std::vector<typename F::Value> tmp;
    std::size_t w = width, h = height;
    for (std::uint32_t level = 1; level <= levels; ++level) {
        for (std::size_t x = 0; x < w; ++x) {
            analyseLine<F>(plane + x, h, stride, tmp);
        }
        for (std::size_t y = 0; y < h; ++y) {
            analyseLine<F>(plane + y * stride, w, 1, tmp);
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
