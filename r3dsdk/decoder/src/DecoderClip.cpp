#include "DecoderClip.h"
#include "AudioDecoder.h"
#include "FrameDecoder.h"
#include "JobValidation.h"

#include <R3DSDK.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdlib>
#include <limits.h>
#include <memory>
#include <string>
#include <vector>

namespace r3dsdk_detail {

namespace {

struct OpenStatusMapping
{
    r3dformat::OpenStatus open;
    R3DSDK::LoadStatus load;
};

// RED's SDK has one status for every file it cannot read as a clip, damaged
// or of a container version it does not know included.
constexpr OpenStatusMapping kOpenStatuses[] = {
    {r3dformat::OpenStatus::Ok, R3DSDK::LSClipLoaded},
    {r3dformat::OpenStatus::FileNotFound, R3DSDK::LSPathNotFound},
    {r3dformat::OpenStatus::CannotOpen, R3DSDK::LSFailedToOpenFile},
    {r3dformat::OpenStatus::NotAClip, R3DSDK::LSNotAnR3DFile},
    {r3dformat::OpenStatus::Corrupt, R3DSDK::LSNotAnR3DFile},
    {r3dformat::OpenStatus::Unsupported, R3DSDK::LSNotAnR3DFile},
    // A part of the clip that is not there cannot be opened; one that is
    // not of the clip, or not in its place, is no part of it.
    {r3dformat::OpenStatus::MissingPart, R3DSDK::LSFailedToOpenFile},
    {r3dformat::OpenStatus::ForeignPart, R3DSDK::LSNotAnR3DFile},
};

R3DSDK::LoadStatus toLoadStatus(r3dformat::OpenStatus status)
{
    for (const OpenStatusMapping& m : kOpenStatuses)
        if (m.open == status)
            return m.load;
    return R3DSDK::LSUnknownError;
}

struct ItemTypeMapping
{
    r3dformat::ItemType item;
    R3DSDK::MetadataType metadata;
};

constexpr ItemTypeMapping kItemTypes[] = {
    {r3dformat::ItemType::Int, R3DSDK::MetadataTypeInt},
    {r3dformat::ItemType::Float, R3DSDK::MetadataTypeFloat},
    {r3dformat::ItemType::String, R3DSDK::MetadataTypeString},
};

R3DSDK::MetadataType toMetadataType(r3dformat::ItemType type)
{
    for (const ItemTypeMapping& m : kItemTypes)
        if (m.item == type)
            return m.metadata;
    return R3DSDK::MetadataTypeString;
}

struct FrameStatusMapping
{
    r3dformat::FrameStatus frame;
    R3DSDK::DecodeStatus decode;
};

constexpr FrameStatusMapping kFrameStatuses[] = {
    {r3dformat::FrameStatus::Ok, R3DSDK::DSDecodeOK},
    {r3dformat::FrameStatus::OutOfRange, R3DSDK::DSRequestOutOfRange},
    {r3dformat::FrameStatus::Damaged, R3DSDK::DSDecodeFailed},
    {r3dformat::FrameStatus::Unreadable, R3DSDK::DSCannotReadFromFile},
    {r3dformat::FrameStatus::Dropped, R3DSDK::DSIsDroppedFrame},
};

int handOver(const std::vector<r3dformat::Item>& items, void* context, R3DDecoderItemSink sink)
{
    for (const r3dformat::Item& item : items) {
        const std::string text = item.asString();
        const R3DDecoderItem view{item.key.c_str(), toMetadataType(item.type), text.c_str(),
                                  item.asInt(), item.asFloat()};
        if (sink(context, &view) != 0)
            return 1;
    }
    return 0;
}

// The folder a clip's sidecars are in, absolute so that a bare file name
// finds them whatever the current directory later becomes: "dir/".
std::string folderOf(const char* path)
{
    std::string folder(path);
    const std::size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    std::unique_ptr<char, decltype(&std::free)> absolute(::realpath(folder.c_str(), nullptr),
                                                         &std::free);
    return absolute ? std::string(absolute.get()) + "/" : folder;
}

} // namespace

R3DSDK::DecodeStatus toDecodeStatus(r3dformat::FrameStatus status)
{
    for (const FrameStatusMapping& m : kFrameStatuses)
        if (m.frame == status)
            return m.decode;
    return R3DSDK::DSUnknownError;
}

int DecoderClip::open(const char* path, std::unique_ptr<DecoderClip>& out)
{
    std::unique_ptr<r3dformat::ClipFile> file;
    const r3dformat::OpenStatus status = r3dformat::ClipFile::open(path, file);
    if (status != r3dformat::OpenStatus::Ok)
        return toLoadStatus(status);
    if (!file)
        return R3DSDK::LSUnknownError;
    // Nikon's N-RAW files are read from 9.0 on, its R3D NE files from 9.1.
    if (ROZ_STANDIN_SDK_API_84 && file->header().kind != r3dformat::FileKind::RedR3d)
        return R3DSDK::LSNotAnR3DFile;
    if (file->header().frameCount == 0)
        return R3DSDK::LSClipIsEmpty;
    out = std::make_unique<DecoderClip>(std::move(file), folderOf(path));
    return R3DSDK::LSClipLoaded;
}

DecoderClip::DecoderClip(std::unique_ptr<r3dformat::ClipFile> file, const std::string& folder)
    : m_file(std::move(file)), m_luts(folder), m_look(recordedCreativeLook(*m_file, m_luts))
{}

const r3dimaging::CubeLut* DecoderClip::loadLut(const std::string& fileNameOrPath)
{
    return m_luts.load(fileNameOrPath);
}

R3DDecoderClipInfo DecoderClip::info() const
{
    const r3dformat::Header& h = m_file->header();
    R3DDecoderClipInfo info{};
    info.width = h.width;
    info.height = h.height;
    info.frameCount = h.frameCount;
    info.trackCount = h.trackCount;
    info.fps = h.fps;
    info.iso = h.look.iso;
    info.kelvin = h.look.kelvin;
    info.tint = h.look.tint;
    info.exposure = h.look.exposure;
    info.colorSpace = h.look.colorSpace;
    info.gammaCurve = h.look.gammaCurve;
    info.defaultColorVersion = int32_t(h.colorVersion);
    info.minimumColorVersion = int32_t(h.minColorVersion);
    info.cdl = interfaceCdlOf(m_look.cdl);
    info.cdlEnabled = m_look.cdlEnabled;
    info.lut3d = handleOf(m_look.lut);
    info.lut3dEnabled = m_look.lutEnabled;
    return info;
}

int DecoderClip::clipItems(void* context, R3DDecoderItemSink sink) const
{
    return handOver(m_file->clipItems(), context, sink);
}

// RED's clips keep a frame's items inside the frame, so that its SDK reads
// the whole frame to answer GetFrameMetadata. The stand-in keeps them apart
// and reads the frame's coded bands all the same, so that a reader which
// asks for them costs what it costs with RED's SDK.
int DecoderClip::loadFrame(std::size_t frame) const
{
    std::vector<std::uint8_t> bytes;
    const r3dformat::FrameStatus status = m_file->loadFrame(frame, bytes);
    // The bands are not decoded here: a damaged one does not matter, nor
    // a frame dropped, whose items are still there.
    if (status == r3dformat::FrameStatus::Damaged || status == r3dformat::FrameStatus::Dropped)
        return R3DSDK::DSDecodeOK;
    return toDecodeStatus(status);
}

int DecoderClip::frameItems(std::size_t frame, void* context, R3DDecoderItemSink sink) const
{
    if (const int status = loadFrame(frame))
        return status;
    return handOverFrameItems(frame, context, sink);
}

int DecoderClip::handOverFrameItems(std::size_t frame, void* context, R3DDecoderItemSink sink) const
{
    std::vector<r3dformat::Item> items;
    if (const r3dformat::FrameStatus status = m_file->frameItems(frame, items);
        status != r3dformat::FrameStatus::Ok)
        return toDecodeStatus(status);
    // The sink stops only when the caller runs out of memory.
    return handOver(items, context, sink) == 0 ? R3DSDK::DSDecodeOK : R3DSDK::DSOutOfMemory;
}

int DecoderClip::decodeFrame(std::int64_t track, std::size_t frame, const R3DDecoderJob& job) const
{
    const int status = r3dsdk_detail::decodeFrame(*m_file, m_look, m_scratch, track, frame, job);
    if (status != R3DSDK::DSDecodeOK || !job.frameItems)
        return status;
    // The items come with the frame's own read. Items that cannot be read
    // leave the set empty, as GetFrameMetadata's failure did; the picture
    // is decoded all the same.
    const int items = handOverFrameItems(frame, job.frameItemsContext, job.frameItems);
    return items == R3DSDK::DSOutOfMemory ? items : R3DSDK::DSDecodeOK;
}

// Every band of every track read whole and checked (the index's CRC of
// its head, each level's own, the sizes they give), then the items: all a
// decode would refuse at any reduction, without the wavelet or the colour.
// The bands and the items are checked in parallel, as a decode reads them;
// the status is that of the first in the clip's order that fails, the
// items last. Each worker keeps its band buffer from frame to frame, so a
// check of a whole clip allocates once per thread.
int DecoderClip::checkFrame(std::size_t frame) const
{
    const r3dformat::Header& h = m_file->header();
    if (frame >= h.frameCount)
        return R3DSDK::DSRequestOutOfRange;
    const std::size_t bands = h.bandCount;
    const std::size_t itemsAt = h.trackCount * bands;
    std::vector<r3dformat::FrameStatus> statuses(itemsAt + 1, r3dformat::FrameStatus::Ok);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, statuses.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          thread_local std::vector<std::uint8_t> band;
                          std::vector<r3dformat::Item> items;
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              statuses[i] = i == itemsAt ? m_file->frameItems(frame, items)
                                                         : m_file->readBand(i / bands, frame,
                                                                            i % bands, band);
                      });
    for (const r3dformat::FrameStatus status : statuses)
        if (status != r3dformat::FrameStatus::Ok)
            return toDecodeStatus(status);
    return R3DSDK::DSDecodeOK;
}

