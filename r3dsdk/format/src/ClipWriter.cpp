/*
 * Writes one clip file front to back under a temporary name and renames it into place when it is
 * whole. The constructor checks the header and keeps room after it for three tables; the write
 * calls then append payloads at end_ and note each place and size in memory. complete() checks
 * that nothing is missing, appends clip items and markers, fills in the tables and puts the header
 * in last; commit() does the rename. Bands, frame items and sound blocks may come in any order,
 * but before complete(). Errors leave through fail() as exceptions, and a writer destroyed without
 * a successful commit() deletes its temporary file.
 */
#include "r3dformat/ClipWriter.h"

#include "r3dformat/BandCodec.h"
#include "r3dformat/Geometry.h"

#include "BandLayout.h"
#include "ByteOrder.h"
#include "FileLayout.h"
#include "HeaderCodec.h"
#include "ItemCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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
    if (const char* problem = geometryProblem(header_)) {
        fail(problem);
    }
    // These limits also bound the tables sized from the counts further down, so they have to be
    // checked before the resize calls.
    if (header_.trackCount < 1 || header_.trackCount > kMaxTracks ||
        header_.frameCount > kMaxFrames) {
        fail("track or frame count out of range");
    }
    // Part 1 has to start at clip frame 0; a later part may give any first frame, as its
    // predecessors are not known here.
    if (header_.part.number < 1 || header_.part.number > kMaxParts ||
        (header_.part.number == 1 && header_.part.firstFrame != 0)) {
        fail("part number out of range");
    }
    const AudioLayout& audio = header_.audio;
    // The mask has one bit per channel, so with four channels at most the accepted values are 1 to
    // 15.
    if (audio.channelMask != 0 &&
        (audio.channelMask >= (1u << kMaxAudioChannels) || audio.format == AudioFormat::None ||
         audio.sampleRate != kAudioSampleRate || audio.blockCount > kMaxAudioBlocks)) {
        fail("sound layout out of range");
    }
    // With no channels the block table is therefore empty, and writeAudioBlock() refuses every
    // index before it divides by the frame size.
    if (audio.channelMask == 0 && (audio.blockCount != 0 || audio.sampleCount != 0)) {
        fail("sound without channels");
    }
    if (clipItems_.size() > kMaxClipItems) {
        fail("too many clip metadata items");
    }
    header_.audio.peaks = {}; // measured from the blocks written
    // The temporary file sits beside the target, so the rename in commit() stays within one file
    // system. mkstemp replaces the X's in place, which is why it gets a writable string.
    std::string pattern = path_ + ".tmp-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
    }
    // The destructor goes by this name when it removes an unfinished file. mkstemp creates files
    // for the owner alone, hence the wider mode set next.
    tempPath_ = pattern;
    ::fchmod(fd_, 0644);
    bands_.resize(std::size_t(header_.trackCount) * header_.frameCount * header_.bandCount);
    frameItems_.resize(header_.frameCount);
    audioBlocks_.resize(audio.blockCount);
    dropped_.resize(header_.frameCount, false);
    // The header is written last, once the sections' places are known; the
    // tables after it are filled in then, but their room is kept here, so
    // that the frames follow them.
    const unsigned char zeros[kHeaderBytes] = {};
    writeAll(zeros, sizeof zeros);
    // Worked example: 1 track, 10 frames, 4 bands and 10 sound blocks put the band index at 256
    // (40 entries, 640 bytes), the frame table at 896 (160 bytes), the sound index at 1056 (160
    // bytes) and the first payload at 1216.
    bandIndexAt_ = end_;
    frameTableAt_ = bandIndexAt_ + bands_.size() * kBandEntryBytes;
    audioIndexAt_ = frameTableAt_ + frameItems_.size() * kFrameItemEntryBytes;
    const std::uint64_t tables = audioIndexAt_ + audioBlocks_.size() * kAudioEntryBytes - end_;
    // ftruncate extends the file but leaves the write position alone, so the seek is needed too:
    // writeAll() writes at the current position, which must equal end_.
    if (::ftruncate(fd_, off_t(end_ + tables)) != 0 ||
        ::lseek(fd_, off_t(end_ + tables), SEEK_SET) < 0) {
        fail(std::string("cannot make room for the tables: ") + std::strerror(errno));
    }
    end_ += tables;
}

ClipWriter::~ClipWriter()
{
    // complete() sets fd_ to -1 once it has closed the file, so the descriptor is not closed
    // twice.
    if (fd_ >= 0) {
        ::close(fd_);
    }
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
    // The checksum depends on the level count as well as the bytes, so it comes from
    // bandChecksum() and not from the plain crc() used for sound blocks.
    writeBand(track, frame, band, coded.data(), coded.size(),
              bandChecksum(coded.data(), coded.size(), header_.levels));
}

