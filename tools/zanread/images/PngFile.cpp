/*
 * Writes a PNG through libpng from rows that image.fillRow produces one at a time, so only one row
 * is held here. writePngFile checks the shape, opens the file and builds the text entries, row
 * buffer and error state, then writeRows runs the libpng calls. A libpng error goes from
 * onPngError back to writeRows by longjmp, and writePngFile turns the false it returns into an
 * exception. Header settings must come before png_write_info, and rows after it, from top to
 * bottom.
 */
#include "PngFile.h"

#include "AtomicFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zanread {
namespace {

// libpng reports errors through a callback that must not return; it jumps
// back to the setjmp in writeRows, which then returns false.
struct PngErrorState
{
    std::jmp_buf jump;
    char message[256] = {0};
    int systemError = 0; // errno as the failure left it
};

// errno is read first, since later calls could change it. The message is cut to 255 characters,
// then control leaves for the setjmp in writeRows.
void onPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    state->systemError = errno;
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void onPngWarning(png_structp, png_const_charp)
{}

// PNG keywords are 1 to 79 printable Latin-1 characters without leading,
// trailing or doubled spaces.
bool isPngKeyword(const std::string& key)
{
    // Only the ASCII part of Latin-1 passes: any byte from 127 up, as in UTF-8 accented letters,
    // makes the key unfit.
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ' ||
        key.find("  ") != std::string::npos) {
        return false;
    }
    for (unsigned char c : key) {
        if (c < 32 || c > 126) {
            return false;
        }
    }
    return true;
}

// Everything libpng touches lives in the caller, made before setjmp, so
// that the jump skips no destructor.
bool writeRows(std::FILE* file, const PngImage& image, std::vector<png_text>& text,
               std::vector<unsigned char>& row, PngErrorState& state)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Checked only after setjmp, because png_error needs a place to jump to.
    // png_destroy_write_struct accepts a null info.
    if (info == nullptr) {
        png_error(png, "out of memory");
    }
    png_init_io(png, file);
    // Level 3 is below zlib's default of 6: faster, for somewhat larger files.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), image.bitDepth,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.srgb) {
        // Writes gAMA and cHRM beside sRGB, for readers that know only those.
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else if (image.gamma > 0) {
        png_set_gAMA(png, info, image.gamma);
        const std::vector<double>& c = image.chromaticities;
        if (c.size() == 8) {
            png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        }
    }
    // A pixel twice as wide as high has 1 per unit in x and 2 in y, giving an aspect of 2 / 1.
    if (image.pixelsPerUnitX != 1 || image.pixelsPerUnitY != 1) {
        png_set_pHYs(png, info, image.pixelsPerUnitX, image.pixelsPerUnitY, PNG_RESOLUTION_UNKNOWN);
    }
    if (!text.empty()) {
        png_set_text(png, info, text.data(), static_cast<int>(text.size()));
    }
    png_write_info(png, info);
    // Row transformations are set after png_write_info, before the first row.
    if (image.bitDepth == 16) {
        png_set_swap(png); // PNG stores big-endian samples; ours are native
    }
    for (int y = 0; y < image.height; ++y) {
        // An exception from fillRow would skip png_destroy_write_struct below and leak libpng's
        // state.
        image.fillRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void writePngFile(const std::string& path, const PngImage& image)
{
    // Checked before fopen, whose "wb" would empty an existing file. The row size below relies on
    // these values too.
    if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
        (image.bitDepth != 8 && image.bitDepth != 16)) {
        throw std::logic_error("writePngFile: unsupported image shape");
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         std::fclose);
    if (!file) {
        throw std::runtime_error(std::strerror(errno));
    }

    std::vector<png_text> text;
    for (const auto& [key, value] : image.text) {
        if (!isPngKeyword(key)) {
            continue;
        }
        // An uncompressed iTXt entry, the PNG text kind that holds UTF-8. It points into
        // image.text, which must stay unchanged until writeRows returns.
        png_text entry{};
        entry.compression = PNG_ITXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>(key.c_str());
        entry.text = const_cast<char*>(value.c_str());
        entry.itxt_length = value.size();
        entry.lang = const_cast<char*>("");
        entry.lang_key = const_cast<char*>("");
        text.push_back(entry);
    }
    // For example, 1920 RGBA pixels of 16 bits take 1920 * 4 * 2 = 15360 bytes.
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * image.channels *
                                   (image.bitDepth / 8));
    PngErrorState state;
    if (!writeRows(file.get(), image, text, row, state)) {
        throw std::runtime_error(fileSystemWriteFailure(state.systemError)
                                     .value_or(std::string("PNG: ") + state.message));
    }
    // release ends the unique_ptr's ownership, so its fclose runs only on the failure paths.
    closeWrittenFile(file.release());
}

} // namespace zanread
