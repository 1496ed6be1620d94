// One file of a clip, read as it is stored: its header, its items and
// markers, and its frames and sound in its own numbering (frame 0 is the
// part's first). ClipFile joins the parts of a clip into one.
#pragma once

#include "HeaderCodec.h"
#include "r3dformat/BandCodec.h"
#include "r3dformat/Clip.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace r3dformat::detail {

struct BandEntry
{
    std::uint64_t offset;
    std::uint32_t size, crc;
    // A frame the camera dropped has an entry of offset 0 and size 0 for
    // every band of every track.
    bool dropped() const { return offset == 0 && size == 0; }
};

struct AudioBlock
{
    std::uint64_t offset;
    std::uint32_t size, crc;
    std::uint64_t firstSample; // in the part
};

// Buffers a decode borrows; see ClipFile's scratch pool.
struct DecodeScratch
{
    std::vector<std::uint8_t> coded;
    std::unique_ptr<DecodeWorkspace> workspace;
};

class PartFile
{
  public:
    // Reads and checks the file. With cutShortAllowed, a file that ends
    // before the data its tables place (a copy interrupted, a card pulled)
    // keeps the frames and the sound wholly inside it, and its items and
    // markers only if they are there too; without, such a file is Corrupt.
    static OpenStatus open(const std::string& path, bool cutShortAllowed,
                           std::unique_ptr<PartFile>& out);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // As stored: frameCount and the sound's counts are the file's own
    // whole ones, even when it was cut short.
    const Header& header() const { return m_header; }
    std::uint32_t version() const { return m_version; }
    // What is wholly in the file.
    std::uint32_t frames() const { return m_frames; }
    std::uint64_t samples() const { return m_samples; }
    std::size_t audioBlocks() const { return m_audioBlocks.size(); }
    bool cutShort() const { return m_cutShort; }
    const std::vector<Item>& clipItems() const { return m_clipItems; }
    const std::vector<Marker>& markers() const { return m_markers; }

    // Frames, tracks, bands and blocks are checked against frames() and
    // audioBlocks() by the caller.
    FrameStatus bandEntry(std::size_t track, std::size_t frame, std::size_t band,
                          BandEntry& out) const;
    FrameStatus frameItems(std::size_t frame, std::vector<Item>& out) const;
    FrameStatus readBand(std::size_t track, std::size_t frame, std::size_t band,
                         std::vector<std::uint8_t>& out) const;
    FrameStatus decodeBand(std::size_t track, std::size_t frame, std::size_t band, int reduce,
                           const BandPlanes& out, DecodeScratch& scratch) const;
    FrameStatus loadFrame(std::size_t frame, std::vector<std::uint8_t>& scratch) const;
    std::uint64_t storedFrameBytes(std::size_t frame) const;
    const AudioBlock& audioBlock(std::size_t block) const { return m_audioBlocks[block]; }
    // Reads block's bytes (its size) into out and checks their CRC.
    FrameStatus readAudioBlock(std::size_t block, std::uint8_t* out) const;

  private:
    PartFile() = default;
    bool readAt(void* buffer, std::size_t size, std::uint64_t offset) const;
    bool readEntry(std::uint64_t at, std::uint64_t& offset, std::uint32_t& size,
                   std::uint32_t& last) const;
    FrameStatus frameItemEntry(std::size_t frame, std::uint64_t& offset, std::uint32_t& size,
                               std::uint32_t& count) const;
    bool fits(std::uint64_t offset, std::uint64_t size) const;
    bool pastTheEnd(std::uint64_t offset, std::uint64_t size) const;

    OpenStatus checkHeader();
    OpenStatus readClipItems();
    OpenStatus readMarkers();
    OpenStatus checkFrames();
    OpenStatus readAudioIndex();

    int m_fd = -1;
    std::uint64_t m_fileSize = 0;
    bool m_cutShortAllowed = false;
    bool m_cutShort = false;
    std::uint32_t m_version = 0;
    std::uint32_t m_headerBytes = 0;
    Header m_header;
    Sections m_sections;
    std::vector<Item> m_clipItems;
    std::vector<Marker> m_markers;
    std::vector<AudioBlock> m_audioBlocks;
    std::uint32_t m_frames = 0;
    std::uint64_t m_samples = 0;
};

} // namespace r3dformat::detail
