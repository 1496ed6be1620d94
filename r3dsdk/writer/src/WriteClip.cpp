/*
 * Makes a synthetic clip from its description and writes it as one file or as several parts.
 * writeClip first refuses a bad description, then fills one header, which partsOf copies into each
 * part. Frame by frame, mosaic turns the scene into Bayer planes for each track, the bands are
 * encoded in parallel and written in order, and the frame's items and sound follow. A part is
 * completed after its last frame, but commits wait for the look's sidecars. The planes and coded
 * buffers are reused, so one frame must be written before the next begins.
 */
#include "r3dclip/ClipSpec.h"

#include "ClipMetadata.h"
#include "ClipSound.h"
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
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

namespace r3dclip {

using r3dformat::Header;

namespace {

constexpr int kMinSide = 2;

// Gives the first problem found, or "" when there is none. writeClip relies on these limits and
// does not test them again: markers and listed frames lie within the clip, and fps is above 0.
std::string checkSpec(const ClipSpec& s, const std::string& path, bool nikon)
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
    if (s.r3dNe && (nikon || s.colorVersion != 3 || s.hdrx)) {
        return "an R3D NE clip is a .R3D file, IPP2 and without HDRx";
    }
    // Nikon's files are a clip each, whatever their names.
    const std::optional<std::uint32_t> part =
        nikon || s.r3dNe ? std::nullopt : r3dformat::partNumberOf(path);
    if (part && *part != 1) {
        return "a clip's first file is NAME_001.R3D: this names part " + std::to_string(*part);
    }
    if (s.partFrames < 0 || (s.partFrames > 0 && !part)) {
        return "a clip in parts is named NAME_001.R3D, as a camera names its first part";
    }
    if (s.partFrames > 0 && s.r3dNe) {
        return "an R3D NE clip is one file";
    }
    // Rounds up: 250 frames in parts of 100 make (250 + 99) / 100 = 3 parts.
    if (s.partFrames > 0 && (s.frames + s.partFrames - 1) / s.partFrames > 999) {
        return "a clip has at most 999 parts";
    }
    if (s.audioChannels < 0 || s.audioChannels > 4) {
        return "sound has 0 to 4 channels";
    }
    if ((s.floatAudio || !s.audioClicks.empty()) && s.audioChannels == 0) {
        return "float sound and clicks need sound (--audio)";
    }
    if (s.floatAudio && !s.r3dNe) {
        return "float sound is recorded by R3D NE clips only";
    }
    for (int f : s.audioClicks) {
        if (f < 0 || f >= s.frames) {
            return "frame to click " + std::to_string(f) + " is not in the clip";
        }
    }
    for (const MarkerSpec& m : s.markers) {
        // lastFrame is inclusive, so it may be at most frames - 1; a still has to start and end on
        // the same frame.
        if (m.firstFrame < 0 || m.lastFrame >= s.frames || m.firstFrame > m.lastFrame ||
            (m.still && m.firstFrame != m.lastFrame)) {
            return "marker " + std::to_string(m.firstFrame) + "-" + std::to_string(m.lastFrame) +
                   " is not in the clip";
        }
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
    // The planes lie one after another: with planes of 100 x 50, plane 2 begins at sample 10000.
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
    // Each task writes its own rows of the planes, so no locking is needed.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ph), [&](const auto& rows) {
        for (std::size_t j = rows.begin(); j != rows.end(); ++j) {
            for (int p = 0; p < 4; ++p) {
                const auto& site = kPlaneSites[p];
                int y = int(2 * j) + site.dy;
                if (y >= spec.height) {
                    // Going two back keeps the site's colour: at height 5, row 2 of plane 2 asks
                    // for y = 5 and takes y = 3.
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
    // With a head of 20 bytes and the level ending at 120, bytes 70 to 73 change. The loop's min
    // stops at the level's end, so finer levels stay untouched.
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
    // Just the path's characters are lowered, the suffix being lower case already, so CLIP.NEV
    // matches. The cast matters: tolower is undefined for negative values other than EOF.
    return std::equal(suffix.begin(), suffix.end(), path.end() - suffix.size(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

namespace {

// A fresh identity for every clip written, shared by its parts.
r3dformat::ClipIdentity newIdentity()
{
    std::random_device random;
    r3dformat::ClipIdentity identity;
    // One 32-bit draw fills four bytes, so the identity's size has to be a multiple of four.
    for (std::size_t i = 0; i < identity.size(); i += 4) {
        const std::uint32_t word = random();
        for (std::size_t b = 0; b < 4; ++b) {
            identity[i + b] = std::uint8_t(word >> (8 * b));
        }
    }
    return identity;
}

// One file of the clip being written: the clip itself, or one of its parts.
struct Part
{
    std::string path;
    Header header;
    // Null until writerOf opens it at the part's first frame.
    std::unique_ptr<r3dformat::ClipWriter> writer;
    // codedBytes and storedFrames feed codingRatio; a dropped frame adds to neither.
    std::uint64_t codedBytes = 0;
    int storedFrames = 0;
};

// The clip's files, as a camera splits it: parts of spec.partFrames frames
// (the last may hold fewer, a clip without frames one empty part), each
// with its place and its share of the sound.
std::vector<Part> partsOf(const std::string& path, const ClipSpec& spec, const Header& clip)
{
    // A clip not split is one part with all its frames; the max keeps the divisor above 0 when
    // there are none.
    const int perPart = spec.partFrames > 0 ? spec.partFrames : std::max(spec.frames, 1);
    const int count = std::max(1, (spec.frames + perPart - 1) / perPart);
    std::vector<Part> parts(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) {
        Part& part = parts[std::size_t(p)];
        const int first = p * perPart;
        // 250 frames at 100 a part give 100, 100 and 50, starting at frames 0, 100 and 200.
        const int frames = std::min(perPart, spec.frames - first);
        part.path = spec.partFrames > 0 ? r3dformat::partPathOf(path, std::uint32_t(p + 1)) : path;
        // Copies the clip's header as it stands now; writeClip adds the look to the parts
        // afterwards.
        part.header = clip;
        part.header.frameCount = std::uint32_t(frames);
        part.header.part = {std::uint32_t(p + 1), std::uint32_t(first)};
        if (clip.audio.channelMask != 0) {
            const std::int64_t start = audioFrameStart(spec, first);
            part.header.audio.firstSample = std::uint64_t(start);
            // Taken as the difference of two starts, so rounding neither loses nor repeats a
            // sample between parts. At 29.97 fps frames start at samples 0, 1601 and 3203, which
            // makes blocks of 1601 and 1602.
            part.header.audio.sampleCount =
                std::uint64_t(audioFrameStart(spec, first + frames) - start);
            part.header.audio.blockCount = std::uint32_t(frames);
        }
    }
    return parts;
}

// Parts of an earlier clip of the same name beyond this one's last would
// read as parts of it: they go, as long as they are clip files.
void removeStaleParts(const std::string& path, std::size_t written)
{
    for (std::uint32_t p = std::uint32_t(written) + 1; p <= 999; ++p) {
        const std::string stale = r3dformat::partPathOf(path, p);
        // Stops at the first name that is no clip file or cannot be removed, so leftovers after a
        // gap in the numbers stay.
        if (!r3dformat::identifyFile(stale) || std::remove(stale.c_str()) != 0) {
            break;
        }
    }
}

std::string codingRatio(const Part& part, const Header& h)
{
    // Four planes of 16-bit samples a track: one frame with planes of 1000 x 500 is 4000000 bytes,
    // and coded in 400000 it reads "10:1". codedBytes must not be 0, which finishPart sees to.
    const double rawBytes = double(part.storedFrames) * double(h.trackCount) * 4.0 *
                            double(h.planeWidth) * h.planeHeight * 2.0;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.0f:1", rawBytes / double(part.codedBytes));
    return ratio;
}

} // namespace

void writeClip(const std::string& path, const ClipSpec& spec)
{
    const bool nikon = isNikonPath(path);
    // Runs before a writer is opened, so a refused description starts no file.
    if (const std::string problem = checkSpec(spec, path, nikon); !problem.empty()) {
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
    header.minColorVersion = std::uint32_t(nikon || spec.r3dNe ? std::max(spec.minColorVersion, 3)
                                                               : spec.minColorVersion);
    header.kind = nikon        ? r3dformat::FileKind::NikonNRaw
                  : spec.r3dNe ? r3dformat::FileKind::NikonR3dNe
                               : r3dformat::FileKind::RedR3d;
    header.identity = newIdentity();
    if (spec.audioChannels > 0) {
        header.audio.channelMask = audioChannelMask(spec);
        header.audio.format =
            spec.floatAudio ? r3dformat::AudioFormat::Float32 : r3dformat::AudioFormat::Int24;
        header.audio.sampleRate = kSampleRate;
    }
    // Has to come before partsOf, which copies the header into the parts.
    r3dformat::fillGeometry(header);
    std::vector<Part> parts = partsOf(path, spec, header);
    // The recorded look, from the clip's items as the first part has them.
    header.look = lookOf(clipItems(spec, header, fileNameOf(parts[0].path)), header.colorVersion);
    // The look is worked out from the first part's items, so the parts exist already and get it
    // here, before their writers take the headers.
    for (Part& part : parts) {
        part.header.look = header.look;
    }

    std::vector<SensorModel> tracks(header.trackCount);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        tracks[t].black = header.blackLevel;
        tracks[t].white = header.whiteLevel;
        tracks[t].whiteLinear = header.whiteLinear;
        // With exposure 1 and 3 stops, track 0 gets gain 2 and track 1 gets 2^-2 = 0.25.
        tracks[t].gain = std::exp2(header.look.exposure - (t == 1 ? header.hdrStops : 0.0f));
    }
    std::vector<Planes> planes(tracks.size());
    for (Planes& p : planes) {
        p.width = header.planeWidth;
        p.height = header.planeHeight;
        p.samples.resize(4 * p.width * p.height);
    }

    const Scene scene(spec);
    r3dformat::CodingOptions coding;
    coding.lossless = spec.lossless;
    coding.quality = spec.quality;
    coding.levels = header.levels;
    const std::size_t bands = header.bandCount;
    // Band b of track t sits at t * bands + b: with 10 bands, index 13 is band 3 of track 1.
    std::vector<std::vector<std::uint8_t>> coded(tracks.size() * bands);

    // Each part is written as its frames come and completed after its last,
    // as a camera writes them; all are put in place at the end.
    const auto finishPart = [&](Part& part) {
        std::vector<r3dformat::Item> items = clipItems(spec, part.header, fileNameOf(part.path));
        if (part.codedBytes > 0) {
            for (r3dformat::Item& item : items) {
                // The ratio replaces just the pending text, so a coding set to something else is
                // kept. When no bytes were coded, the pending text stays.
                if (item.key == kCodingItem && item.type == r3dformat::ItemType::String &&
                    item.stringValue == kCodingPending) {
                    item.stringValue = codingRatio(part, header);
                }
            }
        }
        part.writer->setClipItems(std::move(items));
        std::vector<r3dformat::Marker> markers;
        const int first = int(part.header.part.firstFrame);
        const int end = first + int(part.header.frameCount);
        for (const MarkerSpec& m : spec.markers) {
            // A marker goes into the part that holds its last frame, with frame numbers of the
            // whole clip: in parts of 100, marker 90-110 is in part 2 alone.
            if (m.lastFrame >= first && m.lastFrame < end) {
                markers.push_back(
                    {m.still ? r3dformat::MarkerType::StillFrame : r3dformat::MarkerType::SubClip,
                     std::uint32_t(m.firstFrame), std::uint32_t(m.lastFrame)});
            }
        }
        part.writer->setMarkers(std::move(markers));
        part.writer->complete();
    };
    const auto writerOf = [&](Part& part) -> r3dformat::ClipWriter& {
        // Opened on first use, so a part's file is begun when its first frame comes, its items
        // still holding the pending coding text.
        if (!part.writer) {
            part.writer = std::make_unique<r3dformat::ClipWriter>(
                part.path, part.header, clipItems(spec, part.header, fileNameOf(part.path)));
        }
        return *part.writer;
    };

    std::size_t current = 0;
    for (int f = 0; f < spec.frames; ++f) {
        // Frames run upwards and the parts cover them without gaps, so current moves forward and
        // stays within parts.
        while (int(parts[current].header.part.firstFrame + parts[current].header.frameCount) <= f) {
            ++current;
        }
        Part& part = parts[current];
        r3dformat::ClipWriter& writer = writerOf(part);
        const std::size_t local = std::size_t(f) - part.header.part.firstFrame;
        // A dropped frame loses its picture alone: its items and sound still follow. Being listed
        // in corruptFrames as well has no effect.
        if (std::find(spec.droppedFrames.begin(), spec.droppedFrames.end(), f) !=
            spec.droppedFrames.end()) {
            writer.dropFrame(local);
        } else {
            ++part.storedFrames;
            mosaic(scene, spec, f, tracks, planes);
            // Each task fills its own coded[k] and just reads the planes, which mosaic has
            // finished by then.
            tbb::parallel_for(std::size_t(0), coded.size(), [&](std::size_t k) {
                const std::size_t t = k / bands, b = k % bands;
                Planes& p = planes[t];
                // With 64 rows a band and planes 100 wide, band 2 starts at sample 12800 of each
                // plane.
                const std::size_t first = b * header.bandRows * p.width;
                const r3dformat::BandSource source{{p.plane(0) + first, p.plane(1) + first,
                                                    p.plane(2) + first, p.plane(3) + first},
                                                   p.width,
                                                   header.rowsOfBand(std::uint32_t(b)),
                                                   p.width};
                coded[k] = r3dformat::encodeBand(source, coding);
            });
            const bool corrupt = std::find(spec.corruptFrames.begin(), spec.corruptFrames.end(),
                                           f) != spec.corruptFrames.end();
            for (std::size_t k = 0; k < coded.size(); ++k) {
                std::vector<std::uint8_t>& bytes = coded[k];
                // Computed before the damage, so a damaged band is stored with the checksum of the
                // intact one.
                const std::uint32_t crc =
                    r3dformat::bandChecksum(bytes.data(), bytes.size(), header.levels);
                if (corrupt) {
                    damage(bytes, header.levels);
                }
                writer.writeBand(k / bands, local, k % bands, bytes.data(), bytes.size(), crc);
                part.codedBytes += bytes.size();
            }
        }
        // A frame's picture, then its items, then its sound, as a camera
        // writes them: a file cut short keeps no sound of a frame it cut.
        writer.setFrameItems(local, frameItems(spec, header, f));
        if (header.audio.channelMask != 0) {
            // Samples count from the clip's start, not the part's, so the tones run on across
            // parts.
            const std::int64_t start = audioFrameStart(spec, f);
            const std::vector<std::uint8_t> words =
                audioWords(spec, start, audioFrameStart(spec, f + 1) - start);
            writer.writeAudioBlock(local, words.data(), words.size());
        }
        // Dropped frames get here too, so a part that ends on one is still completed.
        if (local + 1 == part.header.frameCount) {
            finishPart(part);
        }
    }
    // A clip without frames is one empty file.
    if (spec.frames == 0) {
        writerOf(parts[0]);
        finishPart(parts[0]);
    }
    // The look's sidecars before the parts go into place: a clip whose look
    // could not be put beside it is not written.
    writeLookSidecars(spec, path);
    // Each part has a writer by now: it holds at least one frame, or is the single part of an
    // empty clip.
    for (Part& part : parts) {
        part.writer->commit();
    }
    if (spec.partFrames > 0) {
        // Comes after the commits, so extra parts of an earlier clip go once the new ones are in
        // place. Ten parts written over an older twelve remove 11 and 12.
        removeStaleParts(path, parts.size());
    }
}

} // namespace r3dclip
