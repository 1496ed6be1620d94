/*
 * Opens a clip, checks its structure once, and then serves its items and coded or decoded bands.
 * open() reads the fixed-size header and runs the header, clip item and table checks in that
 * order; only a clip that passes them becomes a ClipFile. Later calls fetch the index entry from
 * disk again, check it, read at explicit offsets and report a FrameStatus. They share the
 * descriptor, header and section offsets, which stay unchanged after the open, and a mutex-guarded
 * pool of decode buffers.
 */
#include "r3dformat/BandCodec.h"
#include "r3dformat/Clip.h"
#include "r3dformat/Geometry.h"

#include "ByteOrder.h"
#include "FileLayout.h"
#include "HeaderCodec.h"
#include "ItemCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace r3dformat {

using namespace layout;

namespace {

// True when [offset, offset + size) lies inside a file of `fileSize` bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize)
{
    // Subtracting avoids the wrap that offset + size could have. In a file of 200 bytes, offset
    // 100 with size 2^64 - 50 would sum to 50 and seem to fit; here the size is compared with 100
    // and refused.
    return offset <= fileSize && size <= fileSize - offset;
}

bool finiteIn(float v, float lo, float hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

struct BandEntry
{
    std::uint64_t offset;
    // This CRC is the one bandChecksum gives, over the band's head and not its whole `size`.
    std::uint32_t size, crc;
    // A frame the camera dropped has an entry of offset 0 and size 0 for
    // every band of every track.
    bool dropped() const { return offset == 0 && size == 0; }
};

struct FrameItemEntry
{
    // Counted from the start of the file, not of the frame item section.
    std::uint64_t offset;
    // `size` is in bytes and `count` in items; the parser needs both.
    std::uint32_t size, count;
};

} // namespace

struct ClipFile::Impl
{
    // Owned by Impl. It stays negative when the open fails, so the destructor has nothing to
    // close.
    int fd = -1;
    std::uint64_t fileSize = 0;
    Header header;
    Sections sections;
    std::vector<Item> clipItems;

    // Per-call allocation is what decodeBand must avoid: each decode borrows
    // a buffer that has grown to the largest band read so far, and the
    // decoder's working memory. They belong to the clip, not to threads:
    // thread-local objects with destructors would outlive the clip and the
    // SDK on TBB's workers, which never end.
    struct Scratch
    {
        // This may be longer than the band in hand and hold older bytes past its end, so users
        // must pass the band's own length along.
        std::vector<std::uint8_t> coded;
        std::unique_ptr<DecodeWorkspace> workspace;
    };
    // Lends one Scratch to one decode for the lease's lifetime and gives it back on every way out
    // of the scope. The lease refers to the Impl, so the clip must outlive it.
    class ScratchLease
    {
      public:
        explicit ScratchLease(const Impl& impl) : m_impl(impl)
        {
            // The lock covers only the pool. Once taken out, a Scratch belongs to this lease alone
            // and is used without locking.
            std::lock_guard<std::mutex> lock(m_impl.scratchMutex);
            if (!m_impl.freeScratch.empty()) {
                m_scratch = std::move(m_impl.freeScratch.back());
                m_impl.freeScratch.pop_back();
            }
            // True only for a Scratch that did not come from the pool, as those given back keep
            // their workspace.
            if (!m_scratch.workspace) {
                m_scratch.workspace = std::make_unique<DecodeWorkspace>();
            }
        }
        ~ScratchLease()
        {
            std::lock_guard<std::mutex> lock(m_impl.scratchMutex);
            // When the pool is full, m_scratch stays here and is freed with the lease, after the
            // lock is released.
            if (m_impl.freeScratch.size() < kKeptScratch) {
                m_impl.freeScratch.push_back(std::move(m_scratch));
            }
        }
        ScratchLease(const ScratchLease&) = delete;
        ScratchLease& operator=(const ScratchLease&) = delete;
        std::vector<std::uint8_t>& buffer() { return m_scratch.coded; }
        DecodeWorkspace& workspace() { return *m_scratch.workspace; }

