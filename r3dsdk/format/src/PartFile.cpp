/*
 * Opens one part of a clip and serves its items, bands and sound by track, frame and block. The
 * open decodes the header, then runs a fixed series of checks that set how many frames and samples
 * are usable and load the clip items, markers and audio index. Frame and band entries are not
 * kept: later calls read them from the file again and recheck their placement before touching the
 * data. Reads go through one positioned-read helper. A file cut short is not an error when the
 * caller allows it; the checks then keep what comes before the first missing piece.
 */
#include "PartFile.h"

#include "r3dformat/Geometry.h"

#include "BandLayout.h"
#include "ByteOrder.h"
#include "FileLayout.h"
#include "ItemCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r3dformat::detail {

using namespace layout;

namespace {

// True when [offset, offset + size) lies inside a file of `fileSize` bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize)
{
    // Subtracting after the first test avoids the overflow that offset + size could have. In a
    // file of 100 bytes, offset 90 with size 20 fails because 20 > 10, and an offset near 2^64
    // fails at the first test instead of wrapping to a small sum.
    return offset <= fileSize && size <= fileSize - offset;
}

bool finiteIn(float v, float lo, float hi)
{
    // Both ends are allowed; a NaN or an infinity is refused.
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Null when the header's sound is consistent, otherwise what is wrong.
bool audioConsistent(const AudioLayout& a)
{
    // A mask of 0 means no sound, and every other audio field must then be zero as well, because
    // readAudioIndex decides on the mask alone.
    if (a.channelMask == 0) {
        const bool silent = a.format == AudioFormat::None && a.sampleRate == 0 &&
                            a.blockCount == 0 && a.firstSample == 0 && a.sampleCount == 0;
        return silent &&
               std::all_of(a.peaks.begin(), a.peaks.end(), [](float p) { return p == 0.0f; });
    }
    // The mask may have no bit at or above kMaxAudioChannels. The limit on blockCount also bounds
    // what readAudioIndex reserves.
    return a.channelMask < (1u << kMaxAudioChannels) &&
           (a.format == AudioFormat::Int24 || a.format == AudioFormat::Float32) &&
           a.sampleRate == kAudioSampleRate && a.blockCount <= kMaxAudioBlocks &&
           std::all_of(a.peaks.begin(), a.peaks.end(),
                       [](float p) { return finiteIn(p, 0.0f, 1e30f); });
}

} // namespace

PartFile::~PartFile()
{
    // The descriptor stays -1 until a file is opened, so a part abandoned halfway through open()
    // is cleaned up here too.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Reads exactly `size` bytes or fails, in which case the buffer may be partly written. pread
// leaves the descriptor's file position alone, so calls do not depend on one another's order. A
// size of 0 succeeds without reading.
bool PartFile::readAt(void* buffer, std::size_t size, std::uint64_t offset) const
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, p, size, off_t(offset));
        // A signal arrived before any byte was read: ask for the same range again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file, which is a failure here because bytes are still wanted.
        if (n <= 0) {
            return false;
        }
        // pread may return less than asked. If 60 of 100 bytes at offset 500 arrive, the next turn
        // asks for 40 at 560.
        p += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// The band index, the frame item table and the audio index share one entry
// layout: u64 offset, u32 size, then a u32 of the table's own (a CRC or an
// item count).
bool PartFile::readEntry(std::uint64_t at, std::uint64_t& offset, std::uint32_t& size,
                         std::uint32_t& last) const
{
    // One 16-byte buffer serves all three tables, so a change to any entry size must stop the
    // build here.
    static_assert(kBandEntryBytes == 16 && kFrameItemEntryBytes == 16 && kAudioEntryBytes == 16);
    unsigned char raw[16];
    if (!readAt(raw, sizeof raw, at)) {
        return false;
    }
    // The outputs are set only once the read has succeeded; after a false return the caller must
    // not use them.
    offset = bytes::load<std::uint64_t>(raw);
    size = bytes::load<std::uint32_t>(raw + 8);
    last = bytes::load<std::uint32_t>(raw + 12);
    return true;
}

// Data lies after the header and inside the file.
bool PartFile::fits(std::uint64_t offset, std::uint64_t size) const
{
    // Needs m_headerBytes and m_fileSize, which open() sets before the checks run.
    return offset >= m_headerBytes && inside(offset, size, m_fileSize);
}

// Data placed after the header but not wholly inside the file: where a file
// cut short ends, when that is allowed.
bool PartFile::pastTheEnd(std::uint64_t offset, std::uint64_t size) const
{
    // An offset within the header is never taken for a cut, and without the permission this is
    // always false, so callers fall through to Corrupt.
    return m_cutShortAllowed && offset >= m_headerBytes && !inside(offset, size, m_fileSize);
}

FrameStatus PartFile::bandEntry(std::size_t track, std::size_t frame, std::size_t band,
                                BandEntry& e) const
{
    // Entries run by track, then frame, then band. With 10 frames and 4 bands, track 1, frame 2,
    // band 3 is entry (10 + 2) * 4 + 3 = 51, which starts 816 bytes into the index. The cast makes
    // the arithmetic 64-bit.
    const std::uint64_t index =
        (std::uint64_t(track) * m_header.frameCount + frame) * m_header.bandCount + band;
    if (!readEntry(m_sections.bandIndexOffset + index * kBandEntryBytes, e.offset, e.size, e.crc)) {
        return FrameStatus::Unreadable;
    }
    // The open checked that a dropped entry's whole frame is dropped.
    if (e.dropped()) {
        // This must come before the size test below, which would call a dropped entry Damaged for
        // its size of 0.
        return FrameStatus::Dropped;
    }
    // A size of 0 with a nonzero offset is damage, not a drop. The entry stays filled in when the
    // answer is Damaged, and checkFrames uses it to tell a cut from corruption.
    return e.size > 0 && fits(e.offset, e.size) ? FrameStatus::Ok : FrameStatus::Damaged;
}

FrameStatus PartFile::frameItemEntry(std::size_t frame, std::uint64_t& offset, std::uint32_t& size,
                                     std::uint32_t& count) const
{
    if (!readEntry(m_sections.frameItemsOffset + frame * kFrameItemEntryBytes, offset, size,
                   count)) {
        return FrameStatus::Unreadable;
    }
    // The size limit bounds the buffer frameItems allocates. As with bandEntry, the outputs remain
    // valid when this says Damaged.
    const bool ok = count <= kMaxFrameItems && size <= kMaxFrameItemsBytes && fits(offset, size);
    return ok ? FrameStatus::Ok : FrameStatus::Damaged;
}

OpenStatus PartFile::checkHeader()
{
    const Header& h = m_header;
    // Zero dimensions make no sense in any file and are Corrupt; the next test gives Unsupported
    // for dimensions that are merely over the limits.
    if (h.trackCount == 0 || h.width == 0 || h.height == 0) {
        return OpenStatus::Corrupt;
    }
    if (h.trackCount > kMaxTracks || h.width > kMaxSide || h.height > kMaxSide) {
        return OpenStatus::Unsupported;
    }
    // The two problem functions return null when they find nothing wrong. These bounds come before
    // checkFrames, which multiplies the counts.
    if (h.frameCount > kMaxFrames || !finiteIn(h.fps, 0.001f, 1000.0f) ||
        !finiteIn(h.hdrStops, 0.0f, 16.0f) || h.blackLevel >= h.whiteLevel ||
        !finiteIn(h.whiteLinear, 1e-6f, 1e9f) || !finiteIn(h.look.kelvin, 0.0f, 1e6f) ||
        !std::isfinite(h.look.tint) || !std::isfinite(h.look.exposure) ||
        geometryProblem(h) != nullptr || colorVersionProblem(h) != nullptr) {
        return OpenStatus::Corrupt;
    }
    if (h.kind != FileKind::RedR3d && h.kind != FileKind::NikonNRaw &&
        h.kind != FileKind::NikonR3dNe) {
        return OpenStatus::Unsupported;
    }
    // The sum is made in 64 bits, since a first frame near 2^32 would wrap in 32 and slip under
    // the limit. Parts count from 1, and part 1 must start at frame 0. The marker limit bounds the
    // buffer readMarkers allocates.
    if (h.part.number < 1 || h.part.number > kMaxParts ||
        std::uint64_t(h.part.firstFrame) + h.frameCount > kMaxFrames ||
        (h.part.number == 1 && h.part.firstFrame != 0) || !audioConsistent(h.audio) ||
        h.audio.firstSample > (std::uint64_t(1) << 40) ||
        h.audio.sampleCount > (std::uint64_t(1) << 40) || m_sections.markerCount > kMaxMarkers) {
        return OpenStatus::Corrupt;
    }
    return OpenStatus::Ok;
}

OpenStatus PartFile::readClipItems()
{
    const Sections& s = m_sections;
    // Each item takes at least kItemFixedBytes, so a section too small for its count is refused
    // before anything is allocated.
    if (s.clipItemCount > kMaxClipItems || s.clipItemsSize > kMaxClipItemsBytes ||
        s.clipItemsSize < std::uint64_t(s.clipItemCount) * kItemFixedBytes) {
        return OpenStatus::Corrupt;
    }
    if (!inside(s.clipItemsOffset, s.clipItemsSize, m_fileSize)) {
        // Written last: a file cut short has lost them.
        if (pastTheEnd(s.clipItemsOffset, s.clipItemsSize)) {
            m_cutShort = true;
            // Ok with m_clipItems left empty: the part still opens, and cutShort() tells the
            // caller why items may be missing.
            return OpenStatus::Ok;
        }
        return OpenStatus::Corrupt;
    }
    // By now the size is within both the limit and the real file, so a false size cannot cause a
    // huge allocation.
    std::vector<unsigned char> raw(s.clipItemsSize);
    if (!readAt(raw.data(), raw.size(), s.clipItemsOffset) ||
        !parseItems(raw.data(), raw.size(), s.clipItemCount, m_clipItems)) {
        return OpenStatus::Corrupt;
    }
    return OpenStatus::Ok;
}

OpenStatus PartFile::readMarkers()
{
    const Sections& s = m_sections;
    const std::uint64_t size = std::uint64_t(s.markerCount) * kMarkerBytes;
    // With no markers the stored offset is not looked at, so it may hold anything.
    if (s.markerCount == 0) {
        return OpenStatus::Ok;
    }
    if (!inside(s.markersOffset, size, m_fileSize)) {
        if (pastTheEnd(s.markersOffset, size)) {
            m_cutShort = true;
            return OpenStatus::Ok;
        }
        return OpenStatus::Corrupt;
    }
    std::vector<unsigned char> raw(size);
    if (!readAt(raw.data(), raw.size(), s.markersOffset)) {
        return OpenStatus::Corrupt;
    }
    // One past the part's last frame, in the clip's numbering. A part starting at frame 100 with
    // 50 frames gives 150, so a marker may end on 100 to 149. It uses the header's count rather
    // than m_frames, so a marker may point beyond the frames kept from a cut file.
    const std::uint64_t lastFrame = std::uint64_t(m_header.part.firstFrame) + m_header.frameCount;
    for (std::uint32_t i = 0; i < s.markerCount; ++i) {
        const unsigned char* at = raw.data() + i * kMarkerBytes;
        Marker m;
        const std::uint32_t type = bytes::load<std::uint32_t>(at);
        m.firstFrame = bytes::load<std::uint32_t>(at + 4);
        m.lastFrame = bytes::load<std::uint32_t>(at + 8);
        // A marker ends inside the part that records it.
        const bool known = type == std::uint32_t(MarkerType::SubClip) ||
                           type == std::uint32_t(MarkerType::StillFrame);
        // The entry's fourth word must be zero. Only the marker's last frame is held to this part;
        // its first may lie in an earlier one. A still covers exactly one frame.
        if (!known || bytes::load<std::uint32_t>(at + 12) != 0 || m.firstFrame > m.lastFrame ||
            m.lastFrame < m_header.part.firstFrame || m.lastFrame >= lastFrame ||
            (type == std::uint32_t(MarkerType::StillFrame) && m.firstFrame != m.lastFrame)) {
            return OpenStatus::Corrupt;
        }
        m.type = static_cast<MarkerType>(type);
        m_markers.push_back(m);
    }
    return OpenStatus::Ok;
}

// Every entry of both tables is checked once here, so that a part that
// opens has all of its frames where the index says, or a frame dropped on
// every band of every track. Entries are read one at a time: nothing is
// sized from the counts. A file allowed to be cut short keeps the frames
// before the first whose data lies past its end.
OpenStatus PartFile::checkFrames()
{
    const Sections& s = m_sections;
    const Header& h = m_header;
    const std::uint64_t frames = h.frameCount;
    const std::uint64_t bands = std::uint64_t(h.trackCount) * frames * h.bandCount;
    // Both tables must be wholly present even when a cut is allowed; only the data they point to
    // may be missing. The band index must match exactly: 2 tracks, 10 frames and 4 bands need 80
    // entries, or 1280 bytes. The item section may be larger than its table.
    if (s.frameItemsSize < frames * kFrameItemEntryBytes ||
        !inside(s.frameItemsOffset, frames * kFrameItemEntryBytes, m_fileSize) ||
        !inside(s.bandIndexOffset, s.bandIndexSize, m_fileSize) ||
        s.bandIndexSize != bands * kBandEntryBytes || s.bandIndexOffset < kSilentHeaderBytes) {
        return OpenStatus::Corrupt;
    }
    // Counts up as frames pass, so an early return for a cut leaves the number of whole frames at
    // the start.
    m_frames = 0;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        std::uint64_t offset;
        std::uint32_t size, count;
        FrameStatus status = frameItemEntry(frame, offset, size, count);
        // Damaged covers several faults. Only data past the end, with a plausible item count, is
        // treated as a cut.
        if (status == FrameStatus::Damaged && pastTheEnd(offset, size) && count <= kMaxFrameItems) {
            m_cutShort = true;
            return OpenStatus::Ok;
        }
        if (status != FrameStatus::Ok) {
            return OpenStatus::Corrupt;
        }
        std::uint64_t dropped = 0, stored = 0;
        bool cut = false;
        for (std::uint64_t track = 0; track < h.trackCount; ++track) {
            for (std::uint64_t band = 0; band < h.bandCount; ++band) {
                BandEntry e;
                status = bandEntry(track, frame, band, e);
                if (status == FrameStatus::Dropped) {
                    ++dropped;
                } else if (status == FrameStatus::Ok) {
                    ++stored;
                } else if (status == FrameStatus::Damaged && e.size > 0 &&
                           pastTheEnd(e.offset, e.size)) {
                    // The loop goes on after a missing band so that the frame's other entries are
                    // still checked for corruption.
                    cut = true;
                } else {
                    return OpenStatus::Corrupt;
                }
            }
        }
        // A frame is dropped everywhere or nowhere. With 2 tracks of 4 bands, 8 dropped entries
        // pass, but 7 dropped and one stored or missing do not.
        if (dropped > 0 && (stored > 0 || cut)) {
            return OpenStatus::Corrupt;
        }
        // The cut frame is not counted, and later frames are not looked at even if their data
        // happens to be present.
        if (cut) {
            m_cutShort = true;
            return OpenStatus::Ok;
        }
        // A dropped frame counts too, which keeps frame numbers in step with the index.
        ++m_frames;
    }
    return OpenStatus::Ok;
}

