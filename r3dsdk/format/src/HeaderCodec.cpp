/*
 * Turns a Header and the places of its sections into the fixed 256-byte header and back, field by
 * field at the offsets of FileLayout.h. Encoding produces a version 3 header, complete with magic,
 * version and size. Decoding starts after those three, takes the version from its caller and stops
 * early for version 2. The two functions mirror each other, so a field added, moved or resized in
 * one has to change in the other.
 */
#include "HeaderCodec.h"

#include "ByteOrder.h"

#include <cstring>

namespace r3dformat {

using namespace layout;
using bytes::load;
using bytes::store;

void encodeHeader(const Header& h, const Sections& s, unsigned char (&out)[kHeaderBytes])
{
    // The caller's buffer may be uninitialised, and bytes 248 to 255 have no field, so clearing it
    // first is what makes them zero in the file.
    std::memset(out, 0, kHeaderBytes);
    std::memcpy(out + kMagicAt, kMagic, sizeof kMagic);
    store<std::uint32_t>(out + kVersionAt, kVersion);
    // The type is spelled out because kHeaderBytes is an enumerator based on size_t; the field has
    // just the four bytes from 12 to 15.
    store<std::uint32_t>(out + kHeaderBytesAt, kHeaderBytes);
    // From here the width written follows from the member's own type, while decodeHeader() names
    // it. Changing a member's type in Header or Sections therefore changes the file format.
    store(out + kWidthAt, h.width);
    store(out + kHeightAt, h.height);
    store(out + kFrameCountAt, h.frameCount);
    store(out + kFpsAt, h.fps);
    store(out + kTrackCountAt, h.trackCount);
    store(out + kHdrStopsAt, h.hdrStops);
    // The two levels are 16 bits each and share the four bytes from 40 to 43; a wider black level
    // would run into the white level.
    store(out + kBlackLevelAt, h.blackLevel);
    store(out + kWhiteLevelAt, h.whiteLevel);
    store(out + kWhiteLinearAt, h.whiteLinear);
    store(out + kIsoAt, h.look.iso);
    store(out + kKelvinAt, h.look.kelvin);
    store(out + kTintAt, h.look.tint);
    store(out + kExposureAt, h.look.exposure);
    store(out + kColorSpaceAt, h.look.colorSpace);
    store(out + kGammaCurveAt, h.look.gammaCurve);
    store(out + kPlaneWidthAt, h.planeWidth);
    store(out + kPlaneHeightAt, h.planeHeight);
    store(out + kBandRowsAt, h.bandRows);
    store(out + kBandCountAt, h.bandCount);
    store(out + kLevelsAt, h.levels);
    store(out + kClipItemCountAt, s.clipItemCount);
    store(out + kClipItemsOffsetAt, s.clipItemsOffset);
    store(out + kClipItemsSizeAt, s.clipItemsSize);
    store(out + kFrameItemsOffsetAt, s.frameItemsOffset);
    store(out + kFrameItemsSizeAt, s.frameItemsSize);
    store(out + kBandIndexOffsetAt, s.bandIndexOffset);
    store(out + kBandIndexSizeAt, s.bandIndexSize);
    store(out + kColorVersionAt, h.colorVersion);
    store(out + kMinColorVersionAt, h.minColorVersion);
    // The cast fixes the field at four bytes, whatever type the enumeration is based on.
    store(out + kFileKindAt, static_cast<std::uint32_t>(h.kind));
    store(out + kPartNumberAt, h.part.number);
    store(out + kPartFirstFrameAt, h.part.firstFrame);
    store(out + kMarkerCountAt, s.markerCount);
    // ClipWriter passes 0 here when there are no markers, and likewise for the sound index when
    // there are no channels.
    store(out + kMarkersOffsetAt, s.markersOffset);
    const AudioLayout& a = h.audio;
    store(out + kAudioChannelMaskAt, a.channelMask);
    store(out + kAudioFormatAt, static_cast<std::uint32_t>(a.format));
    store(out + kAudioSampleRateAt, a.sampleRate);
    store(out + kAudioBlockCountAt, a.blockCount);
    store(out + kAudioFirstSampleAt, a.firstSample);
    store(out + kAudioSampleCountAt, a.sampleCount);
    store(out + kAudioIndexOffsetAt, s.audioIndexOffset);
    // The layout has room for four peaks, at 216, 220, 224 and 228; a fifth would land at 232, on
    // the identity.
    for (std::size_t c = 0; c < a.peaks.size(); ++c) {
        store(out + kAudioPeaksAt + 4 * c, a.peaks[c]);
    }
    // The identity is copied as plain bytes, with no byte order applied; its 16 bytes end at 248.
    std::memcpy(out + kIdentityAt, h.identity.data(), h.identity.size());
}

void decodeHeader(const unsigned char (&in)[kHeaderBytes], std::uint32_t version, Header& h,
                  Sections& s)
{
    // The input is a full 256-byte array for either version, though a version 2 header fills just
    // the first 160 bytes of it.
    h.width = load<std::uint32_t>(in + kWidthAt);
    h.height = load<std::uint32_t>(in + kHeightAt);
    h.frameCount = load<std::uint32_t>(in + kFrameCountAt);
    h.fps = load<float>(in + kFpsAt);
    h.trackCount = load<std::uint32_t>(in + kTrackCountAt);
    h.hdrStops = load<float>(in + kHdrStopsAt);
    h.blackLevel = load<std::uint16_t>(in + kBlackLevelAt);
    h.whiteLevel = load<std::uint16_t>(in + kWhiteLevelAt);
    h.whiteLinear = load<float>(in + kWhiteLinearAt);
    h.look.iso = load<std::uint32_t>(in + kIsoAt);
    h.look.kelvin = load<float>(in + kKelvinAt);
    h.look.tint = load<float>(in + kTintAt);
    h.look.exposure = load<float>(in + kExposureAt);
    h.look.colorSpace = load<std::int32_t>(in + kColorSpaceAt);
    h.look.gammaCurve = load<std::int32_t>(in + kGammaCurveAt);
    h.planeWidth = load<std::uint32_t>(in + kPlaneWidthAt);
    h.planeHeight = load<std::uint32_t>(in + kPlaneHeightAt);
    h.bandRows = load<std::uint32_t>(in + kBandRowsAt);
    h.bandCount = load<std::uint32_t>(in + kBandCountAt);
    h.levels = load<std::uint32_t>(in + kLevelsAt);
    s.clipItemCount = load<std::uint32_t>(in + kClipItemCountAt);
    s.clipItemsOffset = load<std::uint64_t>(in + kClipItemsOffsetAt);
    s.clipItemsSize = load<std::uint64_t>(in + kClipItemsSizeAt);
    s.frameItemsOffset = load<std::uint64_t>(in + kFrameItemsOffsetAt);
    s.frameItemsSize = load<std::uint64_t>(in + kFrameItemsSizeAt);
    s.bandIndexOffset = load<std::uint64_t>(in + kBandIndexOffsetAt);
    s.bandIndexSize = load<std::uint64_t>(in + kBandIndexSizeAt);
    h.colorVersion = load<std::uint32_t>(in + kColorVersionAt);
    h.minColorVersion = load<std::uint32_t>(in + kMinColorVersionAt);
    // The cast lets through numbers that no FileKind names, so the value needs a check before code
    // relies on it.
    h.kind = static_cast<FileKind>(load<std::uint32_t>(in + kFileKindAt));
    // In version 2 the bytes from 156 are zero and its header ends at 160, so reading on would
    // give part number 0 and take other bytes for sound fields. The remaining members keep what
    // the caller had in them, so h and s should come in freshly constructed.
    if (version < kVersion) {
        return;
    }
    h.part.number = load<std::uint32_t>(in + kPartNumberAt);
    h.part.firstFrame = load<std::uint32_t>(in + kPartFirstFrameAt);
    s.markerCount = load<std::uint32_t>(in + kMarkerCountAt);
    s.markersOffset = load<std::uint64_t>(in + kMarkersOffsetAt);
    AudioLayout& a = h.audio;
    a.channelMask = load<std::uint32_t>(in + kAudioChannelMaskAt);
    a.format = static_cast<AudioFormat>(load<std::uint32_t>(in + kAudioFormatAt));
    a.sampleRate = load<std::uint32_t>(in + kAudioSampleRateAt);
    a.blockCount = load<std::uint32_t>(in + kAudioBlockCountAt);
    a.firstSample = load<std::uint64_t>(in + kAudioFirstSampleAt);
    a.sampleCount = load<std::uint64_t>(in + kAudioSampleCountAt);
    s.audioIndexOffset = load<std::uint64_t>(in + kAudioIndexOffsetAt);
    // Reads as many peaks as the array holds, in step with the loop in encodeHeader().
    for (std::size_t c = 0; c < a.peaks.size(); ++c) {
        a.peaks[c] = load<float>(in + kAudioPeaksAt + 4 * c);
    }
    std::memcpy(h.identity.data(), in + kIdentityAt, h.identity.size());
}

} // namespace r3dformat
