/*
 * Builds a clip in a temporary file beside its destination and renames it into place once
 * complete, so a failure before that leaves the destination untouched. The constructor checks the
 * header and reserves its bytes with zeros. Bands are then appended in whatever order the caller
 * brings them, while their index and the encoded frame items wait in memory. finish() comes last:
 * it appends the clip items, frame items and band index, then overwrites the zeros with the real
 * header. Appends go through writeAll, whose running end_ supplies the offsets recorded in the
 * file.
 */
#include "r3dformat/ClipWriter.h"

#include "r3dformat/BandCodec.h"
#include "r3dformat/Geometry.h"

#include "BandLayout.h"
#include "ByteOrder.h"
#include "FileLayout.h"
#include "HeaderCodec.h"
#include "ItemCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace r3dformat {

using namespace layout;

ClipWriter::ClipWriter(const std::string& path, const Header& header, std::vector<Item> clipItems)
    : path_(path), header_(header), clipItems_(std::move(clipItems))
{
    if (const char* problem = colorVersionProblem(header_)) {
        fail(problem);
    }
    // Past this check bandCount is at least 1, which finish() relies on when it divides by it.
    if (const char* problem = geometryProblem(header_)) {
        fail(problem);
    }
    // A frame count of 0 passes: bands_ is then empty, and the modulo by frameCount in finish() is
    // not reached.
    if (header_.trackCount < 1 || header_.trackCount > kMaxTracks ||
        header_.frameCount > kMaxFrames) {
        fail("track or frame count out of range");
    }
    if (clipItems_.size() > kMaxClipItems) {
        fail("too many clip metadata items");
    }
    std::string pattern = path_ + ".tmp-XXXXXX";
    // mkstemp replaces the XXXXXX in the buffer itself, so pattern holds the real name afterwards.
    // Being in the destination's directory lets the final rename stay within one file system.
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
    }
    // mkstemp creates the file for its owner alone, hence the wider mode set next.
    tempPath_ = pattern;
    ::fchmod(fd_, 0644);
    // One entry per band, ordered by track, then frame, then band; the index is written in this
    // same order.
    bands_.resize(std::size_t(header_.trackCount) * header_.frameCount * header_.bandCount);
    frameItems_.resize(header_.frameCount);
    frameItemCounts_.resize(header_.frameCount, 0);
    dropped_.resize(header_.frameCount, false);
    // The header is written last, once the sections' places are known.
    const unsigned char zeros[kHeaderBytes] = {};
    writeAll(zeros, sizeof zeros);
}

ClipWriter::~ClipWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    // Without a successful finish() the partial file is removed.
    if (!finished_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
    }
}

std::uint32_t ClipWriter::crc(const std::uint8_t* data, std::size_t size)
{
    return band::crc32Of(data, size);
}

void ClipWriter::writeBand(std::size_t track, std::size_t frame, std::size_t band,
                           const std::vector<std::uint8_t>& coded)
{
    writeBand(track, frame, band, coded.data(), coded.size(),
              bandChecksum(coded.data(), coded.size(), header_.levels));
}

// Stores the caller's checksum as given, without comparing it with the data; the overload above
// computes it instead.
void ClipWriter::writeBand(std::size_t track, std::size_t frame, std::size_t band,
                           const std::uint8_t* data, std::size_t size, std::uint32_t crc)
{
    if (track >= header_.trackCount || frame >= header_.frameCount || band >= header_.bandCount) {
        fail("band index out of range");
    }
    // The index holds sizes as 32 bits, and size 0 is what finish() takes as a band never written.
    if (size == 0 || size > 0xFFFFFFFFu) {
        fail("band size out of range");
    }
    if (dropped_[frame]) {
        fail("a band of a dropped frame");
    }
    // With 10 frames of 4 bands, track 1, frame 3, band 2 is entry (1 * 10 + 3) * 4 + 2 = 54.
    Band& b = bands_[(track * header_.frameCount + frame) * header_.bandCount + band];
    b.offset = end_;
    b.size = std::uint32_t(size);
    b.crc = crc;
    writeAll(data, size);
}

// Marks a frame as having no bands in any track, so finish() accepts its empty entries and
// writeBand refuses it from then on.
void ClipWriter::dropFrame(std::size_t frame)
{
    if (frame >= header_.frameCount) {
        fail("frame index out of range");
    }
    for (std::size_t track = 0; track < header_.trackCount; ++track) {
        for (std::size_t band = 0; band < header_.bandCount; ++band) {
            if (bands_[(track * header_.frameCount + frame) * header_.bandCount + band].size != 0) {
                fail("a dropped frame with bands");
            }
        }
    }
    dropped_[frame] = true;
}

