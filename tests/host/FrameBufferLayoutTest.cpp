/*
 * Checks how a frame buffer lays its pixels out in memory and who owns that memory. The helpers
 * reshape a buffer that allocates for itself; the tests then compare row, plane and block sizes
 * with sums worked out by hand, and fill reported blocks so that a memory checker can see a short
 * allocation. Other tests reshape one buffer repeatedly to follow its pointer, lend it outside
 * memory, and feed it invalid shapes that must leave it as it was.
 */
#include <ZanFB/FrameBuffer.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ZanFB::FrameBuffer;

bool aligned64(const void* memory)
{
    return reinterpret_cast<std::uintptr_t>(memory) % 64 == 0;
}

// The frame buffer allocates and owns its memory, as the plug-in asks.
void shape(FrameBuffer& fb, int width, int height, int channels, FrameBuffer::DataType type,
           const std::vector<std::string>* names = nullptr)
{
    fb.restructure(width, height, 0, channels, type, nullptr, names, FrameBuffer::TOPLEFT, true, 0,
                   0, nullptr, true);
}

// The three lists must be equally long, one entry per plane; a sampling of 1 keeps a plane at full
// size.
void shapeRgbPlanar(FrameBuffer& fb, int width, int height, FrameBuffer::DataType type)
{
    fb.restructurePlanar(width, height, {1, 1, 1}, {1, 1, 1}, {"R", "G", "B"}, type,
                         FrameBuffer::TOPLEFT, 1);
}

struct SampleType
{
    FrameBuffer::DataType type;
    std::size_t bytes; // per sample; per pixel for the packed type
    int channels;
};

// The packed type holds a whole pixel in 4 bytes as one channel, so width * channels * bytes gives
// its row size too: 1023 * 1 * 4 = 4092.
const SampleType sampleTypes[] = {
    {FrameBuffer::UCHAR, 1, 3},        {FrameBuffer::USHORT, 2, 3}, {FrameBuffer::UINT, 4, 3},
    {FrameBuffer::HALF, 2, 4},         {FrameBuffer::FLOAT, 4, 3},  {FrameBuffer::DOUBLE, 8, 3},
    {FrameBuffer::PACKED_10BIT, 4, 1},
};

// Rows follow one another packed, as RED's decoder writes them: 3069 bytes
// for a 1023-wide 8-bit RGB row, not 3072.
TEST(FrameBufferLayout, RowsPackedAndMemoryAlignedForEveryType)
{
    for (const SampleType& sample : sampleTypes) {
        // The widths are odd, so 8-bit RGB rows such as 17 * 3 = 51 bytes would come out longer if
        // rows were padded to a word.
        for (int width : {1, 3, 17, 255, 1023}) {
            SCOPED_TRACE("type " + std::to_string(sample.type) + " width " + std::to_string(width));
            FrameBuffer fb;
            const int height = 5;
            shape(fb, width, height, sample.channels, sample.type);
            EXPECT_EQ(FrameBuffer::bytesPerSample(sample.type), sample.bytes);
            const std::size_t rowBytes = width * sample.channels * sample.bytes;
            EXPECT_EQ(fb.rowBytes(), rowBytes);
            EXPECT_EQ(fb.pixelBytes(), rowBytes * height);
            EXPECT_TRUE(aligned64(fb.pixels()));
            EXPECT_FALSE(fb.isPlanar());
            EXPECT_EQ(fb.width(), width);
            EXPECT_EQ(fb.dataType(), sample.type);
            // The whole reported block must be writable (ASan checks it).
            std::memset(fb.pixels(), 0xab, fb.pixelBytes());
        }
    }
}

