/*
 * Joins the part files of one recording into a single clip whose frames, audio blocks and samples
 * are numbered straight through. ClipFile::open finds the parts by name, checks each against its
 * place, gathers the sidecars and joins the headers, while openFile takes one file as it stands.
 * Afterwards a query is checked against the joined header, its clip index is turned into a part
 * and a local index through the lists of first indices, and the PartFile does the reading. Of
 * Impl's own state, const calls change just the mutex-guarded pool of scratch buffers that
 * decodeBand and readAudio borrow from.
 */
#include "r3dformat/BandCodec.h"
#include "r3dformat/Clip.h"

#include "ByteOrder.h"
#include "ClipParts.h"
#include "FileLayout.h"
#include "PartFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace r3dformat {

using detail::DecodeScratch;
using detail::PartFile;
using namespace layout;

namespace {

// The items that name a sidecar of their own (a creative LUT's file is
// named by the LUT, not by the clip).
const std::pair<const char*, FileRole> kSidecarItems[] = {
    {"3d_lut", FileRole::Lut},
    {"cdl_filename", FileRole::Metadata},
    {"wav_filename", FileRole::Audio},
};

// Whether two parts record the same clip: everything a decode or a listen
// depends on is the same.
bool sameRecording(const Header& a, const Header& b)
{
    const Look& l = a.look;
    const Look& m = b.look;
    // Frame, block and sample counts, audio peaks and the place in the clip are left out, because
    // parts of one clip differ in them; openParts checks the places and join() combines the rest.
    return a.width == b.width && a.height == b.height && a.fps == b.fps &&
           a.trackCount == b.trackCount && a.hdrStops == b.hdrStops &&
           a.blackLevel == b.blackLevel && a.whiteLevel == b.whiteLevel &&
           a.whiteLinear == b.whiteLinear && l.iso == m.iso && l.kelvin == m.kelvin &&
           l.tint == m.tint && l.exposure == m.exposure && l.colorSpace == m.colorSpace &&
           l.gammaCurve == m.gammaCurve && a.colorVersion == b.colorVersion &&
           a.minColorVersion == b.minColorVersion && a.kind == b.kind &&
           a.planeWidth == b.planeWidth && a.planeHeight == b.planeHeight &&
           a.bandRows == b.bandRows && a.bandCount == b.bandCount && a.levels == b.levels &&
           a.audio.channelMask == b.audio.channelMask && a.audio.format == b.audio.format &&
           a.audio.sampleRate == b.audio.sampleRate;
}

// An identity of nothing but zero bytes counts as none recorded, and open() then treats the file
// as a whole clip without looking for other parts.
bool recordsIdentity(const ClipIdentity& identity)
{
    return std::any_of(identity.begin(), identity.end(), [](std::uint8_t b) { return b != 0; });
}

} // namespace

std::uint32_t AudioLayout::channelCount() const
{
    std::uint32_t count = 0;
    // mask & (mask - 1) clears the lowest set bit, so the loop runs once per channel: 1011 becomes
    // 1010, 1000, 0 and counts 3. An empty mask gives 0.
    for (std::uint32_t mask = channelMask; mask != 0; mask &= mask - 1) {
        ++count;
    }
    return count;
}

struct ClipFile::Impl
{
    // Entry p of this list belongs with entry p of the three lists below. The lists of first
    // indices start at 0, which partAt depends on.
    std::vector<std::unique_ptr<PartFile>> parts;
    // The clip's index of each part's first frame, block and sample.
    std::vector<std::uint64_t> firstFrames, firstBlocks, firstSamples;
    // Holds the totals of the whole clip, not of one part; the public methods check their indices
    // against it before choosing a part.
    Header header;
    std::vector<ClipMember> members;
    std::vector<Marker> markers;

