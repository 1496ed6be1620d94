/*
 * Writes one picture as a big-endian DPX file: a header of 2048 bytes, then the rows from top to
 * bottom. writeDpxFile checks the shape and has rowLayout work out how a row is stored; makeHeader
 * and the writing loop both use that one result, so the header describes the bytes that follow it.
 * Rows are asked for one at a time through the image's fillRow, so no more than one is held here.
 * Failures are thrown, and what was written by then stays at the path.
 */
#include "DpxFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

// The header: file information (768 bytes), image information (640),
// image source (256), film (256) and television (128) headers. The picture
// follows at once.
constexpr std::size_t kGenericHeaderBytes = 768 + 640 + 256;
constexpr std::size_t kIndustryHeaderBytes = 256 + 128;
// 1664 + 384 = 2048 bytes, also given in the header as the offset where the picture starts.
constexpr std::size_t kHeaderBytes = kGenericHeaderBytes + kIndustryHeaderBytes;
// Stored high byte first like every other field, which puts the letters in the file in reading
// order; readers tell the byte order from it.
constexpr std::uint32_t kMagic = 0x53445058; // "SDPX"

constexpr std::uint8_t kDescriptorRgb = 50;
constexpr std::uint8_t kDescriptorRgba = 51;
constexpr std::uint16_t kPacked = 0;
// Each value sits at the high end of its word and the unused bits are at the low end.
constexpr std::uint16_t kFilledMethodA = 1;

// Byte offsets of the fields written. Those left out stay undefined: the
// encryption key (660, not encrypted) and the reference quantities of the
// image element (8 and 16).
namespace at {
// Offsets count from the start of the file, except those within the image element, which are added
// to element: the bit depth is at 780 + 23 = 803.
constexpr std::size_t magic = 0, imageOffset = 4, version = 8, fileSize = 16, dittoKey = 20,
                      genericSize = 24, industrySize = 28, userSize = 32, fileName = 36,
                      creationTime = 136, creator = 160, project = 260, copyright = 460,
                      fileReserved = 664;
// There is room for eight image elements of 72 bytes, 780 + 8 * 72 = 1356, which is where the
// reserved bytes begin.
constexpr std::size_t orientation = 768, elements = 770, pixelsPerLine = 772, lines = 776,
                      element = 780, imageReserved = 1356;
// Within the image element.
constexpr std::size_t dataSign = 0, lowCode = 4, highCode = 12, descriptor = 20, transfer = 21,
                      colorimetric = 22, bitDepth = 23, packing = 24, encoding = 26,
                      dataOffset = 28, endOfLinePadding = 32, endOfImagePadding = 36,
                      description = 40;
constexpr std::size_t sourceFileName = 1432, sourceTime = 1532, inputDevice = 1556,
                      inputSerial = 1588, pixelAspect = 1628, sourceReserved = 1644;
constexpr std::size_t filmText = 1664, filmTextEnd = 1712, filmFrameRate = 1724, frameId = 1732,
                      slate = 1764, filmReserved = 1864;
constexpr std::size_t timecode = 1920, interlace = 1928, fieldNumber = 1929, temporalRate = 1940,
                      tvReserved = 1972;
} // namespace at

// Fields of the header, big-endian. A numeric field left alone keeps all
// bits set, DPX's mark of an undefined value; texts are zero-filled.
class Header
{
  public:
    Header() : m_bytes(kHeaderBytes, 0xff) {}

    // at() throws on an offset outside the header instead of writing past it.
    void u8(std::size_t offset, std::uint8_t value) { m_bytes.at(offset) = value; }
    void u16(std::size_t offset, std::uint16_t value) { put(offset, value, 2); }
    void u32(std::size_t offset, std::uint32_t value) { put(offset, value, 4); }
    // Stores the bit pattern of the float, which a cast to an integer would not keep: 24.0 becomes
    // the bytes 41 C0 00 00.
    void f32(std::size_t offset, float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(offset, bits);
    }
    // Readers take a text field as a C string, so it keeps a zero byte at
    // its end: a text that fills the field would run on into the next one.
    // A text cut short is cut before a UTF-8 character the cut would split.
    void text(std::size_t offset, std::size_t size, const std::string& value)
    {
        // The whole field is cleared first, so that the bytes after a short text are zero and not
        // the 0xff of an undefined number.
        zero(offset, offset + size);
        std::memcpy(&m_bytes.at(offset), value.data(), keptBytes(value, size - 1));
    }
    void zero(std::size_t begin, std::size_t end)
    {
        std::fill(m_bytes.begin() + begin, m_bytes.begin() + end, 0);
    }
    const std::vector<unsigned char>& bytes() const noexcept { return m_bytes; }

