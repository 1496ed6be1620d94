/*
 * Decodes PNG, TIFF and DPX files into plain structs that tests can compare, and hands out scratch
 * folders to write them in. PNG and TIFF go through libpng and libtiff, while DPX is read byte by
 * byte at fixed header offsets. The three image readers throw std::runtime_error for a file they
 * cannot open or recognise, and append samples row by row, interleaved in file order and without
 * padding. Scratch folders lie under one root for each process, which is removed at normal exit,
 * so a path from freshDirectory is of no use after that.
 */
#include "ImageReadBack.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace zanread_test {

// Asks libpng for no conversions, so channels, depth and samples are those stored in the file.
// Samples are taken as one or two bytes each, which fits depths of 8 and 16.
ReadImage readPng(const std::string& path)
{
    // Closes the file on return and on a throw alike; a null pointer is never passed to fclose.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    // The low-level API, to see the stored bit depth and text chunks.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports a fatal error by jumping back to here, so this
    // must come before the first call that reads. The branch frees both structs and turns the
    // error into an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng could not read " + path);
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    ReadImage out;
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.channels = png_get_channels(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    int intent = 0;
    out.srgb = png_get_sRGB(png, info, &intent) != 0;
    // 0 stands for a missing gAMA chunk, and an empty chromaticities list for a missing cHRM; the
    // tests rely on both.
    if (png_get_gAMA(png, info, &out.gamma) == 0) {
        out.gamma = 0;
    }
    double c[8];
    if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0) {
        out.chromaticities.assign(c, c + 8);
    }
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<unsigned char> row(rowBytes);
    for (int y = 0; y < out.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        const std::size_t samples = static_cast<std::size_t>(out.width) * out.channels;
        for (std::size_t i = 0; i < samples; ++i) {
            // PNG stores 16-bit samples with the high byte first: 0x08 0xa7 gives 2215.
            out.samples.push_back(
                out.bitDepth == 16 ? static_cast<std::uint16_t>((row[2 * i] << 8) | row[2 * i + 1])
                                   : row[i]);
        }
    }
    // Text chunks may follow the image data, so the file is read to its end before they are asked
    // for.
    png_read_end(png, info);
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i) {
        // The text belongs to info and goes away with it, so it is copied before the structs are
        // destroyed.
        out.text.emplace_back(text[i].key, text[i].text);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

ReadImage readTiff(const std::string& path)
{
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tiff) {
        throw std::runtime_error("cannot open " + path);
    }
    // TIFFGetField writes through untyped variable arguments, so these widths must match what
    // libtiff stores for each tag.
    uint32_t width = 0, height = 0;
    uint16_t channels = 0, bits = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    ReadImage out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.channels = channels;
    out.bitDepth = bits;
    std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tiff.get())));
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are read in order, as compressed data may require. With interleaved channels one
        // scanline holds all of them, so sample 0 is enough.
        if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) {
            throw std::runtime_error("cannot read a row of " + path);
        }
        const std::size_t samples = static_cast<std::size_t>(width) * channels;
        for (std::size_t i = 0; i < samples; ++i) {
            if (bits == 16) {
                std::uint16_t v;
                // libtiff has already put 16-bit samples in host byte order, so the bytes are
                // copied as they are, not assembled as in readPng.
                std::copy_n(&row[2 * i], 2, reinterpret_cast<unsigned char*>(&v));
                out.samples.push_back(v);
            } else {
                out.samples.push_back(row[i]);
            }
        }
    }
    return out;
}

namespace {

// Reads size bytes, at most 4, with the most significant first: 0x08 0xa7 gives 2215. Pixel reads
// go through here too, so a file cut short throws instead of being read past its end.
std::uint32_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at, int size)
{
    if (at + size > bytes.size()) {
        throw std::runtime_error("a DPX field lies past the end of the file");
    }
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// Text ends at the first NUL, or fills the whole field if there is none. The range is not checked
// here: readDpx first makes sure of 2048 bytes, and its last text field ends at 1864.
std::string dpxText(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t size)
{
    std::string text(bytes.begin() + at, bytes.begin() + at + size);
    return text.substr(0, text.find('\0'));
}

} // namespace

// Copies the bit pattern without converting the number: 0x41c80000 gives 25.0f.
float floatFromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