      private:
        const Impl& m_impl;
        Scratch m_scratch;
    };
    // Enough for the decodes of one clip that run at once in practice; more
    // are freed when they are given back.
    static constexpr std::size_t kKeptScratch = 16;
    // Mutable because decodeBand is const yet has to borrow and return scratch.
    mutable std::mutex scratchMutex;
    mutable std::vector<Scratch> freeScratch;

    // Room for every buffer kept is reserved here, so giving one back
    // never allocates.
    Impl() { freeScratch.reserve(kKeptScratch); }
    ~Impl()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Reads exactly `size` bytes at `offset`; false on a short read.
    bool readAt(void* buffer, std::size_t size, std::uint64_t offset) const
    {
        auto* p = static_cast<unsigned char*>(buffer);
        while (size > 0) {
            // pread takes its own offset and leaves the descriptor's position alone, so several
            // threads can read one clip at the same time.
            const ssize_t n = ::pread(fd, p, size, off_t(offset));
            // Interrupted before any byte arrived, so the same range is asked for again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the end of the file came before `size` bytes did, which counts as a
            // failure just like an error.
            if (n <= 0) {
                return false;
            }
            p += n;
            size -= std::size_t(n);
            offset += std::uint64_t(n);
        }
        return true;
    }

    // The band index and the frame item table share one entry layout: u64
    // offset, u32 size, then a u32 of the table's own (CRC or item count).
    bool readEntry(std::uint64_t at, std::uint64_t& offset, std::uint32_t& size,
                   std::uint32_t& last) const
    {
        // The buffer and the field offsets below suit both tables only while their entries are 16
        // bytes.
        static_assert(kBandEntryBytes == 16 && kFrameItemEntryBytes == 16);
        unsigned char raw[16];
        if (!readAt(raw, sizeof raw, at)) {
            return false;
        }
        offset = bytes::load<std::uint64_t>(raw);
        size = bytes::load<std::uint32_t>(raw + 8);
        last = bytes::load<std::uint32_t>(raw + 12);
        return true;
    }

    FrameStatus bandEntry(std::size_t track, std::size_t frame, std::size_t band,
                          BandEntry& e) const
    {
        // Tracks are outermost and bands innermost. With 100 frames of 4 bands, track 1, frame 2,
        // band 3 is entry (1 * 100 + 2) * 4 + 3 = 411. The caller must have checked all three
        // numbers, since one too large would land on another band's entry.
        const std::uint64_t index =
            (std::uint64_t(track) * header.frameCount + frame) * header.bandCount + band;
        if (!readEntry(sections.bandIndexOffset + index * kBandEntryBytes, e.offset, e.size,
                       e.crc)) {
            return FrameStatus::Unreadable;
        }
        // The open checked that a dropped entry's whole frame is dropped.
        if (e.dropped()) {
            return FrameStatus::Dropped;
        }
        // A band may neither start within the header nor run past the end of the file. An entry
        // with size 0 but a nonzero offset is not a dropped one, and is damaged.
        const bool fits =
            e.size > 0 && e.offset >= kHeaderBytes && inside(e.offset, e.size, fileSize);
        return fits ? FrameStatus::Ok : FrameStatus::Damaged;
    }

    FrameStatus frameItemEntry(std::size_t frame, FrameItemEntry& e) const
    {
        if (!readEntry(sections.frameItemsOffset + frame * kFrameItemEntryBytes, e.offset, e.size,
                       e.count)) {
            return FrameStatus::Unreadable;
        }
        // The order matters: the offset is known to be no less than the section's start before
        // that start is subtracted from it. The caps on size and count bound what frameItems
        // allocates and parses.
        const bool fits =
            e.count <= kMaxFrameItems && e.size <= kMaxFrameItemsBytes &&
            e.offset >= sections.frameItemsOffset &&
            inside(e.offset - sections.frameItemsOffset, e.size, sections.frameItemsSize);
        return fits ? FrameStatus::Ok : FrameStatus::Damaged;
    }

