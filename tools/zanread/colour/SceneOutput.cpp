/*
 * Converts a decoded frame to a scene-referred colour space and packs it as half-float RGB with
 * labels that describe the new space. The SceneOutput constructor chooses between a small table of
 * built-in spaces and an OpenColorIO config, and settles the processor, the primaries where it can
 * find them and whether the space is linear. sceneReferredFrame then runs each row through that
 * processor and takes the labels from the same object. checkSceneOutput judges the options alone
 * and needs neither a frame nor a processor.
 */
#include "SceneOutput.h"

#include "DisplayTransform.h"
#include "FramePixels.h"
#include "OcioConfig.h"
#include "UsageError.h"

#include <Imath/half.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

namespace OCIO = OCIO_NAMESPACE;

// These names must match the ones sceneColourOf and describedPrimaries look up, because the output
// replaces the decode's values under them.
constexpr const char* kGammaAttribute = "RED/Decode/ImageGammaCurve";
constexpr const char* kColorSpaceAttribute = "RED/Decode/ImageColorSpace";
constexpr const char* kPixelTypeAttribute = "RED/Decode/VideoPixelType";
// The EXR attribute a compositing application reads a plate's space from.
constexpr const char* kSpaceNameAttribute = "colorspace";

// The spaces there are without a config: ACES2065-1 to each.
struct BuiltinSpace
{
    const char* name;
    const Chromaticities* primaries;
    // The steps run in this order, starting from ACES2065-1. Linear Rec.709 first undoes
    // ACEScg_to_ACES2065-1 to reach ACEScg, then goes on from AP1 to Rec.709; ACES2065-1 itself
    // needs no step.
    std::vector<std::pair<const char*, bool>> styles; // each built-in, and whether inverted
};

const BuiltinSpace kBuiltinSpaces[] = {
    {"ACES2065-1", &kAcesAp0Primaries, {}},
    {"ACEScg", &kAcesAp1Primaries, {{"ACEScg_to_ACES2065-1", true}}},
    {"Linear Rec.709",
     &kRec709Primaries,
     {{"ACEScg_to_ACES2065-1", true}, {"UTILITY - ACES-AP1_to_LINEAR-REC709_BFD", false}}},
};

// Spaces a config's linear space may be, recognised by their matrix.
const Chromaticities* const kKnownPrimaries[] = {
    &kRec709Primaries,  &kRec2020Primaries, &kP3D65Primaries,
    &kAcesAp0Primaries, &kAcesAp1Primaries, &kRedWideGamutPrimaries,
};

using Vector3 = std::array<double, 3>;

Vector3 applied(const OCIO::ConstCPUProcessorRcPtr& processor, const Vector3& rgb)
{
    // The processor works on floats, so results carry float rounding even though the matrices are
    // doubles. The tolerances in matrixOf and near leave room for that.
    float pixel[3] = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                      static_cast<float>(rgb[2])};
    processor->applyRGB(pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

Vector3 times(const Matrix3& m, const Vector3& v)
{
    Vector3 r{};
    for (int i = 0; i < 3; ++i) {
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    return r;
}

// The processor's matrix when it is one (linear, no offset), measured on
// the unit vectors and checked on values inside and far above 1.
std::optional<Matrix3> matrixOf(const OCIO::ConstCPUProcessorRcPtr& processor)
{
    Matrix3 m{};
    for (int c = 0; c < 3; ++c) {
        // A linear map sends the unit vector of channel c to column c of its matrix, so three
        // probes give all nine entries.
        Vector3 unit{};
        unit[c] = 1.0;
        const Vector3 column = applied(processor, unit);
        for (int r = 0; r < 3; ++r) {
            m[r][c] = column[r];
        }
    }
    // Unit vectors alone would take a pure 2.2 power for the identity, since it keeps 0 and 1; at
    // 0.18 it gives about 0.023 and is caught. Zero exposes an offset, the large values a clamp or
    // shoulder above 1, and the negative one a clamp at 0.
    for (const Vector3& probe : {Vector3{0, 0, 0}, Vector3{0.18, 0.02, 0.6},
                                 Vector3{12.0, 3.5, 40.0}, Vector3{-0.05, 0.3, 0.001}}) {
        const Vector3 got = applied(processor, probe), expected = times(m, probe);
        for (int i = 0; i < 3; ++i) {
            // The tolerance grows with the value: 1e-4 near zero, about 0.0041 at 40. The test is
            // written as a negated <= so that a NaN, which fails every comparison, also counts as
            // a mismatch.
            if (!(std::abs(got[i] - expected[i]) <= 1e-4 * (1.0 + std::abs(expected[i])))) {
                return std::nullopt;
            }
        }
    }
    return m;
}

std::array<double, 2> xyOf(const Vector3& xyz)
{
    // Dividing by the sum removes the scale, so XYZ of 2, 4, 4 gives xy 0.2, 0.4. The sum must not
    // be zero.
    const double sum = xyz[0] + xyz[1] + xyz[2];
    return {xyz[0] / sum, xyz[1] / sum};
}

bool near(const Matrix3& a, const Matrix3& b)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(a[r][c] - b[r][c]) > 2e-4) {
                return false;
            }
        }
    }
    return true;
}

