// Write side of the clip container: one file, a clip of its own or one part
// of a clip in parts. Bands, frame items and sound blocks may be written in
// any order and go straight to disk after the tables, whose room is kept at
// the front of the file (so that a file cut short still says where its
// frames are); the clip items, the markers, the tables and the header
// follow in finish(). The file is built in a temporary file beside its path
// and renamed into place only when it is complete, so a failed or abandoned
// write never leaves a half clip under the final name.
#pragma once

#include "r3dformat/Clip.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace r3dformat {

class ClipWriter
{
  public:
    // `header` must have its geometry filled (fillGeometry), and its part
    // place, identity and sound layout set (blockCount blocks of sound
    // holding sampleCount samples a channel in all). Throws
    // std::runtime_error when the header is inconsistent or the temporary
    // file cannot be made.
    ClipWriter(const std::string& path, const Header& header, std::vector<Item> clipItems);
    ~ClipWriter(); // removes the temporary file unless finish() succeeded
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // Stores a coded band (encodeBand) with its checksum (bandChecksum).
    void writeBand(std::size_t track, std::size_t frame, std::size_t band,
                   const std::vector<std::uint8_t>& coded);
    // Stores bytes with a CRC the caller computed (over other bytes, to
    // make a damaged band on purpose).
    void writeBand(std::size_t track, std::size_t frame, std::size_t band, const std::uint8_t* data,
                   std::size_t size, std::uint32_t crc);
    // Marks a frame as one the camera dropped: it is stored without bands
    // (none may be written for it); its items are kept.
    void dropFrame(std::size_t frame);
    // Writes the frame's items (once a frame).
    void setFrameItems(std::size_t frame, const std::vector<Item>& items);
    // Writes block `block` of the sound: whole sample frames of the
    // header's channels, 32-bit words as the header's format says.
    void writeAudioBlock(std::size_t block, const std::uint8_t* data, std::size_t size);
    // The markers this file records (each ends in its frames).
    void setMarkers(std::vector<Marker> markers);
    // Replaces the clip items given to the constructor (for values known
    // only once the frames are coded).
    void setClipItems(std::vector<Item> items);

    // Writes the tables and the header and renames the file into place:
    // complete() then commit(). Throws std::runtime_error if a band or a
    // block is missing or writing fails.
    void finish();
    // The file whole under its temporary name, flushed to the device.
    void complete();
    // Renames the completed file into place.
    void commit();

    // zlib's CRC-32 of any number of bytes.
    static std::uint32_t crc(const std::uint8_t* data, std::size_t size);

  private:
    struct Band
    {
        std::uint64_t offset = 0;
        std::uint32_t size = 0, crc = 0;
    };
    struct FrameItems
    {
        std::uint64_t offset = 0;
        std::uint32_t size = 0, count = 0;
        bool written = false;
    };
    void writeAll(const void* data, std::size_t size);
    void writeTable(std::uint64_t at, const std::vector<unsigned char>& table);
    [[noreturn]] void fail(const std::string& why) const;

    std::string path_, tempPath_;
    int fd_ = -1;
    Header header_;
    std::vector<Item> clipItems_;
    std::vector<Band> bands_;
    std::vector<FrameItems> frameItems_;
    std::vector<Band> audioBlocks_;
    std::vector<Marker> markers_;
    std::vector<bool> dropped_;
    std::uint64_t bandIndexAt_ = 0, frameTableAt_ = 0, audioIndexAt_ = 0;
    std::uint64_t end_ = 0;
    bool completed_ = false, finished_ = false;
};

} // namespace r3dformat
