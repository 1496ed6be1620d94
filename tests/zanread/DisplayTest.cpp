// The display conversion of contact sheets and the sheet's own layout.

#include "BurnIn.h"
#include "ContactSheet.h"
#include "DigitFont.h"
#include "DisplayTransform.h"
#include "FramePixels.h"
#include "Progress.h"
#include "UsageError.h"

#include <ZanFB/ColorSpace.h>
#include <ZanFB/FrameBuffer.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

using FB = ZanFB::FrameBuffer;
using zanread::DisplayTransform;

// A 1x1 frame buffer of the given type holding one RGB value.
std::unique_ptr<FB> onePixel(FB::DataType type, const float rgb[3])
{
    auto frame = std::make_unique<FB>();
    frame->restructure(1, 1, 0, 3, type, nullptr, nullptr, FB::TOPLEFT, true, 0, 0, nullptr, true);
    for (int c = 0; c < 3; ++c) {
        if (type == FB::HALF) {
            const std::uint16_t bits = Imath::half(rgb[c]).bits();
            std::memcpy(frame->pixels() + 2 * c, &bits, 2);
        } else {
            const auto code = static_cast<std::uint16_t>(std::lround(rgb[c] * 65535.0f));
            std::memcpy(frame->pixels() + 2 * c, &code, 2);
        }
    }
    return frame;
}

std::array<float, 3> sceneLinear(const FB& frame)
{
    std::array<float, 3> rgb{};
    zanread::FramePixels(frame).rowFloat(0, rgb.data());
    DisplayTransform::forFrame(frame).toSceneLinear(rgb.data(), 1);
    return rgb;
}

std::array<float, 3> onDisplay(const FB& frame, float linear)
{
    std::array<float, 3> rgb = {linear, linear, linear};
    DisplayTransform::forFrame(frame).toDisplay(rgb.data(), 1);
    return rgb;
}

