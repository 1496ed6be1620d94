/*
 * Finds the programs of the build tree, has r3dclip write the clips, and supplies the ways of
 * getting a frame that the benchmarks compare. One process-wide descriptor starts the SDK on first
 * use; openReader and DirectDecode both go through it, so a caller need not start it. DirectDecode
 * has the reader decode one frame to obtain memory of the right shape, then sends every later
 * decode from the SDK straight into that memory. CopyingReader builds on DirectDecode: it copies
 * the picture into the host's frame buffer and labels it with the items that decode left behind.
 */
#include "Fixtures.h"

#include "DecodeSettings.h"
#include "ProcessRunner.h"

#include <ZanFB/IOException.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rozbench {

// ---------------------------------------------------------------------------
// Build tree and fixture clips

BuildTree BuildTree::locate()
{
    // The kernel's link to the running executable, so the result depends neither on the working
    // directory nor on how the program was called. read_symlink throws when the link cannot be
    // read.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path bin = self.parent_path();
    BuildTree tree;
    tree.binDir = bin.string();
    // One level up from the program's folder: build/bin/bench gives build/plugins/roz_e3r.so.
    // Neither this path nor r3dclip's is tested here; a missing r3dclip shows only when writeClip
    // runs it.
    tree.pluginModule = (bin.parent_path() / "plugins" / "roz_e3r.so").string();
    tree.r3dclip = (bin / "r3dclip").string();
    const fs::path zanread = bin / "zanread";
    // Stays empty unless this user may execute it; the figures that need zanread test for the
    // empty path.
    if (::access(zanread.c_str(), X_OK) == 0) {
        tree.zanread = zanread.string();
    }
    return tree;
}

namespace {

// A clip's worth of camera metadata beyond the writer's own items, so that
// a clip carries `total` items: the mix of numbers and long and short texts
// a camera records (lens data, calibration, production notes).
std::vector<std::string> clipItemArguments(int total, int writersOwn)
{
    // With 200 and 57 this makes 143 items, so 286 arguments: item 0 is sensor_calibration_0=1000,
    // item 1 lens_shading_k1=0.1251, item 4 sensor_calibration_4=1148. The index in each name
    // keeps the names distinct. A total no larger than writersOwn gives an empty list.
    std::vector<std::string> arguments;
    for (int i = 0; i < total - writersOwn; ++i) {
        const std::string n = std::to_string(i);
        std::string item;
        switch (i % 4) {
        case 0:
            item = "sensor_calibration_" + n + "=" + std::to_string(1000 + 37 * i);
            break;
        case 1:
            item = "lens_shading_k" + n + "=0." + std::to_string(1250 + i);
            break;
        case 2:
            item = "production_note_" + n + "=Scene " + n + ", take 3, camera A on the dolly";
            break;
        default:
            item = "user_" + n + "=B" + n;
            break;
        }
        arguments.push_back("--meta");
        arguments.push_back(item);
    }
    return arguments;
}

// Per-frame items beyond the writer's own: more of RED's per-frame items.
std::vector<std::string> frameItemArguments(int total, int writersOwn)
{
    // Names are taken in turn. For 20 - 14 = 6 items the first six serve once each; beyond eleven
    // items they would repeat. Items 2 and 5 then carry text and the others numbers, such as 0.3
    // for item 3.
    static const char* const names[] = {
        "camera_acceleration_x",    "camera_acceleration_y",   "camera_acceleration_z",
        "camera_rotation_x",        "camera_rotation_y",       "camera_rotation_z",
        "lens_focus_distance_near", "lens_focus_distance_far", "lens_hyperfocal_distance",
        "motion_mount_nd_stops",    "shutter_phase_offset",
    };
    std::vector<std::string> arguments;
    for (int i = 0; i < total - writersOwn; ++i) {
        arguments.push_back("--frame-meta");
        arguments.push_back(
            std::string(names[i % std::size(names)]) + "=" +
            (i % 3 == 2 ? std::string("Rozoptik profile 2") : "0." + std::to_string(i)));
    }
    return arguments;
}

// Builds one r3dclip command line and waits for it to finish. The picture size is fixed here and
// repeated in the file names FixtureClips::write chooses, so the two have to change together.
void writeClip(const BuildTree& tree, const std::string& path, int frames, bool hdrx,
               const std::vector<std::string>& more = {})
{
    std::vector<std::string> command = {tree.r3dclip, "make",     path,
                                        "--width",    "4096",     "--height",
                                        "2160",       "--frames", std::to_string(frames)};
    if (hdrx) {
        command.push_back("--hdrx");
    }
    command.insert(command.end(), more.begin(), more.end());
    // The writer records 57 clip items and 14 frame items of its own.
    for (const std::string& a : clipItemArguments(200, 57)) {
        command.push_back(a);
    }
    for (const std::string& a : frameItemArguments(20, 14)) {
        command.push_back(a);
    }
    const ProcessResult result = runProcess(command, {});
    // runProcess throws only when the program cannot be started, so a crash or an error exit has
    // to be caught here, before a benchmark tries to open the clip.
    if (!result.exitedNormally || result.exitCode != 0) {
        throw std::runtime_error("r3dclip could not write " + path);
    }
}

} // namespace