TEST(FrameBufferLayout, ExtraScanlinesAndRowPaddingAddMemory)
{
    FrameBuffer fb;
    fb.restructure(5, 4, 0, 3, FrameBuffer::UCHAR, nullptr, nullptr, FrameBuffer::BOTTOMLEFT, true,
                   2, 7, nullptr, true);
    EXPECT_EQ(fb.rowBytes(), 22u); // 15 bytes of pixels + 7 of padding
    // Four picture rows and two extra make six in memory, while height() still reports the picture
    // alone.
    EXPECT_EQ(fb.pixelBytes(), 22u * 6);
    EXPECT_EQ(fb.height(), 4);
    EXPECT_EQ(fb.orientation(), FrameBuffer::BOTTOMLEFT);
}

TEST(FrameBufferLayout, ChannelNames)
{
    struct Case
    {
        int channels;
        FrameBuffer::DataType type;
        std::vector<std::string> expected;
    };
    // Names made by default run R, G, B, A and go on with C and the zero-based index, so the fifth
    // channel is C4; the packed type's single channel is RGB.
    const Case cases[] = {
        {1, FrameBuffer::UCHAR, {"R"}},
        {3, FrameBuffer::HALF, {"R", "G", "B"}},
        {6, FrameBuffer::FLOAT, {"R", "G", "B", "A", "C4", "C5"}},
        {1, FrameBuffer::PACKED_10BIT, {"RGB"}},
    };
    for (const Case& c : cases) {
        FrameBuffer fb;
        shape(fb, 4, 2, c.channels, c.type);
        ASSERT_EQ(fb.numChannels(), c.channels);
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_EQ(fb.channelName(i), c.expected[i]);
        }
    }
    const std::vector<std::string> given = {"Y", "Cb", "Cr"};
    FrameBuffer fb;
    shape(fb, 4, 2, 3, FrameBuffer::USHORT, &given);
    EXPECT_EQ(fb.channelName(1), "Cb");
    EXPECT_THROW(fb.channelName(3), std::out_of_range);
    EXPECT_THROW(fb.channelName(-1), std::out_of_range);
}

TEST(FrameBufferLayout, ReshapingKeepsMemoryThatFits)
{
    FrameBuffer fb;
    shape(fb, 64, 32, 4, FrameBuffer::FLOAT);
    // This block holds 64 * 32 * 4 * 4 = 32768 bytes, the capacity that the following shapes are
    // measured against.
    unsigned char* const memory = fb.pixels();

    shape(fb, 64, 32, 4, FrameBuffer::FLOAT); // handed back frame after frame
    EXPECT_EQ(fb.pixels(), memory);
    shape(fb, 10, 7, 3, FrameBuffer::UCHAR); // smaller
    EXPECT_EQ(fb.pixels(), memory);
    EXPECT_EQ(fb.pixelBytes(), 30u * 7);
    shapeRgbPlanar(fb, 32, 32, FrameBuffer::USHORT); // another shape that fits
    EXPECT_EQ(fb.pixels(), memory);
    // Returning to 32768 bytes without a new block shows that the smaller shapes did not give
    // memory back.
    shape(fb, 64, 32, 4, FrameBuffer::FLOAT); // back to the largest
    EXPECT_EQ(fb.pixels(), memory);

    // 65 * 32 * 4 * 8 = 66560 bytes exceed the block, so a new one is needed, aligned like the
    // first.
    shape(fb, 65, 32, 4, FrameBuffer::DOUBLE);
    EXPECT_NE(fb.pixels(), memory);
    EXPECT_TRUE(aligned64(fb.pixels()));
    std::memset(fb.pixels(), 0, fb.pixelBytes());
}

TEST(FrameBufferLayout, CallerMemoryIsUsedAndNeverFreed)
{
    // The vector has 48 bytes and the picture takes 45; restructure is told no size for lent
    // memory, so the caller must lend enough.
    std::vector<unsigned char> memory(16 * 3, 0x5a);
    {
        FrameBuffer fb;
        fb.restructure(5, 3, 0, 3, FrameBuffer::UCHAR, memory.data(), nullptr, FrameBuffer::TOPLEFT,
                       true, 0, 0, nullptr, true);
        EXPECT_EQ(fb.pixels(), memory.data());
        EXPECT_EQ(fb.rowBytes(), 15u);
        EXPECT_EQ(fb.pixelBytes(), 45u);

        // A null memory argument ends the loan. The zeros written next go to the buffer's own
        // block, so the vector keeps its 0x5a.
        shape(fb, 5, 3, 3, FrameBuffer::UCHAR); // back to its own memory
        EXPECT_NE(fb.pixels(), memory.data());
        std::memset(fb.pixels(), 0, fb.pixelBytes());
    } // a free of the vector's memory here would be a double free
    EXPECT_EQ(memory.front(), 0x5a);
}

