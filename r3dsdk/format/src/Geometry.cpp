#include "r3dformat/Geometry.h"

#include "FileLayout.h"

#include <algorithm>

namespace r3dformat {

namespace {
std::uint32_t ceilHalf(std::uint32_t v)
{
    return (v + 1) / 2;
}
} // namespace

void fillGeometry(Header& header)
{
    header.planeWidth = ceilHalf(header.width);
    header.planeHeight = ceilHalf(header.height);
    const std::uint32_t m = layout::kBandRowsMultiple;
    if (header.planeHeight < 2 * m) {
        header.bandRows = std::max<std::uint32_t>(header.planeHeight, 1);
    } else {
        // About sixteen bands a frame, so that they code and decode in
        // parallel (a reduced decode waits for its slowest band), 64 to 128
        // rows each: tall enough that every wavelet level has rows to work
        // on, and a band's levels compress as a whole.
        header.bandRows = std::clamp<std::uint32_t>(header.planeHeight / 16 / m * m, 2 * m, 128);
    }
    header.bandCount =
        header.planeHeight == 0 ? 0 : (header.planeHeight + header.bandRows - 1) / header.bandRows;
    // No more levels than halve the plane's width to a single sample:
    // past that a level would only shuffle the low band of a column.
    header.levels = 0;
    while (header.levels < layout::kMaxLevels && (1u << header.levels) < header.planeWidth) {
        ++header.levels;
    }
}

const char* geometryProblem(const Header& h)
{
    if (h.width == 0 || h.height == 0) {
        return "picture size is zero";
    }
    if (h.width > layout::kMaxSide || h.height > layout::kMaxSide) {
        return "picture larger than 16384 pixels a side";
    }
    if (h.planeWidth != ceilHalf(h.width) || h.planeHeight != ceilHalf(h.height)) {
        return "Bayer plane size does not match the picture size";
    }
    if (h.bandRows == 0 || h.bandRows > h.planeHeight + layout::kBandRowsMultiple) {
        return "band height out of range";
    }
    if (h.bandRows % layout::kBandRowsMultiple != 0 && h.bandRows != h.planeHeight) {
        return "band height is not a multiple of 32";
    }
    if (h.bandCount != (h.planeHeight + h.bandRows - 1) / h.bandRows) {
        return "band count does not match the plane height";
    }
    if (h.levels > layout::kMaxLevels) {
        return "more than five wavelet levels";
    }
    return nullptr;
}

const char* colorVersionProblem(const Header& h)
{
    if (h.colorVersion < kFirstColorVersion || h.colorVersion > kLastColorVersion ||
        h.minColorVersion < kFirstColorVersion || h.minColorVersion > h.colorVersion) {
        return "colour versions are not 1 to 4 with the minimum at most the default";
    }
    if ((h.kind == FileKind::NikonNRaw || h.kind == FileKind::NikonR3dNe) &&
        h.minColorVersion < 3) {
        return "a Nikon clip accepts IPP2 only";
    }
    return nullptr;
}

std::uint32_t Header::rowsOfBand(std::uint32_t band) const
{
    if (band >= bandCount) {
        return 0;
    }
    return std::min(bandRows, planeHeight - band * bandRows);
}

} // namespace r3dformat