    // Per-call allocation is what decodeBand must avoid: each decode borrows
    // a buffer that has grown to the largest band read so far, and the
    // decoder's working memory. They belong to the clip, not to threads:
    // thread-local objects with destructors would outlive the clip and the
    // SDK on TBB's workers, which never end.
    class ScratchLease
    {
      public:
        // Takes the buffer given back last, or starts with an empty one when the pool has none.
        // The lock is held just for the constructor, so decodes themselves run side by side.
        explicit ScratchLease(const Impl& impl) : m_impl(impl)
        {
            std::lock_guard<std::mutex> lock(m_impl.scratchMutex);
            if (!m_impl.freeScratch.empty()) {
                m_scratch = std::move(m_impl.freeScratch.back());
                m_impl.freeScratch.pop_back();
            }
            // A scratch fresh from its default constructor has no workspace yet; one from the pool
            // brings its own, so this allocation is for new buffers.
            if (!m_scratch.workspace) {
                m_scratch.workspace = std::make_unique<DecodeWorkspace>();
            }
        }
        // Runs on every way out of the borrowing call, failures included. Once 16 buffers are in
        // the pool, a further one is freed with the lease.
        ~ScratchLease()
        {
            std::lock_guard<std::mutex> lock(m_impl.scratchMutex);
            if (m_impl.freeScratch.size() < kKeptScratch) {
                m_impl.freeScratch.push_back(std::move(m_scratch));
            }
        }
        ScratchLease(const ScratchLease&) = delete;
        ScratchLease& operator=(const ScratchLease&) = delete;
        DecodeScratch& scratch() { return m_scratch; }

      private:
        // The lease gives its buffer back through this reference, so it must end before the Impl
        // does.
        const Impl& m_impl;
        DecodeScratch m_scratch;
    };
    // Enough for the decodes of one clip that run at once in practice; more
    // are freed when they are given back.
    static constexpr std::size_t kKeptScratch = 16;
    mutable std::mutex scratchMutex;
    mutable std::vector<DecodeScratch> freeScratch;

    // Room for every buffer kept is reserved here, so giving one back
    // never allocates.
    Impl() { freeScratch.reserve(kKeptScratch); }

    // The part holding the clip's `index` in a list of first indices.
    static std::size_t partAt(const std::vector<std::uint64_t>& firsts, std::uint64_t index)
    {
        // upper_bound finds the first part starting after index, and the part before that holds
        // it. With firsts 0, 100, 250, index 99 gives part 0 and index 100 gives part 1. When an
        // empty part repeats a start, as in 0, 100, 100, index 100 gives the last of them, the one
        // that can hold it.
        return std::size_t(std::upper_bound(firsts.begin(), firsts.end(), index) - firsts.begin()) -
               1;
    }

    // The part of frame `frame` (in range) and the frame's index in it.
    const PartFile& partOfFrame(std::size_t frame, std::size_t& local) const
    {
        // With firsts 0, 100, 250, frame 260 is local frame 10 of part 2. A frame past the end
        // would still land in the last part with a local index too large, hence the range checks
        // in the callers.
        const std::size_t p = parts.size() == 1 ? 0 : partAt(firstFrames, frame);
        local = frame - std::size_t(firstFrames[p]);
        return *parts[p];
    }

    const PartFile& partOfBlock(std::size_t block, std::size_t& local) const
    {
        const std::size_t p = parts.size() == 1 ? 0 : partAt(firstBlocks, block);
        local = block - std::size_t(firstBlocks[p]);
        return *parts[p];
    }