TEST(DisplayTransform, UndoesTheFramesTransferCurveKeepingGreyNeutral)
{
    // 18 % grey as each curve's published formula encodes it: back in
    // ACES2065-1 it is 0.18 in every channel, whatever the primaries, when
    // the white adaptation is right.
    const struct
    {
        const char* label;
        float encoded;
        const char* gammaAttribute; // null: none on the frame
        const std::string* transferFunction;
        const char* colorSpace; // the decode's attribute
    } cases[] = {
        {"Rec709 name", 0.409008f, nullptr, &ZanFB::ColorSpace::Rec709(), "ImageColorRec709"},
        {"sRGB name", 0.461356f, nullptr, &ZanFB::ColorSpace::sRGB(), "ImageColorSRGB"},
        {"REDlogFilm on RWG, a built-in", 0.457320f, nullptr, &ZanFB::ColorSpace::RedLogFilm(),
         "ImageColorREDWideGamutRGB"},
        {"Log3G10 on RWG, a built-in", 0.333333f, "ImageGammaLog3G10", nullptr,
         "ImageColorREDWideGamutRGB"},
        {"Log3G10 on Rec.2020", 0.333333f, "ImageGammaLog3G10", nullptr, "ImageColorRec2020"},
        {"attribute wins over the label", 0.333333f, "ImageGammaLog3G12",
         &ZanFB::ColorSpace::RedLog(), "ImageColorRec709"},
        {"BT1886", 0.489437f, "ImageGammaBT1886", nullptr, "ImageColorRec709"},
        {"HDR2084", 0.347967f, "ImageGammaHDR2084", nullptr, "ImageColorRec2020"},
        {"REDlog", 0.637622f, "ImageGammaREDlog", nullptr, "ImageColorRec709"},
        {"HLG, 18 cd/m2 on a 1000 cd/m2 display", 0.324781f, "ImageGammaHybridLogGamma", nullptr,
         "ImageColorRec2020"},
        // DCI-P3's greenish white and ProPhoto's D50 come out neutral only
        // when adapted to D65 on the way.
        {"gamma 2.2 on DCI-P3", 0.458656f, "ImageGamma2_2", nullptr, "ImageColorDCIP3"},
        {"gamma 2.6 on P3-D65", 0.517090f, "ImageGamma2_6", nullptr, "ImageColorDCIP3D65"},
        {"gamma 2.6 on ProPhoto RGB", 0.517090f, "ImageGamma2_6", nullptr, "ImageColorProPhotoRGB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const float rgb[3] = {c.encoded, c.encoded, c.encoded};
        auto frame = onePixel(FB::USHORT, rgb);
        if (c.gammaAttribute) {
            frame->attribute<std::string>("RED/Decode/ImageGammaCurve") = c.gammaAttribute;
        }
        if (c.transferFunction) {
            frame->setTransferFunction(*c.transferFunction);
        }
        frame->attribute<std::string>("RED/Decode/ImageColorSpace") = c.colorSpace;
        for (float v : sceneLinear(*frame)) {
            EXPECT_NEAR(v, 0.18f, 2e-3f);
        }
    }

    // A half-float decode is scene-linear whatever curve the reader holds;
    // its decode attribute says so while its label may not.
    const float rgb[3] = {0.18f, 0.18f, 0.18f};
    auto half = onePixel(FB::HALF, rgb);
    half->setTransferFunction(ZanFB::ColorSpace::RedLog());
    half->attribute<std::string>("RED/Decode/ImageGammaCurve") = "ImageGammaLinear";
    half->setPrimaries(0.32168f, 0.33767f, 0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f);
    EXPECT_NEAR(sceneLinear(*half)[1], 0.18f, 1e-3f);
}

TEST(DisplayTransform, BringsPrimariesToAcesAndShowsThemOnSrgb)
{
    // Pure Rec.2020 red, named only by its colour space, in AP0: AP0 holds
    // it with a little green and blue (its white is D60, not D65).
    const float red[3] = {1.0f, 0.0f, 0.0f};
    auto rec2020 = onePixel(FB::HALF, red);
    rec2020->setPrimaryColorSpace(ZanFB::ColorSpace::Rec2020());
    const auto aces = sceneLinear(*rec2020);
    EXPECT_GT(aces[0], 0.6f);
    EXPECT_GT(aces[0], 5 * std::max(std::abs(aces[1]), std::abs(aces[2])));

    // The same red given by its primaries on the frame comes out the same.
    auto given = onePixel(FB::HALF, red);
    given->setPrimaries(0.3127f, 0.329f, 0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f);
    const auto same = sceneLinear(*given);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(same[c], aces[c], 1e-4f);
    }

    // Shown: black is black, grey is a neutral mid-tone, the display
    // curve rises and diffuse white stays below the display's peak.
    const auto black = onDisplay(*rec2020, 0.0f);
    const auto grey = onDisplay(*rec2020, 0.18f);
    const auto white = onDisplay(*rec2020, 1.0f);
    EXPECT_NEAR(black[1], 0.0f, 2e-3f);
    EXPECT_GT(grey[1], 0.3f);
    EXPECT_LT(grey[1], 0.5f);
    EXPECT_NEAR(grey[0], grey[1], 1e-3f);
    EXPECT_NEAR(grey[2], grey[1], 1e-3f);
    EXPECT_GT(white[1], grey[1]);
    EXPECT_LT(white[1], 1.0f);
    EXPECT_EQ(zanread::displayCode(std::nanf(""), 255), 0);
    EXPECT_EQ(zanread::displayCode(-1.0f, 255), 0);
    EXPECT_EQ(zanread::displayCode(2.0f, 255), 255);
}

