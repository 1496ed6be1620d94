// The packers alone: exact bytes of every pixel type for a row whose
// values show rounding, clamping and NaN, and nothing written past the row.
#include "PixelLayouts.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace R3DSDK;
using r3dsdk_detail::findPixelLayout;
using r3dsdk_detail::RowTarget;

namespace {

// Pixel 0 is (0, 0.5, 1): zero, a rounding tie, full scale. Pixel 1 is
// (1.5, -0.2, NaN): above, below and not a number, all clamped.
const float kRow[6] = {0.0f, 0.5f, 1.0f, 1.5f, -0.2f, std::nanf("")};

using Bytes = std::vector<std::uint8_t>;

// Packs kRow into planes of 16 bytes each, filled with a marker first.
std::vector<Bytes> pack(VideoPixelType type)
{
    const auto* layout = findPixelLayout(type);
    EXPECT_NE(layout, nullptr);
    std::vector<Bytes> planes(layout->planes, Bytes(16, 0xEE));
    RowTarget target{{planes[0].data(), nullptr, nullptr}};
    for (unsigned p = 0; p < layout->planes; ++p)
        target.rows[p] = planes[p].data();
    layout->pack(kRow, 2, target);
    return planes;
}

Bytes padded(Bytes bytes)
{
    bytes.resize(16, 0xEE);
    return bytes;
}

TEST(PixelLayouts, IntegerTypesWriteTheirDocumentedBytes)
{
    const struct
    {
        VideoPixelType type;
        std::vector<Bytes> expected;
    } cases[] = {
        {PixelType_16Bit_RGB_Interleaved,
         {{0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}}},
        {PixelType_16Bit_RGB_Planar,
         {{0x00, 0x00, 0xFF, 0xFF}, {0x00, 0x80, 0x00, 0x00}, {0xFF, 0xFF, 0x00, 0x00}}},
        {PixelType_8Bit_BGRA_Interleaved, {{0xFF, 0x80, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}}},
        {PixelType_8Bit_BGR_Interleaved, {{0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF}}},
#if ROZ_STANDIN_SDK_API_84
        {PixelType_12Bit_BGR_Interleaved,
         {{0xFF, 0x0F, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F}}},
#endif
        // R 0, G 512, B 1023 is 0x00200FFC; R 1023 alone is 0xFFC00000.
        {PixelType_10Bit_DPX_MethodB, {{0xFC, 0x0F, 0x20, 0x00, 0x00, 0x00, 0xC0, 0xFF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<Bytes> planes = pack(c.type);
        ASSERT_EQ(planes.size(), c.expected.size());
        for (std::size_t p = 0; p < planes.size(); ++p)
            EXPECT_EQ(planes[p], padded(c.expected[p])) << "plane " << p;
    }
}

TEST(PixelLayouts, HalfFloatTypesKeepSceneValuesUnclamped)
{
    for (VideoPixelType type :
         {PixelType_HalfFloat_RGB_Interleaved, PixelType_HalfFloat_RGB_ACES_Int}) {
        SCOPED_TRACE(type);
        const Bytes row = pack(type)[0];
        std::uint16_t bits[6];
        std::memcpy(bits, row.data(), sizeof bits);
        EXPECT_EQ(bits[0], 0x0000);
        EXPECT_EQ(bits[1], 0x3800); // 0.5
        EXPECT_EQ(bits[2], 0x3C00); // 1.0
        EXPECT_EQ(bits[3], 0x3E00); // 1.5
        EXPECT_EQ(bits[4], 0xB266); // -0.2, nearest half
        EXPECT_EQ(bits[5] & 0x7C00, 0x7C00);
        EXPECT_NE(bits[5] & 0x03FF, 0); // still NaN
        EXPECT_EQ(Bytes(row.begin() + 12, row.end()), Bytes(4, 0xEE));
    }
}

TEST(PixelLayouts, OnlyThePixelTypesOfTheApiShapeAreKnown)
{
    for (std::uint32_t type : {0u, 0x52424800u, 0x42475237u})
        EXPECT_EQ(findPixelLayout(type), nullptr);
    // The 12-bit type, 'BR12', which RED's SDK dropped in 8.5.
    EXPECT_EQ(findPixelLayout(0x42523132) != nullptr, ROZ_STANDIN_SDK_API_84 == 1);
}

} // namespace
