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
};

ReadImage readPng(const std::string& path);
ReadImage readTiff(const std::string& path);

// Every file name in directory, sorted.
std::vector<std::string> listDirectory(const std::string& directory);

// A fresh empty directory under the test temporary directory.
std::string freshDirectory(const std::string& name);

std::vector<unsigned char> readBytes(const std::string& path);

} // namespace zanread_test
