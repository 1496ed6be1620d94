#include "r3dclip/ClipSpec.h"

#include "ClipMetadata.h"
#include "LookSidecars.h"
#include "Scene.h"
#include "SensorModel.h"

#include "r3dformat/BandCodec.h"
#include "r3dformat/ClipWriter.h"
#include "r3dformat/Geometry.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace r3dclip {

using r3dformat::Header;

namespace {

constexpr int kMinSide = 2;

std::string checkSpec(const ClipSpec& s, bool nikon)
{
    if (s.colorVersion < 1 || s.colorVersion > 4) {
        return "colour version must be 1 or 2 (Legacy), 3 (IPP2) or 4 (Broadcast)";
    }
    if (s.minColorVersion < 1 || s.minColorVersion > s.colorVersion) {
        return "minimum colour version must be 1 to the clip's colour version";
    }
    if (nikon && (s.colorVersion != 3 || s.hdrx)) {
        return "an N-RAW clip is IPP2 and has no HDRx";
    }
    if (s.width < kMinSide || s.height < kMinSide || s.width > 16384 || s.height > 16384) {
        return "picture size must be 2 to 16384 pixels a side";
    }
    if (s.frames < 0 || s.frames > 1000000) {
        return "frame count must be 0 to 1000000";
    }
    if (!std::isfinite(s.fps) || s.fps <= 0 || s.fps > 1000) {
        return "frame rate must be above 0 and at most 1000";
    }
    if (s.hdrx && (!std::isfinite(s.hdrStops) || s.hdrStops <= 0 || s.hdrStops > 16)) {
        return "HDRx stops must be above 0 and at most 16";
    }
    if (!s.lossless && (s.quality < 1 || s.quality > 100)) {
        return "quality must be 1 to 100";
    }
    if (!std::isfinite(s.pixelAspect) || s.pixelAspect <= 0 || s.pixelAspect > 8) {
        return "pixel aspect must be above 0 and at most 8";
    }
    if (s.sensor.empty()) {
        return "sensor name is empty";
    }
    const auto kind = nikon ? r3dformat::FileKind::NikonNRaw : r3dformat::FileKind::RedR3d;
    if (std::string problem = checkTimecodes(s, kind); !problem.empty()) {
        return problem;
    }
    for (int f : s.corruptFrames) {
        if (f < 0 || f >= s.frames) {
            return "frame to damage " + std::to_string(f) + " is not in the clip";
        }
    }
    for (int f : s.droppedFrames) {
        if (f < 0 || f >= s.frames) {
            return "frame to drop " + std::to_string(f) + " is not in the clip";
        }
    }
    return checkLook(s);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The four Bayer planes of one track, planeWidth x planeHeight each.
struct Planes
{
    std::size_t width, height;
    std::vector<std::uint16_t> samples;
    std::uint16_t* plane(int p) { return samples.data() + std::size_t(p) * width * height; }
};

// Plane p's offsets in the RGGB quad, and the channel it records.
constexpr struct
{
    int dx, dy, channel;
} kPlaneSites[4] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}};

float channelOf(const Rgb& c, int channel)
{
    return channel == 0 ? c.r : channel == 1 ? c.g : c.b;
}

// Mosaics frame `frame` of the scene into every track's planes. Sites past
// the right or bottom edge (odd sizes) repeat the last real one of their
// plane.
void mosaic(const Scene& scene, const ClipSpec& spec, int frame,
            const std::vector<SensorModel>& tracks, std::vector<Planes>& planes)
{
    const std::size_t pw = planes[0].width, ph = planes[0].height;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ph), [&](const auto& rows) {
        for (std::size_t j = rows.begin(); j != rows.end(); ++j) {
            for (int p = 0; p < 4; ++p) {
                const auto& site = kPlaneSites[p];
                int y = int(2 * j) + site.dy;
                if (y >= spec.height) {
                    y -= 2;
                }
                for (std::size_t i = 0; i < pw; ++i) {
                    int x = int(2 * i) + site.dx;
                    if (x >= spec.width) {
                        x -= 2;
                    }
                    const float v = channelOf(scene.at(x, y, frame), site.channel);
                    for (std::size_t t = 0; t < tracks.size(); ++t) {
                        planes[t].plane(p)[j * pw + i] = tracks[t].code(v);
                    }
                }
            }
        }
    });
}

// Changes four bytes in the middle of the band's coarsest level, which
// every decode reads: a 32-bit burst, which that level's CRC-32 always
// detects.
void damage(std::vector<std::uint8_t>& coded, std::uint32_t levels)
{
    r3dformat::BandLevels ends;
    if (!r3dformat::readBandLevels(coded.data(), coded.size(), levels, ends)) {
        throw std::logic_error("the writer made a band it cannot read");
    }
    const std::size_t at = (ends.headBytes + ends.end[0]) / 2;
    for (std::size_t i = at; i < std::min(at + 4, ends.end[0]); ++i) {
        coded[i] ^= 0xA5;
    }
}

} // namespace

