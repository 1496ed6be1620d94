/*
 * Exercises exception text built by streaming into a temporary inside the throw expression, and
 * the names of the colour spaces. The exception tests follow a message from its insertions through
 * the throw to a handler, by its own type and by its bases, then format numbers under a changed
 * global locale. The last test compares the names by text and by address.
 */
#include "GlobalLocale.h"

#include <ZanFB/ColorSpace.h>
#include <ZanFB/IOException.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(IOException, StreamedMessageKeepsTypeAndText)
{
    try {
        // A throw takes the static type of its whole operand, so the insertions must hand back
        // IOException; a base reference would slice it and miss this handler.
        throw ZanFB::IOException("RED: decode failed at frame ") << 12 << ", error code: " << 7;
    } catch (const ZanFB::IOException& error) {
        EXPECT_STREQ(error.what(), "RED: decode failed at frame 12, error code: 7");
        EXPECT_EQ(error.message(), error.what());
        return;
    }
    FAIL() << "not caught as ZanFB::IOException";
}

TEST(IOException, CaughtThroughItsBases)
{
    const std::string path = "/clips/a.r3d";
    EXPECT_THROW(throw ZanFB::IOException("RED: error loading ") << path, ZanExc::Exception);
    try {
        throw ZanFB::IOException() << "RED: error loading " << path;
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "RED: error loading /clips/a.r3d");
    }
}

TEST(IOException, NumbersIgnoreTheProcessLocale)
{
    GermanGlobalLocale german;
    // German grouping would give 1.234.567 and 2,5 here.
    const ZanFB::IOException error = ZanFB::IOException("n=") << 1234567 << " x=" << 2.5;
    EXPECT_STREQ(error.what(), "n=1234567 x=2.5") << "German locale active: " << german.active();
}

TEST(ColorSpaceNames, DistinctNonEmptyAndStable)
{
    using namespace ZanFB::ColorSpace;
    const std::vector<const std::string*> names = {
        &ACES(),       &AdobeRGB(), &DragonColor(),  &DragonColor2(), &Linear(),    &Rec2020(),
        &Rec709(),     &RedColor(), &RedColor2(),    &RedColor3(),    &RedColor4(), &RedLog(),
        &RedLogFilm(), &RedSpace(), &RedWideGamut(), &sRGB()};
    std::set<std::string> distinct;
    for (const std::string* name : names) {
        EXPECT_FALSE(name->empty());
        distinct.insert(*name);
    }
    EXPECT_EQ(distinct.size(), names.size());
    // Index 6 is Rec709's place in the list above, so a name inserted before it shifts this index.
    EXPECT_EQ(&Rec709(), names[6]) << "each name is one object for the process";
    EXPECT_EQ(RedLogFilm(), "RED Log Film");
}

} // namespace