    // The joined clip from its parts, the first one's header with every
    // part's frames, blocks and samples.
    OpenStatus join()
    {
        // Needs parts filled in clip order. The part's place is reset below because the joined
        // header describes the whole clip and no single part.
        header = parts.front()->header();
        header.part = PartPlace();
        std::uint64_t frames = 0, blocks = 0, samples = 0;
        for (const auto& part : parts) {
            // The running totals are stored before this part's own counts are added, so each entry
            // is the sum over the parts before it: parts of 100 and 150 frames get 0 and 100.
            firstFrames.push_back(frames);
            firstBlocks.push_back(blocks);
            firstSamples.push_back(samples);
            frames += part->frames();
            blocks += part->audioBlocks();
            samples += part->samples();
            // A channel's peak for the clip is the highest among its parts. The first part is
            // compared with itself, which changes nothing.
            for (std::size_t c = 0; c < header.audio.peaks.size(); ++c) {
                header.audio.peaks[c] =
                    std::max(header.audio.peaks[c], part->header().audio.peaks[c]);
            }
            // Markers are copied with no offset added, since their frames are taken to count from
            // the start of the clip; the test on lastFrame below compares them with the clip's
            // total.
            for (const Marker& m : part->markers()) {
                markers.push_back(m);
            }
        }
        // The sums are kept in 64 bits and checked against the limits before the casts to 32 bits
        // below, so that a total too large is refused and not cut down.
        if (frames > kMaxFrames || blocks > kMaxAudioBlocks) {
            return OpenStatus::Unsupported;
        }
        header.frameCount = std::uint32_t(frames);
        header.audio.blockCount = std::uint32_t(blocks);
        header.audio.firstSample = 0;
        header.audio.sampleCount = samples;
        // Markers whose frames a part cut short lost are gone with them.
        markers.erase(std::remove_if(markers.begin(), markers.end(),
                                     [&](const Marker& m) { return m.lastFrame >= frames; }),
                      markers.end());
        // A stable sort keeps markers that start on the same frame in the order of their parts,
        // and within a part in stored order.
        std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) {
            return a.firstFrame < b.firstFrame;
        });
        return OpenStatus::Ok;
    }

    // Opens parts 1 to the last of the clip `named` is a part of, checking
    // each against its place.
    OpenStatus openParts(const detail::PartName& name, std::unique_ptr<PartFile> named,
                         const std::vector<std::uint32_t>& numbers)
    {
        // Numbers 1, 2, 4 fail because three entries cannot reach 4 without a gap. Numbers 1, 2
        // for a file named as part 3 fail on the second test. An empty list fails too, as last is
        // then at least 1 and the size 0.
        const std::uint32_t last = numbers.empty() ? name.number : numbers.back();
        // Every number up to the last is there: the folder's numbers are
        // sorted and unique.
        if (numbers.size() != last || last < name.number) {
            return OpenStatus::MissingPart;
        }
        // Moving the unique_ptr in the loop does not move the PartFile it owns, and parts keeps
        // that file, so own stays valid through the later turns.
        const Header& own = named->header();
        std::uint64_t frames = 0, samples = 0;
        for (std::uint32_t number = 1; number <= last; ++number) {
            std::unique_ptr<PartFile> part;
            // The file the caller named is already open and is put in its place here, not opened a
            // second time.
            if (number == name.number) {
                part = std::move(named);
            } else if (const OpenStatus status =
                           PartFile::open(name.pathOf(number), number == last, part);
                       status != OpenStatus::Ok) {
                // A part that was listed but is gone by the time it is opened counts as missing,
                // not as a file the caller named wrongly.
                return status == OpenStatus::FileNotFound ? OpenStatus::MissingPart : status;
            }
            const Header& h = part->header();
            // Just the last part of several may be cut short: a cut in an earlier one would shift
            // every frame after it. The named file needs this test because open() opened it before
            // knowing whether it was the last.
            if (part->cutShort() && (number != last || number == 1)) {
                return OpenStatus::Corrupt;
            }
            // The place a part records must continue where the parts before it end: after parts of
            // 100 and 150 frames, the third has to state part number 3 and first frame 250, and
            // the same goes for its first sample.
            if (part->version() != kVersion || h.identity != own.identity ||
                h.part.number != number || h.part.firstFrame != frames ||
                h.audio.firstSample != samples || !sameRecording(h, own)) {
                return OpenStatus::ForeignPart;
            }
            frames += h.frameCount;
            samples += h.audio.sampleCount;
            parts.push_back(std::move(part));
        }
        return OpenStatus::Ok;
    }

    // The sidecars the first part's items name.
    void addNamedSidecars(const std::string& folder, detail::FolderListing& listing) const
    {
        // Reads the first part, so parts must be filled before the call. Items that are not
        // strings are passed over; an item repeated under one key adds each of its names, and
        // paths already listed are dropped later.
        std::vector<std::pair<std::string, FileRole>> names;
        for (const auto& [key, role] : kSidecarItems) {
            for (const Item& item : parts.front()->clipItems()) {
                if (item.key == key && item.type == ItemType::String) {
                    names.emplace_back(item.stringValue, role);
                }
            }
        }
        detail::addNamedSidecars(folder, names, listing);
    }
};

