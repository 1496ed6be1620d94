// Read side of the clip container: header, clip and frame metadata, and
// the coded Bayer bands of every frame. The byte layout is described in
// docs/clip-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
};

// Colour versions (R3DSDK::ColorVersion values) a clip records.
inline constexpr std::uint32_t kFirstColorVersion = 1;
inline constexpr std::uint32_t kLastColorVersion = 4;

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
    Unsupported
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

// Decoded Bayer samples of one band at some reduction: four planes (R, G1,
// G2, B), each `width` x `rows`, row stride `stride` samples.
struct BandPlanes
{
    std::uint16_t* plane[4];
    std::size_t width, rows, stride;
};

// An open clip. Const methods may be called from several threads at once;
// the file is read with pread as needed, never loaded whole.
class ClipFile
{
  public:
    static OpenStatus open(const std::string& path, std::unique_ptr<ClipFile>& out);
    ~ClipFile();
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

    const Header& header() const;
    const std::vector<Item>& clipItems() const;
    // The item with this key, or null.
    const Item* findClipItem(const std::string& key) const;
    FrameStatus frameItems(std::size_t frame, std::vector<Item>& out) const;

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

    // Where a band is stored and its recorded CRC (of its head), without
    // reading it.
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

    static std::size_t reducedSize(std::size_t size, int reduce); // ceil(size / 2^reduce)

    struct Impl;

  private:
    explicit ClipFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace r3dformat