    OpenStatus checkHeader()
    {
        const Header& h = header;
        // Sides or tracks of zero are corrupt, while those above the limits are reported as
        // unsupported.
        if (h.trackCount == 0 || h.width == 0 || h.height == 0) {
            return OpenStatus::Corrupt;
        }
        if (h.trackCount > kMaxTracks || h.width > kMaxSide || h.height > kMaxSide) {
            return OpenStatus::Unsupported;
        }
        // finiteIn refuses NaN as well as values out of range. Black has to lie strictly below
        // white, so that the range between them is never empty.
        if (h.frameCount > kMaxFrames || !finiteIn(h.fps, 0.001f, 1000.0f) ||
            !finiteIn(h.hdrStops, 0.0f, 16.0f) || h.blackLevel >= h.whiteLevel ||
            !finiteIn(h.whiteLinear, 1e-6f, 1e9f) || !finiteIn(h.look.kelvin, 0.0f, 1e6f) ||
            !std::isfinite(h.look.tint) || !std::isfinite(h.look.exposure) ||
            geometryProblem(h) != nullptr || colorVersionProblem(h) != nullptr) {
            return OpenStatus::Corrupt;
        }
        // Tested last, so that a header with bad values is called corrupt whatever its kind.
        if (h.kind != FileKind::RedR3d && h.kind != FileKind::NikonNRaw) {
            return OpenStatus::Unsupported;
        }
        return OpenStatus::Ok;
    }

    OpenStatus readClipItems()
    {
        const Sections& s = sections;
        // All of this precedes the allocation below, so a bad size cannot ask for more than
        // kMaxClipItemsBytes or the file's own length. The last test refuses a count that could
        // not fit even if each item had only its fixed part.
        if (s.clipItemCount > kMaxClipItems || s.clipItemsSize > kMaxClipItemsBytes ||
            !inside(s.clipItemsOffset, s.clipItemsSize, fileSize) ||
            s.clipItemsSize < std::uint64_t(s.clipItemCount) * kItemFixedBytes) {
            return OpenStatus::Corrupt;
        }
        std::vector<unsigned char> raw(s.clipItemsSize);
        if (!readAt(raw.data(), raw.size(), s.clipItemsOffset) ||
            !parseItems(raw.data(), raw.size(), s.clipItemCount, clipItems)) {
            return OpenStatus::Corrupt;
        }
        return OpenStatus::Ok;
    }

    // Every entry of both tables is checked once here, so that a clip that
    // opens has all of its frames where the index says, or a frame dropped
    // on every band of every track. Entries are read one at a time: nothing
    // is sized from the counts.
    OpenStatus checkTables()
    {
        const Sections& s = sections;
        const std::uint64_t frames = header.frameCount;
        // The section may be larger than its table because the items themselves lie in it too. The
        // band index below holds entries only, so its size must match exactly.
        if (!inside(s.frameItemsOffset, s.frameItemsSize, fileSize) ||
            s.frameItemsSize < frames * kFrameItemEntryBytes) {
            return OpenStatus::Corrupt;
        }
        // Widened to 64 bits before multiplying, so the product is not cut to the width of the
        // header's fields.
        const std::uint64_t bands = std::uint64_t(header.trackCount) * frames * header.bandCount;
        if (!inside(s.bandIndexOffset, s.bandIndexSize, fileSize) ||
            s.bandIndexSize != bands * kBandEntryBytes) {
            return OpenStatus::Corrupt;
        }
        for (std::uint64_t f = 0; f < frames; ++f) {
            FrameItemEntry e;
            // An entry that cannot be read makes the clip corrupt too, just like one out of
            // bounds.
            if (frameItemEntry(f, e) != FrameStatus::Ok) {
                return OpenStatus::Corrupt;
            }
        }
        for (std::uint64_t frame = 0; frame < frames; ++frame) {
            std::uint64_t dropped = 0, stored = 0;
            for (std::uint64_t track = 0; track < header.trackCount; ++track) {
                for (std::uint64_t band = 0; band < header.bandCount; ++band) {
                    BandEntry e;
                    const FrameStatus status = bandEntry(track, frame, band, e);
                    if (status == FrameStatus::Dropped) {
                        ++dropped;
                    } else if (status == FrameStatus::Ok) {
                        ++stored;
                    } else {
                        return OpenStatus::Corrupt;
                    }
                }
            }
            // Thanks to this, a single band reported as dropped speaks for its whole frame.
            if (dropped > 0 && stored > 0) {
                return OpenStatus::Corrupt;
            }
        }
        return OpenStatus::Ok;
    }
};

ClipFile::ClipFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl))
{}
// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
ClipFile::~ClipFile() = default;

