// A PNG file from rows that a caller produces one at a time, with libpng.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zanread {

struct PngImage
{
    int width = 0;
    int height = 0;
    int channels = 3; // 3 (RGB) or 4 (RGBA)
    int bitDepth = 8; // 8 or 16
    // Fills row y: width * channels samples, 16-bit ones in native order.
    // Must not throw.
    std::function<void(int y, void* row)> fillRow;
    // Text chunks (UTF-8); keys that PNG cannot hold are left out.
    std::vector<std::pair<std::string, std::string>> text;
    // Marks the samples as display sRGB.
    bool srgb = false;
    // Otherwise, when positive: the gAMA chunk's encoding exponent (1 / 2.4
    // for BT.1886) and, when set, the cHRM chunk's white, red, green and
    // blue xy.
    double gamma = 0;
    std::vector<double> chromaticities;
    // The pHYs chunk's pixels per unit, x and y, unit unknown: a pixel's
    // aspect is y over x. Written unless both are 1 (square pixels).
    std::uint32_t pixelsPerUnitX = 1;
    std::uint32_t pixelsPerUnitY = 1;
};

// Throws std::runtime_error with libpng's reason on failure.
void writePngFile(const std::string& path, const PngImage& image);

} // namespace zanread
