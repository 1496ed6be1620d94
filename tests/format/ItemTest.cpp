/*
 * Checks the text, unsigned 32-bit and float values an Item gives for each type it can hold. A
 * table covers the conversions and their limits, and a second test reads float text back to see
 * that no precision is lost.
 */
#include "r3dformat/Clip.h"

#include <gtest/gtest.h>

#include <limits>

using r3dformat::Item;

namespace {

struct Case
{
    Item item;
    std::string text;
    std::uint32_t asInt;
    float asFloat;
};

// RED's conversions: ints and floats as text without padding (floats as
// 32-bit values), a float as an int rounded, a string as a number its
// length; ints as unsigned 32-bit values.
TEST(Item, ConvertsEveryTypeAsRedsSdkDoes)
{
    // Out-of-range ints differ by side: -7 wraps to 4294967289, while 2^40 stops at 0xFFFFFFFF.
    // Halves round away from zero, so 2.5 gives 3; -2.75 becomes -3 and then wraps. 1e300 doesn't
    // fit a 32-bit float and turns into infinity.
    const Case cases[] = {
        {Item::makeInt("i", 42), "42", 42u, 42.0f},
        {Item::makeInt("i", -7), "-7", 4294967289u, -7.0f},
        {Item::makeInt("i", 0xFFFFFFFFll), "4294967295", 0xFFFFFFFFu, 4294967295.0f},
        {Item::makeInt("i", std::int64_t(1) << 40), "1099511627776", 0xFFFFFFFFu, 1099511627776.0f},
        {Item::makeFloat("f", 0.1), "0.1", 0u, 0.1f},
        {Item::makeFloat("f", 23.976), "23.976", 24u, 23.976f},
        {Item::makeFloat("f", 5600), "5600", 5600u, 5600.0f},
        {Item::makeFloat("f", 2.5), "2.5", 3u, 2.5f},
        {Item::makeFloat("f", -2.75), "-2.75", 4294967293u, -2.75f},
        {Item::makeFloat("f", 1e300), "inf", 0xFFFFFFFFu, std::numeric_limits<float>::infinity()},
        {Item::makeString("s", "800"), "800", 3u, 3.0f},
        {Item::makeString("s", "MONSTRO 8K VV"), "MONSTRO 8K VV", 13u, 13.0f},
        {Item::makeString("s", ""), "", 0u, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.item.asString(), c.text);
        EXPECT_EQ(c.item.asInt(), c.asInt);
        EXPECT_FLOAT_EQ(c.item.asFloat(), c.asFloat);
    }
}

TEST(Item, FloatTextReadsBackToTheSameFloat)
{
    for (float v : {1.0f / 3.0f, 23.976f, 2.8f, 1e-7f, 123456.125f}) {
        const std::string text = Item::makeFloat("f", v).asString();
        // Compared exactly, not nearly: the text needs enough digits to name one float, up to
        // nine, while the table above still wants 23.976 printed short.
        EXPECT_EQ(std::stof(text), v) << text;
    }
}

} // namespace
