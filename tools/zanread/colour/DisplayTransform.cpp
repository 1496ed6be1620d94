#include "DisplayTransform.h"

#include "OcioConfig.h"
#include "UsageError.h"
#include "VideoLut.h"

#include <Imath/half.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

namespace OCIO = OCIO_NAMESPACE;

struct BuiltinDisplay
{
    // The user's --display text is matched against this, and error messages list it. The
    // constructor also spells two of these names as its defaults, so a rename has to be made there
    // as well.
    const char* name;
    const char* style; // CIE XYZ D65 to the display's code values
    const Chromaticities* primaries;
    DisplayEncoding encoding;
};

const BuiltinDisplay kDisplays[] = {
    {"sRGB", "DISPLAY - CIE-XYZ-D65_to_sRGB", &kRec709Primaries, DisplayEncoding::Srgb},
    {"Rec.1886 Rec.709", "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709", &kRec709Primaries,
     DisplayEncoding::Bt1886},
    {"Rec.1886 Rec.2020", "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.2020", &kRec2020Primaries,
     DisplayEncoding::Bt1886},
};

struct BuiltinView
{
    const char* name;
    const char* style; // ACES2065-1 to CIE XYZ D65
};

// The first entry is the default view.
const BuiltinView kViews[] = {
    {"ACES 1.0 SDR-video", "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0"},
};

// The built-in display and view a choice names, its defaults for what it
// leaves out. Throws UsageError for a name the built-in chain does not know.
std::pair<const BuiltinDisplay*, const BuiltinView*> builtinChoice(const ColourChoice& choice,
                                                                   DisplayUse use)
{
    std::vector<std::string> displays, views;
    for (const BuiltinDisplay& display : kDisplays) {
        displays.emplace_back(display.name);
    }
    for (const BuiltinView& view : kViews) {
        views.emplace_back(view.name);
    }
    const std::string display = !choice.display.empty()    ? choice.display
                                : use == DisplayUse::Video ? "Rec.1886 Rec.709"
                                                           : "sRGB";
    const std::string view = choice.view.empty() ? kViews[0].name : choice.view;
    checkName(display, displays, "display");
    checkName(view, views, "view");
    return {&kDisplays[std::find(displays.begin(), displays.end(), display) - displays.begin()],
            &kViews[std::find(views.begin(), views.end(), view) - views.begin()]};
}

DisplayDescription describedAs(const BuiltinDisplay& display, const BuiltinView& view)
{
    return {display.name, view.name, *display.primaries, display.encoding};
}

std::vector<std::string> listed(int count, const std::function<const char*(int)>& name)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.emplace_back(name(i));
    }
    return names;
}

// The output transform as a 3D LUT on an ACEScct shaper, sampled from the
// exact processor: for movies, where OpenColorIO's ACES output transform
// evaluated per pixel would cost more than the decode (0.8 s a 2K frame on
// one core). The shaper's log spacing puts the grid's points where the
// display curve bends; ACEScct 1.0 is scene-linear 222.9, far past where
// any SDR display saturates.
constexpr unsigned long kLutSize = VideoLut::kSize;

// The processors in turn on interleaved RGB, in blocks on every core: the
// exact output transform takes tens of milliseconds over the grid, which
// every frame of a movie waits for. Blocks of a power of two keep
// OpenColorIO's own runs of pixels where one call over them all has them,
// so the values are the same.
void applyOnEveryCore(std::initializer_list<OCIO::ConstCPUProcessorRcPtr> processors, float* rgb,
                      std::size_t pixels)
{
    constexpr std::size_t kBlock = 4096;
    tbb::parallel_for(std::size_t(0), (pixels + kBlock - 1) / kBlock, [&](std::size_t block) {
        const std::size_t count = std::min(kBlock, pixels - block * kBlock);
        for (const OCIO::ConstCPUProcessorRcPtr& processor : processors) {
            applyProcessor(processor, rgb + block * kBlock * 3, count);
        }
    });
}