// The primaries of the space that ACES2065-1 reaches by toSpace (linear RGB
// = toSpace * ACES): its RGB to CIE XYZ, in the ACES white's frame, is
// AP0's RGB to XYZ times toSpace's inverse.
Chromaticities primariesOf(const Matrix3& toSpace)
{
    const Chromaticities& ap0 = kAcesAp0Primaries;
    const Matrix3 toXyz = multiply(rgbToXyz(ap0), inverse(toSpace));
    for (const Chromaticities* known : kKnownPrimaries) {
        // toXyz is relative to the ACES white, so each known set is adapted from its own white to
        // that one before comparing. Without this a D65 space such as Rec.709 would not match.
        const Matrix3 adapted = multiply(
            bradford(known->whiteX, known->whiteY, ap0.whiteX, ap0.whiteY), rgbToXyz(*known));
        if (near(toXyz, adapted)) {
            // Returns the published numbers with the set's own white, for Rec.709 0.3127, 0.3290,
            // rather than the measured values with their rounding.
            return *known;
        }
    }
    // For an unlisted space, the columns of toXyz are the XYZ of its red, green and blue, and RGB
    // 1, 1, 1 gives its white. These stay relative to the ACES white, without adaptation back to
    // another one.
    const auto column = [&](int c) { return xyOf({toXyz[0][c], toXyz[1][c], toXyz[2][c]}); };
    const auto red = column(0), green = column(1), blue = column(2);
    const auto white = xyOf(times(toXyz, {1, 1, 1}));
    return {red[0], red[1], green[0], green[1], blue[0], blue[1], white[0], white[1]};
}

void toHalf(const float* values, std::size_t count, unsigned char* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Values beyond the half range become infinity. The bits are copied bytewise because out
        // is a plain byte buffer, which must hold two bytes for each value.
        const std::uint16_t bits = Imath::half(values[i]).bits();
        std::memcpy(out + i * 2, &bits, 2);
    }
}

} // namespace

SceneOutput::SceneOutput(const ZanFB::FrameBuffer& frame, const ColourChoice& choice)
    : m_name(choice.toColorspace)
{
    const std::string configPath = configFrom(choice.config);
    if (configPath.empty()) {
        if (!choice.colorspace.empty()) {
            throw UsageError("--colorspace names a space of an OpenColorIO config: give "
                             "--ocio-config FILE or set OCIO");
        }
        std::vector<std::string> names;
        for (const BuiltinSpace& space : kBuiltinSpaces) {
            names.emplace_back(space.name);
        }
        checkName(m_name, names, "colour space", " without a config");
        const BuiltinSpace* space = nullptr;
        for (const BuiltinSpace& candidate : kBuiltinSpaces) {
            // checkName has just thrown for a name outside this same table, so the loop is sure to
            // find an entry and space is not null below.
            space = m_name == candidate.name ? &candidate : space;
        }
        // A group applies its transforms in the order they are appended: first the frame's samples
        // to ACES2065-1, then the steps from there to the chosen space.
        auto group = OCIO::GroupTransform::Create();
        group->appendTransform(sceneColourOf(frame).toAces);
        for (const auto& [style, inverted] : space->styles) {
            OCIO::TransformRcPtr step = builtinTransform(style);
            if (inverted) {
                step->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
            }
            group->appendTransform(step);
        }
        // A raw config is enough here, because the group holds only built-ins, curves and matrices
        // and refers to no colour space by name.
        m_processor = cpuProcessor(OCIO::Config::CreateRaw(), group);
        m_primaries = *space->primaries;
        m_linear = true;
        return;
    }

    try {
        const OCIO::ConstConfigRcPtr config = OCIO::Config::CreateFromFile(configPath.c_str());
        const std::vector<std::string> spaces = spaceNames(config);
        // Checking against the list first means that target exists when it is dereferenced below,
        // and that a role name is refused unless a space also bears it.
        checkName(m_name, spaces, "colour space");
        const OCIO::ConstColorSpaceRcPtr target = config->getColorSpace(m_name.c_str());
        if (target->isData() || target->getReferenceSpaceType() != OCIO::REFERENCE_SPACE_SCENE) {
            throw UsageError("--to-colorspace takes a scene-referred colour space, and '" + m_name +
                             "' is " +
                             (target->isData() ? "data" : "display-referred: give --display") +
                             " (" + configPath + ")");
        }
        const std::string aces = acesInterchangeSpace(config, configPath);
        auto group = OCIO::GroupTransform::Create();
        // A space named by the user replaces the frame's own labels entirely, and the config
        // converts straight from it. Otherwise the labels bring the samples to ACES2065-1 and the
        // config takes them on from there.
        if (!choice.colorspace.empty()) {
            checkName(choice.colorspace, spaces, "colour space");
            group->appendTransform(colourSpaceTransform(choice.colorspace, m_name));
        } else {
            group->appendTransform(sceneColourOf(frame).toAces);
            group->appendTransform(colourSpaceTransform(aces, m_name));
        }
        m_processor = cpuProcessor(config, group);
        // The step from ACES to the target is measured alone, not the whole group: the group may
        // also undo the frame's curve, and a log frame would then make a linear target look
        // non-linear.
        if (const auto matrix =
                matrixOf(cpuProcessor(config, colourSpaceTransform(aces, m_name)))) {
            m_primaries = primariesOf(*matrix);
            m_linear = true;
        }
    } catch (const OCIO::Exception& error) {
        // Rethrown with the config's path, so that the message says which file OpenColorIO
        // objected to.
        throw std::runtime_error("OpenColorIO config " + configPath + ": " + error.what());
    }
}