ClipFile::ClipFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl))
{}
// Defined here because deleting through unique_ptr needs the complete Impl.
ClipFile::~ClipFile() = default;

// Opens just this file, without looking for its neighbours or sidecars, so a later part can be
// opened alone. On failure out is left null.
OpenStatus ClipFile::openFile(const std::string& path, std::unique_ptr<ClipFile>& out)
{
    out.reset();
    auto impl = std::make_unique<Impl>();
    std::unique_ptr<PartFile> part;
    if (const OpenStatus status = PartFile::open(path, false, part); status != OpenStatus::Ok) {
        return status;
    }
    // Its own header and markers, as stored; its frames and sound from 0.
    impl->header = part->header();
    impl->markers = part->markers();
    // One start of 0 in each list makes the clip's indices equal the part's. All three are needed
    // even for one part, because the lookups subtract the start they read here.
    impl->firstFrames = impl->firstBlocks = impl->firstSamples = {0};
    impl->parts.push_back(std::move(part));
    impl->members.push_back({path, FileRole::Part});
    out.reset(new ClipFile(std::move(impl)));
    return OpenStatus::Ok;
}

// Opens the whole clip whichever of its parts path names. out is cleared first and set at the very
// end, so it is null after any failure.
OpenStatus ClipFile::open(const std::string& path, std::unique_ptr<ClipFile>& out)
{
    out.reset();
    auto impl = std::make_unique<Impl>();
    std::unique_ptr<PartFile> named;
    // Opened as if it were the last part, since that is not known yet; the cutShort tests that
    // follow refuse a cut where it is not allowed.
    if (const OpenStatus status = PartFile::open(path, true, named); status != OpenStatus::Ok) {
        return status;
    }
    // Nikon's R3D NE files are a clip each, and a file that records no
    // clip identity is a clip of its own.
    const Header& own = named->header();
    std::optional<detail::PartName> name;
    if (own.kind != FileKind::NikonR3dNe && recordsIdentity(own.identity)) {
        name = detail::partNameOf(path);
    }
    // One read of the folder finds the parts and the sidecars named after
    // the clip; it comes first, saying which parts there are. A folder that
    // may not be listed has its parts asked for by name, and no sidecars.
    const std::string folder = path.substr(0, path.size() - detail::fileNameOf(path).size());
    detail::FolderListing listing;
    // For a numbered part the sidecars carry the stem, without the number; otherwise they carry
    // the file's own name less its extension. If listing fails with no part name, the clip still
    // opens, with an empty listing.
    if (!detail::listFolder(folder, name ? &*name : nullptr,
                            name ? name->stem : detail::clipNameOf(path), listing) &&
        name) {
        listing.partNumbers = detail::probePartNumbers(*name);
    }
    if (!name) {
        if (own.part.number != 1) {
            return OpenStatus::MissingPart; // a later part whose first cannot be found
        }
        if (named->cutShort()) {
            return OpenStatus::Corrupt;
        }
        impl->parts.push_back(std::move(named));
    } else {
        // A file whose recorded number disagrees with its name is refused before any other part is
        // opened.
        if (own.part.number != name->number) {
            return OpenStatus::ForeignPart;
        }
        if (const OpenStatus status = impl->openParts(*name, std::move(named), listing.partNumbers);
            status != OpenStatus::Ok) {
            return status;
        }
    }
    // Has to follow the filling of parts, whose first entry it reads, and precede the copying of
    // listing.sidecars into the members.
    impl->addNamedSidecars(folder, listing);
    if (const OpenStatus status = impl->join(); status != OpenStatus::Ok) {
        return status;
    }
    for (std::size_t p = 0; p < impl->parts.size(); ++p) {
        // The caller's own spelling of the path is kept for the file it named. Parts are stored
        // from number 1, so index p is part p + 1.
        const bool given = name ? p + 1 == name->number : true;
        impl->members.push_back(
            {given ? path : name->pathOf(std::uint32_t(p + 1)), FileRole::Part});
    }
    impl->members.insert(impl->members.end(), listing.sidecars.begin(), listing.sidecars.end());
    out.reset(new ClipFile(std::move(impl)));
    return OpenStatus::Ok;
}

const Header& ClipFile::header() const
{
    return impl_->header;
}

