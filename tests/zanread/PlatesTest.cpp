// Plates as VFX takes them, end to end on the built program: squeezed
// plates keep the camera's pixels and say so, and --fit and --fill keep the
// picture's proportions.

#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace zanread_test;

// A plate read back into memory, so that tests can compare it by pixel. The size is that of the
// file's data window, and rgb holds width * height * 3 floats, a layout that at() depends on.
struct Exr
{
    int width = 0;
    int height = 0;
    float pixelAspect = 0;
    std::vector<float> rgb; // interleaved, top row first

    // Gives the three channels of one pixel, to be indexed 0 to 2 for R, G and B. Nothing checks
    // the range, so callers compare sizes first. In an image 192 wide, pixel (1, 2) starts at (2 *
    // 192 + 1) * 3 = 1155.
    const float* at(int x, int y) const
    {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// Reads R, G and B of the whole data window as floats, whatever type the file stores, since
// OpenEXR converts to the type of the slice. A file that is missing or unreadable makes OpenEXR
// throw, which fails the calling test.
Exr readExr(const std::string& path)
{
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    Exr exr;
    exr.width = window.max.x - window.min.x + 1;
    exr.height = window.max.y - window.min.y + 1;
    exr.pixelAspect = file.header().pixelAspectRatio();
    exr.rgb.resize(static_cast<std::size_t>(exr.width) * exr.height * 3);
    Imf::FrameBuffer slices;
    const char* names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        // The three slices share one buffer: each starts at its own channel's offset c and steps
        // over three floats to reach the next pixel. OpenEXR adds absolute pixel coordinates to
        // the base pointer, so these bases suit a data window whose corner is at 0,0.
        slices.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(exr.rgb.data() + c),
                                           3 * sizeof(float), exr.width * 3 * sizeof(float)));
    }
    file.setFrameBuffer(slices);
    file.readPixels(window.min.y, window.max.y);
    return exr;
}

// Writes a clip of the given shape and returns its path. The name goes into both the directory and
// the file, so clips with different names in one test stay apart.
std::string writtenClip(const std::string& name, int width, int height, float pixelAspect,
                        int frames = 1)
{
    r3dclip::ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    spec.pixelAspect = pixelAspect;
    const std::string path = freshDirectory("plates-" + name) + "/" + name + ".r3d";
    r3dclip::writeClip(path, spec);
    return path;
}

// Whether the rows [first, last) of a are those of b from row from on.
void expectSameRows(const Exr& a, int first, int last, const Exr& b, int from)
{
    // Rows are addressed through each image's own width, so the widths must agree before the
    // loops. Heights are left to the caller. A failed ASSERT returns from this helper alone, and
    // the test goes on after it.
    ASSERT_EQ(a.width, b.width);
    for (int y = first; y < last; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Row first of a is matched with row from of b: with first 14 and from 0, row 93
                // of a is compared with row 79 of b. The values must be equal exactly, so both
                // pictures have to come from the same scaling.
                ASSERT_EQ(a.at(x, y)[c], b.at(x, y - first + from)[c]) << x << "," << y;
            }
        }
    }
}

// Black means exactly zero in all three channels, for the rows from first up to but not including
// last. The first pixel that differs ends the check, which keeps a wrong bar from printing
// thousands of failures.
void expectBlackRows(const Exr& image, int first, int last)
{
    for (int y = first; y < last; ++y) {
        for (int x = 0; x < image.width; ++x) {
            ASSERT_TRUE(image.at(x, y)[0] == 0 && image.at(x, y)[1] == 0 && image.at(x, y)[2] == 0)
                << x << "," << y;
        }
    }
}

