// R3DSDK::Clip: every operation is forwarded to the decoder module that was
// loaded when the clip was opened; the clip holds that module until it is
// closed.
#include "ClipImpl.h"
#include "ItemList.h"
#include "SdkState.h"
#include "TestRecord.h"

#include <cstdint>
#include <limits>
#include <new>

namespace R3DSDK {

using r3dsdk_detail::DecoderModule;
using r3dsdk_detail::ItemRecord;

// Info and audio are fetched once here, so the getters further down read a stored copy instead of
// calling the module each time.
Clip::Impl::Impl(std::shared_ptr<const DecoderModule> decoder, R3DDecoderClip* handle)
    : m_decoder(std::move(decoder)), m_handle(handle)
{
    api().clipInfo(m_handle, &m_info);
    api().clipAudio(m_handle, &m_audio);
}

// An entry the module does not deliver is skipped, so positions can differ from the module's: if
// the second of three files fails, the third ends up at index 1. The one file and one marker
// record are refilled on each pass, which is why their contents are copied out before the next
// call.
void Clip::Impl::copyFilesAndMarkers()
{
    R3DDecoderFile file{};
    for (std::size_t i = 0; i < api().fileCount(m_handle); ++i) {
        if (api().file(m_handle, i, &file) == 0 && file.path) {
            m_files.emplace_back(file.path, static_cast<FileType>(file.type));
        }
    }
    R3DDecoderMarker marker{};
    for (std::size_t i = 0; i < api().markerCount(m_handle); ++i) {
        if (api().marker(m_handle, i, &marker) == 0) {
            m_markers.push_back({static_cast<MarkerType>(marker.type),
                                 std::size_t(marker.firstFrame), std::size_t(marker.lastFrame)});
        }
    }
}

namespace {

// Turns the settings' one struct per channel into the module's one array per parameter, so
// CdlGreen.Offset becomes offset[1]. setCdl is the inverse and must keep the same order of red,
// green and blue.
R3DDecoderCdl cdlOf(const ImageProcessingSettings& ip)
{
    R3DDecoderCdl cdl{};
    const SlopeOffsetPower* channels[3] = {&ip.CdlRed, &ip.CdlGreen, &ip.CdlBlue};
    for (int c = 0; c < 3; ++c) {
        cdl.slope[c] = channels[c]->Slope;
        cdl.offset[c] = channels[c]->Offset;
        cdl.power[c] = channels[c]->Power;
    }
    cdl.saturation = ip.CdlSaturation;
    return cdl;
}

void setCdl(ImageProcessingSettings& ip, const R3DDecoderCdl& cdl)
{
    SlopeOffsetPower* channels[3] = {&ip.CdlRed, &ip.CdlGreen, &ip.CdlBlue};
    for (int c = 0; c < 3; ++c) {
        channels[c]->Slope = cdl.slope[c];
        channels[c]->Offset = cdl.offset[c];
        channels[c]->Power = cdl.power[c];
    }
    ip.CdlSaturation = cdl.saturation;
}

// The API's LUT is the module's: the clip that loaded it owns it there.
Lut3D* lutOf(const R3DDecoderLut* lut)
{
    // The pointer is only relabelled, never read through as a Lut3D; handleOf turns it back before
    // a decode. The const is cast away because the settings hold a pointer to non-const.
    return reinterpret_cast<Lut3D*>(const_cast<R3DDecoderLut*>(lut));
}

const R3DDecoderLut* handleOf(const Lut3D* lut)
{
    return reinterpret_cast<const R3DDecoderLut*>(lut);
}

// The result borrows the job's buffer, LUT and item list, so these must stay alive until the
// module's decode call returns. Whatever the job leaves out stays zero from the initialiser, and
// the two "has" flags tell the module whether the settings beside them were given or are merely
// zero.
R3DDecoderJob flatten(const VideoDecodeJob& job)
{
    R3DDecoderJob flat{};
    flat.mode = job.Mode;
    flat.pixelType = job.PixelType;
    flat.buffer = job.OutputBuffer;
    flat.bufferSize = job.OutputBufferSize;
#if ROZ_STANDIN_SDK_API_84
    // In a build without this field, bytesPerRow reaches the module as zero.
    flat.bytesPerRow = job.BytesPerRow;
#endif
    if (const ImageProcessingSettings* ip = job.ImageProcessing) {
        flat.hasImageProcessing = 1;
        flat.colorVersion = ip->Version;
        flat.gammaCurve = ip->GammaCurve;
        flat.colorSpace = ip->ColorSpace;
        flat.iso = ip->ISO;
        flat.kelvin = ip->Kelvin;
        flat.tint = ip->Tint;
        flat.exposure = ip->ExposureCompensation;
        flat.saturation = ip->Saturation;
        flat.contrast = ip->Contrast;
        flat.exposureAdjust = ip->ExposureAdjust;
        flat.toneMap = ip->OutputToneMap;
        flat.rollOff = ip->HighlightRollOff;
        flat.pdlogBlackPoint = ip->PdlogBlackPoint;
        flat.pdlogWhitePoint = ip->PdlogWhitePoint;
        flat.pdlogGamma = ip->PdlogGamma;
        flat.imagePipelineMode = ip->ImagePipelineMode;
        flat.cdl = cdlOf(*ip);
        flat.cdlEnabled = ip->CdlEnabled;
        flat.lut3d = handleOf(ip->Lut3D);
        flat.lut3dEnabled = ip->Lut3DEnabled;
    }
    if (const HdrProcessingSettings* hdr = job.HdrProcessing) {
        flat.hasHdrProcessing = 1;
        flat.blendAlgorithm = hdr->BlendAlgorithm;
        flat.bias = hdr->Bias;
    }
    if (Metadata* items = job.OutputFrameMetadata) {
        // The module hands over the frame's items by calling append with the list as context,
        // during the decode itself. Without a wanted Metadata both pointers stay null.
        flat.frameItems = &r3dsdk_detail::ItemList::append;
        flat.frameItemsContext = &items->items();
    }
    return flat;
}

// Takes down the job as the caller gave it, before it is flattened. The processing settings are
// copied by value, since the job only points to them and they may be gone when the record is read.
// The status is left for the caller to fill in after the decode.
R3DSDKTest::LastJob describe(R3DSDKTest::DecodeCall call, std::size_t track, std::size_t frame,
                             const VideoDecodeJob& job)
{
    R3DSDKTest::LastJob seen;
    seen.call = call;
    seen.track = track;
    seen.frame = frame;
    seen.mode = job.Mode;
    seen.pixelType = job.PixelType;
    seen.outputBuffer = job.OutputBuffer;
    seen.outputBufferSize = job.OutputBufferSize;
#if ROZ_STANDIN_SDK_API_84
    seen.bytesPerRow = job.BytesPerRow;
#endif
    seen.hasImageProcessing = job.ImageProcessing != nullptr;
    if (job.ImageProcessing)
        seen.imageProcessing = *job.ImageProcessing;
    seen.hasHdrProcessing = job.HdrProcessing != nullptr;
    if (job.HdrProcessing) {
        seen.blendAlgorithm = job.HdrProcessing->BlendAlgorithm;
        seen.bias = job.HdrProcessing->Bias;
    }
    seen.wantsFrameMetadata = job.OutputFrameMetadata != nullptr;
    return seen;
}

} // namespace

Clip::Clip() : m_status(LSNoClipOpen)
{
    r3dsdk_detail::objectMade(r3dsdk_detail::ObjectKind::Clip);
}

// Delegating to the default constructor reports the new object once and sets the status before the
// load. A failed load does not throw; the caller has to look at Status().
Clip::Clip(const char* pathToFile) : Clip()
{
    LoadFrom(pathToFile);
}

Clip::~Clip()
{
    // Released by hand because members are otherwise destroyed only after this body, and the
    // object would be reported released while it still held its clip.
    m_impl.reset();
    r3dsdk_detail::objectReleased(r3dsdk_detail::ObjectKind::Clip);
}

namespace {

// Builds the clip in a local object and hands it to out only when everything has succeeded, so
// each early return leaves out as it was. The decoder is checked before the path: an empty path
// without a decoder gives LSNotInitialized, not LSPathNotFound.
LoadStatus loadClip(const char* pathToFile, std::unique_ptr<Clip::Impl>& out)
{
    std::shared_ptr<const DecoderModule> decoder = r3dsdk_detail::currentDecoder();
    if (!decoder)
        return LSNotInitialized;
    if (!pathToFile || !*pathToFile)
        return LSPathNotFound;
    R3DDecoderClip* handle = nullptr;
    auto status = static_cast<LoadStatus>(decoder->api().openClip(pathToFile, &handle));
    if (status != LSClipLoaded || !handle) {
        // No Impl owns the handle yet, so one that came with a failure is closed here. A module
        // that reports success but gives no handle is turned into LSUnknownError, so that
        // LSClipLoaded is never returned without a clip.
        if (handle)
            decoder->api().closeClip(handle);
        return status == LSClipLoaded ? LSUnknownError : status;
    }
    // The local decoder is empty after the move; from here on the module is reached through
    // impl->api().
    auto impl = std::make_unique<Clip::Impl>(std::move(decoder), handle);
    // The items, files and markers are copied out of the module; only
    // running out of memory stops that.
    impl->copyFilesAndMarkers();
    if (impl->api().clipItems(impl->handle(), &impl->items(), &r3dsdk_detail::ItemList::append) !=
        0)
        return LSOutOfMemory;
    out = std::move(impl);
    return LSClipLoaded;
}

} // namespace

LoadStatus Clip::LoadFrom(const char* pathToFile)
{
    // The old clip goes first, so a failed load leaves no clip open rather than the previous one.
    // Exceptions from the load end as a status and do not reach the caller.
    Close();
    try {
        m_status = loadClip(pathToFile, m_impl);
    } catch (const std::bad_alloc&) {
        m_status = LSOutOfMemory;
    } catch (...) {
        m_status = LSUnknownError;
    }
    return m_status;
}

LoadStatus Clip::Status() const
{
    return m_status;
}

void Clip::Close()
{
    m_impl.reset();
    m_status = LSNoClipOpen;
}

// This getter and the four after it answer zero when no clip is open, so a zero size or frame
// count can also mean that the load failed.
std::size_t Clip::Width() const
{
    return m_impl ? m_impl->info().width : 0;
}
std::size_t Clip::Height() const
{
    return m_impl ? m_impl->info().height : 0;
}
std::size_t Clip::VideoFrameCount() const
{
    return m_impl ? m_impl->info().frameCount : 0;
}
std::size_t Clip::VideoTrackCount() const
{
    return m_impl ? m_impl->info().trackCount : 0;
}
float Clip::VideoAudioFramerate() const
{
    return m_impl ? m_impl->info().fps : 0.0f;
}

namespace {

// Without a clip, settings is left exactly as the caller passed it and the answer is false.
bool fillDefaults(const Clip::Impl* impl, ImageProcessingSettings& settings)
{
    if (!impl)
        return false;
    const R3DDecoderClipInfo& info = impl->info();
    // Starts from fresh settings so that a field not assigned below holds its constructed value,
    // not one left over from the caller's earlier use.
    settings = ImageProcessingSettings();
    settings.Version = static_cast<ColorVersion>(info.defaultColorVersion);
    settings.GammaCurve = static_cast<ImageGammaCurve>(info.gammaCurve);
    settings.ColorSpace = static_cast<ImageColorSpace>(info.colorSpace);
    settings.ISO = info.iso;
    settings.Kelvin = info.kelvin;
    settings.Tint = info.tint;
    settings.ExposureCompensation = info.exposure;
    // Our clips record no IPP2 output choices: RED's defaults stand for them.
    settings.ExposureAdjust = 0;
    settings.OutputToneMap = ToneMap_Medium;
    settings.HighlightRollOff = RollOff_Soft;
    setCdl(settings, info.cdl);
    settings.CdlEnabled = info.cdlEnabled != 0;
    // This is the open clip's own LUT, not a copy, so settings filled here should not be used for
    // a decode after the clip is closed.
    settings.Lut3D = lutOf(info.lut3d);
    settings.Lut3DEnabled = info.lut3dEnabled != 0;
    return true;
}

} // namespace

// RED's 9.x answers nothing; 8.4's answer is kept in that shape.
#if ROZ_STANDIN_SDK_API_84
bool Clip::GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const
{
    return fillDefaults(m_impl.get(), settings);
}
#else
void Clip::GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const
{
    // The false for a missing clip is dropped here; a caller of this form has to check Status() to
    // know whether settings was filled.
    fillDefaults(m_impl.get(), settings);
}
#endif

// Without a clip: RED's default version, and no version refused.
ColorVersion Clip::DefaultColorVersion() const
{
    return m_impl ? static_cast<ColorVersion>(m_impl->info().defaultColorVersion) : ColorVersion3;
}

ColorVersion Clip::MinimumColorVersion() const
{
    return m_impl ? static_cast<ColorVersion>(m_impl->info().minimumColorVersion) : ColorVersion1;
}

namespace {

// Gives null when no clip is open. The metadata getters pass that null straight on to keyOf,
// typeOf, textOf, intOf and floatOf, which supply the answer for it, so the getters need no check
// of their own.
const ItemRecord* itemAt(const Clip::Impl* impl, std::size_t index)
{
    return impl ? impl->items().at(index) : nullptr;
}

const ItemRecord* itemNamed(const Clip::Impl* impl, const char* key)
{
    return impl ? impl->items().find(key) : nullptr;
}

} // namespace

using r3dsdk_detail::floatOf;
using r3dsdk_detail::intOf;
using r3dsdk_detail::keyOf;
using r3dsdk_detail::textOf;
using r3dsdk_detail::typeOf;

std::size_t Clip::MetadataCount() const
{
    return m_impl ? m_impl->items().size() : 0;
}

const std::string& Clip::MetadataItemKey(std::size_t index) const
{
    return keyOf(itemAt(m_impl.get(), index));
}

MetadataType Clip::MetadataItemType(std::size_t index) const
{
    return typeOf(itemAt(m_impl.get(), index));
}

const std::string& Clip::MetadataItemAsString(std::size_t index) const
{
    return textOf(itemAt(m_impl.get(), index));
}

unsigned int Clip::MetadataItemAsInt(std::size_t index) const
{
    return intOf(itemAt(m_impl.get(), index));
}

float Clip::MetadataItemAsFloat(std::size_t index) const
{
    return floatOf(itemAt(m_impl.get(), index));
}

bool Clip::MetadataExists(const char* key) const
{
    // Tells a missing key from an item whose value is empty or zero, which the value getters alone
    // may not show.
    return itemNamed(m_impl.get(), key) != nullptr;
}

MetadataType Clip::MetadataItemType(const char* key) const
{
    return typeOf(itemNamed(m_impl.get(), key));
}

const std::string& Clip::MetadataItemAsString(const char* key) const
{
    return textOf(itemNamed(m_impl.get(), key));
}

unsigned int Clip::MetadataItemAsInt(const char* key) const
{
    return intOf(itemNamed(m_impl.get(), key));
}

float Clip::MetadataItemAsFloat(const char* key) const
{
    return floatOf(itemNamed(m_impl.get(), key));
}

DecodeStatus Clip::GetFrameMetadata(Metadata& metadata, std::size_t frame) const
{
    // The module's items are appended, so without this the items of an earlier frame would stay in
    // front of the new ones. It comes before the clip check so that a call without a clip also
    // ends with an empty list.
    metadata.items().clear();
    if (!m_impl)
        return DSNoClipOpen;
    auto status = static_cast<DecodeStatus>(m_impl->api().frameItems(
        m_impl->handle(), frame, &metadata.items(), &r3dsdk_detail::ItemList::append));
    // Some items may have been delivered before the failure; a failed read leaves none of them.
    if (status != DSDecodeOK)
        metadata.items().clear();
    return status;
}

namespace {

// The common path of both decode calls. The job is const, but the Metadata it points to is not, so
// its list can be emptied up front and again after a failure: the caller sees items only with
// DSDecodeOK.
DecodeStatus forward(const Clip::Impl* impl, std::int64_t track, std::size_t frame,
                     const VideoDecodeJob& job)
{
    if (job.OutputFrameMetadata)
        job.OutputFrameMetadata->items().clear();
    if (!impl)
        return DSNoClipOpen;
    R3DDecoderJob flat = flatten(job);
    const auto status =
        static_cast<DecodeStatus>(impl->api().decodeFrame(impl->handle(), track, frame, &flat));
    if (status != DSDecodeOK && job.OutputFrameMetadata)
        job.OutputFrameMetadata->items().clear();
    return status;
}

} // namespace

DecodeStatus Clip::DecodeVideoFrame(std::size_t frame, const VideoDecodeJob& job) const
{
    // The record says track 0, although the module is asked for all tracks; the call kind tells
    // the two apart. Failed decodes are recorded too, including those without a clip.
    R3DSDKTest::LastJob seen = describe(R3DSDKTest::DecodeCall::DecodeVideoFrame, 0, frame, job);
    seen.status = forward(m_impl.get(), R3DDECODER_ALL_TRACKS, frame, job);
    r3dsdk_detail::recordJob(seen);
    return seen.status;
}

DecodeStatus Clip::VideoTrackDecodeFrame(std::size_t videoTrack, std::size_t frame,
                                         const VideoDecodeJob& job) const
{
    R3DSDKTest::LastJob seen =
        describe(R3DSDKTest::DecodeCall::VideoTrackDecodeFrame, videoTrack, frame, job);
    // A track number beyond any clip's tracks stays out of range, not negative.
    auto track = static_cast<std::int64_t>(
        std::min<std::size_t>(videoTrack, std::numeric_limits<std::int32_t>::max()));
    // The record keeps the caller's videoTrack, and only the module gets the capped number. With a
    // 64-bit size_t the largest value would become -1 in the cast; capped first, it arrives as
    // 2147483647.
    seen.status = forward(m_impl.get(), track, frame, job);
    r3dsdk_detail::recordJob(seen);
    return seen.status;
}

// Asks the module about the frame without a job, so the record of the last decode is not touched.
DecodeStatus Clip::CheckFrame(std::size_t frame) const
{
    if (!m_impl)
        return DSNoClipOpen;
    return static_cast<DecodeStatus>(m_impl->api().checkFrame(m_impl->handle(), frame));
}

// Null means no open clip, a null or empty name, or a LUT the module did not load; the cases are
// not told apart. Loading does not by itself apply the LUT to a job: the pointer has to be put in
// the settings' Lut3D with Lut3DEnabled set, and flatten passes both on. The clip keeps ownership,
// so the caller must not free it.
Lut3D* Clip::LoadCreativeLut(const char* fileNameOrPath)
{
    if (!m_impl || !fileNameOrPath || !*fileNameOrPath)
        return nullptr;
    const R3DDecoderLut* lut = nullptr;
    return m_impl->api().loadLut(m_impl->handle(), fileNameOrPath, &lut) == 0 ? lutOf(lut)
                                                                              : nullptr;
}

} // namespace R3DSDK