void SceneOutput::apply(float* rgb, std::size_t pixels) const
{
    applyProcessor(m_processor, rgb, pixels);
}

std::unique_ptr<ZanFB::FrameBuffer> sceneReferredFrame(const ZanFB::FrameBuffer& frame,
                                                       const SceneOutput& output)
{
    const FramePixels pixels(frame);
    auto out = std::make_unique<ZanFB::FrameBuffer>();
    // Three half channels make six bytes a pixel, the layout that toHalf writes below.
    out->restructure(pixels.width(), pixels.height(), 0, 3, ZanFB::FrameBuffer::HALF, nullptr,
                     nullptr, ZanFB::FrameBuffer::TOPLEFT, true, 0, 0, nullptr, true);
    const std::size_t rowSamples = static_cast<std::size_t>(pixels.width()) * 3;
    // One float row is reused for every line, so the full image is held in floats at no time.
    std::vector<float> row(rowSamples);
    for (int y = 0; y < pixels.height(); ++y) {
        pixels.rowFloat(y, row.data());
        output.apply(row.data(), static_cast<std::size_t>(pixels.width()));
        // Rows are placed by rowBytes rather than by width times six, so any padding at the end of
        // a row is respected.
        toHalf(row.data(), rowSamples, out->pixels() + out->rowBytes() * y);
    }
    // The source attributes are copied first, as text whatever their type, so that the labels set
    // below have the last word over the decode's.
    for (const auto& attribute : frame.attributes()) {
        out->newAttribute<std::string>(attribute->name(), attribute->valueAsString());
    }
    out->attribute<std::string>(kSpaceNameAttribute) = output.name();
    out->attribute<std::string>(kPixelTypeAttribute) = "PixelType_HalfFloat_RGB_Interleaved";
    out->attribute<std::string>(kColorSpaceAttribute) = "scene-referred";
    // ImageGammaLinear is the spelling that sceneColourOf knows, so a linear result read back with
    // this attribute is taken as linear.
    out->attribute<std::string>(kGammaAttribute) =
        output.isLinear() ? "ImageGammaLinear" : "scene-referred";
    // White goes first here, the order in which describedPrimaries reads them back, while
    // Chromaticities keeps it last. A space without known primaries leaves them unset.
    if (const auto& p = output.primaries()) {
        out->setPrimaries(p->whiteX, p->whiteY, p->redX, p->redY, p->greenX, p->greenY, p->blueX,
                          p->blueY);
    }
    return out;
}

void checkSceneOutput(const ColourChoice& colour, ImageFormat format, const std::string& path)
{
    if (!colour.namesSceneOutput()) {
        return;
    }
    // Conflicting options are reported before the file format, so a command with both mistakes
    // hears about the options first.
    if (colour.namesOutput()) {
        throw UsageError("--to-colorspace writes scene-referred images and --display or --view "
                         "display-referred ones: give one or the other");
    }
    if (format != ImageFormat::Exr) {
        throw UsageError("--to-colorspace writes unclamped half floats, which only OpenEXR "
                         "holds: write .exr, not " +
                         path);
    }
}

} // namespace zanread