  private:
    // In UTF-8 every byte of a character after its first has 10 as its top two bits.
    static bool continuesCharacter(char byte)
    {
        return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
    }

    static std::size_t keptBytes(const std::string& value, std::size_t room)
    {
        if (value.size() <= room) {
            return value.size();
        }
        // value[kept] is the first byte left out. While it continues a character, the cut moves
        // back to that character's first byte, three steps at most because UTF-8 uses up to four
        // bytes. With room 7, six letters and a two-byte character keep 6 bytes.
        std::size_t kept = room;
        while (kept > 0 && room - kept < 3 && continuesCharacter(value[kept])) {
            --kept;
        }
        // Still inside a character after those steps means the text is not UTF-8, so it is cut at
        // the full room.
        return continuesCharacter(value[kept]) ? room : kept;
    }

    void put(std::size_t offset, std::uint32_t value, int size)
    {
        // High byte first: 0x0102 with size 2 is stored as 01, then 02.
        for (int i = 0; i < size; ++i) {
            m_bytes.at(offset + i) = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
        }
    }

    std::vector<unsigned char> m_bytes;
};

// The layout of one row of samples in the file.
struct RowLayout
{
    std::size_t samples; // values fillRow makes
    std::size_t bytes;   // stored, before padding
    std::size_t padding; // to the next 32-bit boundary
    int bytesPerValue;   // 1, 2 or 4
    int shift;           // left shift of each value as stored
    std::uint16_t packing;
};

// Sizes one row for the picture's bit depth. The two zeros in each case stand for bytes and
// padding, which are worked out after the switch.
RowLayout rowLayout(const DpxImage& image)
{
    const std::size_t width = static_cast<std::size_t>(image.width);
    RowLayout row{};
    switch (image.bitDepth) {
    case 8:
        row = {width * image.channels, 0, 0, 1, 0, kPacked};
        break;
    case 10:
        // The three components of a pixel share one 32-bit word, so there is one value a pixel.
        // Nothing is shifted here: fillRow has to deliver the words already put together.
        row = {width, 0, 0, 4, 0, kFilledMethodA};
        break;
    case 12:
        // The shift by 4 moves 12 bits to the top of a 16-bit word: 0xABC is stored as AB C0.
        row = {width * image.channels, 0, 0, 2, 4, kFilledMethodA};
        break;
    case 16:
        row = {width * image.channels, 0, 0, 2, 0, kPacked};
        break;
    default:
        throw std::logic_error("DPX: unsupported bit depth");
    }
    row.bytes = row.samples * row.bytesPerValue;
    // Five RGB pixels of 8 bits take 15 bytes and get 1 of padding. The outer remainder turns 4
    // into 0 for a row that already ends on a boundary.
    row.padding = (4 - row.bytes % 4) % 4;
    return row;
}