TEST(DisplayTransform, UndoesWhatOpenColorIosOwnDisplaysEncode)
{
    // ACES colours encoded by OpenColorIO's display built-ins, as 16-bit
    // codes named only by the decode's attributes, come back as they were.
    namespace OCIO = OCIO_NAMESPACE;
    const struct
    {
        const char* display; // CIE XYZ D65 to the display's codes
        const char* gammaCurve;
        const char* colorSpace;
    } cases[] = {
        {"DISPLAY - CIE-XYZ-D65_to_G2.2-REC.709", "ImageGamma2_2", "ImageColorRec709"},
        {"DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65", "ImageGamma2_6", "ImageColorDCIP3D65"},
        {"DISPLAY - CIE-XYZ-D65_to_G2.6-P3-DCI-BFD", "ImageGamma2_6", "ImageColorDCIP3"},
        {"DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit", "ImageGammaHybridLogGamma",
         "ImageColorRec2020"},
    };
    // Grey, a skin tone, a saturated red and, for HLG, a highlight at 400
    // cd/m2: all inside every one of the gamuts.
    const std::array<float, 3> colours[] = {
        {0.18f, 0.18f, 0.18f}, {0.35f, 0.25f, 0.18f}, {0.20f, 0.08f, 0.04f}, {4.0f, 4.0f, 4.0f}};
    const OCIO::ConstConfigRcPtr raw = OCIO::Config::CreateRaw();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        auto encode = OCIO::GroupTransform::Create();
        auto toXyz = OCIO::BuiltinTransform::Create();
        toXyz->setStyle("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD");
        auto display = OCIO::BuiltinTransform::Create();
        display->setStyle(c.display);
        encode->appendTransform(toXyz);
        encode->appendTransform(display);
        const auto encoder = raw->getProcessor(encode)->getDefaultCPUProcessor();
        const bool hdr = std::string(c.gammaCurve) == "ImageGammaHybridLogGamma";
        for (const auto& aces : colours) {
            if (aces[0] > 1.0f && !hdr) {
                continue;
            }
            float codes[3] = {aces[0], aces[1], aces[2]};
            encoder->applyRGB(codes);
            auto frame = onePixel(FB::USHORT, codes);
            frame->attribute<std::string>("RED/Decode/ImageGammaCurve") = c.gammaCurve;
            frame->attribute<std::string>("RED/Decode/ImageColorSpace") = c.colorSpace;
            const auto back = sceneLinear(*frame);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(back[i], aces[i], 2e-3f * aces[i] + 1e-4f) << "channel " << i;
            }
        }
    }

    // ProPhoto RGB has no display there: its primaries must land on the
    // columns of ROMM RGB's published matrix to CIE XYZ D50, reached from
    // ACES through the built-in and the published Bradford D65 to D50.
    const float toD50[3][3] = {{1.0478112f, 0.0228866f, -0.0501270f},
                               {0.0295424f, 0.9904844f, -0.0170491f},
                               {-0.0092345f, 0.0150436f, 0.7521316f}};
    const float romm[3][3] = {
        {0.7977f, 0.1352f, 0.0313f}, {0.2880f, 0.7119f, 0.0001f}, {0.0f, 0.0f, 0.8249f}};
    auto toXyz = OCIO::BuiltinTransform::Create();
    toXyz->setStyle("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD");
    const auto xyzD65 = raw->getProcessor(toXyz)->getDefaultCPUProcessor();
    for (int primary = 0; primary < 3; ++primary) {
        float rgb[3] = {0, 0, 0};
        rgb[primary] = 1;
        auto frame = onePixel(FB::HALF, rgb);
        frame->attribute<std::string>("RED/Decode/ImageGammaCurve") = "ImageGammaLinear";
        frame->attribute<std::string>("RED/Decode/ImageColorSpace") = "ImageColorProPhotoRGB";
        std::array<float, 3> xyz = sceneLinear(*frame);
        xyzD65->applyRGB(xyz.data());
        for (int row = 0; row < 3; ++row) {
            const float d50 =
                toD50[row][0] * xyz[0] + toD50[row][1] * xyz[1] + toD50[row][2] * xyz[2];
            EXPECT_NEAR(d50, romm[row][primary], 5e-4f) << "primary " << primary << " row " << row;
        }
    }
}

