// The look a clip records, end to end on the built program: a contact sheet
// shows it as shot, and as developed with --set Look=None, which is what a
// clip recorded without a look shows; info reports it.
#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace zanread_test;

// The same chart in two folders under one name, one with a warm look (a
// CDL and a creative LUT that lift red and lower blue), one without.
struct LookedClips
{
    std::string warm, plain;
};

const LookedClips& lookedClips()
{
    static const LookedClips made = [] {
        LookedClips c;
        const std::string warmFolder = freshDirectory("look-warm");
        const std::string plainFolder = freshDirectory("look-plain");
        const std::string lut = warmFolder + "/Day Exterior.cube";
        std::ofstream(lut) << "TITLE \"warm\"\nLUT_3D_SIZE 2\n"
                              "0.03 0 0\n1 0 0\n0.03 1 0\n1 1 0\n"
                              "0.03 0 0.95\n1 0 0.95\n0.03 1 0.95\n1 1 0.95\n";
        r3dclip::ClipSpec spec;
        spec.width = kClipWidth;
        spec.height = kClipHeight;
        spec.frames = 2;
        spec.colorVersion = 3;
        c.plain = plainFolder + "/A001_C001.r3d";
        r3dclip::writeClip(c.plain, spec);
        spec.cdl = {1.0f, 1.0f, 0.95f, 0.02f, 0.0f, -0.02f, 1, 1, 1, 1};
        spec.lookLut = lut;
        c.warm = warmFolder + "/A001_C001.r3d";
        r3dclip::writeClip(c.warm, spec);
        return c;
    }();
    return made;
}

// The red and blue codes of the sheet's one tile at the chart's neutral grey.
std::pair<int, int> greyRedAndBlue(const ReadImage& sheet)
{
    for (const r3dclip::Patch& patch : r3dclip::chartPatches(kClipWidth, kClipHeight)) {
        if (patch.name == "neutral 5") {
            const int x = 8 + (patch.x0 + patch.x1) / 4;
            const int y = 8 + 13 + (patch.y0 + patch.y1) / 4;
            const std::uint16_t* rgb = &sheet.samples[(y * sheet.width + x) * 3];
            return {rgb[0], rgb[2]};
        }
    }
    ADD_FAILURE() << "no neutral 5 patch";
    return {0, 0};
}

} // namespace

TEST_F(ZanreadProgram, ASheetShowsTheRecordedLookUnlessLookIsNone)
{
    const LookedClips& c = lookedClips();
    const std::string out = freshDirectory("look-sheets");
    const auto sheet = [&](const std::string& clip, const std::string& name,
                           std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {
            "sheet", clip, out + "/" + name, "--frames", "1", "--tile-width", "128"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProgramResult run = zanread(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return out + "/" + name;
    };
    const std::string asShot = sheet(c.warm, "as-shot.png");
    const std::string none = sheet(c.warm, "none.png", {"--set", "Look=None"});
    const std::string without = sheet(c.plain, "without.png");

    const auto [warmRed, warmBlue] = greyRedAndBlue(readPng(asShot));
    EXPECT_GT(warmRed - warmBlue, 20) << "the grey patch is warm as shot";
    const auto [red, blue] = greyRedAndBlue(readPng(none));
    EXPECT_NEAR(red, blue, 2) << "and neutral as developed";
    EXPECT_EQ(readBytes(none), readBytes(without));
}

TEST_F(ZanreadProgram, InfoReportsTheRecordedLook)
{
    const LookedClips& c = lookedClips();
    const Json asShot = jsonOf(zanread({"info", c.warm, "--json"}));
    EXPECT_EQ(asShot["look"],
              Json::parse(R"({"applied": "AsShot", "cdl": "1 1 0.95 0.02 0 -0.02 1 1 1 1",
                              "creativeLut": "Day Exterior.cube"})"));
    const Json none = jsonOf(zanread({"info", c.warm, "--json", "--set", "Look=None"}));
    EXPECT_EQ(none["look"],
              Json::parse(R"({"applied": "None", "cdl": null, "creativeLut": null})"));
    const Json without = jsonOf(zanread({"info", c.plain, "--json"}));
    EXPECT_FALSE(without.contains("look"));
    EXPECT_FALSE(without["attributes"].contains("RED/Decode/Look"));

    const ProgramResult text = zanread({"info", c.warm});
    EXPECT_NE(text.out.find("look:\n  applied = AsShot\n  cdl = 1 1 0.95 0.02 0 -0.02 1 1 1 1\n"
                            "  creativeLut = Day Exterior.cube\n"),
              std::string::npos)
        << text.out;
}
