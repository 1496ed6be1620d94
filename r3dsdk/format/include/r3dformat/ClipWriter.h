// Write side of the clip container. Bands may be written in any order and
// go straight to disk; the metadata, the tables and the header follow in
// finish(). The clip is built in a temporary file beside its path and
// renamed into place only when it is complete, so a failed or abandoned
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
    // `header` must have its geometry filled (fillGeometry). Throws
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
    void setFrameItems(std::size_t frame, const std::vector<Item>& items);
    // Replaces the clip items given to the constructor (for values known
    // only once the frames are coded).
    void setClipItems(std::vector<Item> items);

    // Writes the tables and the header and renames the file into place.
    // Throws std::runtime_error if a band is missing or writing fails.
    void finish();

    // zlib's CRC-32 of any number of bytes.
    static std::uint32_t crc(const std::uint8_t* data, std::size_t size);

  private:
    struct Band
    {
        std::uint64_t offset = 0;
        std::uint32_t size = 0, crc = 0;
    };
    void writeAll(const void* data, std::size_t size);
    [[noreturn]] void fail(const std::string& why) const;

    std::string path_, tempPath_;
    int fd_ = -1;
    Header header_;
    std::vector<Item> clipItems_;
    std::vector<Band> bands_;
    std::vector<std::vector<unsigned char>> frameItems_;
    std::vector<std::uint32_t> frameItemCounts_;
    std::vector<bool> dropped_;
    std::uint64_t end_ = 0;
    bool finished_ = false;
};

} // namespace r3dformat