// Decodes one 2:1 squeezed clip with several options and checks size and pixel aspect together, as
// either alone could look right: a plate with its height halved but still labelled 2.0 would be
// squeezed twice over by a viewer.
TEST_F(ZanreadProgram, SqueezedPlatesKeepTheCamerasPixelsAndSaySo)
{
    const std::string squeezed = writtenClip("squeezed", 256, 136, 2.0f);
    const std::string out = freshDirectory("squeezed");
    const auto frame = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> words{"frame", squeezed, "1", "--image", out + "/" + name};
        words.insert(words.end(), options.begin(), options.end());
        const ProgramResult result = zanread(words);
        // EXPECT and not ASSERT, because ASSERT leaves with a bare return and this lambda has to
        // return a path.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return out + "/" + name;
    };
    // Desqueezing keeps the width and divides the height by the pixel aspect: 136 / 2 = 68, and
    // the aspect becomes 1. A --width of 128 then halves both axes, giving 128 by 34. Without
    // --desqueeze the same width gives 136 * 128 / 256 = 68 rows and the aspect stays 2.
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        int width, height;
        float pixelAspect;
    } plates[] = {
        {"full.exr", {}, 256, 136, 2.0f},
        {"half.exr", {"--width", "128"}, 128, 68, 2.0f}, // both axes alike
        {"desqueezed.exr", {"--desqueeze"}, 256, 68, 1.0f},
        {"desqueezed-half.exr", {"--desqueeze", "--width", "128"}, 128, 34, 1.0f},
    };
    for (const auto& plate : plates) {
        const Exr exr = readExr(frame(plate.name, plate.options));
        EXPECT_EQ(exr.width, plate.width) << plate.name;
        EXPECT_EQ(exr.height, plate.height) << plate.name;
        EXPECT_EQ(exr.pixelAspect, plate.pixelAspect) << plate.name;
    }
    const DpxImage dpx = readDpx(frame("full.dpx", {}));
    EXPECT_EQ(dpx.width, 256);
    // DPX stores the pixel aspect as two integers, horizontal then vertical, so 2.0 has to arrive
    // as the pair 2 and 1.
    EXPECT_EQ(std::make_pair(dpx.fields.pixelAspectHorizontal, dpx.fields.pixelAspectVertical),
              std::make_pair(2u, 1u));

    // A clip of square pixels is labelled so, as before.
    const std::string square = out + "/square.dpx";
    ASSERT_EQ(zanread({"frame", clip(), "1", "--image", square}).exitCode, 0);
    EXPECT_EQ(readDpx(square).fields.pixelAspectHorizontal, 1u);
    EXPECT_EQ(readDpx(square).fields.pixelAspectVertical, 1u);
}

