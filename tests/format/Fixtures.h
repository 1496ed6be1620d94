// Small clips written by the real writer, and helpers to look at their
// bytes.
#pragma once

#include "r3dclip/ClipSpec.h"
#include "r3dformat/Clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fixtures {

// The process id in the name keeps test programs that run at the same time apart. The folder is
// made on first use, and since the function is inline, all source files share the one path,
// including the cleanup that removes it.
inline std::filesystem::path scratchDir()
{
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("format-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline std::string pathFor(const std::string& name)
{
    return (scratchDir() / name).string();
}

// Fields not set here keep ClipSpec's defaults; tests add what they need to the returned copy.
inline r3dclip::ClipSpec smallSpec(int width = 96, int height = 70, int frames = 3)
{
    r3dclip::ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    return spec;
}

inline std::string makeClip(const std::string& name, const r3dclip::ClipSpec& spec)
{
    const std::string path = pathFor(name);
    r3dclip::writeClip(path, spec);
    return path;
}

// Returns null after a failed open, having recorded the failure without ending the test, so
// callers must check the pointer before using it.
inline std::unique_ptr<r3dformat::ClipFile> openClip(const std::string& path)
{
    std::unique_ptr<r3dformat::ClipFile> clip;
    const r3dformat::OpenStatus status = r3dformat::ClipFile::open(path, clip);
    EXPECT_EQ(status, r3dformat::OpenStatus::Ok) << path;
    return clip;
}

// A file that can't be opened gives an empty vector and no failure.
inline std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the bytes because a field may lie at any alignment. Nothing checks the range: at +
// sizeof(T) must not pass the end of b.
template <typename T> T field(const std::vector<unsigned char>& b, std::size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v); // the test machine is little-endian
    return v;
}

// T decides how many bytes are written, so a plain int literal for a 16-bit field needs
// setField<std::uint16_t>.
template <typename T> void setField(std::vector<unsigned char>& b, std::size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

// The raw code the sensor model gives a scene value, written out from the
// documented formula rather than taken from the writer.
inline std::uint16_t expectedCode(float scene, float exposureStops, float trackStops)
{
    // With equal stops, scene 0 gives 256, 0.18 gives 256 + 728 = 984 and 16 gives 65000. Brighter
    // values stay at 65000, and negative ones may fall below 256 but stop at 0. One more track
    // stop halves the scene value.
    const double v = double(scene) * std::exp2(double(exposureStops) - double(trackStops));
    double code = 256.0 + std::nearbyint(v / 16.0 * (65000.0 - 256.0));
    code = std::min(std::max(code, 0.0), 65000.0);
    return std::uint16_t(code);
}

// Decoded planes of one band, with their own memory.
struct Band
{
    // The planes lie one after another in samples, and planes.plane points into it, so samples
    // must not be resized. At 32 x 16, plane 2 starts at sample 1024.
    std::size_t width = 0, rows = 0;
    std::vector<std::uint16_t> samples;
    r3dformat::BandPlanes planes{};

    Band(std::size_t w, std::size_t r) : width(w), rows(r), samples(4 * w * r)
    {
        for (int p = 0; p < 4; ++p) {
            planes.plane[p] = samples.data() + std::size_t(p) * w * r;
        }
        planes.width = w;
        planes.rows = r;
        planes.stride = w;
    }
    std::uint16_t at(int plane, std::size_t x, std::size_t y) const
    {
        return samples[std::size_t(plane) * width * rows + y * width + x];
    }
};

// The reduce given here must be the one passed to decodeBand(), or the planes won't have the size
// it produces.
inline Band bandFor(const r3dformat::Header& h, std::uint32_t band, int reduce)
{
    return Band(r3dformat::ClipFile::reducedSize(h.planeWidth, reduce),
                r3dformat::ClipFile::reducedSize(h.rowsOfBand(band), reduce));
}

} // namespace fixtures