// Reuse looks only at whether a file exists, not at what is in it: after a change to the frame
// counts or the metadata items, the clips must be written with reuse off.
FixtureClips FixtureClips::write(const BuildTree& tree, const std::string& directory, bool reuse)
{
    fs::create_directories(directory);
    FixtureClips clips;
    clips.oneTrack = (fs::path(directory) / "one_track_4096x2160.r3d").string();
    clips.hdrx = (fs::path(directory) / "hdrx_4096x2160.r3d").string();
    if (!reuse || !fs::exists(clips.oneTrack)) {
        writeClip(tree, clips.oneTrack, clips.exportFrames, false);
    }
    if (!reuse || !fs::exists(clips.hdrx)) {
        writeClip(tree, clips.hdrx, clips.benchFrames, true);
    }
    clips.metaClip = (fs::path(directory) / "meta_4096x2160.r3d").string();
    if (!reuse || !fs::exists(clips.metaClip)) {
        writeClip(tree, clips.metaClip, clips.metaFrames, false);
    }
    // The decode benchmarks' frames with four channels of sound, as a
    // camera splits a clip into parts (a frame a part, so that every frame
    // is in a part of its own) and in one file.
    const std::vector<std::string> sound = {"--audio", "4"};
    clips.parted = (fs::path(directory) / "parted" / "A001_C001_0620XY_001.R3D").string();
    clips.partedWhole = (fs::path(directory) / "whole_4096x2160.r3d").string();
    // The first part stands for the whole set. Its folder is made here because the call at the top
    // creates only the directory above it.
    if (!reuse || !fs::exists(clips.parted)) {
        fs::create_directories(fs::path(clips.parted).parent_path());
        std::vector<std::string> parts = sound;
        // The only difference from partedWhole's arguments, so that a comparison of the two shows
        // the cost of the split and nothing else.
        parts.insert(parts.end(), {"--part-frames", "1"});
        writeClip(tree, clips.parted, clips.benchFrames, false, parts);
    }
    if (!reuse || !fs::exists(clips.partedWhole)) {
        writeClip(tree, clips.partedWhole, clips.benchFrames, false, sound);
    }
    return clips;
}

// ---------------------------------------------------------------------------
// Settings

const Settings& quarterDefaults()
{
    // No pairs, so openReader sets no attribute and the reader keeps its own defaults. Like the
    // other settings it is built on the first call and lives until exit, so callers may keep the
    // reference.
    static const Settings settings;
    return settings;
}