// Takes a checksum the caller already has and stores it as given, without comparing it with the
// data.
void ClipWriter::writeBand(std::size_t track, std::size_t frame, std::size_t band,
                           const std::uint8_t* data, std::size_t size, std::uint32_t crc)
{
    if (track >= header_.trackCount || frame >= header_.frameCount || band >= header_.bandCount) {
        fail("band index out of range");
    }
    // Size 0 in the index means that a band is absent, so an empty band cannot be stored; the
    // upper bound is what the entry's 32-bit size field holds.
    if (size == 0 || size > 0xFFFFFFFFu) {
        fail("band size out of range");
    }
    if (dropped_[frame]) {
        fail("a band of a dropped frame");
    }
    // Entries run by track, then frame, then band. With 10 frames of 4 bands, track 1, frame 2,
    // band 3 is entry (1 * 10 + 2) * 4 + 3 = 51.
    Band& b = bands_[(track * header_.frameCount + frame) * header_.bandCount + band];
    // The offset has to be taken before writeAll() moves end_ past the data.
    b.offset = end_;
    b.size = std::uint32_t(size);
    b.crc = crc;
    writeAll(data, size);
}

void ClipWriter::dropFrame(std::size_t frame)
{
    if (frame >= header_.frameCount) {
        fail("frame index out of range");
    }
    // A frame is dropped in every track at once, so no track may hold a band of it. Its index
    // entries keep size 0, which complete() then accepts.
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
    // A flag and not the size tells whether the call was made, since an empty item list is valid
    // and has size 0.
    if (frameItems_[frame].written) {
        fail("a frame's items written twice");
    }
    if (items.size() > kMaxFrameItems) {
        fail("too many frame metadata items");
    }
    // The items are encoded in memory first, so a bad item or an oversized list fails before the
    // file or the table changes.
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
    frameItems_[frame] = {end_, std::uint32_t(raw.size()), std::uint32_t(items.size()), true};
    writeAll(raw.data(), raw.size());
}

void ClipWriter::writeAudioBlock(std::size_t block, const std::uint8_t* data, std::size_t size)
{
    if (block >= audioBlocks_.size()) {
        fail("sound block index out of range");
    }
    // Whole sample frames per block mean that each block starts with the first channel, which the
    // peak loop below relies on.
    if (size == 0 || size > kMaxAudioBlockBytes || size % header_.audio.frameBytes() != 0) {
        fail("a sound block of a size that holds no whole samples");
    }
    if (audioBlocks_[block].size != 0) {
        fail("a sound block written twice");
    }
    audioBlocks_[block] = {end_, std::uint32_t(size), crc(data, size)};
    // The header records the largest magnitude of each channel's floats.
    if (header_.audio.format == AudioFormat::Float32) {
        const std::size_t channels = header_.audio.channelCount();
        for (std::size_t i = 0; i < size / 4; ++i) {
            const std::uint8_t* w = data + 4 * i;
            // The words of a block are big-endian, unlike the header's fields; assembling them by
            // shifts works on any host.
            const std::uint32_t bits = std::uint32_t(w[0]) << 24 | std::uint32_t(w[1]) << 16 |
                                       std::uint32_t(w[2]) << 8 | w[3];
            float value;
            std::memcpy(&value, &bits, sizeof value);
            // Channels are interleaved: with two of them, words 0, 2, 4 belong to the first and 1,
            // 3, 5 to the second.
            float& peak = header_.audio.peaks[i % channels];
            // An infinity would stick as the peak for good, so infinities and NaNs are passed
            // over.
            if (std::isfinite(value)) {
                peak = std::max(peak, std::fabs(value));
            }
        }
    }
    writeAll(data, size);
}

void ClipWriter::setClipItems(std::vector<Item> items)
{
    if (items.size() > kMaxClipItems) {
        fail("too many clip metadata items");
    }
    // Replaces the constructor's items as a whole. They reach the file in complete(), so a later
    // call has no effect on it.
    clipItems_ = std::move(items);
}

void ClipWriter::setMarkers(std::vector<Marker> markers)
{
    // Computed in 64 bits so that the sum cannot wrap.
    const std::uint64_t end = std::uint64_t(header_.part.firstFrame) + header_.frameCount;
    for (const Marker& m : markers) {
        // Marker frames count from the start of the clip. In a part with first frame 100 and 50
        // frames, 90 to 120 is accepted although it begins in an earlier part, while 120 to 150 is
        // refused because the last frame here is 149.
        if (m.firstFrame > m.lastFrame || m.lastFrame < header_.part.firstFrame ||
            m.lastFrame >= end ||
            (m.type == MarkerType::StillFrame && m.firstFrame != m.lastFrame)) {
            fail("a marker that does not end in the file's frames");
        }
    }
    if (markers.size() > kMaxMarkers) {
        fail("too many markers");
    }
    markers_ = std::move(markers);
}

