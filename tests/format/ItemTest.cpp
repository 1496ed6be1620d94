#include "r3dformat/Clip.h"

#include <gtest/gtest.h>

#include <limits>

using r3dformat::Item;

namespace {

struct Case
{
    Item item;
    std::string text;
    int asInt;
    float asFloat;
};

TEST(Item, ConvertsEveryTypeToTextIntAndFloat)
{
    const Case cases[] = {
        {Item::makeInt("i", 42), "42", 42, 42.0f},
        {Item::makeInt("i", -7), "-7", -7, -7.0f},
        {Item::makeInt("i", std::int64_t(1) << 40), "1099511627776",
         std::numeric_limits<int>::max(), 1099511627776.0f},
        {Item::makeFloat("f", 0.1), "0.1", 0, 0.1f},
        {Item::makeFloat("f", 5600), "5600", 5600, 5600.0f},
        {Item::makeFloat("f", -2.75), "-2.75", -2, -2.75f},
        {Item::makeFloat("f", 1e300), "1e+300", std::numeric_limits<int>::max(),
         std::numeric_limits<float>::infinity()},
        {Item::makeString("s", "800"), "800", 800, 800.0f},
        {Item::makeString("s", "24.5 fps"), "24.5 fps", 24, 24.5f},
        {Item::makeString("s", " +12x"), " +12x", 12, 12.0f},
        {Item::makeString("s", "MONSTRO 8K VV"), "MONSTRO 8K VV", 0, 0.0f},
        {Item::makeString("s", ""), "", 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.item.asString(), c.text);
        EXPECT_EQ(c.item.asInt(), c.asInt);
        EXPECT_FLOAT_EQ(c.item.asFloat(), c.asFloat);
    }
}

TEST(Item, FloatTextReadsBackToTheSameValue)
{
    for (double v : {1.0 / 3.0, 23.976, 2.8, 1e-7, 123456789.125}) {
        const std::string text = Item::makeFloat("f", v).asString();
        EXPECT_EQ(std::stod(text), v) << text;
    }
}

} // namespace