const Settings& fullPlanar16()
{
    static const Settings settings = {{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"},
                                      {"VideoPixelType", "PixelType_16Bit_RGB_Planar"}};
    return settings;
}

const Settings& fullPremiumDefault()
{
    static const Settings settings = {{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"}};
    return settings;
}

// ---------------------------------------------------------------------------
// Descriptor and readers

ZanMovie::DozudI3ZIO& descriptor()
{
    // The lambda runs on the first call only, even when several threads arrive together. If it
    // throws, the static stays uninitialised and the next call tries again.
    static ZanMovie::DozudI3ZIO* const io = [] {
        // Never destroyed: readers of static benchmark state may outlive main.
        auto* made = new ZanMovie::DozudI3ZIO();
        made->setPluginPath(BuildTree::locate().pluginModule);
        ::unsetenv("DOZUDI3Z_ARGS");
        made->init();
        return made;
    }();
    return *io;
}

HostFrameBuffers::~HostFrameBuffers()
{
    // The list owns its buffers, whoever added them: the reader and CopyingReader both put in
    // buffers made with new. A pointer taken out of the list is no longer freed here.
    for (ZanFB::FrameBuffer* fb : m_list) {
        delete fb;
    }
}

std::unique_ptr<ZanMovie::DozudI3Z> openReader(const std::string& clip, const Settings& settings)
{
    // Owned from the start, so that an exception from setting an attribute or from open frees the
    // reader.
    std::unique_ptr<ZanMovie::DozudI3Z> reader(
        static_cast<ZanMovie::DozudI3Z*>(descriptor().movieReader()));
    if (!reader) {
        throw std::runtime_error("the R3D SDK did not start from " +
                                 BuildTree::locate().pluginModule);
    }
    // Settings go in before open, so the reader already has them when it meets the clip.
    for (const auto& [key, value] : settings) {
        reader->setStringAttribute(key, value);
    }
    reader->open(clip, ZanMovie::MovieInfo(), ZanMovie::Movie::ReadRequest());
    return reader;
}

// ---------------------------------------------------------------------------
// Direct decode

namespace {

// Linear search in which the first match wins, whereas openReader passes on every pair in order; a
// list should therefore hold a key once.
std::string valueOf(const Settings& settings, const std::string& key)
{
    for (const auto& [k, v] : settings) {
        if (k == key) {
            return v;
        }
    }
    return std::string(); // the vocabulary's fallback
}

} // namespace

namespace {

// The SDK loads clips only once the descriptor has started it.
const char* startedFor(const std::string& clip)
{
    descriptor();
    // Borrowed from the caller's string, which has to outlive the use of the pointer; in
    // DirectDecode's constructor it does.
    return clip.c_str();
}

} // namespace

// m_clip is the first member declared, so startedFor starts the SDK before any other SDK member is
// constructed. Moving another SDK object ahead of it in the class would undo that order.
DirectDecode::DirectDecode(const std::string& clip, const Settings& settings)
    : m_clip(startedFor(clip)),
      m_decodeMode(ZanMovie::decodeModeFromName(valueOf(settings, "VideoDecodeMode"))),
      m_pixelType(ZanMovie::pixelTypeFromName(valueOf(settings, "VideoPixelType"))), m_isHdrx(false)
{
    if (m_clip.Status() != R3DSDK::LSClipLoaded) {
        throw std::runtime_error("the SDK cannot load " + clip);
    }
    // The clip's defaults come first and the settings' gamma curve and colour space replace two of
    // them; the other way round the defaults would overwrite both.
    m_clip.GetDefaultImageProcessingSettings(m_imageSettings);
    m_imageSettings.GammaCurve = static_cast<R3DSDK::ImageGammaCurve>(
        ZanMovie::gammaCurveFromName(valueOf(settings, "ImageGammaCurve")));
    m_imageSettings.ColorSpace = static_cast<R3DSDK::ImageColorSpace>(
        ZanMovie::colorSpaceFromName(valueOf(settings, "ImageColorSpace")));
    m_isHdrx = m_clip.MetadataItemAsInt(R3DSDK::RMD_HDR_MODE) == 2;
    m_hdr.BlendAlgorithm = static_cast<R3DSDK::HdrBlendAlgorithm>(
        ZanMovie::hdrBlendFromName(valueOf(settings, "HdrBlendAlgorithm")));
    m_hdr.Bias = ZanMovie::hdrBiasFromText(valueOf(settings, "HdrBias"));

    // The frame buffer the reader makes for these settings gives the shape.
    auto reader = openReader(clip, settings);
    // One real decode through the reader, which is why constructing a DirectDecode is costly and
    // belongs outside timed code. The reader goes away at the end of the constructor, while the
    // frame buffer stays in m_shape.
    ZanMovie::Movie::ReadRequest first;
    first.frame = 1;
    reader->imagesAtFrame(first, m_shape.list());
}

// Index counts from 0, so frame 1 is index 0. Each call overwrites the picture and the items of
// the call before; copy what must last.
void DirectDecode::decode(std::size_t index)
{
    R3DSDK::VideoDecodeJob job;
    job.Mode = static_cast<R3DSDK::VideoDecodeMode>(m_decodeMode);
    job.PixelType = static_cast<R3DSDK::VideoPixelType>(m_pixelType);
    ZanFB::FrameBuffer& memory = m_shape.front();
    job.OutputBuffer = memory.pixels();
    job.OutputBufferSize = memory.pixelBytes();
    job.ImageProcessing = &m_imageSettings;
    // m_hdr is filled in for every clip but handed over only for HDRx ones; a null pointer leaves
    // the blend out.
    job.HdrProcessing = m_isHdrx ? &m_hdr : nullptr;
    job.OutputFrameMetadata = &m_frameItems;
    const R3DSDK::DecodeStatus status = m_clip.DecodeVideoFrame(index, job);
    if (status != R3DSDK::DSDecodeOK) {
        throw std::runtime_error("direct decode failed with status " +
                                 std::to_string(static_cast<int>(status)));
    }
}

// ---------------------------------------------------------------------------
// Copying reader

CopyingReader::CopyingReader(const std::string& clip, const Settings& settings)
    : m_labeller(openReader(clip, settings)), m_decode(clip, settings),
      m_clipLabels(ZanMovie::clipItemLabels(m_decode.clip())), m_info(m_labeller->movieInfo())
{
    // imagesAtFrame names three channels and gives three sampling factors, so any other count
    // would shape a buffer that does not match the decoded picture.
    if (m_decode.shape().numChannels() != 3) {
        throw std::invalid_argument("the copying reader makes three-channel frames only");
    }
}

void CopyingReader::imagesAtFrame(int frame, std::vector<ZanFB::FrameBuffer*>& fbs)
{
    // Frames outside the movie are clamped to its ends: with an end of 24, frame 30 becomes 24 and
    // SDK index 23.
    if (frame < m_info.start) {
        frame = m_info.start;
    }
    if (frame > m_info.end) {
        frame = m_info.end;
    }
    const std::size_t index = static_cast<std::size_t>(frame - 1);
    m_decode.decode(index);

    // A new buffer belongs to the list's owner. On later calls the front one is reshaped and used
    // again.
    if (fbs.empty()) {
        fbs.push_back(new ZanFB::FrameBuffer());
    }
    ZanFB::FrameBuffer& fb = *fbs.front();
    const ZanFB::FrameBuffer& shape = m_decode.shape();
    static const std::vector<int> fullSampling = {1, 1, 1};
    static const std::vector<std::string> rgb = {"R", "G", "B"};
    // The host's buffer takes the size, data type and layout of the decoded one, since the copy
    // below is a single block with no conversion of rows or channels.
    if (shape.isPlanar()) {
        fb.restructurePlanar(shape.width(), shape.height(), fullSampling, fullSampling, rgb,
                             shape.dataType(), shape.orientation(), 1);
    } else {
        fb.restructure(shape.width(), shape.height(), 0, 3, shape.dataType(), nullptr, &rgb,
                       shape.orientation(), true, 0, 0, nullptr, true);
    }
    // The length is the destination's, so this relies on the restructuring above having matched
    // the source.
    std::memcpy(fb.pixels(), m_decode.pixels(), fb.pixelBytes());
    labelFrame(*m_labeller, m_clipLabels, fb, m_decode.frameItems());
    fb.setIdentifier("");
    m_labeller->identifier(frame, fb.idstream());
}

void labelFrame(ZanMovie::DozudI3Z& reader, const ZanMovie::ItemLabels& clipLabels,
                ZanFB::FrameBuffer& fb, const R3DSDK::Metadata& frameItems)
{
    // Nothing here decodes or checks the frame: frameItems must come from the decode that filled
    // fb.
    reader.setAttributes(&fb);
    ZanMovie::writeItemLabels(clipLabels, &fb, frameItems);
}

} // namespace rozbench