// A 2.4:1 clip in a 1.78:1 raster: --fit is the picture at the raster's
// width between black bars, exactly as --width gives it; --fill is its
// centre, cut to the raster's proportions.
TEST_F(ZanreadProgram, FitAndFillKeepThePicturesProportions)
{
    // Two frames, because the --resize check at the end needs an export of more than one to show
    // that its warning isn't repeated. The exports before it take frame 1 alone.
    const std::string wide = writtenClip("wide", 240, 100, 1.0f, 2);
    const std::string out = freshDirectory("fit");
    const auto exported = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> words{"export", wide, out + "/" + name + ".#.exr", "--frames",
                                       "1"};
        words.insert(words.end(), options.begin(), options.end());
        const ProgramResult result = zanread(words);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return readExr(out + "/" + name + ".1.exr");
    };
    // The reference for --fit: 240 by 100 at a width of 192 is 100 * 192 / 240 = 80 rows. In a
    // raster of 108 rows that leaves 28, or 14 above and 14 below, so the picture fills rows 14 to
    // 93.
    const Exr scaled = exported("scaled", {"--width", "192"});
    ASSERT_EQ(scaled.height, 80);
    const Exr fit = exported("fit", {"--fit", "192x108"});
    ASSERT_EQ(std::make_pair(fit.width, fit.height), std::make_pair(192, 108));
    expectBlackRows(fit, 0, 14);
    expectSameRows(fit, 14, 94, scaled, 0);
    expectBlackRows(fit, 94, 108);

    // Half the width at full height: the middle 120 columns, not resampled.
    const Exr full = exported("full", {});
    const Exr fill = exported("fill", {"--fill", "120x100"});
    ASSERT_EQ(std::make_pair(fill.width, fill.height), std::make_pair(120, 100));
    for (int y = 0; y < 100; y += 7) {
        for (int x = 0; x < 120; ++x) {
            // The cut is centred: (240 - 120) / 2 = 60 columns go from each side, so column 0 of
            // the fill is column 60 of the full picture. Green on every seventh row is compared,
            // and exactly, since a resampled picture would differ.
            ASSERT_EQ(fill.at(x, y)[1], full.at(x + 60, y)[1]) << x << "," << y;
        }
    }

    // A squeezed plate is desqueezed before it is fitted.
    const std::string squeezed = writtenClip("squeezed-wide", 120, 100, 2.0f);
    // Shown with square pixels, 120 by 100 at aspect 2 is 2.4:1 like the wide clip, so the same
    // 14-row bars are due. Fitted by its stored 1.2:1 shape it would fill the full height and have
    // its bars at the sides.
    const ProgramResult squeezedFit =
        zanread({"frame", squeezed, "1", "--image", out + "/squeezed-fit.exr", "--fit", "192x108"});
    ASSERT_EQ(squeezedFit.exitCode, 0) << squeezedFit.err;
    const Exr squeezedFitted = readExr(out + "/squeezed-fit.exr");
    EXPECT_EQ(squeezedFitted.pixelAspect, 1.0f);
    expectBlackRows(squeezedFitted, 0, 14);
    expectBlackRows(squeezedFitted, 94, 108);

    // --resize stretches, and says so once for the whole export.
    const ProgramResult stretched =
        zanread({"export", wide, out + "/stretched.#.exr", "--resize", "192x108", "-j", "2"});
    ASSERT_EQ(stretched.exitCode, 0) << stretched.err;
    EXPECT_EQ(stretched.err.find("zanread: warning: --resize 192x108 stretches the 2.40:1 "
                                 "picture to 1.78:1"),
              0u)
        << stretched.err;
    const std::string needle = "stretches";
    // Searches again from just past the first match. With no match at all npos + 1 wraps to 0 and
    // this would pass too, which is why the check above must find the warning first.
    EXPECT_EQ(stretched.err.find(needle, stretched.err.find(needle) + 1), std::string::npos);
    EXPECT_EQ(readExr(out + "/stretched.2.exr").height, 108);
}