TEST(DisplayTransform, FramesShareATransformOnlyWhenTheirCurveAndPrimariesAgree)
{
    const auto labelled = [](const char* curve, const char* space,
                             const std::vector<float>& primaries) {
        FB frame;
        frame.attribute<std::string>("RED/Decode/ImageGammaCurve") = curve;
        frame.attribute<std::string>("RED/Decode/ImageColorSpace") = space;
        if (!primaries.empty()) {
            frame.setPrimaries(primaries[0], primaries[1], primaries[2], primaries[3], primaries[4],
                               primaries[5], primaries[6], primaries[7]);
        }
        return frame;
    };
    const std::vector<float> p3 = {0.3127f, 0.329f, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f};
    std::vector<float> nearlyP3 = p3;
    nearlyP3[2] += 1e-6f;
    const FB log = labelled("ImageGammaLog3G10", "ImageColorREDWideGamutRGB", {});
    const FB labelledP3 = labelled("ImageGammaLinear", "ImageColorP3", p3);
    const struct
    {
        const FB& a;
        FB b;
        bool same;
    } cases[] = {
        {log, labelled("ImageGammaLog3G10", "ImageColorREDWideGamutRGB", {}), true},
        {log, labelled("ImageGammaLinear", "ImageColorREDWideGamutRGB", {}), false},
        {log, labelled("ImageGammaLog3G10", "ImageColorRec709", {}), false},
        {labelledP3, labelled("ImageGammaLinear", "ImageColorP3", p3), true},
        {labelledP3, labelled("ImageGammaLinear", "ImageColorP3", nearlyP3), false},
        {labelledP3, labelled("ImageGammaLinear", "ImageColorP3", {}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zanread::sameSceneColour(c.a, c.b), c.same) << "case " << &c - cases;
    }
}

TEST(DisplayTransform, UnknownDisplayOrViewIsAUsageErrorListingTheKnownNames)
{
    const float rgb[3] = {0.18f, 0.18f, 0.18f};
    auto frame = onePixel(FB::HALF, rgb);
    zanread::ColourChoice choice;
    choice.display = "Cinema";
    try {
        DisplayTransform(*frame, choice, zanread::DisplayUse::Picture);
        ADD_FAILURE() << "an unknown display was accepted";
    } catch (const zanread::UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("'sRGB', 'Rec.1886 Rec.709'"), std::string::npos)
            << error.what();
    }
    choice = {};
    choice.colorspace = "ACEScg";
    EXPECT_THROW(DisplayTransform(*frame, choice, zanread::DisplayUse::Picture),
                 zanread::UsageError);
    choice = {};
    EXPECT_EQ(DisplayTransform(*frame, choice, zanread::DisplayUse::Video).output().display,
              "Rec.1886 Rec.709");

    // The built-in displays' primaries and encodings, for the files' tags.
    const struct
    {
        const char* display;
        double redX, greenY; // of the display's primaries
        zanread::DisplayEncoding encoding;
    } builtins[] = {
        {"sRGB", 0.64, 0.6, zanread::DisplayEncoding::Srgb},
        {"Rec.1886 Rec.709", 0.64, 0.6, zanread::DisplayEncoding::Bt1886},
        {"Rec.1886 Rec.2020", 0.708, 0.797, zanread::DisplayEncoding::Bt1886},
    };
    for (const auto& b : builtins) {
        choice.display = b.display;
        const zanread::DisplayDescription output =
            DisplayTransform(*frame, choice, zanread::DisplayUse::Picture).output();
        ASSERT_TRUE(output.primaries.has_value()) << b.display;
        EXPECT_EQ(output.primaries->redX, b.redX) << b.display;
        EXPECT_EQ(output.primaries->greenY, b.greenY) << b.display;
        EXPECT_EQ(output.primaries->whiteX, 0.3127) << b.display;
        EXPECT_EQ(output.encoding, b.encoding) << b.display;
    }
}