const std::vector<Item>& ClipFile::clipItems() const
{
    // Clip items are those of the first part; items of later parts are not merged in.
    return impl_->parts.front()->clipItems();
}

// Returns the first match when a key is repeated, and null when there is none. The pointer leads
// into the clip's own list, so it must not be used after the ClipFile is gone.
const Item* ClipFile::findClipItem(const std::string& key) const
{
    for (const Item& item : clipItems()) {
        if (item.key == key) {
            return &item;
        }
    }
    return nullptr;
}

const std::vector<ClipMember>& ClipFile::members() const
{
    return impl_->members;
}

std::size_t ClipFile::partCount() const
{
    return impl_->parts.size();
}

const std::vector<Marker>& ClipFile::markers() const
{
    return impl_->markers;
}

FrameStatus ClipFile::frameItems(std::size_t frame, std::vector<Item>& out) const
{
    out.clear();
    if (frame >= impl_->header.frameCount) {
        return FrameStatus::OutOfRange;
    }
    std::size_t local;
    return impl_->partOfFrame(frame, local).frameItems(local, out);
}

FrameStatus ClipFile::bandInfo(std::size_t track, std::size_t frame, std::size_t band,
                               BandInfo& out) const
{
    const Header& h = impl_->header;
    if (track >= h.trackCount || frame >= h.frameCount || band >= h.bandCount) {
        return FrameStatus::OutOfRange;
    }
    std::size_t local;
    detail::BandEntry e;
    if (const FrameStatus status =
            impl_->partOfFrame(frame, local).bandEntry(track, local, band, e);
        status != FrameStatus::Ok) {
        return status;
    }
    // The offset is passed on as the part gives it, with nothing added for earlier parts. out is
    // written on success alone.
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
    std::size_t local;
    return impl_->partOfFrame(frame, local).readBand(track, local, band, out);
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
    // Every plane must be given, with room for the reduced size rounded up: a plane 4098 wide at
    // reduce 2 needs a width of 1025.
    if (std::any_of(std::begin(out.plane), std::end(out.plane),
                    [](const std::uint16_t* p) { return p == nullptr; }) ||
        out.width < reducedSize(h.planeWidth, reduce) || out.rows < reducedSize(rows, reduce) ||
        out.stride < out.width) {
        return FrameStatus::OutOfRange;
    }
    std::size_t local;
    const PartFile& part = impl_->partOfFrame(frame, local);
    // Borrowed after the checks, so a refused call never takes the pool's lock, and given back
    // when the function returns.
    Impl::ScratchLease lease(*impl_);
    return part.decodeBand(track, local, band, reduce, out, lease.scratch());
}

FrameStatus ClipFile::loadFrame(std::size_t frame, std::vector<std::uint8_t>& scratch) const
{
    if (frame >= impl_->header.frameCount) {
        return FrameStatus::OutOfRange;
    }
    std::size_t local;
    return impl_->partOfFrame(frame, local).loadFrame(local, scratch);
}

std::uint64_t ClipFile::storedFrameBytes(std::size_t frame) const
{
    if (frame >= impl_->header.frameCount) {
        return 0;
    }
    std::size_t local;
    return impl_->partOfFrame(frame, local).storedFrameBytes(local);
}

FrameStatus ClipFile::audioBlockInfo(std::size_t block, AudioBlockInfo& out) const
{
    if (block >= impl_->header.audio.blockCount) {
        return FrameStatus::OutOfRange;
    }
    // Looks the part up itself because it also needs that part's first sample, which partOfBlock
    // does not return. A block at sample 1600 of a part that starts at 48000 is reported at 49600.
    const std::size_t p = impl_->parts.size() == 1 ? 0 : Impl::partAt(impl_->firstBlocks, block);
    const detail::AudioBlock& b =
        impl_->parts[p]->audioBlock(block - std::size_t(impl_->firstBlocks[p]));
    out.firstSample = impl_->firstSamples[p] + b.firstSample;
    out.bytes = b.size;
    return FrameStatus::Ok;
}