// --to-colorspace ACEScg: the default ACES AP0 plate times AP0 to AP1, as
// half floats, highlights above 1 kept, the file naming its space and
// primaries; what cannot hold it or would contradict it is refused before
// anything is written.
TEST_F(ZanreadProgram, SceneReferredPlatesAreUnclampedAndNamed)
{
    const std::string out = freshDirectory("scene-referred");
    const std::string ap0 = out + "/ap0.exr", cg = out + "/cg.exr";
    ASSERT_EQ(zanread({"frame", clip(), "2", "--image", ap0}).exitCode, 0);
    const ProgramResult converted =
        zanread({"frame", clip(), "2", "--image", cg, "--to-colorspace", "ACEScg"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    Imf::InputFile file(cg.c_str());
    ASSERT_TRUE(Imf::hasChromaticities(file.header()));
    const Imf::Chromaticities c = Imf::chromaticities(file.header());
    // The attribute stores 32-bit floats and these literals are doubles, so they are compared
    // within a tolerance.
    EXPECT_NEAR(c.red.x, 0.713, 1e-6);
    EXPECT_NEAR(c.green.y, 0.830, 1e-6);
    EXPECT_NEAR(c.white.x, 0.32168, 1e-6);
    const auto* name = file.header().findTypedAttribute<Imf::StringAttribute>("colorspace");
    // The lookup gives null when the attribute is absent or of another type, so the test has to
    // stop here before reading its value.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->value(), "ACEScg");

    // Each row makes one output channel from the source's R, G and B. The rows sum to 1, so a
    // neutral pixel keeps its value: 0.18 in all three channels stays 0.18.
    const double ap0ToAp1[3][3] = {{1.4514393161, -0.2365107469, -0.2149285693},
                                   {-0.0765537734, 1.1762296998, -0.0996759264},
                                   {0.0083161484, -0.0060324498, 0.9977163014}};
    const Exr from = readExr(ap0), to = readExr(cg);
    ASSERT_EQ(to.rgb.size(), from.rgb.size());
    float largest = 0;
    for (std::size_t i = 0; i < from.rgb.size(); i += 3) {
        for (int r = 0; r < 3; ++r) {
            // The tolerance below grows with the value, and its 0.01 leaves some room near zero:
            // an expected 1 may be off by 0.00303, an expected 0 by 0.00003.
            const double expected = ap0ToAp1[r][0] * from.rgb[i] +
                                    ap0ToAp1[r][1] * from.rgb[i + 1] +
                                    ap0ToAp1[r][2] * from.rgb[i + 2];
            // Two roundings to half: 2^-10 of the value, and of the source's.
            ASSERT_NEAR(to.rgb[i + r], expected, 3e-3 * (std::abs(expected) + 0.01)) << i / 3;
            largest = std::max(largest, to.rgb[i + r]);
        }
    }
    // The comparison alone would also pass on a dim frame, or if both plates were clamped alike.
    // This shows that values well above 1 were really there to compare.
    EXPECT_GT(largest, 4.0f); // the chart's highlight, unclamped

    const struct
    {
        std::vector<std::string> words;
        const char* message;
    } refused[] = {
        {{"frame", clip(), "1", "--image", out + "/f.dpx", "--to-colorspace", "ACEScg"},
         "only OpenEXR holds"},
        {{"frame", clip(), "1", "--image", out + "/f.exr", "--to-colorspace", "ACEScg", "--view",
          "ACES 1.0 SDR-video"},
         "give one or the other"},
        {{"export", clip(), out + "/f.mov", "--to-colorspace", "ACEScg"}, "display-referred"},
        {{"frame", clip(), "1", "--image", out + "/f.exr", "--to-colorspace", "Log3G10"},
         "unknown colour space 'Log3G10'"},
    };
    // Exit status 2 marks a refused command, where a failed export gives 1. The message is checked
    // as well, so that a command refused for some other reason doesn't pass.
    for (const auto& r : refused) {
        const ProgramResult result = zanread(r.words);
        EXPECT_EQ(result.exitCode, 2) << r.message;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    }
    // The refused commands name f.dpx, f.exr and f.mov in this same directory, so finding just the
    // two earlier plates shows that none of them created its output.
    EXPECT_EQ(listDirectory(out), (std::vector<std::string>{"ap0.exr", "cg.exr"}));
}

// A plate decoded to linear REDWideGamutRGB names its primaries, though the
// reader gives the frame none: an OpenEXR file without chromaticities is
// Rec.709 by OpenEXR's own rule. Camera RGB, which has no published
// primaries, gets none.
TEST_F(ZanreadProgram, PlatesOnRedWideGamutCarryItsChromaticities)
{
    const std::string out = freshDirectory("rwg-plates");
    const auto plate = [&](const std::string& name, const std::string& space) {
        const std::string path = out + "/" + name + ".exr";
        const ProgramResult run = zanread({"frame", clip(), "1", "--image", path, "--set",
                                           "VideoPixelType=PixelType_HalfFloat_RGB_Interleaved",
                                           "--set", "ImageColorSpace=" + space});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The lambda's return type is deduced as a value, so the header is copied out before the
        // temporary InputFile that owns it is destroyed.
        return Imf::InputFile(path.c_str()).header();
    };
    const Imf::Header rwg = plate("rwg", "ImageColorREDWideGamutRGB");
    ASSERT_TRUE(Imf::hasChromaticities(rwg));
    const Imf::Chromaticities c = Imf::chromaticities(rwg);
    // In the order red, green, blue, white, x before y, which the array read from the file must
    // follow. Green's y is above 1 and blue's is negative, so these values would not survive a
    // clamp to the range 0 to 1.
    const float expected[] = {0.780308f, 0.304253f,  0.121595f, 1.493994f,
                              0.095612f, -0.084589f, 0.3127f,   0.3290f};
    const float read[] = {c.red.x,  c.red.y,  c.green.x, c.green.y,
                          c.blue.x, c.blue.y, c.white.x, c.white.y};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(read[i], expected[i]) << i;
    }
    EXPECT_FALSE(Imf::hasChromaticities(plate("camera", "ImageColorCameraRGB")));
}

} // namespace
