// Colour versions: what a clip says of them, and what a decode in each
// version applies, seen as pictures: a decode whose curve or colour space a
// version does not apply equals the decode of what it applies instead.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <r3dclip/ClipSpec.h>

#include <memory>
#include <string>

using namespace R3DSDK;
using namespace sdktest;

namespace {

// Writes small clips that differ in their recorded colour version and minimum, loads them back
// through the SDK and compares what they report and how they decode. Both tests get their clips
// from writeAndLoad. The second runs a table of settings pairs through decodeWith, which starts
// from the clip's defaults and overrides version, curve and space. Each pair is then decoded again
// in version 2 on the Legacy clip, as a control on the first comparison.
struct VersionedClip
{
    const char* name;
    int colorVersion, minColorVersion;
};

// The caller must have called startSdk, which this function does not do, and owns the returned
// clip. A failed load is reported with EXPECT, because ASSERT cannot be used in a function that
// returns a value, so the clip comes back even then.
std::unique_ptr<Clip> writeAndLoad(const VersionedClip& v)
{
    r3dclip::ClipSpec spec = fixtureSpec(Fixture::Tiny);
    spec.width = 64;
    spec.height = 32;
    spec.colorVersion = v.colorVersion;
    spec.minColorVersion = v.minColorVersion;
    const std::string path = scratchFile(v.name);
    r3dclip::writeClip(path, spec);
    auto clip = std::make_unique<Clip>(path.c_str());
    EXPECT_EQ(clip->Status(), LSClipLoaded) << v.name;
    return clip;
}

TEST(ColorVersions, ClipsSayTheirVersionsAndTheirDefaultSettingsCarryIt)
{
    startSdk();
    // In three of the four rows the default and the minimum differ, so an SDK that returned one
    // for the other would fail there.
    const VersionedClip clips[] = {
        {"legacy.r3d", 2, 1}, {"ipp2.r3d", 3, 1}, {"ipp2-only.r3d", 3, 3}, {"broadcast.r3d", 4, 2}};
    for (const VersionedClip& v : clips) {
        auto clip = writeAndLoad(v);
        EXPECT_EQ(clip->DefaultColorVersion(), v.colorVersion) << v.name;
        EXPECT_EQ(clip->MinimumColorVersion(), v.minColorVersion) << v.name;
        EXPECT_EQ(clip->MetadataItemAsInt("clip_default_color_version"), v.colorVersion);
        // A fresh settings object already holds ColorVersion3, so the rows of version 3 would pass
        // even if nothing were filled in. Those of versions 2 and 4 show that the clip's version
        // is carried over.
        ImageProcessingSettings settings;
        clip->GetDefaultImageProcessingSettings(settings);
        EXPECT_EQ(settings.Version, v.colorVersion) << v.name;
    }
    EXPECT_EQ(ImageProcessingSettings().Version, ColorVersion3);
}

// Each row: a decode asked for, and the decode it must equal on that clip.
TEST(ColorVersions, EachVersionAppliesWhatItKnowsAndTheClipsOwnForTheRest)
{
    startSdk();
    auto legacy = writeAndLoad({"rules-legacy.r3d", 2, 1});
    auto ipp2 = writeAndLoad({"rules-ipp2.r3d", 3, 1});
    auto ipp2Only = writeAndLoad({"rules-ipp2-only.r3d", 3, 3});
    auto broadcast = writeAndLoad({"rules-broadcast.r3d", 4, 1});
    // The version is a plain int so that the rows can ask for values such as 7, 0 and -3.
    // decodeWith casts it to ColorVersion.
    struct Settings
    {
        int version;
        ImageGammaCurve gamma;
        ImageColorSpace space;
    };
    // The clip pointers are borrowed from the unique_ptrs above, which have to outlive the table.
    struct Case
    {
        const char* what;
        const Clip* clip;
        Settings asked, same;
        bool differs; // asked is not what `same` gives on a Legacy decode either
    } cases[] = {
        {"IPP2 ignores a Legacy-only curve",
         ipp2.get(),
         {3, ImageGammaREDgamma4, ImageColorRec709},
         {3, ImageGammaLog3G10, ImageColorRec709},
         true},
        {"IPP2 ignores a Legacy-only colour space",
         ipp2.get(),
         {3, ImageGammaSRGB, ImageColorDRAGONcolor2},
         {3, ImageGammaSRGB, ImageColorREDWideGamutRGB},
         true},
        {"IPP2 decodes Rec709 as BT1886",
         ipp2.get(),
         {3, ImageGammaRec709, ImageColorRec709},
         {3, ImageGammaBT1886, ImageColorRec709},
         true},
        {"Legacy applies them all",
         ipp2.get(),
         {2, ImageGammaREDgamma4, ImageColorDRAGONcolor2},
         {2, ImageGammaREDgamma4, ImageColorDRAGONcolor2},
         false},
        {"a version below the minimum is raised to it",
         ipp2Only.get(),
         {2, ImageGammaREDlog, ImageColorREDcolor4},
         {3, ImageGammaLog3G10, ImageColorREDWideGamutRGB},
         true},
        {"version 1 renames",
         legacy.get(),
         {1, ImageGammaREDlogFilm, ImageColorRec2020},
         {2, ImageGammaREDlog, ImageColorREDspace},
         true},
        // On a display curve, where IPP2's tone map sets it apart from Legacy.
        {"Broadcast on another clip is IPP2",
         ipp2.get(),
         {4, ImageGammaBT1886, ImageColorRec2020},
         {3, ImageGammaBT1886, ImageColorRec2020},
         false},
        {"Broadcast keeps to its curves and spaces",
         broadcast.get(),
         {4, ImageGammaLog3G10, ImageColorREDWideGamutRGB},
         {4, ImageGammaBT1886, ImageColorRec709},
         true},
        // Not clipped to 1..4: version 7 would be Broadcast, so IPP2 here,
        // and 0 version 1.
        {"an invalid version is the clip's default: Legacy",
         legacy.get(),
         {7, ImageGammaREDgamma4, ImageColorRec709},
         {2, ImageGammaREDgamma4, ImageColorRec709},
         false},
        {"an invalid version is the clip's default: IPP2",
         ipp2.get(),
         {0, ImageGammaREDlogFilm, ImageColorRec2020},
         {3, ImageGammaREDlogFilm, ImageColorRec2020},
         false},
        {"an invalid version on a Broadcast clip decodes in Broadcast",
         broadcast.get(),
         {-3, ImageGammaLog3G10, ImageColorREDWideGamutRGB},
         {4, ImageGammaBT1886, ImageColorRec709},
         true},
    };
    // Everything the row does not name stays at the clip's defaults, so two decodes on one clip
    // can differ only by version, curve and space. A refused decode is recorded as a failure, but
    // its bytes are still returned and compared.
    auto decodeWith = [](const Clip& clip, const Settings& s) {
        ImageProcessingSettings settings;
        clip.GetDefaultImageProcessingSettings(settings);
        settings.Version = static_cast<ColorVersion>(s.version);
        settings.GammaCurve = s.gamma;
        settings.ColorSpace = s.space;
        DecodeRequest request;
        request.imageProcessing = &settings;
        const Decoded d = decode(clip, request);
        EXPECT_EQ(d.status, DSDecodeOK);
        return d.packed();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeWith(*c.clip, c.asked), decodeWith(*c.clip, c.same));
        // The rows would prove nothing if the two settings looked alike.
        Settings legacyAsked = c.asked;
        // With REDgamma4 against Log3G10, version 2 applies both curves, so the pictures must
        // differ, and their match in version 3 is down to the version. Where `differs` is false,
        // both sides name the same curve and space, so forcing version 2 on both must give equal
        // pictures.
        legacyAsked.version = 2;
        EXPECT_EQ(decodeWith(*legacy, legacyAsked) !=
                      decodeWith(*legacy, {2, c.same.gamma, c.same.space}),
                  c.differs);
    }
}

} // namespace
