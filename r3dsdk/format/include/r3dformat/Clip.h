// Read side of the clip container: header, clip and frame metadata, and
// the coded Bayer bands of every frame. The byte layout is described in
// docs/clip-format.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace r3dformat {

enum class ItemType : std::uint8_t
{
    Int = 0,
    Float = 1,
    String = 2
};

// One typed metadata item, of the clip or of a frame.
struct Item
{
    std::string key;
    ItemType type = ItemType::Int;
    std::int64_t intValue = 0;
    double floatValue = 0;
    std::string stringValue;

    // The conversions RED's SDK makes. Text: ints in decimal, floats as
    // the shortest text that reads back to the same 32-bit float (classic
    // locale), strings as they are, none padded. Int: floats rounded to
    // nearest, a string's length (RED's rule); as unsigned 32 bits. Float:
    // ints converted, a string's length too (RED states nothing for it).
    std::string asString() const;
    std::uint32_t asInt() const;
    float asFloat() const;

    static Item makeInt(std::string key, std::int64_t value);
    static Item makeFloat(std::string key, double value);
    static Item makeString(std::string key, std::string value);
};

// The clip's recorded image processing.
struct Look
{
    std::uint32_t iso = 800;
    float kelvin = 5600;
    float tint = 0;
    float exposure = 0;
    std::int32_t colorSpace = 15; // R3DSDK::ImageColorSpace value recorded
    std::int32_t gammaCurve = 18; // R3DSDK::ImageGammaCurve value recorded
};

// What kind of camera file the clip stands for, numbered as RED's file
// identification numbers them.
enum class FileKind : std::uint32_t
{
    RedR3d = 1,
    NikonNRaw = 3,
    NikonR3dNe = 4, // Nikon's R3D NE: one file a clip, never joined with another
};

// Colour versions (R3DSDK::ColorVersion values) a clip records.
inline constexpr std::uint32_t kFirstColorVersion = 1;
inline constexpr std::uint32_t kLastColorVersion = 4;

// Where a file sits in its clip. A camera splits a clip into parts
// NAME_001.R3D, NAME_002.R3D, ...; a clip of one file is its own part 1.
struct PartPlace
{
    std::uint32_t number = 1;     // 1 to 999, as the file's name numbers it
    std::uint32_t firstFrame = 0; // the clip's index of the part's first frame
};

// Which clip a file belongs to: the same 16 bytes in every part of a clip,
// different for every clip. All zeros: a file of a clip that records none
// (format version 2), which is never joined with another.
using ClipIdentity = std::array<std::uint8_t, 16>;

enum class AudioFormat : std::uint32_t
{
    None = 0,
    Int24 = 1,   // 24-bit samples, the top of 32-bit big-endian words (low 8 bits zero)
    Float32 = 2, // IEEE 754 single floats in 32-bit big-endian words
};

// The camera's sound: interleaved channels of 32-bit words, stored in
// blocks beside the pictures (one block a frame, as the writer stores it).
struct AudioLayout
{
    std::uint32_t channelMask = 0; // bit c: channel c + 1 recorded; 0 without sound
    AudioFormat format = AudioFormat::None;
    std::uint32_t sampleRate = 0; // 48000 with sound
    std::uint32_t blockCount = 0;
    std::uint64_t firstSample = 0; // the clip's index of the part's first sample
    std::uint64_t sampleCount = 0; // per channel
    // Float sound: the largest magnitude of each channel's samples.
    std::array<float, 4> peaks{};

    std::uint32_t channelCount() const;
    std::size_t frameBytes() const { return 4 * std::size_t(channelCount()); }
};

inline constexpr std::uint32_t kAudioSampleRate = 48000;

enum class MarkerType : std::uint32_t
{
    SubClip = 0,    // a range of frames
    StillFrame = 1, // one frame: first and last are the same
};

// A marker the camera set during record, in the clip's frame numbers
// (zero-based, both ends included).
struct Marker
{
    MarkerType type = MarkerType::StillFrame;
    std::uint32_t firstFrame = 0, lastFrame = 0;
};

// The files of a clip, as RED's SDK lists them.
enum class FileRole : std::uint32_t
{
    Part = 1,     // a file of the clip's pictures and sound
    Metadata = 2, // an .RMD or .cdl sidecar
    Lut = 3,      // a .cube sidecar
    Audio = 5,    // a .wav sidecar
};

struct ClipMember
{
    std::string path;
    FileRole role;
};

struct Header
{
    std::uint32_t width = 0, height = 0, frameCount = 0;
    float fps = 24;
    std::uint32_t trackCount = 1; // 1, or 2 for HDRx
    float hdrStops = 0;           // track 1 exposed this many stops below track 0 (0 for one track)
    std::uint16_t blackLevel = 256, whiteLevel = 65000;
    float whiteLinear = 16.0f;
    Look look;
    // The colour version the clip decodes in by default (2 Legacy, 3 IPP2,
    // 4 Broadcast) and the lowest one it accepts, at most the default.
    std::uint32_t colorVersion = 3, minColorVersion = 1;
    FileKind kind = FileKind::RedR3d;
    std::uint32_t planeWidth = 0, planeHeight = 0, bandRows = 0, bandCount = 0, levels = 0;
    PartPlace part;
    ClipIdentity identity{};
    AudioLayout audio;

    // Plane rows band `band` covers (the last band may be shorter).
    std::uint32_t rowsOfBand(std::uint32_t band) const;
};

enum class OpenStatus
{
    Ok,
    FileNotFound,
    CannotOpen,
    NotAClip,
    Corrupt,
    Unsupported,
    MissingPart, // a part before the clip's last is not there, or the first part is not
    ForeignPart  // a part that is not where the clip's others place it, or of another clip
};
enum class FrameStatus
{
    Ok,
    OutOfRange,
    Damaged,    // the stored data is not what the index or the CRC says
    Unreadable, // the file cannot be read where the index points
    Dropped     // a frame the camera dropped: stored without bands
};