// The audio index is read whole: the open checks every block, and reading
// sound needs each block's first sample. Its size is checked against the
// file's before anything is sized from it. Block sizes must hold whole
// sample frames and add up to exactly the part's samples; a file cut short
// keeps the blocks before the first past its end.
OpenStatus PartFile::readAudioIndex()
{
    const AudioLayout& a = m_header.audio;
    m_samples = 0;
    if (a.channelMask == 0) {
        return OpenStatus::Ok;
    }
    const std::uint64_t size = std::uint64_t(a.blockCount) * kAudioEntryBytes;
    if (m_sections.audioIndexOffset < kSilentHeaderBytes ||
        !inside(m_sections.audioIndexOffset, size, m_fileSize)) {
        return OpenStatus::Corrupt;
    }
    const std::uint64_t frameBytes = a.frameBytes();
    m_audioBlocks.reserve(a.blockCount);
    for (std::uint32_t i = 0; i < a.blockCount; ++i) {
        AudioBlock b{};
        if (!readEntry(m_sections.audioIndexOffset + std::uint64_t(i) * kAudioEntryBytes, b.offset,
                       b.size, b.crc)) {
            return OpenStatus::Corrupt;
        }
        // Size is checked before placement, so a block with an impossible size is Corrupt even
        // when it lies past the end. If a sample frame takes 6 bytes, a block of 6000 holds 1000
        // and one of 6001 is refused.
        if (b.size == 0 || b.size > kMaxAudioBlockBytes || b.size % frameBytes != 0) {
            return OpenStatus::Corrupt;
        }
        if (!fits(b.offset, b.size)) {
            if (pastTheEnd(b.offset, b.size)) {
                m_cutShort = true;
                // Leaves before the total is compared with the header's, which a shortened part
                // cannot reach.
                return OpenStatus::Ok;
            }
            return OpenStatus::Corrupt;
        }
        // The running total gives each block its start: blocks of 1000, 1000 and 500 samples start
        // at 0, 1000 and 2000. Since no block is empty, the starts strictly increase.
        b.firstSample = m_samples;
        m_samples += b.size / frameBytes;
        // Tested on every block, so the blocks kept from a cut file also stay within the header's
        // count.
        if (m_samples > a.sampleCount) {
            return OpenStatus::Corrupt;
        }
        m_audioBlocks.push_back(b);
    }
    return m_samples == a.sampleCount ? OpenStatus::Ok : OpenStatus::Corrupt;
}

