/*
 * Checks what a frame buffer carries besides its pixels: an ordered list of named, typed
 * attributes, an identifier written through a stream, and a colour description. The small helpers
 * turn the list into names and text, so a test can compare order and values at once. One test
 * changes the list at random and holds lookups against a plain walk; the copy tests fill one
 * labelled frame, copy it by constructor, assignment or copyFrom, and compare the two through a
 * shared helper.
 */
#include "GlobalLocale.h"

#include <ZanFB/FrameBuffer.h>
#include <ZanMovie/MovieInfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ZanFB::FBAttribute;
using ZanFB::FrameBuffer;
using ZanFB::TypedFBAttribute;

// Keeps list order, so comparing the result checks positions as well as presence.
std::vector<std::string> namesOf(const FrameBuffer& fb)
{
    std::vector<std::string> names;
    for (const auto& attribute : fb.attributes()) {
        names.push_back(attribute->name());
    }
    return names;
}

// The marker keeps an absent attribute apart from one whose value is empty.
std::string textOf(const FrameBuffer& fb, const std::string& name)
{
    const FBAttribute* attribute = fb.findAttribute(name);
    return attribute != nullptr ? attribute->valueAsString() : "<missing>";
}

using Names = std::vector<std::string>;

TEST(FrameBufferAttributes, NewAttributeReplacesAndAppendsLast)
{
    FrameBuffer fb;
    fb.newAttribute<std::string>("File", "a.r3d");
    fb.newAttribute<int>("Frames", 24);
    fb.newAttribute<float>("FPS", 23.976f);
    auto* replaced = fb.newAttribute<std::string>("File", "b.r3d");

    EXPECT_EQ(namesOf(fb), (Names{"Frames", "FPS", "File"}));
    EXPECT_EQ(fb.findAttribute("File"), replaced);
    EXPECT_EQ(textOf(fb, "File"), "b.r3d");
    EXPECT_EQ(fb.findAttribute("file"), nullptr) << "names compare with case";
}

TEST(FrameBufferAttributes, StringAttributeMadeKeptOrRetyped)
{
    FrameBuffer fb;
    fb.newAttribute<int>("RED/ISO", 800);
    fb.newAttribute<std::string>("RED/Camera", "A001");
    fb.newAttribute<float>("RED/Kelvin", 5600.0f);

    // Absent: made with the empty text, appended, assignable.
    std::string& made = fb.attribute<std::string>("RED/Lens");
    EXPECT_EQ(made, "");
    made = "50mm";
    EXPECT_EQ(textOf(fb, "RED/Lens"), "50mm");

    // Present with the right type: the same value, position unchanged.
    fb.attribute<std::string>("RED/Camera") += "B";
    EXPECT_EQ(textOf(fb, "RED/Camera"), "A001B");

    // Present with another type: replaced by a text attribute, appended last.
    fb.attribute<std::string>("RED/ISO") = "1600";
    EXPECT_EQ(namesOf(fb), (Names{"RED/Camera", "RED/Kelvin", "RED/Lens", "RED/ISO"}));
    EXPECT_NE(dynamic_cast<TypedFBAttribute<std::string>*>(fb.findAttribute("RED/ISO")), nullptr);
    EXPECT_EQ(textOf(fb, "RED/ISO"), "1600");
}

TEST(FrameBufferAttributes, DeletingKeepsTheIndexRight)
{
    FrameBuffer fb;
    for (const char* name : {"a", "b", "c", "d"}) {
        fb.newAttribute<std::string>(name, std::string(name) + "-value");
    }
    // Taking out b moves c from index 2 to 1 and d from 3 to 2, so an index kept from before is
    // stale.
    fb.deleteAttribute(fb.findAttribute("b"));
    // A null pointer is accepted and removes nothing, which the random test below relies on when a
    // name is already gone.
    fb.deleteAttribute(nullptr);
    EXPECT_EQ(namesOf(fb), (Names{"a", "c", "d"}));
    EXPECT_EQ(fb.findAttribute("b"), nullptr);
    // The attributes after the deleted one are found at their new places.
    EXPECT_EQ(textOf(fb, "c"), "c-value");
    EXPECT_EQ(textOf(fb, "d"), "d-value");
    fb.newAttribute<int>("e", 5);
    fb.deleteAttribute(fb.findAttribute("a"));
    EXPECT_EQ(textOf(fb, "e"), "5");
    EXPECT_EQ(fb.attribute<int>("e"), 5);

    FrameBuffer other;
    other.newAttribute<int>("c", 1);
    // The foreign attribute shares the name c, so deletion must go by the object itself: it throws
    // and leaves this buffer's own c in place.
    EXPECT_THROW(fb.deleteAttribute(other.findAttribute("c")), std::invalid_argument);
    EXPECT_EQ(textOf(fb, "c"), "c-value");

    fb.clearAttributes();
    EXPECT_TRUE(fb.attributes().empty());
    EXPECT_EQ(fb.findAttribute("d"), nullptr);
}