void ClipWriter::setFrameItems(std::size_t frame, const std::vector<Item>& items)
{
    if (frame >= header_.frameCount) {
        fail("frame index out of range");
    }
    if (items.size() > kMaxFrameItems) {
        fail("too many frame metadata items");
    }
    // Encoded aside, so that a failure leaves the frame's earlier items in place; a later
    // successful call replaces them.
    std::vector<unsigned char> raw;
    try {
        for (const Item& item : items) {
            appendItem(raw, item);
        }
    } catch (const std::invalid_argument& e) {
        fail(e.what());
    }
    if (raw.size() > kMaxFrameItemsBytes) {
        fail("frame metadata over 16 MiB");
    }
    frameItems_[frame] = std::move(raw);
    frameItemCounts_[frame] = std::uint32_t(items.size());
}

// Clip items are encoded only in finish(), so they can be replaced until then, and an item that
// cannot be encoded is reported there.
void ClipWriter::setClipItems(std::vector<Item> items)
{
    if (items.size() > kMaxClipItems) {
        fail("too many clip metadata items");
    }
    clipItems_ = std::move(items);
}

void ClipWriter::finish()
{
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        // Undoes the index formula of writeBand: entry 54 with 4 bands and 10 frames gives 54 / 4
        // = 13, and 13 % 10 = frame 3.
        const std::size_t frame = (i / header_.bandCount) % header_.frameCount;
        if (bands_[i].size == 0 && !dropped_[frame]) {
            fail("a band was never written");
        }
    }
    Sections s;
    std::vector<unsigned char> raw;
    try {
        for (const Item& item : clipItems_) {
            appendItem(raw, item);
        }
    } catch (const std::invalid_argument& e) {
        fail(e.what());
    }
    if (raw.size() > kMaxClipItemsBytes) {
        fail("clip metadata over 64 MiB");
    }
    s.clipItemCount = std::uint32_t(clipItems_.size());
    s.clipItemsOffset = end_;
    s.clipItemsSize = raw.size();
    writeAll(raw.data(), raw.size());

    // Frame items: the table of entries, then each frame's items.
    s.frameItemsOffset = end_;
    raw.clear();
    // Item bytes start right after the table. With end_ at 1000 and three frames of 20, 0 and 30
    // bytes, the table takes 48 bytes and the offsets are 1048, 1068 and 1068.
    std::uint64_t at = end_ + std::uint64_t(frameItems_.size()) * kFrameItemEntryBytes;
    for (std::size_t f = 0; f < frameItems_.size(); ++f) {
        bytes::append<std::uint64_t>(raw, at);
        bytes::append<std::uint32_t>(raw, std::uint32_t(frameItems_[f].size()));
        bytes::append<std::uint32_t>(raw, frameItemCounts_[f]);
        at += frameItems_[f].size();
    }
    writeAll(raw.data(), raw.size());
    for (const auto& items : frameItems_) {
        writeAll(items.data(), items.size());
    }
    s.frameItemsSize = end_ - s.frameItemsOffset;

    s.bandIndexOffset = end_;
    raw.clear();
    for (const Band& b : bands_) {
        bytes::append<std::uint64_t>(raw, b.offset);
        bytes::append<std::uint32_t>(raw, b.size);
        bytes::append<std::uint32_t>(raw, b.crc);
    }
    writeAll(raw.data(), raw.size());
    s.bandIndexSize = raw.size();

    unsigned char head[kHeaderBytes];
    encodeHeader(header_, s, head);
    // pwrite fills the reserved bytes at offset 0 without moving the file position or end_.
    if (::pwrite(fd_, head, sizeof head, 0) != ssize_t(sizeof head)) {
        fail(std::string("cannot write the header: ") + std::strerror(errno));
    }
    // Data is flushed before the rename, so the final name is not given to contents still waiting
    // to be written.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        fail(std::string("cannot complete the file: ") + std::strerror(errno));
    }
    fd_ = -1;
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        fail(std::string("cannot rename the finished file into place: ") + std::strerror(errno));
    }
    // Set only after the rename; if that fails, the destructor still deletes the temporary file.
    finished_ = true;
}

void ClipWriter::writeAll(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // write may take fewer bytes than asked, so the loop goes on with the rest, and end_ advances
    // by what was really written.
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(std::string("write failed: ") + std::strerror(errno));
        }
        p += n;
        size -= std::size_t(n);
        end_ += std::uint64_t(n);
    }
}

void ClipWriter::fail(const std::string& why) const
{
    throw std::runtime_error(path_ + ": " + why);
}

} // namespace r3dformat