DpxImage readDpx(const std::string& path)
{
    const std::vector<unsigned char> b = readBytes(path);
    const auto u32 = [&](std::size_t at) { return bigEndian(b, at, 4); };
    const auto u16 = [&](std::size_t at) { return bigEndian(b, at, 2); };
    // The first four bytes spell SDPX in a big-endian file; the reversed order is refused. The
    // size check covers all header fields read below, including those indexed directly, and a
    // missing file fails it because readBytes returns nothing.
    if (b.size() < 2048 || u32(0) != 0x53445058) {
        throw std::runtime_error(path + " is not a big-endian DPX file");
    }
    DpxImage image;
    DpxFields& f = image.fields;
    f.imageOffset = u32(4);
    f.version = dpxText(b, 8, 8);
    f.fileSize = u32(16);
    f.fileName = dpxText(b, 36, 100);
    f.creator = dpxText(b, 160, 100);
    f.project = dpxText(b, 260, 200);
    image.width = static_cast<int>(u32(772));
    image.height = static_cast<int>(u32(776));
    // Start of the first image element; the offsets added to it are relative.
    constexpr std::size_t e = 780;
    f.lowCode = u32(e + 4);
    f.highCode = u32(e + 12);
    f.descriptor = b[e + 20];
    f.transfer = b[e + 21];
    f.colorimetric = b[e + 22];
    image.bitDepth = b[e + 23];
    f.packing = static_cast<int>(u16(e + 24));
    f.endOfLinePadding = u32(e + 32);
    f.description = dpxText(b, e + 40, 32);
    f.sourceName = dpxText(b, 1432, 100);
    f.inputDevice = dpxText(b, 1556, 32);
    f.inputSerial = dpxText(b, 1588, 32);
    f.pixelAspectHorizontal = u32(1628);
    f.pixelAspectVertical = u32(1632);
    f.filmFrameRate = u32(1724);
    f.slate = dpxText(b, 1764, 100);
    f.timecode = u32(1920);
    f.fieldNumber = b[1929];
    f.temporalFrameRate = u32(1940);
    image.channels = f.descriptor == 51 ? 4 : 3;

    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t samples = width * image.channels;
    std::size_t rowBytes = 0;
    // A 10-bit pixel is one 32-bit word, which has room for three channels and no alpha.
    if (image.bitDepth == 10) {
        rowBytes = width * 4;
    } else {
        rowBytes = samples * (image.bitDepth == 8 ? 1 : 2);
    }
    // All ones means the field is undefined, which counts as no padding.
    if (f.endOfLinePadding != 0xffffffff) {
        rowBytes += f.endOfLinePadding;
    }
    for (int y = 0; y < image.height; ++y) {
        const std::size_t row = f.imageOffset + y * rowBytes;
        // Counts words at 10 bits, each giving three samples, and single samples otherwise.
        for (std::size_t i = 0; i < (image.bitDepth == 10 ? width : samples); ++i) {
            switch (image.bitDepth) {
            case 8:
                image.samples.push_back(static_cast<std::uint16_t>(bigEndian(b, row + i, 1)));
                break;
            case 10: {
                const std::uint32_t word = u32(row + 4 * i);
                for (int shift : {22, 12, 2}) {
                    image.samples.push_back(static_cast<std::uint16_t>(word >> shift & 0x3ff));
                }
                break;
            }
            case 12:
                // Method A leaves the low four bits of each 16-bit half unused: 0x8a70 gives
                // 0x8a7, or 2215.
                image.samples.push_back(static_cast<std::uint16_t>(u16(row + 2 * i) >> 4));
                break;
            default:
                image.samples.push_back(static_cast<std::uint16_t>(u16(row + 2 * i)));
                break;
            }
        }
    }
    return image;
}

std::vector<std::string> listDirectory(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The folder of this process's test files, removed with everything in it
// when the process ends: each test runs as a process of its own, and a
// suite's run would otherwise leave hundreds of them, some of tens of
// megabytes, in the temporary folder. Only the process that made it
// removes it (a forked child that exits normally does not).
class ScratchRoot
{
  public:
    // Only works out the path; freshDirectory creates the folder.
    ScratchRoot()
        : m_owner(::getpid()), m_path(std::filesystem::temp_directory_path() /
                                      ("zanread-test-" + std::to_string(m_owner)))
    {}
    ~ScratchRoot()
    {
        if (::getpid() == m_owner) {
            // The overload with an error code does not throw on a failed removal, which in a
            // destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // A copy would remove the folder when it went away, while the original was still in use.
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    // Must stay declared before m_path, whose initialiser reads it.
    pid_t m_owner;
    std::filesystem::path m_path;
};

const ScratchRoot& scratchRoot()
{
    // Made on first use and destroyed at normal exit, which is when the folder goes.
    static const ScratchRoot root;
    return root;
}

} // namespace

std::string freshDirectory(const std::string& name)
{
    const std::filesystem::path path = scratchRoot().path() / name;
    // Clears what an earlier call with the same name left, so two uses of one name in a process
    // cannot overlap.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

// A file that cannot be opened gives an empty vector and no exception.
std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace zanread_test