TEST(FrameBufferLayout, PlanarPlanesFollowEachOtherWithoutGaps)
{
    FrameBuffer fb;
    shapeRgbPlanar(fb, 257, 135, FrameBuffer::USHORT);
    const std::size_t rowBytes = 257 * 2;
    // 514 * 135 = 69390 bytes is no multiple of 64, so a plane size rounded up for alignment would
    // move planes 1 and 2 and fail here.
    const std::size_t planeBytes = rowBytes * 135;
    EXPECT_TRUE(fb.isPlanar());
    EXPECT_EQ(fb.rowBytes(), rowBytes);
    EXPECT_EQ(fb.pixelBytes(), 3 * planeBytes);
    EXPECT_EQ(fb.plane(0), fb.pixels());
    EXPECT_EQ(fb.plane(1), fb.pixels() + planeBytes);
    EXPECT_EQ(fb.plane(2), fb.pixels() + 2 * planeBytes);
    EXPECT_EQ(fb.numChannels(), 3);
    EXPECT_EQ(fb.channelName(2), "B");
    EXPECT_THROW(fb.plane(3), std::out_of_range);
    std::memset(fb.pixels(), 0, fb.pixelBytes());
}

TEST(FrameBufferLayout, SubsampledPlanes)
{
    FrameBuffer fb;
    // 9x5 luma, chroma halved both ways: 4x2 planes; and a 1-wide image
    // whose halved plane still keeps one column.
    fb.restructurePlanar(9, 5, {1, 2, 2}, {1, 2, 2}, {"Y", "Cb", "Cr"}, FrameBuffer::UCHAR,
                         FrameBuffer::TOPLEFT, 1);
    // The row size is that of the first plane; the halved ones have shorter rows, 9 / 2 = 4
    // samples, so stepping through them by rowBytes() would go wrong.
    EXPECT_EQ(fb.rowBytes(), 9u);
    EXPECT_EQ(fb.plane(1) - fb.plane(0), 9 * 5);
    EXPECT_EQ(fb.plane(2) - fb.plane(1), 4 * 2);
    EXPECT_EQ(fb.pixelBytes(), 9u * 5 + 4u * 2 + 4u * 2);

    // 1 / 2 and 1 / 4 both round down to 0 and are raised to 1, leaving one 8-byte sample in the
    // second plane.
    fb.restructurePlanar(1, 1, {1, 2}, {1, 4}, {"Y", "C"}, FrameBuffer::DOUBLE,
                         FrameBuffer::TOPLEFT, 1);
    EXPECT_EQ(fb.pixelBytes(), 8u + 8u);
}

