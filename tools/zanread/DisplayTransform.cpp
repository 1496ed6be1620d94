/*
 * Converts a frame's pixel values to linear Rec. 709 light and from there to 8-bit sRGB codes.
 * forFrame works out the curve and primaries from the frame's metadata and passes them to the
 * constructor, which prepares a lookup table and a matrix once. toLinearRec709 then runs the
 * pixels through decode and the matrix, and displayCode tone-maps and encodes a single linear
 * value. Because the two steps are separate, a caller can average pixels in linear light between
 * them.
 */
#include "DisplayTransform.h"

#include <r3dimaging/TransferCurves.h>

#include <ZanFB/ColorSpace.h>

#include <algorithm>
#include <cmath>

namespace zanread {
namespace {

namespace CS = ZanFB::ColorSpace;

constexpr const char* kGammaAttribute = "RED/Decode/ImageGammaCurve";
constexpr const char* kColorSpaceAttribute = "RED/Decode/ImageColorSpace";
// The number of steps from 0 to 1. The table has one entry more, so that decode can read the entry
// after the last step.
constexpr int kTableSize = 4096;

// Curves and colour spaces are numbered separately: 8 is sRGB as a curve but REDcolor3 as a colour
// space, so a value from one table must not be looked up as the other.
struct NamedValue
{
    const char* name;
    int value;
};

// The decode's gamma-curve names and their SDK values.
const NamedValue kGammaNames[] = {
    {"ImageGammaLinear", 0},     {"ImageGammaRec709", 1},     {"ImageGammaREDspace", 2},
    {"ImageGammaREDlog", 3},     {"ImageGammaREDgamma", 7},   {"ImageGammaSRGB", 8},
    {"ImageGammaREDlogFilm", 9}, {"ImageGammaREDgamma2", 10}, {"ImageGammaREDgamma3", 11},
    {"ImageGammaREDgamma4", 12}, {"ImageGammaHDR2084", 14},   {"ImageGammaBT1886", 15},
    {"ImageGammaLog3G12", 16},   {"ImageGammaLog3G10", 18},
};

// The decode's colour-space names and their SDK values.
const NamedValue kColorSpaceNames[] = {
    {"ImageColorRec709", 1},          {"ImageColorREDspace", 2},
    {"ImageColorREDcolor", 3},        {"ImageColorSRGB", 4},
    {"ImageColorAdobe1998", 5},       {"ImageColorREDcolor2", 6},
    {"ImageColorREDcolor3", 8},       {"ImageColorDRAGONcolor", 9},
    {"ImageColorREDcolor4", 11},      {"ImageColorDRAGONcolor2", 12},
    {"ImageColorRec2020", 13},        {"ImageColorREDWideGamutRGB", 15},
    {"ACES", r3dimaging::kAcesAp0Id},
};

// Pairs one of the host library's names with an SDK value. The name is a function, called at
// lookup, so building the table does not read the library's strings.
struct HostName
{
    const std::string& (*name)();
    int value;
};

const HostName kTransferNames[] = {
    {CS::Linear, 0}, {CS::Rec709, 1}, {CS::RedLog, 3}, {CS::sRGB, 8}, {CS::RedLogFilm, 9},
};

const HostName kPrimaryNames[] = {
    {CS::ACES, r3dimaging::kAcesAp0Id},
    {CS::Rec709, 1},
    {CS::RedSpace, 2},
    {CS::RedColor, 3},
    {CS::sRGB, 4},
    {CS::AdobeRGB, 5},
    {CS::RedColor2, 6},
    {CS::RedColor3, 8},
    {CS::DragonColor, 9},
    {CS::RedColor4, 11},
    {CS::DragonColor2, 12},
    {CS::Rec2020, 13},
    {CS::RedWideGamut, 15},
};

template <class Table> std::optional<int> lookUpName(const Table& table, const std::string& name)
{
    for (const auto& entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template <class Table>
std::optional<int> lookUpHostName(const Table& table, const std::string& name)
{
    for (const auto& entry : table) {
        // A frame that states no name must not match anything, whatever the host's function
        // returns.
        if (!name.empty() && name == entry.name()) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// A missing attribute reads as empty text, which matches no entry in the two decode name tables.
std::string attributeText(const ZanFB::FrameBuffer& frame, const char* name)
{
    const ZanFB::FBAttribute* attribute = frame.findAttribute(name);
    return attribute ? attribute->valueAsString() : std::string();
}

// No id and an unknown id both give nullopt, which the constructor takes as "do not convert". The
// ACES id is handled apart from the ids that chromaticitiesOf answers.
std::optional<r3dimaging::Chromaticities> chromaticitiesById(std::optional<int> id)
{
    if (!id) {
        return std::nullopt;
    }
    if (*id == r3dimaging::kAcesAp0Id) {
        return r3dimaging::acesAp0();
    }
    if (const r3dimaging::Chromaticities* c = r3dimaging::chromaticitiesOf(*id)) {
        return *c;
    }
    return std::nullopt;
}

float srgbEncode(float linear)
{
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

} // namespace

// A curve that is not known is treated as linear instead of failing, and then no table is built.
// The matrix is filled only when primaries are given.
DisplayTransform::DisplayTransform(int gammaCurve,
                                   const std::optional<r3dimaging::Chromaticities>& primaries)
    : m_curve(gammaCurve), m_linear(gammaCurve == 0 || !r3dimaging::isKnownCurve(gammaCurve))
{
    if (!m_linear) {
        m_table.resize(kTableSize + 1);
        for (int i = 0; i <= kTableSize; ++i) {
            m_table[i] = static_cast<float>(
                r3dimaging::decodeCurve(m_curve, static_cast<double>(i) / kTableSize));
        }
    }
    if (primaries) {
        const r3dimaging::Chromaticities& rec709 = *r3dimaging::chromaticitiesOf(1);
        const r3dimaging::Matrix3 m = r3dimaging::rgbToRgb(*primaries, rec709);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m_matrix[r][c] = static_cast<float>(m.m[r][c]);
            }
        }
        m_convert = true;
    }
}

// The two searches run in different orders. For the curve, the decode's attribute comes before the
// frame's transfer function; for the primaries, explicit numbers come first, then the frame's
// colour-space name, then the decode's attribute.
DisplayTransform DisplayTransform::forFrame(const ZanFB::FrameBuffer& frame)
{
    std::optional<int> curve = lookUpName(kGammaNames, attributeText(frame, kGammaAttribute));
    if (!curve) {
        curve = lookUpHostName(kTransferNames, frame.transferFunction());
    }

    std::optional<r3dimaging::Chromaticities> primaries;
    const std::vector<float>& p = frame.primaries();
    // Any count other than eight is ignored, and the search goes on by name.
    if (p.size() == 8) {
        primaries = r3dimaging::Chromaticities{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    } else if (auto named = lookUpHostName(kPrimaryNames, frame.primaryColorSpace())) {
        primaries = chromaticitiesById(named);
    } else {
        primaries = chromaticitiesById(
            lookUpName(kColorSpaceNames, attributeText(frame, kColorSpaceAttribute)));
    }
    // With no curve found the values count as linear, and with no primaries they are taken to be
    // Rec. 709 already.
    return DisplayTransform(curve.value_or(0), primaries);
}

float DisplayTransform::decode(float encoded) const
{
    if (m_linear) {
        return encoded;
    }
    // Values outside the table are computed exactly. The negated test also sends NaN this way,
    // which must not reach the conversion to int below.
    if (!(encoded >= 0.0f && encoded <= 1.0f)) {
        return static_cast<float>(r3dimaging::decodeCurve(m_curve, encoded));
    }
    const float position = encoded * kTableSize;
    // An input of 1 gives position 4096, which is cut to 4095; t is then 1 and the result is the
    // table's last entry. An input of 0.5 gives entry 2048 with t at 0.
    const int i = std::min(static_cast<int>(position), kTableSize - 1);
    const float t = position - static_cast<float>(i);
    return m_table[i] + t * (m_table[i + 1] - m_table[i]);
}

void DisplayTransform::toLinearRec709(float* rgb, std::size_t pixels) const
{
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        // The conversion is in place, so all three channels are read before the first is
        // overwritten; each matrix row needs all of them.
        const float r = decode(rgb[0]);
        const float g = decode(rgb[1]);
        const float b = decode(rgb[2]);
        if (m_convert) {
            for (int row = 0; row < 3; ++row) {
                rgb[row] = m_matrix[row][0] * r + m_matrix[row][1] * g + m_matrix[row][2] * b;
            }
        } else {
            rgb[0] = r;
            rgb[1] = g;
            rgb[2] = b;
        }
    }
}

float DisplayTransform::toneMap(float linear)
{
    // Values up to the knee pass unchanged and higher ones bend smoothly towards 1 without a jump
    // in slope. An input of 1 gives t = 1 and so 0.8 + 0.2 / 2 = 0.9.
    constexpr float knee = 0.8f;
    if (!(linear > 0.0f)) {
        return 0.0f; // negative values and NaN
    }
    if (linear <= knee) {
        return linear;
    }
    // Infinity divided by infinity in the formula below would give NaN.
    if (std::isinf(linear)) {
        return 1.0f;
    }
    const float t = (linear - knee) / (1.0f - knee);
    return knee + (1.0f - knee) * t / (1.0f + t);
}

std::uint8_t DisplayTransform::displayCode(float linear)
{
    // A linear 1 is tone-mapped to 0.9, encoded to about 0.955 and rounded to code 243, so 255 is
    // left for much brighter values. The clamp keeps rounding errors within the byte's range.
    const float encoded = std::clamp(srgbEncode(toneMap(linear)), 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(encoded * 255.0f));
}

} // namespace zanread