// What findAttribute must answer, however it gets there: the attribute a
// walk of the list meets under that name.
const FBAttribute* walkTo(const FrameBuffer& fb, const std::string& name)
{
    for (const auto& attribute : fb.attributes()) {
        if (attribute->name() == name) {
            return attribute.get();
        }
    }
    return nullptr;
}

// Lookups start where the last one ended. Whatever changed the list since --
// names deleted before that place or moved to the end, a retyped attribute,
// a clear, a copy from another frame buffer -- each lookup, in list order,
// backwards or at random, answers as a walk of the list does.
TEST(FrameBufferAttributes, LookupsInAnyOrderAnswerAsAWalkOfTheList)
{
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("RED/item_" + std::to_string(i));
    }
    FrameBuffer fb;
    for (const std::string& name : names) {
        fb.attribute<std::string>(name) = name;
    }

    // Forwards over what is present, then backwards over all twelve names, where an absent one
    // must give null from both. ASSERT_EQ returns from the lambda alone, so a failure here ends
    // the sweep and not the test.
    auto sweep = [&](const FrameBuffer& target, int step) {
        for (const auto& attribute : target.attributes()) {
            ASSERT_EQ(target.findAttribute(attribute->name()), attribute.get()) << step;
        }
        for (auto at = names.rbegin(); at != names.rend(); ++at) {
            ASSERT_EQ(target.findAttribute(*at), walkTo(target, *at)) << step << " " << *at;
        }
    };

    // A fixed seed with plain remainders repeats the same steps in each run, so a reported step
    // number can be reached again.
    std::mt19937 random(20261223);
    for (int step = 0; step < 3000; ++step) {
        const std::string& name = names[random() % names.size()];
        switch (random() % 10) {
        case 0:
            fb.deleteAttribute(fb.findAttribute(name));
            break;
        case 1:
            fb.newAttribute<std::string>(name, "moved last");
            break;
        case 2:
            fb.attribute<int>(name) = step; // retyped or made: appended last
            break;
        case 3:
            // Reached in one step of ten and then taken one time in twenty, so about 15 clears in
            // 3000 steps; frequent clears would keep the list too short to exercise the moves.
            if (random() % 20 == 0) {
                fb.clearAttributes();
            }
            break;
        case 4: {
            FrameBuffer copy;
            // Gives the target a one-entry list and a remembered place in it before the
            // assignment, so a place that outlived its list would show in the sweep.
            copy.attribute<std::string>(names.back());
            copy.findAttribute(names.back());
            copy = fb;
            sweep(copy, step);
            break;
        }
        case 5:
            sweep(fb, step);
            break;
        default:
            break;
        }
        ASSERT_EQ(fb.findAttribute(name), walkTo(fb, name)) << step << " " << name;
    }
}

TEST(FrameBufferAttributes, ValuesAsTextAndCopies)
{
    GermanGlobalLocale german;
    // 0.1f is really about 0.10000000149, so the text has to be rounded as well as free of the
    // German comma and digit grouping.
    const TypedFBAttribute<float> tenth("RED/Exposure", 0.1f);
    const TypedFBAttribute<float> kelvin("RED/Kelvin", 5600.0f);
    const TypedFBAttribute<float> tiny("t", 1e-7f);
    const TypedFBAttribute<int> count("n", -1234567);
    EXPECT_EQ(tenth.valueAsString(), "0.1");
    EXPECT_EQ(kelvin.valueAsString(), "5600");
    EXPECT_EQ(tiny.valueAsString(), "1e-07");
    EXPECT_EQ(count.valueAsString(), "-1234567");

    TypedFBAttribute<std::string> lens("Lens", "50mm");
    // Both copies are taken before the value changes to 85mm, so they must still read 50mm, while
    // data() points at the live value.
    const auto prefixed = lens.copyWithPrefix("RED/");
    const auto copied = lens.copy();
    lens.value() = "85mm";
    EXPECT_EQ(prefixed->name(), "RED/Lens");
    EXPECT_EQ(prefixed->valueAsString(), "50mm");
    EXPECT_EQ(copied->name(), "Lens");
    EXPECT_EQ(copied->valueAsString(), "50mm");
    EXPECT_EQ(*static_cast<std::string*>(lens.data()), "85mm");
}