TEST(DisplayTransform, VideoCodesFromHalfSamplesAreOpenColorIosBakedLut)
{
    // Every kind of half value a decode can hold, the extremes and the
    // specials included, in a frame as the half-float ACES decode lays it
    // out: halfToDisplayCodes must give what OpenColorIO's own baked
    // processor gives, to one code (the sums run in another order).
    std::vector<float> values = {0.0f,     -0.0f,     -1.0f,    1e-7f,     0.001f, 0.18f,
                                 0.5f,     1.0f,      2.0f,     16.0f,     222.9f, 1000.0f,
                                 65504.0f, -65504.0f, INFINITY, -INFINITY, NAN};
    for (int i = 0; i < 3000; ++i) {
        values.push_back(std::ldexp(0.5f + (i * 7919 % 1000) / 1000.0f, i % 24 - 16));
    }
    const int width = static_cast<int>(values.size());
    FB frame;
    frame.restructure(width, 3, 0, 3, FB::HALF, nullptr, nullptr, FB::TOPLEFT, true, 0, 0, nullptr,
                      true);
    frame.attribute<std::string>("RED/Decode/VideoPixelType") = "PixelType_HalfFloat_RGB_ACES_Int";
    frame.attribute<std::string>("RED/Decode/ImageGammaCurve") = "ImageGammaLinear";
    frame.attribute<std::string>("RED/Decode/ImageColorSpace") = "ACES";
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Channels apart, so that every order of the LUT's cell is met.
                const float value = values[(x + 1000 * c + 7 * y) % width];
                const std::uint16_t bits = Imath::half(value).bits();
                std::memcpy(frame.pixels() + y * frame.rowBytes() + (x * 3 + c) * 2, &bits, 2);
            }
        }
    }
    const DisplayTransform video(frame, zanread::ColourChoice{}, zanread::DisplayUse::Video);
    ASSERT_TRUE(video.takesHalfSamples());
    const zanread::DisplayPicture fast = zanread::displayPicture(frame, video);
    int worst = 0;
    for (int y = 0; y < 3; ++y) {
        std::vector<float> row(static_cast<std::size_t>(width) * 3);
        zanread::FramePixels(frame).rowFloat(y, row.data());
        video.toSceneLinear(row.data(), width);
        video.toDisplay(row.data(), width);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int exact = zanread::displayCode(row[i], 65535);
            worst = std::max(worst, std::abs(exact - fast.rgb[y * row.size() + i]));
        }
    }
    EXPECT_LE(worst, 1);

    // A frame whose samples need a step to scene-linear light takes the
    // general path.
    FB coded;
    coded.restructure(4, 1, 0, 3, FB::USHORT, nullptr, nullptr, FB::TOPLEFT, true, 0, 0, nullptr,
                      true);
    coded.attribute<std::string>("RED/Decode/ImageGammaCurve") = "ImageGammaLog3G10";
    coded.attribute<std::string>("RED/Decode/ImageColorSpace") = "ImageColorREDWideGamutRGB";
    EXPECT_FALSE(DisplayTransform(coded, zanread::ColourChoice{}, zanread::DisplayUse::Video)
                     .takesHalfSamples());
}

TEST(ContactSheet, TileAveragesInLinearLightAndKeepsAspect)
{
    // 8x4 half frame: left half 0, right half 0.36 → each 2x2 box of a 4x2
    // tile is uniform; a tile 2 wide averages to 0.18 in linear light.
    FB frame;
    frame.restructure(8, 4, 0, 3, FB::HALF, nullptr, nullptr, FB::TOPLEFT, true, 0, 0, nullptr,
                      true);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint16_t bits = Imath::half(x < 4 ? 0.0f : 0.36f).bits();
            for (int c = 0; c < 3; ++c) {
                std::memcpy(frame.pixels() + y * frame.rowBytes() + (x * 3 + c) * 2, &bits, 2);
            }
        }
    }
    const auto shown = [&](float linear) {
        return zanread::displayCode(onDisplay(frame, linear)[0], 255);
    };
    const zanread::Tile wide = zanread::makeTile(frame, 4);
    EXPECT_EQ(wide.height, 2);
    EXPECT_EQ(wide.rgb[0], shown(0.0f));
    EXPECT_EQ(wide.rgb[3 * 3], shown(0.36f));
    const zanread::Tile narrow = zanread::makeTile(frame, 1);
    EXPECT_EQ(narrow.height, 1);
    EXPECT_EQ(narrow.rgb[0], shown(0.18f));
    EXPECT_NE(shown(0.18f), shown(0.36f));
}

