// The display conversion of contact sheets and the sheet's own layout.

#include "ContactSheet.h"
#include "DigitFont.h"
#include "DisplayTransform.h"
#include "FramePixels.h"
#include "Progress.h"

#include <r3dimaging/ColorSpaces.h>
#include <r3dimaging/TransferCurves.h>

#include <ZanFB/ColorSpace.h>
#include <ZanFB/FrameBuffer.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

using FB = ZanFB::FrameBuffer;
using zanread::DisplayTransform;

TEST(DisplayTransform, EncodesSceneLinearForDisplayAtKnownValues)
{
    EXPECT_EQ(DisplayTransform::displayCode(0.0f), 0);
    EXPECT_EQ(DisplayTransform::displayCode(-1.0f), 0);
    EXPECT_EQ(DisplayTransform::displayCode(std::nanf("")), 0);
    EXPECT_EQ(DisplayTransform::displayCode(0.18f), 118); // sRGB 0.461356
    EXPECT_EQ(DisplayTransform::displayCode(0.01f), 25);  // sRGB 0.099853
    EXPECT_EQ(DisplayTransform::displayCode(0.8f), 231);  // the knee, still untouched
    // The shoulder: continuous at the knee, rising, below white for any value.
    EXPECT_NEAR(DisplayTransform::toneMap(0.8001f), 0.8001f, 1e-5f);
    EXPECT_NEAR(DisplayTransform::toneMap(1.0f), 0.9f, 1e-6f);
    EXPECT_LT(DisplayTransform::toneMap(4.0f), DisplayTransform::toneMap(16.0f));
    EXPECT_LT(DisplayTransform::toneMap(16.0f), 1.0f);
    EXPECT_EQ(DisplayTransform::displayCode(1e9f), 255);
}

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

std::array<float, 3> displayLinear(const FB& frame)
{
    std::array<float, 3> rgb{};
    zanread::FramePixels(frame).rowFloat(0, rgb.data());
    DisplayTransform::forFrame(frame).toLinearRec709(rgb.data(), 1);
    return rgb;
}

TEST(DisplayTransform, UndoesTheFramesTransferCurve)
{
    const float grey = 0.18f;
    const struct
    {
        const char* label;
        const char* gammaAttribute; // null: none on the frame
        const std::string* transferFunction;
        int curve;
    } cases[] = {
        {"Rec709 name", nullptr, &ZanFB::ColorSpace::Rec709(), 1},
        {"sRGB name", nullptr, &ZanFB::ColorSpace::sRGB(), 8},
        {"REDlogFilm name", nullptr, &ZanFB::ColorSpace::RedLogFilm(), 9},
        {"Log3G10, no host name", "ImageGammaLog3G10", nullptr, 18},
        {"attribute wins over the label", "ImageGammaLog3G12", &ZanFB::ColorSpace::RedLog(), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const float encoded = static_cast<float>(r3dimaging::encodeCurve(c.curve, grey));
        const float rgb[3] = {encoded, encoded, encoded};
        auto frame = onePixel(FB::USHORT, rgb);
        if (c.gammaAttribute) {
            frame->attribute<std::string>("RED/Decode/ImageGammaCurve") = c.gammaAttribute;
        }
        if (c.transferFunction) {
            frame->setTransferFunction(*c.transferFunction);
        }
        EXPECT_EQ(DisplayTransform::forFrame(*frame).gammaCurve(), c.curve);
        for (float v : displayLinear(*frame)) {
            EXPECT_NEAR(v, grey, 2e-3f);
        }
    }

    // A half-float decode is scene-linear whatever curve the reader holds;
    // its decode attribute says so while its label may not.
    const float rgb[3] = {grey, grey, grey};
    auto half = onePixel(FB::HALF, rgb);
    half->setTransferFunction(ZanFB::ColorSpace::RedLog());
    half->attribute<std::string>("RED/Decode/ImageGammaCurve") = "ImageGammaLinear";
    EXPECT_NEAR(displayLinear(*half)[1], grey, 1e-3f);
}

TEST(DisplayTransform, MapsPrimariesToRec709KeepingNeutralsNeutral)
{
    // ACES white (its own white point) must come out as D65 white.
    const float white[3] = {1.0f, 1.0f, 1.0f};
    auto aces = onePixel(FB::HALF, white);
    aces->setPrimaries(0.32168f, 0.33767f, 0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f);
    for (float v : displayLinear(*aces)) {
        EXPECT_NEAR(v, 1.0f, 1e-3f);
    }

    // Pure Rec.2020 red, named only by its colour space, lies outside
    // Rec.709: red above 1, green and blue negative.
    const float red[3] = {1.0f, 0.0f, 0.0f};
    auto rec2020 = onePixel(FB::HALF, red);
    rec2020->setPrimaryColorSpace(ZanFB::ColorSpace::Rec2020());
    const auto out = displayLinear(*rec2020);
    EXPECT_NEAR(out[0], 1.6605f, 1e-3f);
    EXPECT_NEAR(out[1], -0.1246f, 1e-3f);
    EXPECT_NEAR(out[2], -0.0182f, 1e-3f);

    // Camera RGB has no primaries: shown unchanged.
    auto camera = onePixel(FB::HALF, red);
    camera->attribute<std::string>("RED/Decode/ImageColorSpace") = "ImageColorCameraRGB";
    EXPECT_FALSE(DisplayTransform::forFrame(*camera).convertsPrimaries());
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
    const zanread::Tile wide = zanread::makeTile(frame, 4);
    EXPECT_EQ(wide.height, 2);
    EXPECT_EQ(wide.rgb[0], 0);
    EXPECT_EQ(wide.rgb[3 * 3], DisplayTransform::displayCode(0.36f));
    const zanread::Tile narrow = zanread::makeTile(frame, 1);
    EXPECT_EQ(narrow.height, 1);
    EXPECT_EQ(narrow.rgb[0], DisplayTransform::displayCode(0.18f));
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
    for (const char* text : {"A", "Z", ":", ";", ".", "_"}) {
        EXPECT_NE(lit(text), lit(" ")) << text;
    }

    EXPECT_THROW(zanread::SheetLayout::make(10000, 4, 8192, 4320), std::runtime_error);

    // One tile wider than the columns asked for shrinks the grid.
    const zanread::Sheet single = zanread::composeSheet({tiles[0]}, {"1"}, "", 4, 20);
    EXPECT_EQ(single.layout.width, 20 + 2 * 8);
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

} // namespace