OpenStatus ClipFile::open(const std::string& path, std::unique_ptr<ClipFile>& out)
{
    // Cleared first, so a failed open leaves the caller with null and not with an earlier clip.
    out.reset();
    auto impl = std::make_unique<Impl>();
    // Non-blocking, so that a FIFO or device named as a clip cannot stall
    // the open; it is refused below as not a regular file.
    impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (impl->fd < 0) {
        // ENOTDIR means that a part of the path is not a directory, so the file cannot exist there
        // either.
        return errno == ENOENT || errno == ENOTDIR ? OpenStatus::FileNotFound
                                                   : OpenStatus::CannotOpen;
    }
    struct stat st;
    // Asked of the open descriptor, not the path, so the answer is about the very file that will
    // be read. Returning here closes it through Impl's destructor.
    if (::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return OpenStatus::CannotOpen;
    }
    impl->fileSize = std::uint64_t(st.st_size);

    unsigned char raw[kHeaderBytes] = {};
    // A file shorter than the header is still read as far as it goes, so that the checks below can
    // tell a foreign file from a clip cut short. An empty one ends up as NotAClip.
    const std::size_t have = std::size_t(std::min<std::uint64_t>(impl->fileSize, kHeaderBytes));
    if (!impl->readAt(raw, have, 0)) {
        return OpenStatus::CannotOpen;
    }
    if (have < sizeof kMagic || std::memcmp(raw, kMagic, sizeof kMagic) != 0) {
        return OpenStatus::NotAClip;
    }
    // The version field is four bytes, all of which must have been read. The version is judged
    // before the header's size, so another version is reported as such and not as corrupt.
    if (have < kVersionAt + 4) {
        return OpenStatus::Corrupt;
    }
    // Version 1 coded its bands another way, which nothing reads any more:
    // such a file is no clip of ours now.
    const std::uint32_t version = bytes::load<std::uint32_t>(raw + kVersionAt);
    if (version == kRetiredVersion) {
        return OpenStatus::NotAClip;
    }
    if (version != kVersion) {
        return OpenStatus::Unsupported;
    }
    if (have < kHeaderBytes ||
        bytes::load<std::uint32_t>(raw + kHeaderBytesAt) != std::uint32_t(kHeaderBytes)) {
        return OpenStatus::Corrupt;
    }
    decodeHeader(raw, impl->header, impl->sections);
    // In order: each check relies on the ones before it.
    using Check = OpenStatus (Impl::*)();
    // checkTables relies on the track and frame counts that checkHeader has bounded. Each check is
    // a member function called through a pointer, and the first failure ends the open.
    for (Check check : {&Impl::checkHeader, &Impl::readClipItems, &Impl::checkTables}) {
        if (const OpenStatus status = (impl.get()->*check)(); status != OpenStatus::Ok) {
            return status;
        }
    }
    out.reset(new ClipFile(std::move(impl)));
    return OpenStatus::Ok;
}

const Header& ClipFile::header() const
{
    return impl_->header;
}

const std::vector<Item>& ClipFile::clipItems() const
{
    return impl_->clipItems;
}

const Item* ClipFile::findClipItem(const std::string& key) const
{
    // With duplicate keys the first item wins. The pointer stays valid as long as the ClipFile,
    // since the items do not change after the open.
    for (const Item& item : impl_->clipItems) {
        if (item.key == key) {
            return &item;
        }
    }
    return nullptr;
}