// The LUT's samples, red slowest: (r * n + g) * n + b, three floats each.
std::vector<float> sampledGrid(const OCIO::ConstCPUProcessorRcPtr& exact,
                               const OCIO::ConstCPUProcessorRcPtr& fromLog)
{
    constexpr std::size_t n = kLutSize;
    std::vector<float> grid(n * n * n * 3);
    for (std::size_t r = 0, i = 0; r < n; ++r) {
        for (std::size_t g = 0; g < n; ++g) {
            for (std::size_t b = 0; b < n; ++b, i += 3) {
                grid[i] = static_cast<float>(r) / (n - 1);
                grid[i + 1] = static_cast<float>(g) / (n - 1);
                grid[i + 2] = static_cast<float>(b) / (n - 1);
            }
        }
    }
    applyOnEveryCore({fromLog, exact}, grid.data(), n * n * n);
    return grid;
}

// The tables of VideoLut.h for the grid, on the shaper toLog.
std::shared_ptr<const VideoLut> videoLutOf(std::vector<float> grid,
                                           const OCIO::ConstCPUProcessorRcPtr& toLog)
{
    auto lut = std::make_shared<VideoLut>();
    lut->grid.resize(grid.size() / 3);
    for (std::size_t i = 0; i < lut->grid.size(); ++i) {
        lut->grid[i] = VideoLut::Point{grid[3 * i], grid[3 * i + 1], grid[3 * i + 2], 0.0f};
    }
    lut->place.resize(65536 * 3);
    for (std::size_t bits = 0; bits < 65536; ++bits) {
        Imath::half value;
        value.setBits(static_cast<std::uint16_t>(bits));
        std::fill_n(&lut->place[bits * 3], 3, static_cast<float>(value));
    }
    applyOnEveryCore({toLog}, lut->place.data(), 65536);
    for (std::size_t bits = 0; bits < 65536; ++bits) {
        // The shaper acts on each channel alike: its first channel is kept.
        // OpenColorIO clamps a LUT's input to its domain; NaN goes to 0.
        const float shaped = lut->place[bits * 3];
        const float clamped = shaped > 0.0f ? std::min(shaped, 1.0f) : 0.0f;
        lut->place[bits] = clamped * (kLutSize - 1);
    }
    lut->place.resize(65536);
    return lut;
}

// The exact processor baked; tables, when given, get the same LUT for
// halfToDisplayCodes.
OCIO::ConstCPUProcessorRcPtr bakedProcessor(const OCIO::ConstCPUProcessorRcPtr& exact,
                                            std::shared_ptr<const VideoLut>* tables)
{
    const OCIO::ConstConfigRcPtr raw = OCIO::Config::CreateRaw();
    OCIO::TransformRcPtr toLog = builtinTransform("CURVE - ACEScct-LOG_to_LINEAR");
    const OCIO::ConstCPUProcessorRcPtr fromLog = raw->getProcessor(toLog)->getDefaultCPUProcessor();
    toLog->setDirection(OCIO::TRANSFORM_DIR_INVERSE);

    constexpr std::size_t n = kLutSize;
    std::vector<float> grid = sampledGrid(exact, fromLog);
    auto lut = OCIO::Lut3DTransform::Create(kLutSize);
    lut->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    for (std::size_t r = 0, i = 0; r < n; ++r) {
        for (std::size_t g = 0; g < n; ++g) {
            for (std::size_t b = 0; b < n; ++b, i += 3) {
                lut->setValue(r, g, b, grid[i], grid[i + 1], grid[i + 2]);
            }
        }
    }
    auto baked = OCIO::GroupTransform::Create();
    baked->appendTransform(toLog);
    baked->appendTransform(lut);
    if (tables != nullptr) {
        *tables = videoLutOf(std::move(grid), raw->getProcessor(toLog)->getDefaultCPUProcessor());
    }
    return raw->getProcessor(baked)->getDefaultCPUProcessor();
}

} // namespace

std::string configFrom(const std::string& given)
{
    if (!given.empty()) {
        return given;
    }
    // getenv gives null for an unset variable, which must not reach std::string. Unset and empty
    // both end as an empty path, and so in the built-in chain.
    const char* environment = std::getenv("OCIO");
    return environment != nullptr ? environment : "";
}

std::optional<DisplayDescription> builtinOutput(const ColourChoice& choice, DisplayUse use)
{
    if (!configFrom(choice.config).empty()) {
        return std::nullopt;
    }
    const auto [display, view] = builtinChoice(choice, use);
    return describedAs(*display, *view);
}