TEST(ContactSheet, LaysTilesOutInAGridWithLabelsUnderThemAndATitle)
{
    std::vector<zanread::Tile> tiles(5);
    for (auto& tile : tiles) {
        tile.width = 20;
        tile.height = 10;
        tile.rgb.assign(20 * 10 * 3, 200);
    }
    const zanread::Sheet sheet =
        zanread::composeSheet(tiles, {"1", "7", "13", "19", "24"}, "A001_C002.r3d", 3, 20);
    const zanread::SheetLayout& layout = sheet.layout;
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.rows, 2);
    EXPECT_EQ(layout.labelHeight, 13);
    EXPECT_EQ(layout.width, 3 * 20 + 4 * 8);
    EXPECT_EQ(layout.height, 13 + 2 * (10 + 13) + 3 * 8); // a title strip above the grid
    ASSERT_EQ(sheet.rgb.size(), static_cast<std::size_t>(layout.width * layout.height * 3));

    const auto at = [&](int x, int y) { return sheet.rgb[(y * layout.width + x) * 3]; };
    // Tile 4 (second row, second column) is where the layout says.
    EXPECT_EQ(at(layout.tileX(4), layout.tileY(4)), 200);
    EXPECT_EQ(at(layout.tileX(4) - 1, layout.tileY(4)), 24);
    // Its label strip has lit pixels; the empty sixth cell has none.
    const auto litIn = [&](int x0, int y0) {
        int lit = 0;
        for (int y = y0; y < y0 + layout.labelHeight; ++y) {
            for (int x = x0; x < x0 + layout.tileWidth; ++x) {
                lit += at(x, y) > 100;
            }
        }
        return lit;
    };
    const int labelY = layout.tileY(4) + layout.tileHeight;
    EXPECT_GT(litIn(layout.tileX(4), labelY), 10);
    EXPECT_EQ(litIn(layout.tileX(5), labelY), 0);
    EXPECT_EQ(zanread::textWidth("24", 1), 11);
    // The title is drawn above the first tile, the clip's name in capitals.
    EXPECT_GT(litIn(layout.tileX(0), layout.tileY(0) - layout.labelHeight), 10);

    // The timecode goes beside the number where the tile is wide enough.
    EXPECT_EQ(zanread::tileLabel(12, "00:00:00:11", 320, 2), "12 00:00:00:11");
    EXPECT_EQ(zanread::tileLabel(12, "00:00:00:11", 64, 1), "12");
    EXPECT_EQ(zanread::tileLabel(12, "", 320, 2), "12");
    // Letters, timecode marks and lower case (drawn in capitals) have glyphs.
    const auto lit = [](const std::string& text) {
        std::vector<std::uint8_t> rgb(40 * 9 * 3, 0);
        const std::uint8_t white[3] = {255, 255, 255};
        zanread::drawText(rgb.data(), 40, 9, 1, 1, text, 1, white);
        return std::vector<std::uint8_t>(rgb.begin(), rgb.end());
    };
    EXPECT_EQ(lit("abc_"), lit("ABC_"));
    for (const char* text : {"A", "Z", ":", ";", ".", ",", "_", "+", "/", "(", ")", "#", "?"}) {
        EXPECT_NE(lit(text), lit(" ")) << text;
    }

    EXPECT_THROW(zanread::SheetLayout::make(10000, 4, 8192, 4320), std::runtime_error);

    // One tile wider than the columns asked for shrinks the grid.
    const zanread::Sheet single = zanread::composeSheet({tiles[0]}, {"1"}, "", 4, 20);
    EXPECT_EQ(single.layout.width, 20 + 2 * 8);
}