TEST(FrameBufferIdentifier, IdstreamAppendsAtOnceInTheClassicLocale)
{
    GermanGlobalLocale german;
    FrameBuffer fb;
    fb.setIdentifier("stale");
    fb.setIdentifier("");
    fb.idstream() << 1234567;
    EXPECT_EQ(fb.identifier(), "1234567") << "no flush needed";
    fb.idstream() << ":" << std::string("/clips/a.r3d") << '#' << 2.5;
    EXPECT_EQ(fb.identifier(), "1234567:/clips/a.r3d#2.5")
        << "German locale active: " << german.active();
    // Setting the text must leave the stream writing at its end; a plain std::ostringstream given
    // x through str() would write y over it.
    fb.setIdentifier("x");
    fb.idstream() << 'y';
    EXPECT_EQ(fb.identifier(), "xy");
}

TEST(FrameBufferColour, DescriptionKeptAsGiven)
{
    FrameBuffer fb;
    EXPECT_TRUE(fb.primaries().empty());
    fb.setPrimaries(0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f);
    EXPECT_EQ(fb.primaries(),
              (std::vector<float>{0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f}));
    fb.setPrimaryColorSpace("Rec709");
    fb.setTransferFunction("sRGB");
    EXPECT_EQ(fb.primaryColorSpace(), "Rec709");
    EXPECT_EQ(fb.transferFunction(), "sRGB");

    fb.clearColorDescription();
    const FrameBuffer fresh;
    EXPECT_EQ(fb.primaries(), fresh.primaries());
    EXPECT_EQ(fb.primaryColorSpace(), fresh.primaryColorSpace());
    EXPECT_EQ(fb.transferFunction(), fresh.transferFunction());
}

