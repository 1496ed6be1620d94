// What the benchmarks run on: the fixture clips, a started descriptor, and
// the three ways of getting a frame that the figures compare -- the reader,
// a bare SDK decode into memory of the frame buffer's shape, and a reader
// that decodes into its own memory and copies into the host's.
#pragma once

#include "DozudI3Z.h"

#include <R3DSDK.h>
#include <ZanFB/FrameBuffer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rozbench {

// Where the programs and modules of the build tree are, found from this
// program's own location (bin/ beside plugins/).
struct BuildTree
{
    std::string binDir;
    std::string pluginModule; // plugins/roz_e3r.so
    std::string r3dclip;      // bin/r3dclip
    std::string zanread;      // bin/zanread, empty when it is not built
    static BuildTree locate();
};

// The clips every figure is measured on, written by the r3dclip program.
struct FixtureClips
{
    std::string oneTrack; // 4096 x 2160, 24 frames
    std::string hdrx;     // 4096 x 2160, two tracks
    std::string metaClip; // 4096 x 2160, metaFrames frames
    // benchFrames frames of 4096 x 2160 with four channels of sound: in
    // parts of a frame each (the path of the first), and in one file.
    std::string parted, partedWhole;
    int benchFrames = 4; // frames the decode benchmarks cycle through
    int exportFrames = 24;
    int metaFrames = 240;
    // Writes them, or with reuse keeps the ones already there.
    static FixtureClips write(const BuildTree& tree, const std::string& directory, bool reuse);
};

// Decode settings as the reader takes them: string attribute pairs.
using Settings = std::vector<std::pair<std::string, std::string>>;

const Settings& quarterDefaults();    // nothing set: quarter resolution, ACES half float
const Settings& fullPlanar16();       // full resolution premium, 16-bit planar
const Settings& fullPremiumDefault(); // full resolution premium, default pixel type

// A descriptor started on the build tree's plug-in folder, as a host's init
// leaves it. One per process: it owns the SDK's start-up.
ZanMovie::DozudI3ZIO& descriptor();

// The frame buffers a host hands in and keeps.
class HostFrameBuffers
{
  public:
    HostFrameBuffers() = default;
    HostFrameBuffers(const HostFrameBuffers&) = delete;
    HostFrameBuffers& operator=(const HostFrameBuffers&) = delete;
    ~HostFrameBuffers();
    std::vector<ZanFB::FrameBuffer*>& list() { return m_list; }
    ZanFB::FrameBuffer& front() const { return *m_list.front(); }

  private:
    std::vector<ZanFB::FrameBuffer*> m_list;
};

// A reader with its settings, opened on a clip.
std::unique_ptr<ZanMovie::DozudI3Z> openReader(const std::string& clip, const Settings& settings);

// Frames 1, 2, ... frames, 1, 2, ...: every way of decoding walks the same
// frames in the same order.
class FrameCycle
{
  public:
    explicit FrameCycle(int frames) : m_frames(frames) {}
    int next()
    {
        const int frame = m_next + 1;
        m_next = (m_next + 1) % m_frames;
        return frame;
    }

  private:
    int m_frames;
    int m_next = 0;
};

// The SDK alone: the same job the reader makes for the same settings
// (HDRx clips blended with the fallback blend and bias, the frame's items
// handed out with the decode), decoding into memory shaped like the
// reader's frame buffer: a host frame buffer of its own, shaped by the
// reader, so that both write the same kind of memory.
class DirectDecode
{
  public:
    DirectDecode(const std::string& clip, const Settings& settings);
    // Decodes SDK frame index into the memory; throws when the SDK refuses.
    void decode(std::size_t index);
    const ZanFB::FrameBuffer& shape() const { return m_shape.front(); }
    R3DSDK::Clip& clip() { return m_clip; }
    const unsigned char* pixels() const { return shape().pixels(); }
    // The items the last decode handed out.
    const R3DSDK::Metadata& frameItems() const { return m_frameItems; }

  private:
    R3DSDK::Clip m_clip;
    R3DSDK::Metadata m_frameItems;
    R3DSDK::ImageProcessingSettings m_imageSettings;
    R3DSDK::HdrProcessingSettings m_hdr;
    std::uint32_t m_decodeMode;
    std::uint32_t m_pixelType;
    bool m_isHdrx;
    HostFrameBuffers m_shape;
};

// The way simpler readers work: decode into memory the reader owns (the
// direct decode's), then shape the host's frame buffer, copy the picture
// into it and label it exactly as the plug-in does. Three-channel pixel
// types only, which are the ones the figures use.
class CopyingReader
{
  public:
    CopyingReader(const std::string& clip, const Settings& settings);
    void imagesAtFrame(int frame, std::vector<ZanFB::FrameBuffer*>& fbs);

  private:
    std::unique_ptr<ZanMovie::DozudI3Z> m_labeller;
    DirectDecode m_decode;
    ZanMovie::ItemLabels m_clipLabels;
    ZanMovie::MovieInfo m_info;
};

// The labelling of one frame alone, as imagesAtFrame does it after a
// decode: colour description and decode attributes, then the metadata,
// the frame's items as the decode handed them out.
// clipLabels: the clip's items as labels, made once as the reader makes
// them at open.
void labelFrame(ZanMovie::DozudI3Z& reader, const ZanMovie::ItemLabels& clipLabels,
                ZanFB::FrameBuffer& fb, const R3DSDK::Metadata& frameItems);

} // namespace rozbench
