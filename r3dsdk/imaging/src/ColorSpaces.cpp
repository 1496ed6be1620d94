/*
 * Maps integer colour-space ids to fixed sets of white and primary chromaticities, through one
 * constant table that a single linear search reads. Every lookup by id goes through that search,
 * and the results are pointers or references into static constants, so callers own nothing and
 * threads need no lock. Two ids are special: camera RGB is known but has no primaries, while the
 * ACES AP0 id has primaries but is not reported as known.
 */
#include "r3dimaging/ColorSpaces.h"

#include <R3DSDK.h>

#include <algorithm>
#include <iterator>

namespace r3dimaging {

namespace {

// Order: white, red, green, blue. The RED camera gamuts carry their own white
// near the ACES one; each row is used exactly as published.
constexpr Chromaticities kRec709{0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06};
constexpr Chromaticities kAdobe1998{0.3127, 0.329, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
constexpr Chromaticities kRec2020{0.3127, 0.329, 0.708, 0.292, 0.17, 0.797, 0.131, 0.046};
constexpr Chromaticities kRedColor{0.3216833,  0.33767346, 0.699747,   0.32904693,
                                   0.30426404, 0.62364113, 0.13491397, 0.03471744};
constexpr Chromaticities kRedColor2{0.3216833,  0.33767346, 0.8786825,   0.32496402,
                                    0.30088872, 0.67905474, 0.095398694, -0.029379327};
// This white differs from kRedColor's in the last digits. rgbToRgb compares whites exactly, so a
// conversion between the two still goes through a Bradford step, very close to identity.
constexpr Chromaticities kRedColor3{0.3216832, 0.3376736,  0.70118105, 0.32901415,
                                    0.3006003, 0.68378884, 0.10815445, -0.008688176};
constexpr Chromaticities kRedColor4{0.3216833, 0.33767346, 0.7011806,  0.3290137,
                                    0.3006004, 0.68378884, 0.14533195, 0.051616803};
constexpr Chromaticities kDragonColor{0.3216832,  0.3376733, 0.75304425,  0.32783058,
                                      0.29957023, 0.7006993, 0.079642065, -0.05493795};
constexpr Chromaticities kDragonColor2{0.3216832, 0.3376736, 0.7530445,  0.32783103,
                                       0.2995705, 0.7006994, 0.14501159, 0.051097125};
// A green y above 1 and a negative blue y are usable, since xyToXyz only divides by y and needs it
// to be non-zero. The white equals kRec709's exactly, so conversions between the two skip
// adaptation.
constexpr Chromaticities kRedWideGamut{0.3127,   0.3290,   0.780308, 0.304253,
                                       0.121595, 1.493994, 0.095612, -0.084589};
// SMPTE RP 431-2 (DCI-P3, its own white), the same primaries on D65, and
// ROMM RGB (ProPhoto, ISO 22028-2) on D50.
constexpr Chromaticities kDciP3{0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
constexpr Chromaticities kP3D65{0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
constexpr Chromaticities kProPhoto{0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001};
constexpr Chromaticities kAcesAp0{0.32168, 0.33767, 0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.077};

struct SpaceEntry
{
    int id;
    const Chromaticities* primaries; // null: camera RGB, no conversion
};

// Entries are found by id, so their order carries no meaning, but a repeated id would hide the
// later entry. Ids that share a pointer, such as Rec709, REDspace and sRGB, have the same
// primaries and get the same matrices.
constexpr SpaceEntry kSpaces[] = {
    {R3DSDK::ImageColorCameraRGB, nullptr},
    {R3DSDK::ImageColorRec709, &kRec709},
    {R3DSDK::ImageColorREDspace, &kRec709},
    {R3DSDK::ImageColorREDcolor, &kRedColor},
    {R3DSDK::ImageColorSRGB, &kRec709},
    {R3DSDK::ImageColorAdobe1998, &kAdobe1998},
    {R3DSDK::ImageColorREDcolor2, &kRedColor2},
    {R3DSDK::ImageColorREDcolor3, &kRedColor3},
    {R3DSDK::ImageColorDRAGONcolor, &kDragonColor},
    {R3DSDK::ImageColorREDcolor4, &kRedColor4},
    {R3DSDK::ImageColorDRAGONcolor2, &kDragonColor2},
    {R3DSDK::ImageColorRec2020, &kRec2020},
    {R3DSDK::ImageColorREDWideGamutRGB, &kRedWideGamut},
    {R3DSDK::ImageColorDCIP3, &kDciP3},
    {R3DSDK::ImageColorProPhotoRGB, &kProPhoto},
    {kColorDciP3D65, &kP3D65},
    {kAcesAp0Id, &kAcesAp0},
};

const SpaceEntry* find(int id)
{
    const auto it = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                                 [id](const SpaceEntry& e) { return e.id == id; });
    return it == std::end(kSpaces) ? nullptr : &*it;
}

} // namespace

// Null has two meanings here: an unknown id, or camera RGB, which needs no conversion.
// isKnownColorSpace tells them apart.
const Chromaticities* chromaticitiesOf(int colorSpace)
{
    const SpaceEntry* e = find(colorSpace);
    return e ? e->primaries : nullptr;
}

const Chromaticities& acesAp0()
{
    return kAcesAp0;
}

const Chromaticities& redWideGamutRgb()
{
    return kRedWideGamut;
}

bool isKnownColorSpace(int colorSpace)
{
    // The AP0 id is refused although chromaticitiesOf resolves it. Testing the entry rather than
    // its primaries keeps camera RGB known.
    return colorSpace != kAcesAp0Id && find(colorSpace) != nullptr;
}

} // namespace r3dimaging