FrameStatus ClipFile::frameItems(std::size_t frame, std::vector<Item>& out) const
{
    // Cleared up front, so no failure leaves items of an earlier frame behind.
    out.clear();
    if (frame >= impl_->header.frameCount) {
        return FrameStatus::OutOfRange;
    }
    FrameItemEntry e;
    if (const FrameStatus status = impl_->frameItemEntry(frame, e); status != FrameStatus::Ok) {
        return status;
    }
    std::vector<unsigned char> raw(e.size);
    if (!impl_->readAt(raw.data(), raw.size(), e.offset)) {
        return FrameStatus::Unreadable;
    }
    if (!parseItems(raw.data(), raw.size(), e.count, out)) {
        // parseItems may have added some items before it failed.
        out.clear();
        return FrameStatus::Damaged;
    }
    return FrameStatus::Ok;
}

FrameStatus ClipFile::bandInfo(std::size_t track, std::size_t frame, std::size_t band,
                               BandInfo& out) const
{
    const Header& h = impl_->header;
    if (track >= h.trackCount || frame >= h.frameCount || band >= h.bandCount) {
        return FrameStatus::OutOfRange;
    }
    BandEntry e;
    // `out` is written only on success; a dropped or damaged band leaves it as it was.
    if (const FrameStatus status = impl_->bandEntry(track, frame, band, e);
        status != FrameStatus::Ok) {
        return status;
    }
    out = {e.offset, e.size, e.crc};
    return FrameStatus::Ok;
}

FrameStatus ClipFile::readBand(std::size_t track, std::size_t frame, std::size_t band,
                               std::vector<std::uint8_t>& out) const
{
    const Header& h = impl_->header;
    if (track >= h.trackCount || frame >= h.frameCount || band >= h.bandCount) {
        return FrameStatus::OutOfRange;
    }
    BandEntry e;
    if (const FrameStatus status = impl_->bandEntry(track, frame, band, e);
        status != FrameStatus::Ok) {
        return status;
    }
    // Only grown before the read and trimmed to the band after the checks. On a failure it may
    // therefore be too long and hold unchecked bytes.
    if (out.size() < e.size) {
        out.resize(e.size);
    }
    if (!impl_->readAt(out.data(), e.size, e.offset)) {
        return FrameStatus::Unreadable;
    }
    // Two steps: the index's CRC vouches for the head, then bandIntact compares each level's frame
    // with the CRC in that head and requires the sizes to add up to e.size.
    if (bandChecksum(out.data(), e.size, h.levels) != e.crc ||
        !bandIntact(out.data(), e.size, h.levels)) {
        return FrameStatus::Damaged;
    }
    out.resize(e.size);
    return FrameStatus::Ok;
}