DisplayTransform::DisplayTransform(const ZanFB::FrameBuffer& frame, const ColourChoice& choice,
                                   DisplayUse use)
{
    const std::string configPath = configFrom(choice.config);
    if (configPath.empty()) {
        if (!choice.colorspace.empty()) {
            throw UsageError("--colorspace names a space of an OpenColorIO config: give "
                             "--ocio-config FILE or set OCIO");
        }
        const auto [chosenDisplay, chosenView] = builtinChoice(choice, use);
        const BuiltinDisplay& display = *chosenDisplay;
        const BuiltinView& view = *chosenView;
        m_output = describedAs(display, view);

        const OCIO::ConstConfigRcPtr raw = OCIO::Config::CreateRaw();
        auto output = OCIO::GroupTransform::Create();
        output->appendTransform(builtinTransform(view.style));
        output->appendTransform(builtinTransform(display.style));
        m_toLinear = cpuProcessor(raw, sceneColourOf(frame).toAces);
        m_toDisplay = cpuProcessor(raw, output);
        if (use == DisplayUse::Video) {
            m_toDisplay = bakedProcessor(m_toDisplay, m_toLinear->isNoOp() ? &m_videoLut : nullptr);
        }
        return;
    }

    try {
        const OCIO::ConstConfigRcPtr config = OCIO::Config::CreateFromFile(configPath.c_str());
        const std::vector<std::string> spaces = spaceNames(config);
        const std::vector<std::string> displays =
            listed(config->getNumDisplays(), [&](int i) { return config->getDisplay(i); });
        m_output.display = choice.display.empty() ? config->getDefaultDisplay() : choice.display;
        checkName(m_output.display, displays, "display");
        const char* display = m_output.display.c_str();
        m_output.view = choice.view.empty() ? config->getDefaultView(display) : choice.view;
        checkName(m_output.view,
                  listed(config->getNumViews(display),
                         [&](int i) { return config->getView(display, i); }),
                  "view", " of display '" + m_output.display + "'");

        std::string linear = spaceForRole(config, OCIO::ROLE_SCENE_LINEAR);
        auto toLinear = OCIO::GroupTransform::Create();
        if (!choice.colorspace.empty()) {
            checkName(choice.colorspace, spaces, "colour space");
            if (linear.empty()) {
                linear = choice.colorspace;
            }
            toLinear->appendTransform(colourSpaceTransform(choice.colorspace, linear));
        } else {
            const std::string aces = acesInterchangeSpace(config, configPath);
            if (linear.empty()) {
                linear = aces;
            }
            toLinear->appendTransform(sceneColourOf(frame).toAces);
            toLinear->appendTransform(colourSpaceTransform(aces, linear));
        }
        auto toDisplay = OCIO::DisplayViewTransform::Create();
        toDisplay->setSrc(linear.c_str());
        toDisplay->setDisplay(display);
        toDisplay->setView(m_output.view.c_str());
        m_toLinear = cpuProcessor(config, toLinear);
        m_toDisplay = cpuProcessor(config, toDisplay);
        if (use == DisplayUse::Video) {
            m_toDisplay = bakedProcessor(m_toDisplay, m_toLinear->isNoOp() ? &m_videoLut : nullptr);
        }
    } catch (const OCIO::Exception& error) {
        throw std::runtime_error("OpenColorIO config " + configPath + ": " + error.what());
    }
}

DisplayTransform DisplayTransform::forFrame(const ZanFB::FrameBuffer& frame)
{
    // The choice is empty, but configFrom still reads OCIO, so a config set in the environment
    // applies here too.
    return DisplayTransform(frame, ColourChoice{}, DisplayUse::Picture);
}

void DisplayTransform::toSceneLinear(float* rgb, std::size_t pixels) const
{
    applyProcessor(m_toLinear, rgb, pixels);
}

void DisplayTransform::toDisplay(float* rgb, std::size_t pixels) const
{
    applyProcessor(m_toDisplay, rgb, pixels);
}

void DisplayTransform::halfToDisplayCodes(const std::uint16_t* halfRgb, std::size_t pixels,
                                          std::uint16_t* codes) const
{
    m_videoLut->toCodes(halfRgb, pixels, codes);
}

std::uint16_t displayCode(float value, int largest)
{
    // With largest 255, 0.5 gives 127.5, which lround takes to 128. NaN fails the comparison and
    // becomes 0. largest must not exceed 65535, the most the return type holds.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f; // NaN too
    return static_cast<std::uint16_t>(std::lround(clamped * static_cast<float>(largest)));
}

} // namespace zanread
