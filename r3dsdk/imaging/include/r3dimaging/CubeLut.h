// A creative 3D LUT read from the common text form (".cube"), applied by
// tetrahedral interpolation.
//
// The subset read: blank lines; comments from '#' to the end of the line;
// TITLE "text"; LUT_3D_SIZE N (2 to 256); DOMAIN_MIN r g b and DOMAIN_MAX
// r g b (default 0 0 0 and 1 1 1, each maximum above its minimum); then N^3
// lines of three numbers, red changing fastest, then green, then blue. The
// keywords come before the first entry, each at most once. Anything else --
// LUT_1D_SIZE (a 1D LUT is no creative 3D LUT), an unknown keyword, a number
// that is not finite, a line of more or fewer than three numbers, more or
// fewer entries than the size says, a line over 1024 bytes -- is an error
// naming the line. Nothing is sized before the file is known to be large
// enough to hold it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace r3dimaging {

class CubeLut
{
  public:
    static constexpr int kMinSize = 2;
    static constexpr int kMaxSize = 256;
    // The largest file read: a LUT of the largest size written with nine
    // significant digits a number fits easily.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 30;
    static constexpr std::size_t kMaxLineBytes = 1024;

    struct ReadResult
    {
        std::unique_ptr<CubeLut> lut; // null when it could not be read
        std::string error;            // why, naming the line: "line 12: ..."
    };

    // `in` holds byteCount bytes, at most kMaxFileBytes.
    static ReadResult parse(std::istream& in, std::uint64_t byteCount);
    static ReadResult parse(const std::string& text);
    // The error names the file.
    static ReadResult readFile(const std::string& path);

    int size() const { return m_size; }
    const std::string& title() const { return m_title; }
    const std::array<float, 3>& domainMin() const { return m_domainMin; }
    const std::array<float, 3>& domainMax() const { return m_domainMax; }
    // The entry at (r, g, b), each 0 to size - 1.
    std::array<float, 3> entry(int r, int g, int b) const;

    // In place on interleaved RGB floats. Inputs are taken into the domain
    // (clamped to its edges; a NaN as the minimum) and interpolated between
    // the four entries of the tetrahedron of the lattice cube around them;
    // the outputs are the table's, unclamped. Allocates nothing.
    void apply(float* rgb, std::size_t pixels) const;

  private:
    CubeLut() = default;

    int m_size = 0;
    std::string m_title;
    std::array<float, 3> m_domainMin{0, 0, 0}, m_domainMax{1, 1, 1};
    std::vector<float> m_table; // size^3 RGB triplets, red fastest
};

} // namespace r3dimaging