void ClipWriter::writeTable(std::uint64_t at, const std::vector<unsigned char>& table)
{
    // pwrite leaves the write position alone, so filling a table does not disturb the appending at
    // end_.
    if (!table.empty() &&
        ::pwrite(fd_, table.data(), table.size(), off_t(at)) != ssize_t(table.size())) {
        fail(std::string("cannot write a table: ") + std::strerror(errno));
    }
}

void ClipWriter::finish()
{
    complete();
    commit();
}

void ClipWriter::complete()
{
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        // Undoes the index formula of writeBand(): with 4 bands and 10 frames, entry 51 gives 51 /
        // 4 = 12, and 12 % 10 = frame 2.
        const std::size_t frame = (i / header_.bandCount) % header_.frameCount;
        if (bands_[i].size == 0 && !dropped_[frame]) {
            fail("a band was never written");
        }
    }
    std::uint64_t samples = 0;
    for (const Band& b : audioBlocks_) {
        if (b.size == 0) {
            fail("a sound block was never written");
        }
        samples += b.size / header_.audio.frameBytes();
    }
    // Without sound both sides are 0, as the constructor demands.
    if (samples != header_.audio.sampleCount) {
        fail("the sound blocks do not hold the header's samples");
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

    s.markerCount = std::uint32_t(markers_.size());
    s.markersOffset = markers_.empty() ? 0 : end_;
    raw.clear();
    for (const Marker& m : markers_) {
        bytes::append<std::uint32_t>(raw, static_cast<std::uint32_t>(m.type));
        bytes::append<std::uint32_t>(raw, m.firstFrame);
        bytes::append<std::uint32_t>(raw, m.lastFrame);
        // The zero word fills the marker up to its 16 bytes.
        bytes::append<std::uint32_t>(raw, 0);
    }
    writeAll(raw.data(), raw.size());

    // The tables, into the room kept for them.
    s.frameItemsOffset = frameTableAt_;
    s.frameItemsSize = frameItems_.size() * kFrameItemEntryBytes;
    raw.clear();
    for (const FrameItems& items : frameItems_) {
        // A frame without items has none, somewhere every reader can see.
        bytes::append<std::uint64_t>(raw, items.written ? items.offset : frameTableAt_);
        bytes::append<std::uint32_t>(raw, items.size);
        bytes::append<std::uint32_t>(raw, items.count);
    }
    writeTable(frameTableAt_, raw);

    const auto entries = [](const std::vector<Band>& table) {
        std::vector<unsigned char> out;
        for (const Band& b : table) {
            bytes::append<std::uint64_t>(out, b.offset);
            bytes::append<std::uint32_t>(out, b.size);
            bytes::append<std::uint32_t>(out, b.crc);
        }
        return out;
    };
    s.bandIndexOffset = bandIndexAt_;
    s.bandIndexSize = bands_.size() * kBandEntryBytes;
    writeTable(bandIndexAt_, entries(bands_));
    s.audioIndexOffset = header_.audio.channelMask ? audioIndexAt_ : 0;
    writeTable(audioIndexAt_, entries(audioBlocks_));

    unsigned char head[kHeaderBytes];
    encodeHeader(header_, s, head);
    // Until this write the start of the file holds zeros and no magic, so an interrupted file does
    // not pass for a clip.
    if (::pwrite(fd_, head, sizeof head, 0) != ssize_t(sizeof head)) {
        fail(std::string("cannot write the header: ") + std::strerror(errno));
    }
    // The data is flushed before commit() can give the file its final name, so that name should
    // not come to stand for contents still unwritten.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        fail(std::string("cannot complete the file: ") + std::strerror(errno));
    }
    fd_ = -1;
    completed_ = true;
}

void ClipWriter::commit()
{
    if (!completed_) {
        fail("the file is not complete");
    }
    // rename replaces an existing file at path_ in one step; a reader sees the old file or the new
    // one.
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        fail(std::string("cannot rename the finished file into place: ") + std::strerror(errno));
    }
    finished_ = true;
}

void ClipWriter::writeAll(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped, and
        // end_ follows the bytes really written.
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
    // Callers rely on this not returning: the code after a failed check assumes that the check
    // held.
    throw std::runtime_error(path_ + ": " + why);
}

} // namespace r3dformat