TEST(BurnIn, DrawsEachCornerInsideTitleSafeOnADarkenedBox)
{
    using Layout = zanread::BurnInLayout;
    constexpr int kWidth = 400, kHeight = 200, kGrey = 40000, kInk = 58982;
    const auto burnt = [](const Layout::Texts& texts, int movieHeight = 200) {
        zanread::DisplayPicture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.rgb.assign(kWidth * kHeight * 3, kGrey);
        zanread::burnIn(picture, movieHeight, texts);
        return picture;
    };
    const zanread::DisplayPicture picture = burnt({"a001~", "", "", "01:00:00;00"});
    const auto at = [&](int x, int y) { return picture.rgb[(y * kWidth + x) * 3]; };
    const auto count = [&](int x0, int y0, int x1, int y1, int value) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += at(x, y) == value;
            }
        }
        return n;
    };
    // Nothing outside title safe: 20 pixels at the sides, 10 above and below.
    EXPECT_EQ(count(0, 0, kWidth, 10, kGrey), kWidth * 10);
    EXPECT_EQ(count(0, kHeight - 10, kWidth, kHeight, kGrey), kWidth * 10);
    EXPECT_EQ(count(0, 0, 20, kHeight, kGrey), 20 * kHeight);
    EXPECT_EQ(count(kWidth - 20, 0, kWidth, kHeight, kGrey), 20 * kHeight);
    // Ink on a darkened box in the corners given, nothing in the others.
    EXPECT_GT(count(20, 10, 200, 100, kInk), 20);
    EXPECT_GT(count(20, 10, 200, 100, kGrey / 4), 20);
    EXPECT_GT(count(200, 100, 380, 190, kInk), 20);
    EXPECT_EQ(count(200, 10, 380, 100, kGrey), 180 * 90);
    EXPECT_EQ(count(20, 100, 200, 190, kGrey), 180 * 90);
    // A character the font lacks is a '?'.
    EXPECT_EQ(picture.rgb, burnt({"A001?", "", "", "01:00:00;00"}).rgb);
    EXPECT_NE(picture.rgb, burnt({"A001 ", "", "", "01:00:00;00"}).rgb);

    // Sized for the movie: a picture decoded at twice the movie's height
    // gets twice the font pixels, so the text is as large once scaled.
    const struct
    {
        int movieHeight;
        int scale;
    } sizes[] = {{1080, 5}, {720, 3}, {540, 2}, {200, 1}, {100, 1}};
    for (const auto& c : sizes) {
        EXPECT_EQ(zanread::burnInScale(c.movieHeight), c.scale) << c.movieHeight;
    }
    const auto inkRows = [&](const zanread::DisplayPicture& p) {
        int rows = 0;
        for (int y = 0; y < kHeight; ++y) {
            bool inked = false;
            for (int x = 0; x < kWidth / 2; ++x) {
                inked = inked || p.rgb[(y * kWidth + x) * 3] == kInk;
            }
            rows += inked;
        }
        return rows;
    };
    EXPECT_EQ(inkRows(burnt({"EEE", "", "", ""}, kHeight)), 7);
    EXPECT_EQ(inkRows(burnt({"EEE", "", "", ""}, kHeight / 2)), 14);
    // A text too wide for half the width shrinks, then is cut: it never
    // reaches the other half.
    const zanread::DisplayPicture wide = burnt({std::string(80, 'W'), "", "", ""}, 1080);
    int across = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kWidth / 2; x < kWidth; ++x) {
            across += wide.rgb[(y * kWidth + x) * 3] != kGrey;
        }
    }
    EXPECT_EQ(across, 0);
}