// out must have room for the whole block; audioBlockInfo gives its size in bytes.
FrameStatus ClipFile::readAudioBlock(std::size_t block, std::uint8_t* out) const
{
    if (block >= impl_->header.audio.blockCount || out == nullptr) {
        return FrameStatus::OutOfRange;
    }
    std::size_t local;
    return impl_->partOfBlock(block, local).readAudioBlock(local, out);
}

FrameStatus ClipFile::readAudio(std::uint64_t first, std::size_t count, std::uint8_t* out) const
{
    const AudioLayout& audio = impl_->header.audio;
    // Comparing count with what is left after first avoids a sum that could overflow, and the
    // first test keeps the subtraction from wrapping. A count of 0 is accepted and copies nothing.
    if (first > audio.sampleCount || count > audio.sampleCount - first || out == nullptr) {
        return FrameStatus::OutOfRange;
    }
    const std::size_t frameBytes = audio.frameBytes();
    Impl::ScratchLease lease(*impl_);
    // The borrowed buffer grows to the largest block read and is never shrunk here, so later reads
    // seldom allocate.
    std::vector<std::uint8_t>& words = lease.scratch().coded;
    std::uint64_t next = first;
    const std::uint64_t end = first + count;
    while (next < end) {
        const std::size_t p = Impl::partAt(impl_->firstSamples, next);
        const PartFile& part = *impl_->parts[p];
        const std::uint64_t inPart = next - impl_->firstSamples[p];
        // The part's block holding sample inPart: blocks are in sample order.
        std::size_t block = 0;
        // Binary search for the last block starting at or before inPart. With blocks at 0, 1600
        // and 3200 and inPart 2000, mid 1 is kept as block, mid 2 starts too late, and the search
        // ends with block 1.
        for (std::size_t lo = 0, hi = part.audioBlocks(); lo < hi;) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (part.audioBlock(mid).firstSample <= inPart) {
                block = mid;
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        const detail::AudioBlock& b = part.audioBlock(block);
        if (words.size() < b.size) {
            words.resize(b.size);
        }
        // On failure the samples of the blocks before this one are already in out.
        if (const FrameStatus status = part.readAudioBlock(block, words.data());
            status != FrameStatus::Ok) {
            return status;
        }
        // Blocks must follow each other without gaps, so that from lies inside the block. Reading
        // 2000 samples from 2000 with blocks of 1600: from is 400 and take 1200, then the next
        // block gives the remaining 800.
        const std::uint64_t blockSamples = b.size / frameBytes;
        const std::uint64_t from = inPart - b.firstSample;
        const std::uint64_t take = std::min(blockSamples - from, end - next);
        std::memcpy(out, words.data() + from * frameBytes, std::size_t(take) * frameBytes);
        out += take * frameBytes;
        next += take;
    }
    return FrameStatus::Ok;
}

std::size_t ClipFile::reducedSize(std::size_t size, int reduce)
{
    if (reduce <= 0) {
        return size;
    }
    // Shifting by the full width of the type or more is undefined, so this case is answered
    // directly: any size but 0 rounds up to 1.
    if (reduce >= int(sizeof(std::size_t) * 8)) {
        return size == 0 ? 0 : 1;
    }
    // Divides by 2 to the power reduce, rounding up: 1081 at reduce 3 is (1081 + 7) >> 3 = 136.
    return (size + (std::size_t(1) << reduce) - 1) >> reduce;
}

std::optional<FileKind> identifyFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting when path is a FIFO with no writer; pread then fails
    // on it and the file is not identified.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    unsigned char raw[kFileKindAt + 4] = {};
    const ssize_t n = ::pread(fd, raw, sizeof raw, 0);
    ::close(fd);
    // A file shorter than the fields needed gives a short read and is rejected before any of them
    // is used.
    if (n != ssize_t(sizeof raw) || std::memcmp(raw, kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    const std::uint32_t version = bytes::load<std::uint32_t>(raw + kVersionAt);
    const auto kind = static_cast<FileKind>(bytes::load<std::uint32_t>(raw + kFileKindAt));
    const bool known =
        kind == FileKind::RedR3d || kind == FileKind::NikonNRaw || kind == FileKind::NikonR3dNe;
    if ((version != kVersion && version != kSilentVersion) || !known) {
        return std::nullopt;
    }
    return kind;
}

} // namespace r3dformat