bool isNikonPath(const std::string& path)
{
    const std::string suffix = ".nev";
    if (path.size() <= suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), path.end() - suffix.size(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

void writeClip(const std::string& path, const ClipSpec& spec)
{
    const bool nikon = isNikonPath(path);
    if (const std::string problem = checkSpec(spec, nikon); !problem.empty()) {
        throw std::runtime_error(path + ": " + problem);
    }
    Header header;
    header.width = std::uint32_t(spec.width);
    header.height = std::uint32_t(spec.height);
    header.frameCount = std::uint32_t(spec.frames);
    header.fps = spec.fps;
    header.trackCount = spec.hdrx ? 2 : 1;
    header.hdrStops = spec.hdrx ? spec.hdrStops : 0.0f;
    header.colorVersion = std::uint32_t(spec.colorVersion);
    // Nikon's files accept nothing older than IPP2.
    header.minColorVersion =
        std::uint32_t(nikon ? std::max(spec.minColorVersion, 3) : spec.minColorVersion);
    header.kind = nikon ? r3dformat::FileKind::NikonNRaw : r3dformat::FileKind::RedR3d;
    r3dformat::fillGeometry(header);
    std::vector<r3dformat::Item> items = clipItems(spec, header, fileNameOf(path));
    header.look = lookOf(items, header.colorVersion);

    std::vector<SensorModel> tracks(header.trackCount);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        tracks[t].black = header.blackLevel;
        tracks[t].white = header.whiteLevel;
        tracks[t].whiteLinear = header.whiteLinear;
        tracks[t].gain = std::exp2(header.look.exposure - (t == 1 ? header.hdrStops : 0.0f));
    }
    std::vector<Planes> planes(tracks.size());
    for (Planes& p : planes) {
        p.width = header.planeWidth;
        p.height = header.planeHeight;
        p.samples.resize(4 * p.width * p.height);
    }

    r3dformat::ClipWriter writer(path, header, items);
    const Scene scene(spec);
    r3dformat::CodingOptions coding;
    coding.lossless = spec.lossless;
    coding.quality = spec.quality;
    coding.levels = header.levels;
    const std::size_t bands = header.bandCount;
    std::vector<std::vector<std::uint8_t>> coded(tracks.size() * bands);
    std::uint64_t codedBytes = 0;
    int storedFrames = 0;

    for (int f = 0; f < spec.frames; ++f) {
        writer.setFrameItems(std::size_t(f), frameItems(spec, header, f));
        if (std::find(spec.droppedFrames.begin(), spec.droppedFrames.end(), f) !=
            spec.droppedFrames.end()) {
            writer.dropFrame(std::size_t(f));
            continue;
        }
        ++storedFrames;
        mosaic(scene, spec, f, tracks, planes);
        tbb::parallel_for(std::size_t(0), coded.size(), [&](std::size_t k) {
            const std::size_t t = k / bands, b = k % bands;
            Planes& p = planes[t];
            const std::size_t first = b * header.bandRows * p.width;
            const r3dformat::BandSource source{
                {p.plane(0) + first, p.plane(1) + first, p.plane(2) + first, p.plane(3) + first},
                p.width,
                header.rowsOfBand(std::uint32_t(b)),
                p.width};
            coded[k] = r3dformat::encodeBand(source, coding);
        });
        const bool corrupt = std::find(spec.corruptFrames.begin(), spec.corruptFrames.end(), f) !=
                             spec.corruptFrames.end();
        for (std::size_t k = 0; k < coded.size(); ++k) {
            std::vector<std::uint8_t>& bytes = coded[k];
            const std::uint32_t crc =
                r3dformat::bandChecksum(bytes.data(), bytes.size(), header.levels);
            if (corrupt) {
                damage(bytes, header.levels);
            }
            writer.writeBand(k / bands, std::size_t(f), k % bands, bytes.data(), bytes.size(), crc);
            codedBytes += bytes.size();
        }
    }

    if (codedBytes > 0) {
        const double rawBytes = double(storedFrames) * double(tracks.size()) * 4.0 *
                                double(header.planeWidth) * header.planeHeight * 2.0;
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.0f:1", rawBytes / double(codedBytes));
        for (r3dformat::Item& item : items) {
            if (item.key == kCodingItem && item.type == r3dformat::ItemType::String &&
                item.stringValue == kCodingPending) {
                item.stringValue = ratio;
            }
        }
        writer.setClipItems(std::move(items));
    }
    writer.finish();
    // A clip whose look could not be put beside it is no clip of that look.
    try {
        writeLookSidecars(spec, path);
    } catch (...) {
        std::remove(path.c_str());
        throw;
    }
}

} // namespace r3dclip