TEST(BurnInFields, ShowEachFieldFromTheFrameOrTheClip)
{
    using Layout = zanread::BurnInLayout;
    ZanFB::FrameBuffer clip;
    clip.attribute<std::string>("RED/reel_id") = "A001";
    clip.attribute<std::string>("RED/camera_id") = "A";
    clip.attribute<std::string>("RED/iso") = "800";
    clip.attribute<std::string>("RED/white_balance_kelvin") = "5600";
    clip.attribute<std::string>("RED/local_date") = "2024-05-14";
    ZanFB::FrameBuffer decoded;
    decoded.attribute<std::string>("RED/Decode/ISO") = "1600";
    const zanread::BurnInFrame frame{"A001_C002_0514AB", &clip, &decoded,
                                     "15:20:00;11",      12,    "59.94"};
    zanread::BurnInFrame placeholder = frame;
    placeholder.decoded = nullptr;
    placeholder.timecode = "";
    const struct
    {
        const char* layout;
        Layout::Texts frame, placeholder;
    } cases[] = {
        {"tl=clip,tr=reel,bl=tc,br=frame",
         {"A001_C002_0514AB", "A001", "15:20:00;11", "12"},
         {"A001_C002_0514AB", "A001", "frame 12", "12"}},
        {"br=iso,tl=kelvin",
         {"5600K", "", "", "ISO 1600"}, // the decode's ISO, else the clip's
         {"5600K", "", "", "ISO 800"}},
        {"tr=fps,bl=camera,br=date,tl=text:VFX PULL",
         {"VFX PULL", "59.94 FPS", "A", "2024-05-14"},
         {"VFX PULL", "59.94 FPS", "A", "2024-05-14"}},
    };
    for (const auto& c : cases) {
        const Layout layout = Layout::parse(c.layout);
        EXPECT_EQ(layout.textsFor(frame), c.frame) << c.layout;
        EXPECT_EQ(layout.textsFor(placeholder), c.placeholder) << c.layout;
    }
    EXPECT_EQ(Layout::standard().textsFor(frame),
              (Layout::Texts{"", "", "A001_C002_0514AB", "15:20:00;11"}));

    const struct
    {
        const char* layout;
        const char* message;
    } bad[] = {
        {"tl=scene", "unknown burn-in field 'scene' (use clip, reel, camera, tc, frame, iso, "
                     "kelvin, fps, date, text:WORDS)"},
        {"top=clip", "--burn-in-fields takes CORNER=FIELD joined by commas, the corners tl, tr, bl "
                     "and br, not 'top=clip'"},
        {"tl=clip,,br=tc", "--burn-in-fields takes CORNER=FIELD joined by commas, the corners tl, "
                           "tr, bl and br, not ''"},
        {"tl=clip,tl=tc", "--burn-in-fields names tl twice"},
        {"tl=text", "unknown burn-in field 'text' (use clip, reel, camera, tc, frame, iso, kelvin, "
                    "fps, date, text:WORDS)"},
    };
    for (const auto& c : bad) {
        try {
            Layout::parse(c.layout);
            ADD_FAILURE() << c.layout;
        } catch (const zanread::UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(Progress, FormatsDurationsBarsAndSummaries)
{
    EXPECT_EQ(zanread::formatDuration(0), "0:00");
    EXPECT_EQ(zanread::formatDuration(65.4), "1:05");
    EXPECT_EQ(zanread::formatDuration(7384), "2:03:04");
    EXPECT_EQ(zanread::progressBar(5, 10, 2.0, 10), "[#####-----] 5/10 frames  2.5 fps  0:02 left");
    EXPECT_EQ(zanread::progressBar(0, 10, 0.0, 4), "[----] 0/10 frames");
    // A finished run shows its full bar and the time it took, not a time left.
    EXPECT_EQ(zanread::progressBar(10, 10, 4.0, 4), "[####] 10/10 frames  2.5 fps  0:04");
    EXPECT_EQ(zanread::progressSummary(24, "written to a.####.exr", 3.0),
              "24 frames written to a.####.exr in 3.0 s (8.0 fps)");
}

// A bar on a terminal that takes escapes erases the line's tail with ESC [ K;
// on a dumb one (an editor's shell, a captured console) nothing but text,
// carriage returns and spaces reaches the log.
TEST(Progress, DrawsNoEscapesOnADumbTerminal)
{
    const char* before = std::getenv("TERM");
    const std::string kept = before ? before : "";
    for (const char* term : {"xterm-256color", "dumb", ""}) {
        ::setenv("TERM", term, 1);
        std::ostringstream out;
        {
            zanread::Progress progress(out, true, 2, "written");
            progress.frameDone();
            progress.frameDone();
            progress.finish();
        }
        const bool escapes = std::string(term) == "xterm-256color";
        EXPECT_EQ(out.str().find('\x1b') != std::string::npos, escapes) << term;
        EXPECT_NE(out.str().find("\r[##############################] 2/2 frames"),
                  std::string::npos)
            << term;
        EXPECT_EQ(out.str().back(), '\n') << term;
    }
    if (before) {
        ::setenv("TERM", kept.c_str(), 1);
    } else {
        ::unsetenv("TERM");
    }
}

} // namespace
