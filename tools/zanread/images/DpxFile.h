// A DPX file (SMPTE 268M, version 2.0, big-endian) of one RGB or RGBA image
// element, from rows that a caller produces one at a time.
//
// Samples are stored as DPX readers commonly take them: 8- and 16-bit
// samples packed one after another (packing 0), 10-bit RGB as one 32-bit
// word a pixel with red in bits 31-22, green in 21-12, blue in 11-2 and two
// zero bits at the bottom, and 12-bit samples one to a 16-bit word in its
// top twelve bits (both packing 1, "filled to 32-bit words, method A").
// Every row starts on a 32-bit boundary, the end-of-line padding saying by
// how much a row was filled out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zanread {

// Transfer characteristic and colorimetric codes of the image
// element (SMPTE 268M table 5A/5B).
enum class DpxCode : std::uint8_t
{
    UserDefined = 0,
    PrintingDensity = 1,
    Linear = 2,
    Logarithmic = 3,
    UnspecifiedVideo = 4,
    Smpte274M = 5,
    ItuR709 = 6,
};

struct DpxImage
{
    int width = 0;
    int height = 0;
    int channels = 3;  // 3 (RGB) or 4 (RGBA)
    int bitDepth = 10; // 8, 10, 12 or 16; 10 is RGB only
    DpxCode transfer = DpxCode::UserDefined;
    DpxCode colorimetric = DpxCode::UserDefined;
    // The codes of reference black and white; 0 and the largest code
    // unless the transfer says otherwise.
    std::uint32_t referenceLow = 0;
    std::optional<std::uint32_t> referenceHigh;
    // Television header: SMPTE 12M time code (Timecode::packed) and the
    // frame rate, also given as the film header's frame rate.
    std::optional<std::uint32_t> timecode;
    // 1 or 2 when two frames share each timecode (the second has 2).
    std::optional<std::uint8_t> fieldNumber;
    std::optional<float> framesPerSecond;
    // The pixel aspect, horizontal to vertical (2:1 for a 2x squeeze).
    std::uint32_t pixelAspectHorizontal = 1;
    std::uint32_t pixelAspectVertical = 1;
    // Texts, cut to their fields' sizes; bytes are stored as they are.
    std::string fileName;   // this file's own name
    std::string sourceName; // the file the image was made from
    std::string creator;
    std::string project;
    std::string inputDevice;
    std::string inputDeviceSerial;
    std::string slate;       // the film header's slate information
    std::string description; // of the image element
    // Fills row y (0 at the top) with its samples in the file's order:
    // interleaved samples of width * channels; for 10-bit, one word a pixel.
    // 8-bit samples in the low byte of each value; must not throw.
    std::function<void(int y, std::uint32_t* samples)> fillRow;
};

// The file's header and data are written through stdio. Throws
// std::runtime_error saying why on failure.
void writeDpxFile(const std::string& path, const DpxImage& image);

} // namespace zanread