TEST(FrameBufferLayout, InvalidShapesRefusedAndNothingChanged)
{
    const std::vector<std::string> twoNames = {"R", "G"};
    using Reshape = std::function<void(FrameBuffer&)>;
    // Takes type and orientation as int so that values outside the enums can be passed. The
    // closure copies the names pointer and not the vector, so twoNames has to outlive the cases.
    auto interleaved = [](int w, int h, int depth, int channels, int type, int orientation,
                          const std::vector<std::string>* names = nullptr, int extra = 0) {
        return Reshape([=](FrameBuffer& fb) {
            fb.restructure(w, h, depth, channels, static_cast<FrameBuffer::DataType>(type), nullptr,
                           names, static_cast<FrameBuffer::Orientation>(orientation), true, extra,
                           0, nullptr, true);
        });
    };
    auto planar = [](std::vector<int> xs, std::vector<int> ys, std::vector<std::string> names,
                     int type, int count) {
        return Reshape([=](FrameBuffer& fb) {
            fb.restructurePlanar(8, 8, xs, ys, names, static_cast<FrameBuffer::DataType>(type),
                                 FrameBuffer::TOPLEFT, count);
        });
    };
    const std::vector<std::string> rgb = {"R", "G", "B"};
    // The overflow case multiplies out to about 2^96 bytes, past 64 bits, while 100000 * 100000 *
    // 4 * 4 = 160000000000 fits in 64 bits and must still be refused as too large.
    const struct
    {
        const char* what;
        Reshape reshape;
    } cases[] = {
        {"negative width", interleaved(-1, 8, 0, 3, FrameBuffer::UCHAR, 1)},
        {"negative height", interleaved(8, -8, 0, 3, FrameBuffer::UCHAR, 1)},
        {"no channels", interleaved(8, 8, 0, 0, FrameBuffer::UCHAR, 1)},
        {"volume", interleaved(8, 8, 2, 3, FrameBuffer::UCHAR, 1)},
        {"unknown type", interleaved(8, 8, 0, 3, 9, 1)},
        {"type zero", interleaved(8, 8, 0, 3, 0, 1)},
        {"unknown orientation", interleaved(8, 8, 0, 3, FrameBuffer::UCHAR, 5)},
        {"packed with three channels", interleaved(8, 8, 0, 3, FrameBuffer::PACKED_10BIT, 1)},
        {"names do not match channels", interleaved(8, 8, 0, 3, FrameBuffer::UCHAR, 1, &twoNames)},
        {"negative extra scanlines", interleaved(8, 8, 0, 3, FrameBuffer::UCHAR, 1, nullptr, -1)},
        {"size overflows", interleaved(INT_MAX, INT_MAX, 0, INT_MAX, FrameBuffer::DOUBLE, 1)},
        {"beyond the size limit", interleaved(100000, 100000, 0, 4, FrameBuffer::FLOAT, 1)},
        {"planar count 2", planar({1, 1, 1}, {1, 1, 1}, rgb, FrameBuffer::USHORT, 2)},
        {"planar lists differ", planar({1, 1}, {1, 1, 1}, rgb, FrameBuffer::USHORT, 1)},
        {"planar sampling 0", planar({1, 0, 1}, {1, 1, 1}, rgb, FrameBuffer::USHORT, 1)},
        {"planar without planes", planar({}, {}, {}, FrameBuffer::USHORT, 1)},
        {"planar packed", planar({1, 1, 1}, {1, 1, 1}, rgb, FrameBuffer::PACKED_10BIT, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameBuffer fb;
        shape(fb, 6, 4, 3, FrameBuffer::HALF);
        const unsigned char* memory = fb.pixels();
        // Refusal has to come before the shape or the memory is touched, so the checks after the
        // throw find the old 6 x 4 picture at its old address.
        EXPECT_THROW(c.reshape(fb), std::invalid_argument);
        EXPECT_EQ(fb.pixels(), memory);
        EXPECT_EQ(fb.width(), 6);
        EXPECT_EQ(fb.numChannels(), 3);
        EXPECT_EQ(fb.dataType(), FrameBuffer::HALF);
        EXPECT_EQ(fb.pixelBytes(), 36u * 4); // 6 x 3 half samples
    }
}

TEST(FrameBufferLayout, EmptyPictureIsAllowed)
{
    FrameBuffer fb;
    // Zero sizes are accepted where negative ones throw, and one zero dimension is enough to make
    // the block empty.
    shape(fb, 0, 0, 3, FrameBuffer::USHORT);
    EXPECT_EQ(fb.pixelBytes(), 0u);
    shapeRgbPlanar(fb, 0, 10, FrameBuffer::USHORT);
    EXPECT_EQ(fb.pixelBytes(), 0u);
}

} // namespace