// Expects a fileSize that fits 32 bits, which writeDpxFile checks before the call. Whatever is not
// set here keeps all bits set and so reads as undefined.
Header makeHeader(const DpxImage& image, const RowLayout& row, std::uint64_t fileSize)
{
    Header h;
    h.u32(at::magic, kMagic);
    h.u32(at::imageOffset, static_cast<std::uint32_t>(kHeaderBytes));
    h.text(at::version, 8, "V2.0");
    h.u32(at::fileSize, static_cast<std::uint32_t>(fileSize));
    h.u32(at::dittoKey, 1); // a new image, not the one before it
    h.u32(at::genericSize, static_cast<std::uint32_t>(kGenericHeaderBytes));
    h.u32(at::industrySize, static_cast<std::uint32_t>(kIndustryHeaderBytes));
    h.u32(at::userSize, 0);
    h.text(at::fileName, 100, image.fileName);
    h.text(at::creationTime, 24, "");
    h.text(at::creator, 100, image.creator);
    h.text(at::project, 200, image.project);
    h.text(at::copyright, 200, "");
    h.zero(at::fileReserved, at::orientation);

    h.u16(at::orientation, 0); // left to right, top to bottom
    h.u16(at::elements, 1);
    h.u32(at::pixelsPerLine, static_cast<std::uint32_t>(image.width));
    h.u32(at::lines, static_cast<std::uint32_t>(image.height));
    const std::size_t e = at::element;
    // The largest code of the depth, 1023 for 10 bits, stands in when the image gives no high
    // reference.
    const std::uint32_t largest = (1u << image.bitDepth) - 1;
    h.u32(e + at::dataSign, 0);
    h.u32(e + at::lowCode, image.referenceLow);
    h.u32(e + at::highCode, image.referenceHigh.value_or(largest));
    h.u8(e + at::descriptor, image.channels == 4 ? kDescriptorRgba : kDescriptorRgb);
    h.u8(e + at::transfer, static_cast<std::uint8_t>(image.transfer));
    h.u8(e + at::colorimetric, static_cast<std::uint8_t>(image.colorimetric));
    h.u8(e + at::bitDepth, static_cast<std::uint8_t>(image.bitDepth));
    h.u16(e + at::packing, row.packing);
    h.u16(e + at::encoding, 0); // no run-length encoding
    h.u32(e + at::dataOffset, static_cast<std::uint32_t>(kHeaderBytes));
    // Readers need this to skip the zero bytes that the writing loop puts after each row.
    h.u32(e + at::endOfLinePadding, static_cast<std::uint32_t>(row.padding));
    h.u32(e + at::endOfImagePadding, 0);
    h.text(e + at::description, 32, image.description);
    // The seven other image elements are unused: all bits set.
    h.zero(at::imageReserved, at::imageReserved + 52);

    h.text(at::sourceFileName, 100, image.sourceName);
    h.text(at::sourceTime, 24, "");
    h.text(at::inputDevice, 32, image.inputDevice);
    h.text(at::inputSerial, 32, image.inputDeviceSerial);
    h.u32(at::pixelAspect, image.pixelAspectHorizontal);
    h.u32(at::pixelAspect + 4, image.pixelAspectVertical);
    h.zero(at::sourceReserved, kGenericHeaderBytes);

    h.zero(at::filmText, at::filmTextEnd);
    // The rate has a field in the film header and another in the television header; both are
    // written, or both stay undefined.
    if (image.framesPerSecond) {
        h.f32(at::filmFrameRate, *image.framesPerSecond);
    }
    h.text(at::frameId, 32, "");
    h.text(at::slate, 100, image.slate);
    h.zero(at::filmReserved, at::timecode);

    if (image.timecode) {
        h.u32(at::timecode, *image.timecode);
    }
    h.u8(at::interlace, 0); // progressive
    if (image.fieldNumber) {
        h.u8(at::fieldNumber, *image.fieldNumber);
    }
    if (image.framesPerSecond) {
        h.f32(at::temporalRate, *image.framesPerSecond);
    }
    h.zero(at::tvReserved, kHeaderBytes);
    return h;
}

} // namespace

void writeDpxFile(const std::string& path, const DpxImage& image)
{
    // The 10-bit layout has room for three components in its word, so a fourth channel is refused
    // at that depth.
    if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
        (image.bitDepth == 10 && image.channels != 3)) {
        throw std::logic_error("writeDpxFile: unsupported image shape");
    }
    // Done before the file is opened, so that an unsupported depth throws without creating or
    // emptying a file.
    const RowLayout row = rowLayout(image);
    // Computed in 64 bits so that the limit below sees the true size. A 1920 x 1080 picture of 10
    // bits has rows of 7680 bytes, which makes 2048 + 8294400 = 8296448.
    const std::uint64_t fileSize =
        kHeaderBytes + static_cast<std::uint64_t>(row.bytes + row.padding) * image.height;
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("DPX: the picture is too large for a DPX file (4 GiB)");
    }

    // Closes the file on every throw below, one out of fillRow included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         std::fclose);
    const auto fail = [] { throw std::runtime_error(std::strerror(errno)); };
    if (!file) {
        fail();
    }
    const Header header = makeHeader(image, row, fileSize);
    if (std::fwrite(header.bytes().data(), 1, header.bytes().size(), file.get()) !=
        header.bytes().size()) {
        fail();
    }

    std::vector<std::uint32_t> samples(row.samples);
    // The padding at the end is zeroed once here; the loop fills only the first row.bytes, so it
    // stays zero for every row.
    std::vector<unsigned char> bytes(row.bytes + row.padding, 0);
    for (int y = 0; y < image.height; ++y) {
        // Has to set all row.samples values: the buffer is reused, and one left out would repeat
        // the row above.
        image.fillRow(y, samples.data());
        unsigned char* out = bytes.data();
        for (std::uint32_t value : samples) {
            value <<= row.shift;
            // Takes the low bytesPerValue bytes of the value, highest first; bits above them are
            // dropped.
            for (int i = row.bytesPerValue - 1; i >= 0; --i) {
                *out++ = static_cast<unsigned char>(value >> (8 * i));
            }
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
            fail();
        }
    }
    // Taken out of the pointer's care because its deleter would lose the result of fclose, and
    // buffered data may fail to reach the disk only then.
    std::FILE* raw = file.release();
    if (std::ferror(raw) != 0) {
        std::fclose(raw);
        // Set after fclose, which may change errno itself; the cause of the earlier error is no
        // longer known by now.
        errno = EIO;
        fail();
    }
    if (std::fclose(raw) != 0) {
        fail();
    }
}

} // namespace zanread
