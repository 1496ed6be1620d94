// Byte layout of the clip container and the limits a reader enforces.
// docs/clip-format.md describes the same layout for people.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r3dformat::layout {

inline constexpr unsigned char kMagic[8] = {'R', 'O', 'Z', 'C', 'L', 'I', 'P', '\n'};
// Version 2 codes bands as BandLayout.h describes; a version 1 file, whose
// bands were coded another way, is refused as not a clip. Version 3 adds to
// version 2's header the part a file is of its clip, the clip's identity,
// its sound and its markers; version 2 files are still read, each a clip
// of one file without sound or markers.
inline constexpr std::uint32_t kVersion = 3;
inline constexpr std::uint32_t kSilentVersion = 2;
inline constexpr std::uint32_t kRetiredVersion = 1;

// Offsets of the fixed header's fields. Everything is little-endian.
enum HeaderField : std::size_t
{
    kMagicAt = 0,
    kVersionAt = 8,
    kHeaderBytesAt = 12,
    kWidthAt = 16,
    kHeightAt = 20,
    kFrameCountAt = 24,
    kFpsAt = 28,
    kTrackCountAt = 32,
    kHdrStopsAt = 36,
    kBlackLevelAt = 40,
    kWhiteLevelAt = 42,
    kWhiteLinearAt = 44,
    kIsoAt = 48,
    kKelvinAt = 52,
    kTintAt = 56,
    kExposureAt = 60,
    kColorSpaceAt = 64,
    kGammaCurveAt = 68,
    kPlaneWidthAt = 72,
    kPlaneHeightAt = 76,
    kBandRowsAt = 80,
    kBandCountAt = 84,
    kLevelsAt = 88,
    kClipItemCountAt = 92,
    kClipItemsOffsetAt = 96,
    kClipItemsSizeAt = 104,
    kFrameItemsOffsetAt = 112,
    kFrameItemsSizeAt = 120,
    kBandIndexOffsetAt = 128,
    kBandIndexSizeAt = 136,
    kColorVersionAt = 144,
    kMinColorVersionAt = 148,
    kFileKindAt = 152,
    kSilentHeaderBytes = 160, // version 2: 156..159 zero, and nothing after
    // Version 3 only.
    kPartNumberAt = 156,
    kPartFirstFrameAt = 160,
    kMarkerCountAt = 164,
    kMarkersOffsetAt = 168,
    kAudioChannelMaskAt = 176,
    kAudioFormatAt = 180,
    kAudioSampleRateAt = 184,
    kAudioBlockCountAt = 188,
    kAudioFirstSampleAt = 192,
    kAudioSampleCountAt = 200,
    kAudioIndexOffsetAt = 208,
    kAudioPeaksAt = 216, // f32 x 4
    kIdentityAt = 232,   // 16 bytes
    kHeaderBytes = 256,  // 248..255 zero
};

// One entry of the audio block index: u64 offset, u32 size, u32 CRC-32.
inline constexpr std::size_t kAudioEntryBytes = 16;
// One marker: u32 type, u32 first frame, u32 last frame, u32 zero.
inline constexpr std::size_t kMarkerBytes = 16;

// One entry of the frame item table: u64 offset, u32 size, u32 item count.
inline constexpr std::size_t kFrameItemEntryBytes = 16;
// One entry of the band index: u64 offset, u32 size, u32 CRC-32.
inline constexpr std::size_t kBandEntryBytes = 16;

// An item: u16 key length, u8 type, u8 zero, key bytes, then the value:
// i64 (Int), f64 (Float) or u32 length and bytes (String).
inline constexpr std::size_t kItemFixedBytes = 4;

inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint32_t kMaxFrames = 1000000;
inline constexpr std::uint32_t kMaxTracks = 2;
inline constexpr std::uint32_t kMaxLevels = 5;
inline constexpr std::uint32_t kBandRowsMultiple = 32;
inline constexpr std::uint32_t kMaxClipItems = 10000;
inline constexpr std::uint32_t kMaxFrameItems = 1000;
inline constexpr std::size_t kMaxKeyBytes = 256;
inline constexpr std::size_t kMaxStringBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxClipItemsBytes = 64ull << 20;
inline constexpr std::uint64_t kMaxFrameItemsBytes = 16ull << 20;
inline constexpr std::uint32_t kMaxMarkers = 10000;
// A clip's parts are numbered _001 to _999.
inline constexpr std::uint32_t kMaxParts = 999;
// Sound: up to four channels of 32-bit words, at most a second of it a block.
inline constexpr std::uint32_t kMaxAudioChannels = 4;
inline constexpr std::uint32_t kAudioSampleBytes = 4;
inline constexpr std::uint32_t kMaxAudioBlockBytes = 4 * 4 * 192000;
inline constexpr std::uint32_t kMaxAudioBlocks = 2 * kMaxFrames;

} // namespace r3dformat::layout
