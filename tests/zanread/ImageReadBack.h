// Reading written image files back with the same libraries, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zanread_test {

struct ReadImage
{
    int width = 0;
    int height = 0;
    int channels = 0;
    int bitDepth = 0;
    std::vector<std::uint16_t> samples; // interleaved, top row first
    std::vector<std::pair<std::string, std::string>> text;
    // PNG's colour chunks: sRGB, gAMA (0: none) and cHRM (white, red, green,
    // blue xy; empty: none).
    bool srgb = false;
    double gamma = 0;
    std::vector<double> chromaticities;
};

ReadImage readPng(const std::string& path);
ReadImage readTiff(const std::string& path);

// A DPX file as SMPTE 268M lays it out: the header fields zanread writes and
// the samples of its one image element, as the codes stored (not widened).
struct DpxFields
{
    std::string version;
    std::uint32_t imageOffset = 0;
    std::uint32_t fileSize = 0;
    std::string fileName, creator, project, sourceName, inputDevice, inputSerial, description,
        slate;
    int descriptor = 0, transfer = 0, colorimetric = 0, packing = 0;
    std::uint32_t lowCode = 0, highCode = 0, endOfLinePadding = 0;
    std::uint32_t timecode = 0;      // 0xffffffff: undefined
    int fieldNumber = 0;             // 0xff: undefined
    std::uint32_t filmFrameRate = 0; // the float's bits; 0xffffffff: undefined
    std::uint32_t temporalFrameRate = 0;
    std::uint32_t pixelAspectHorizontal = 0, pixelAspectVertical = 0;
};
struct DpxImage : ReadImage
{
    DpxFields fields;
};
DpxImage readDpx(const std::string& path);
float floatFromBits(std::uint32_t bits);

// Every file name in directory, sorted.
std::vector<std::string> listDirectory(const std::string& directory);

// A fresh empty directory under the test temporary directory.
std::string freshDirectory(const std::string& name);

std::vector<unsigned char> readBytes(const std::string& path);

} // namespace zanread_test