FrameStatus ClipFile::decodeBand(std::size_t track, std::size_t frame, std::size_t band, int reduce,
                                 const BandPlanes& out) const
{
    const Header& h = impl_->header;
    if (track >= h.trackCount || frame >= h.frameCount || band >= h.bandCount || reduce < 0 ||
        reduce > int(h.levels)) {
        return FrameStatus::OutOfRange;
    }
    const std::size_t rows = h.rowsOfBand(std::uint32_t(band));
    // Planes that are missing or too small count as a caller's mistake, not as damage. A plane
    // width of 4097 at reduce 2 needs (4097 + 3) >> 2 = 1025 columns.
    if (std::any_of(std::begin(out.plane), std::end(out.plane),
                    [](const std::uint16_t* p) { return p == nullptr; }) ||
        out.width < reducedSize(h.planeWidth, reduce) || out.rows < reducedSize(rows, reduce) ||
        out.stride < out.width) {
        return FrameStatus::OutOfRange;
    }
    BandEntry e;
    if (const FrameStatus status = impl_->bandEntry(track, frame, band, e);
        status != FrameStatus::Ok) {
        return status;
    }
    // The head first (all of the band for a full decode), its CRC the
    // index's; then only the levels the reduction needs.
    Impl::ScratchLease lease(*impl_);
    std::vector<std::uint8_t>& scratch = lease.buffer();
    // Sized for the whole band even when less is read, so the second read below never has to move
    // the buffer.
    if (scratch.size() < e.size) {
        scratch.resize(e.size);
    }
    // An entry shorter than a head is read only to its end, and readBandLevels then refuses it.
    const std::size_t head = std::min<std::size_t>(e.size, bandHeadBytes(h.levels));
    // A full decode needs one read; a reduced one needs a second for the frames behind the head.
    const std::size_t first = reduce == 0 ? e.size : head;
    if (!impl_->readAt(scratch.data(), first, e.offset)) {
        return FrameStatus::Unreadable;
    }
    BandLevels levels;
    // bandChecksum stops at the head, so the same CRC holds for either length of the first read.
    // The head's sizes must also end exactly at e.size, or the prefix taken from them could reach
    // past the band and the buffer.
    if (bandChecksum(scratch.data(), first, h.levels) != e.crc ||
        !readBandLevels(scratch.data(), first, h.levels, levels) ||
        levels.end[levels.count - 1] != e.size) {
        return FrameStatus::Damaged;
    }
    const std::size_t needed = bandPrefixBytes(levels, reduce);
    // With 5 levels, reduce 1 reads up to end[4], leaving out the finest level. In a full decode
    // `needed` equals `first`, and nothing more is read.
    if (needed > first &&
        !impl_->readAt(scratch.data() + first, needed - first, e.offset + first)) {
        return FrameStatus::Unreadable;
    }
    if (!decodeCodedBand(scratch.data(), needed, h.planeWidth, rows, h.levels, reduce, out,
                         lease.workspace())) {
        return FrameStatus::Damaged;
    }
    return FrameStatus::Ok;
}

FrameStatus ClipFile::loadFrame(std::size_t frame, std::vector<std::uint8_t>& scratch) const
{
    const Header& h = impl_->header;
    if (frame >= h.frameCount) {
        return FrameStatus::OutOfRange;
    }
    for (std::size_t track = 0; track < h.trackCount; ++track) {
        for (std::size_t band = 0; band < h.bandCount; ++band) {
            BandEntry e;
            if (const FrameStatus status = impl_->bandEntry(track, frame, band, e);
                status != FrameStatus::Ok) {
                return status;
            }
            // One buffer serves all the bands, each overwriting the last, so at the end it starts
            // with the final band's bytes. The result says only that the bytes could be read; no
            // checksum is compared.
            if (scratch.size() < e.size) {
                scratch.resize(e.size);
            }
            if (!impl_->readAt(scratch.data(), e.size, e.offset)) {
                return FrameStatus::Unreadable;
            }
        }
    }
    return FrameStatus::Ok;
}

std::uint64_t ClipFile::storedFrameBytes(std::size_t frame) const
{
    const Header& h = impl_->header;
    if (frame >= h.frameCount) {
        return 0;
    }
    std::uint64_t total = 0;
    FrameItemEntry items;
    // Entries that are dropped, damaged or unreadable add nothing and do not stop the sum, so a
    // dropped frame counts only its items. The 16-byte table entries themselves are not included.
    if (impl_->frameItemEntry(frame, items) == FrameStatus::Ok) {
        total += items.size;
    }
    for (std::size_t track = 0; track < h.trackCount; ++track) {
        for (std::size_t band = 0; band < h.bandCount; ++band) {
            BandEntry e;
            if (impl_->bandEntry(track, frame, band, e) == FrameStatus::Ok) {
                total += e.size;
            }
        }
    }
    return total;
}

std::size_t ClipFile::reducedSize(std::size_t size, int reduce)
{
    if (reduce <= 0) {
        return size;
    }
    // Shifting by the full width of the type is undefined in C++, so that case is answered
    // directly: any nonzero size rounds up to 1.
    if (reduce >= int(sizeof(std::size_t) * 8)) {
        return size == 0 ? 0 : 1;
    }
    // Divides by 2^reduce, rounding up: 4097 at reduce 3 is 4104 >> 3 = 513. Halving step by step
    // with rounding up gives the same number, so the sizes of successive levels agree.
    return (size + (std::size_t(1) << reduce) - 1) >> reduce;
}

} // namespace r3dformat