OpenStatus PartFile::open(const std::string& path, bool cutShortAllowed,
                          std::unique_ptr<PartFile>& out)
{
    // Cleared first and set only at the very end, so `out` is null after any failure.
    out.reset();
    std::unique_ptr<PartFile> part(new PartFile());
    part->m_cutShortAllowed = cutShortAllowed;
    // Non-blocking, so that a FIFO or device named as a clip cannot stall
    // the open; it is refused below as not a regular file.
    part->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (part->m_fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? OpenStatus::FileNotFound
                                                   : OpenStatus::CannotOpen;
    }
    struct stat st;
    if (::fstat(part->m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return OpenStatus::CannotOpen;
    }
    part->m_fileSize = std::uint64_t(st.st_size);

    unsigned char raw[kHeaderBytes] = {};
    // A file smaller than the largest header is read as far as it goes; the length tests below
    // decide whether that is enough.
    const std::size_t have = std::size_t(std::min<std::uint64_t>(part->m_fileSize, kHeaderBytes));
    if (!part->readAt(raw, have, 0)) {
        return OpenStatus::CannotOpen;
    }
    // The magic comes before the other tests: a foreign file is NotAClip, while one that has the
    // magic but ends too early is Corrupt.
    if (have < sizeof kMagic || std::memcmp(raw, kMagic, sizeof kMagic) != 0) {
        return OpenStatus::NotAClip;
    }
    if (have < kVersionAt + 4) {
        return OpenStatus::Corrupt;
    }
    // Version 1 coded its bands another way, which nothing reads any more:
    // such a file is no clip of ours now.
    const std::uint32_t version = bytes::load<std::uint32_t>(raw + kVersionAt);
    if (version == kRetiredVersion) {
        return OpenStatus::NotAClip;
    }
    if (version != kVersion && version != kSilentVersion) {
        return OpenStatus::Unsupported;
    }
    // The version fixes the header's length, and the length stored in the file must agree with it.
    const std::uint32_t headerBytes = version == kVersion ? kHeaderBytes : kSilentHeaderBytes;
    if (have < headerBytes || bytes::load<std::uint32_t>(raw + kHeaderBytesAt) != headerBytes) {
        return OpenStatus::Corrupt;
    }
    part->m_version = version;
    part->m_headerBytes = headerBytes;
    decodeHeader(raw, version, part->m_header, part->m_sections);
    // In order: each check relies on the ones before it.
    using Check = OpenStatus (PartFile::*)();
    // checkHeader bounds the counts the others multiply or allocate by. A check that finds a cut
    // returns Ok, so the later ones still run.
    for (Check check : {&PartFile::checkHeader, &PartFile::checkFrames, &PartFile::readAudioIndex,
                        &PartFile::readClipItems, &PartFile::readMarkers}) {
        if (const OpenStatus status = (part.get()->*check)(); status != OpenStatus::Ok) {
            return status;
        }
    }
    out = std::move(part);
    return OpenStatus::Ok;
}

FrameStatus PartFile::frameItems(std::size_t frame, std::vector<Item>& out) const
{
    out.clear();
    std::uint64_t offset;
    std::uint32_t size, count;
    if (const FrameStatus status = frameItemEntry(frame, offset, size, count);
        status != FrameStatus::Ok) {
        return status;
    }
    std::vector<unsigned char> raw(size);
    if (!readAt(raw.data(), raw.size(), offset)) {
        return FrameStatus::Unreadable;
    }
    // A failed parse may leave some items behind, so they are cleared; the caller gets the whole
    // list or an empty one.
    if (!parseItems(raw.data(), raw.size(), count, out)) {
        out.clear();
        return FrameStatus::Damaged;
    }
    return FrameStatus::Ok;
}

FrameStatus PartFile::readBand(std::size_t track, std::size_t frame, std::size_t band,
                               std::vector<std::uint8_t>& out) const
{
    BandEntry e;
    if (const FrameStatus status = bandEntry(track, frame, band, e); status != FrameStatus::Ok) {
        return status;
    }
    // The buffer only grows here and is trimmed after the checks succeed. After a failed read or
    // check, its size and contents mean nothing.
    if (out.size() < e.size) {
        out.resize(e.size);
    }
    if (!readAt(out.data(), e.size, e.offset)) {
        return FrameStatus::Unreadable;
    }
    if (bandChecksum(out.data(), e.size, m_header.levels) != e.crc ||
        !bandIntact(out.data(), e.size, m_header.levels)) {
        return FrameStatus::Damaged;
    }
    out.resize(e.size);
    return FrameStatus::Ok;
}

// The caller must supply a scratch whose workspace is set, since it is dereferenced without a
// test. `coded` is reused between bands and may be longer than this one, so lengths are passed
// explicitly.
FrameStatus PartFile::decodeBand(std::size_t track, std::size_t frame, std::size_t band, int reduce,
                                 const BandPlanes& out, DecodeScratch& scratch) const
{
    const Header& h = m_header;
    BandEntry e;
    if (const FrameStatus status = bandEntry(track, frame, band, e); status != FrameStatus::Ok) {
        return status;
    }
    // The head first (all of the band for a full decode), its CRC the
    // index's; then only the levels the reduction needs.
    std::vector<std::uint8_t>& coded = scratch.coded;
    if (coded.size() < e.size) {
        coded.resize(e.size);
    }
    // A band shorter than the nominal head is read only to its own end.
    const std::size_t head = std::min<std::size_t>(e.size, bandHeadBytes(h.levels));
    const std::size_t first = reduce == 0 ? e.size : head;
    if (!readAt(coded.data(), first, e.offset)) {
        return FrameStatus::Unreadable;
    }
    BandLevels levels;
    // The same stored CRC is compared whether the head or the whole band was read. The last level
    // must end exactly at the entry's size, a test that comes last because readBandLevels fills
    // `levels`.
    if (bandChecksum(coded.data(), first, h.levels) != e.crc ||
        !readBandLevels(coded.data(), first, h.levels, levels) ||
        levels.end[levels.count - 1] != e.size) {
        return FrameStatus::Damaged;
    }
    const std::size_t needed = bandPrefixBytes(levels, reduce);
    // Only the missing tail is fetched. With a head of 64 bytes and 5000 needed, this reads 4936
    // bytes at offset + 64; if the head already covers the need, nothing more is read.
    if (needed > first && !readAt(coded.data() + first, needed - first, e.offset + first)) {
        return FrameStatus::Unreadable;
    }
    const std::size_t rows = h.rowsOfBand(std::uint32_t(band));
    // Gets `needed`, not the band's size: bytes beyond it may be left over from an earlier band.
    if (!decodeCodedBand(coded.data(), needed, h.planeWidth, rows, h.levels, reduce, out,
                         *scratch.workspace)) {
        return FrameStatus::Damaged;
    }
    return FrameStatus::Ok;
}

FrameStatus PartFile::loadFrame(std::size_t frame, std::vector<std::uint8_t>& scratch) const
{
    // Each band is read over the one before, so the buffer ends up holding only the last, and no
    // checksum is tested. The first entry that is not Ok ends the call, so a dropped frame returns
    // Dropped without reading any data.
    for (std::size_t track = 0; track < m_header.trackCount; ++track) {
        for (std::size_t band = 0; band < m_header.bandCount; ++band) {
            BandEntry e;
            if (const FrameStatus status = bandEntry(track, frame, band, e);
                status != FrameStatus::Ok) {
                return status;
            }
            if (scratch.size() < e.size) {
                scratch.resize(e.size);
            }
            if (!readAt(scratch.data(), e.size, e.offset)) {
                return FrameStatus::Unreadable;
            }
        }
    }
    return FrameStatus::Ok;
}

std::uint64_t PartFile::storedFrameBytes(std::size_t frame) const
{
    // Adds up sizes from the tables without reading the data. Entries that are not Ok add nothing
    // and no error is reported: items of 200 bytes with bands of 3000 and 2800 give 6000, while a
    // dropped frame gives only its items.
    std::uint64_t total = 0;
    std::uint64_t offset;
    std::uint32_t size, count;
    if (frameItemEntry(frame, offset, size, count) == FrameStatus::Ok) {
        total += size;
    }
    for (std::size_t track = 0; track < m_header.trackCount; ++track) {
        for (std::size_t band = 0; band < m_header.bandCount; ++band) {
            BandEntry e;
            if (bandEntry(track, frame, band, e) == FrameStatus::Ok) {
                total += e.size;
            }
        }
    }
    return total;
}

FrameStatus PartFile::readAudioBlock(std::size_t block, std::uint8_t* out) const
{
    // Uses the index kept since the open, so no entry is read again. `out` must have room for the
    // block's size, and after Damaged it holds the bytes that failed the check.
    const AudioBlock& b = m_audioBlocks[block];
    if (!readAt(out, b.size, b.offset)) {
        return FrameStatus::Unreadable;
    }
    return band::crc32Of(out, b.size) == b.crc ? FrameStatus::Ok : FrameStatus::Damaged;
}

} // namespace r3dformat::detail
