// Where a decoded frame's samples stand in colour, as OpenColorIO
// transforms: the frame's own colour description (its transfer function,
// its primaries and the decode's "RED/Decode/..." attributes) becomes one
// transform from its samples to ACES2065-1, scene-linear light on the ACES
// AP0 primaries.
//
//   - The curve. The decode's "RED/Decode/ImageGammaCurve" attribute names
//     it when the frame has one: it also covers the curves without a host
//     name (Log3G10, HDR2084, ...) and says when a half-float decode is
//     scene-linear whatever the reader's label holds. Without it the host's
//     transfer-function name is used; with neither the samples count as
//     linear. Curves with a published formula are undone exactly (HLG's
//     inverse OETF, which OpenColorIO has no function for, through a fine
//     table of it); the REDspace and REDgamma curves, which have none, are
//     taken for what they are made for: a display's 2.4 gamma.
//   - The primaries. The frame's own when set; otherwise those of its
//     primary colour-space name or of its "RED/Decode/ImageColorSpace"
//     attribute (which alone names DCI-P3, P3-D65 and ProPhoto RGB).
//     Camera RGB has no published primaries and is taken as Rec.709, as it
//     is shown.
//   - Log3G10 and REDlogFilm on REDWideGamutRGB, and linear AP0, are
//     OpenColorIO's own built-ins. Anything else is the curve's inverse, a
//     matrix from the primaries to CIE XYZ (SMPTE RP 177), a Bradford
//     adaptation of its white to D65 and OpenColorIO's AP0 <-> XYZ D65
//     built-in.
#pragma once

#include <OpenColorIO/OpenColorIO.h>

#include <ZanFB/FrameBuffer.h>

#include <array>
#include <optional>
#include <string>

namespace zanread {

// CIE 1931 xy of red, green, blue and white.
struct Chromaticities
{
    double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;

    // Exactly equal, as the same published set or the same label read twice.
    bool operator==(const Chromaticities& other) const
    {
        return redX == other.redX && redY == other.redY && greenX == other.greenX &&
               greenY == other.greenY && blueX == other.blueX && blueY == other.blueY &&
               whiteX == other.whiteX && whiteY == other.whiteY;
    }
};

extern const Chromaticities kRec709Primaries;
extern const Chromaticities kRec2020Primaries;
extern const Chromaticities kAcesAp0Primaries;
extern const Chromaticities kRedWideGamutPrimaries;
extern const Chromaticities kAcesAp1Primaries;
extern const Chromaticities kP3D65Primaries;

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Matrix3 inverse(const Matrix3& m);

// Linear RGB on these primaries to CIE XYZ with the primaries' own white
// at Y = 1.
Matrix3 rgbToXyz(const Chromaticities& primaries);
// CIE XYZ of white from to XYZ of white to (xy), by the Bradford cone matrix.
Matrix3 bradford(double fromX, double fromY, double toX, double toY);

struct SceneColour
{
    std::string curve; // "Log3G10", "Linear", ...
    std::optional<Chromaticities> primaries;
    std::string builtin;                   // the OpenColorIO built-in used, if any
    OCIO_NAMESPACE::TransformRcPtr toAces; // a fresh transform, free to add to a group
};

SceneColour sceneColourOf(const ZanFB::FrameBuffer& frame);

// The primaries the frame's description names: its own when set, else
// those of its primary colour-space name or its "RED/Decode/ImageColorSpace"
// attribute (REDWideGamutRGB, whose primaries the reader leaves unset, and
// the spaces only that attribute names). None for camera RGB, which has no
// published primaries.
std::optional<Chromaticities> describedPrimaries(const ZanFB::FrameBuffer& frame);

// Whether the two frames' labels take them to ACES alike: the same curve
// and primaries, so that a transform made for one serves the other.
bool sameSceneColour(const ZanFB::FrameBuffer& a, const ZanFB::FrameBuffer& b);

} // namespace zanread