R3DDecoderAudioInfo DecoderClip::audio() const
{
    return audioInfoOf(*m_file);
}

int DecoderClip::decodeAudioBlock(std::size_t block, bool asFloat, void* buffer,
                                  std::size_t* bufferSize) const
{
    return r3dsdk_detail::decodeAudioBlock(*m_file, block, asFloat, buffer, bufferSize);
}

int DecoderClip::decodeAudio(std::uint64_t firstSample, std::size_t* samples, bool asFloat,
                             void* buffer, std::size_t bufferSize) const
{
    return r3dsdk_detail::decodeAudio(*m_file, firstSample, samples, asFloat, buffer, bufferSize);
}

std::size_t DecoderClip::markerCount() const
{
    return m_file->markers().size();
}

int DecoderClip::marker(std::size_t index, R3DDecoderMarker& out) const
{
    if (index >= m_file->markers().size()) {
        return 1;
    }
    const r3dformat::Marker& m = m_file->markers()[index];
    out.type = m.type == r3dformat::MarkerType::StillFrame ? R3DSDK::MarkerStillFrame
                                                           : R3DSDK::MarkerSubClip;
    out.firstFrame = m.firstFrame;
    out.lastFrame = m.lastFrame;
    return 0;
}

std::size_t DecoderClip::fileCount() const
{
    return m_file->members().size();
}

int DecoderClip::file(std::size_t index, R3DDecoderFile& out) const
{
    if (index >= m_file->members().size()) {
        return 1;
    }
    const r3dformat::ClipMember& member = m_file->members()[index];
    out.path = member.path.c_str();
    out.type = static_cast<int32_t>(member.role); // numbered as RED's FileType
    return 0;
}

} // namespace r3dsdk_detail