// Null when the header's colour versions are known and consistent (an
// N-RAW clip accepts IPP2 and later only), otherwise what is wrong.
const char* colorVersionProblem(const Header& header);

const char* toString(OpenStatus status);
const char* toString(FrameStatus status);

// The number a clip's part is named by (NAME_001.R3D is 1, the extension in
// any case), or none for a name that numbers no part.
std::optional<std::uint32_t> partNumberOf(const std::string& path);
// The path of another part of the same clip: NAME_NNN with the same folder
// and extension. path must number a part.
std::string partPathOf(const std::string& path, std::uint32_t part);

// What kind of camera file path is, from its header alone (a file that
// answers does not promise to open), or none for anything else.
std::optional<FileKind> identifyFile(const std::string& path);

// Decoded Bayer samples of one band at some reduction: four planes (R, G1,
// G2, B), each `width` x `rows`, row stride `stride` samples.
struct BandPlanes
{
    std::uint16_t* plane[4];
    std::size_t width, rows, stride;
};

// An open clip: every part of it, joined into one (frames and sound are
// numbered from the clip's first). Const methods may be called from
// several threads at once; the files are read with pread as needed, never
// loaded whole.
class ClipFile
{
  public:
    // Opens the clip whose file `path` is. A part of a clip in parts
    // (STEM_NNN.R3D, docs/clip-format.md) opens the whole clip, from its
    // first part, whichever part is named; its last part may be cut short
    // (its frames wholly in the file are kept). A missing part before the
    // last is MissingPart, a part of another clip or out of its place
    // ForeignPart.
    static OpenStatus open(const std::string& path, std::unique_ptr<ClipFile>& out);
    // The file alone, as it is stored: its own part place, its own frames
    // and sound numbered from its first, and no other file.
    static OpenStatus openFile(const std::string& path, std::unique_ptr<ClipFile>& out);
    ~ClipFile();
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

    // The clip's: its first part's, with the frame count and the sound of
    // every part.
    const Header& header() const;
    // The first part's.
    const std::vector<Item>& clipItems() const;
    // The item with this key, or null.
    const Item* findClipItem(const std::string& key) const;
    FrameStatus frameItems(std::size_t frame, std::vector<Item>& out) const;

    // Its files: every part in order (the path given for the one named),
    // then the sidecars beside them.
    const std::vector<ClipMember>& members() const;
    std::size_t partCount() const;
    // In the order of their first frames.
    const std::vector<Marker>& markers() const;

    // Reads band `band` of (track, frame) -- its head and only the levels
    // the reduction needs -- checks the index's CRC of the head and each
    // level's own, and decodes it at `reduce` (0..levels) into `out`
    // (caller-provided memory of at least the reduced band size:
    // reducedSize(planeWidth, reduce) x reducedSize(rowsOfBand(band),
    // reduce)). Damaged data or a decoder refusal gives Damaged; a file that can no longer be read
    // there (it shrank since it was opened, or the device fails) gives Unreadable; a track, frame,
    // band or reduce out of range gives OutOfRange.
    FrameStatus decodeBand(std::size_t track, std::size_t frame, std::size_t band, int reduce,
                           const BandPlanes& out) const;

    // The coded bytes of one band exactly as stored, after checking them
    // whole (for tools and tests): Damaged when the head does not match the
    // index's CRC, a level does not match its own, or the band is not
    // well-formed.
    FrameStatus readBand(std::size_t track, std::size_t frame, std::size_t band,
                         std::vector<std::uint8_t>& out) const;

    // Reads every stored band of the frame, on every track, unchecked and
    // each in turn into `scratch` (which ends holding the last): the reads
    // of a reader that loads the whole frame. Dropped for a frame the camera
    // dropped (nothing read), Unreadable when the file can no longer be
    // read there.
    FrameStatus loadFrame(std::size_t frame, std::vector<std::uint8_t>& scratch) const;

    // Where a band is stored (in its part's file) and its recorded CRC (of
    // its head), without reading it.
    struct BandInfo
    {
        std::uint64_t offset;
        std::uint32_t size, crc;
    };
    FrameStatus bandInfo(std::size_t track, std::size_t frame, std::size_t band,
                         BandInfo& out) const;

    // The bytes frame `frame` takes in the file: its bands on every track and
    // its items. 0 for a frame the clip lacks.
    std::uint64_t storedFrameBytes(std::size_t frame) const;

    // The sound, as stored: header().audio says what it is. A block of the
    // clip (numbered across parts) holds `bytes` bytes of interleaved
    // 32-bit words, `bytes / audio.frameBytes()` samples of each channel
    // from its first.
    struct AudioBlockInfo
    {
        std::uint64_t firstSample;
        std::uint32_t bytes;
    };
    FrameStatus audioBlockInfo(std::size_t block, AudioBlockInfo& out) const;
    // Its words into out (at least its bytes), after checking their CRC:
    // Damaged when they do not match, Unreadable when they cannot be read.
    FrameStatus readAudioBlock(std::size_t block, std::uint8_t* out) const;
    // The words of samples [first, first + count) of every channel,
    // interleaved, into out (count * audio.frameBytes() bytes), read across
    // blocks and parts: OutOfRange unless every sample is in the clip.
    FrameStatus readAudio(std::uint64_t first, std::size_t count, std::uint8_t* out) const;

    static std::size_t reducedSize(std::size_t size, int reduce); // ceil(size / 2^reduce)

    struct Impl;

  private:
    explicit ClipFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace r3dformat