// A labelled planar frame whose pixels hold a pattern.
void makeLabelledFrame(FrameBuffer& fb)
{
    fb.restructurePlanar(7, 3, {1, 1, 1}, {1, 1, 1}, {"R", "G", "B"}, FrameBuffer::USHORT,
                         FrameBuffer::TOPLEFT, 1);
    // The 7 x 3 planes of two-byte samples come to 126 bytes, and since 7 is odd the pattern
    // repeats only after 256, so no two bytes here are equal and a shifted copy shows.
    for (std::size_t i = 0; i < fb.pixelBytes(); ++i) {
        fb.pixels()[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    fb.setIdentifier("12:/clips/a.r3d");
    fb.setPrimaries(0.3127f, 0.329f, 0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f);
    fb.setPrimaryColorSpace("Rec2020");
    fb.setTransferFunction("Linear");
    fb.newAttribute<std::string>("File", "/clips/a.r3d");
    fb.newAttribute<int>("RED/ISO", 800);
    fb.newAttribute<float>("RED/Kelvin", 5600.0f);
    fb.newAttribute<std::string>("RED/camera_operator", ""); // an empty value is copied too
}

void expectSameFrame(const FrameBuffer& copy, const FrameBuffer& source)
{
    EXPECT_EQ(copy.width(), source.width());
    EXPECT_EQ(copy.height(), source.height());
    EXPECT_EQ(copy.isPlanar(), source.isPlanar());
    EXPECT_EQ(copy.rowBytes(), source.rowBytes());
    // Must stop the helper on a mismatch, because memcmp below reads this many bytes from both
    // blocks.
    ASSERT_EQ(copy.pixelBytes(), source.pixelBytes());
    if (source.pixelBytes() > 0) {
        EXPECT_NE(copy.pixels(), source.pixels());
        EXPECT_EQ(std::memcmp(copy.pixels(), source.pixels(), source.pixelBytes()), 0);
        // Offsets within the block are compared because the addresses differ. A frame with pixels
        // passed here must have at least three planes, or plane(2) is out of range.
        EXPECT_EQ(copy.plane(2) - copy.pixels(), source.plane(2) - source.pixels());
    }
    EXPECT_EQ(copy.identifier(), source.identifier());
    EXPECT_EQ(copy.primaries(), source.primaries());
    EXPECT_EQ(copy.primaryColorSpace(), source.primaryColorSpace());
    EXPECT_EQ(copy.transferFunction(), source.transferFunction());
    EXPECT_EQ(namesOf(copy), namesOf(source));
    for (const auto& attribute : source.attributes()) {
        // Equal text at another address tells a cloned attribute from a shared one.
        EXPECT_NE(copy.findAttribute(attribute->name()), attribute.get());
        EXPECT_EQ(textOf(copy, attribute->name()), attribute->valueAsString());
    }
}

TEST(FrameBufferCopy, DeepCopyOfEverything)
{
    FrameBuffer source;
    makeLabelledFrame(source);

    FrameBuffer constructed(source);
    expectSameFrame(constructed, source);

    FrameBuffer assigned;
    // The target starts larger, 960000 bytes against 126, and interleaved, with another
    // orientation and its own attribute and identifier, so anything the assignment failed to
    // replace would remain.
    assigned.restructure(300, 200, 0, 4, FrameBuffer::FLOAT, nullptr, nullptr,
                         FrameBuffer::BOTTOMLEFT, true, 0, 0, nullptr, true);
    assigned.newAttribute<int>("Old", 1);
    assigned.idstream() << "old";
    assigned = source;
    expectSameFrame(assigned, source);
    EXPECT_EQ(assigned.findAttribute("Old"), nullptr);

    // The copy is independent: its identifier stream and attributes are its own.
    assigned.idstream() << "+copy";
    assigned.attribute<int>("RED/ISO") = 1600;
    // XOR with 0xff changes the byte whatever it was, so the frames differ here if their memory is
    // separate.
    source.pixels()[0] ^= 0xff;
    EXPECT_EQ(source.identifier(), "12:/clips/a.r3d");
    EXPECT_EQ(assigned.identifier(), "12:/clips/a.r3d+copy");
    EXPECT_EQ(textOf(source, "RED/ISO"), "800");
    EXPECT_NE(assigned.pixels()[0], source.pixels()[0]);

    // An assignment that emptied its target before reading the source would lose the identifier
    // here.
    const FrameBuffer& itself = assigned;
    assigned = itself; // self-assignment changes nothing
    EXPECT_EQ(assigned.identifier(), "12:/clips/a.r3d+copy");
}

TEST(FrameBufferCopy, CopyIntoBorrowedMemoryLeavesTheCallerMemoryAlone)
{
    FrameBuffer source;
    makeLabelledFrame(source);
    // 4096 bytes would hold the 126 of the source with room to spare, so fitting is no reason to
    // write here: the copy must move to memory of its own.
    std::vector<unsigned char> callerMemory(4096, 0x11);
    FrameBuffer borrowing;
    borrowing.restructure(8, 8, 0, 3, FrameBuffer::UCHAR, callerMemory.data(), nullptr,
                          FrameBuffer::TOPLEFT, true, 0, 0, nullptr, true);
    borrowing.copyFrom(source);
    expectSameFrame(borrowing, source);
    EXPECT_NE(borrowing.pixels(), callerMemory.data());
    // The source's first byte is 0 * 7 + 1 = 1, so a write to the start of the borrowed block
    // would show.
    EXPECT_EQ(callerMemory[0], 0x11);
}

TEST(MovieInfoCopy, ProxyKeepsEveryAttribute)
{
    ZanMovie::MovieInfo info;
    info.width = 256;
    info.height = 136;
    info.end = 24;
    info.fps = 23.976f;
    info.video = true;
    makeLabelledFrame(info.proxy);

    ZanMovie::MovieInfo copy;
    // Assigning the whole struct has to carry the proxy's pixels and attributes over as a deep
    // copy, not just the plain fields.
    copy = info;
    EXPECT_EQ(copy.width, 256);
    EXPECT_EQ(copy.end, 24);
    EXPECT_FLOAT_EQ(copy.fps, 23.976f);
    EXPECT_TRUE(copy.video);
    expectSameFrame(copy.proxy, info.proxy);
}

} // namespace
