#include "SdkTestSupport.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sdktest {

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "r3dsdk-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory from " + pattern);
    m_path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Buffer::Buffer(std::size_t size, std::uint8_t fill) : m_size(size)
{
    const std::size_t rounded = (size + 63) / 64 * 64 + 64;
    m_data.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, rounded)));
    if (!m_data)
        throw std::bad_alloc();
    std::fill(m_data.get(), m_data.get() + rounded, fill);
}

std::size_t modeDivisor(R3DSDK::VideoDecodeMode mode)
{
    switch (mode) {
    case R3DSDK::DECODE_HALF_RES_PREMIUM:
    case R3DSDK::DECODE_HALF_RES_GOOD:
        return 2;
    case R3DSDK::DECODE_QUARTER_RES_GOOD:
        return 4;
    case R3DSDK::DECODE_EIGHT_RES_GOOD:
        return 8;
    case R3DSDK::DECODE_SIXTEENTH_RES_GOOD:
        return 16;
    default:
        return 1;
    }
}

std::size_t bytesPerPixel(R3DSDK::VideoPixelType type)
{
    switch (type) {
    case R3DSDK::PixelType_16Bit_RGB_Planar:
        return 2;
    case R3DSDK::PixelType_8Bit_BGRA_Interleaved:
    case R3DSDK::PixelType_10Bit_DPX_MethodB:
        return 4;
    case R3DSDK::PixelType_8Bit_BGR_Interleaved:
        return 3;
    default:
        return 6;
    }
}

unsigned planeCount(R3DSDK::VideoPixelType type)
{
    return type == R3DSDK::PixelType_16Bit_RGB_Planar ? 3 : 1;
}

std::string fourCc(std::uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

} // namespace sdktest
