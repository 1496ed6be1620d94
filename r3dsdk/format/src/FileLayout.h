// Byte layout of the clip container and the limits a reader enforces.
// docs/clip-format.md describes the same layout for people.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r3dformat::layout {

inline constexpr unsigned char kMagic[8] = {'R', 'O', 'Z', 'C', 'L', 'I', 'P', '\n'};
// Version 2 codes bands as BandLayout.h describes; a version 1 file, whose
// bands were coded another way, is refused as not a clip.
inline constexpr std::uint32_t kVersion = 2;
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
    kHeaderBytes = 160, // 156..159 zero
};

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

} // namespace r3dformat::layout
