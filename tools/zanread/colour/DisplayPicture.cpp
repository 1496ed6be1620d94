/*
 * Turns a decoded frame into display codes and writes stills in the colour the user chose. Rows go
 * through displayRow, which picks between the half-float table and the float path; displayPicture
 * collects them in one buffer, and DisplayRows hands them out one at a time. displayReferredFrame
 * converts that buffer to the file format's sample type and labels it with the display's encoding
 * and primaries. writeImageAs decides between scene-referred, as-decoded and display-referred
 * output, and checkStillColour refuses options the as-decoded case would ignore.
 */
#include "DisplayPicture.h"

#include "FramePixels.h"
#include "SceneOutput.h"
#include "UsageError.h"

#include <ZanFB/ColorSpace.h>

#include <Imath/half.h>

#include <cstring>

namespace zanread {
namespace {

constexpr const char* kGammaAttribute = "RED/Decode/ImageGammaCurve";
constexpr const char* kColorSpaceAttribute = "RED/Decode/ImageColorSpace";
constexpr const char* kPixelTypeAttribute = "RED/Decode/VideoPixelType";

// How a display-referred file names its encoding: the decode's names, so
// that every writer reads it as it reads a decode to the same curve.
struct EncodingLabel
{
    DisplayEncoding encoding;
    const std::string& (*transferFunction)();
    const char* gammaCurve;
};

// DisplayEncoding::Other has no row, so a config's display keeps the general gamma name
// "display-referred" and gets no transfer function here.
const EncodingLabel kEncodingLabels[] = {
    {DisplayEncoding::Srgb, ZanFB::ColorSpace::sRGB, "ImageGammaSRGB"},
    {DisplayEncoding::Bt1886, ZanFB::ColorSpace::Rec709, "ImageGammaBT1886"},
};

void toHalf(const std::uint16_t* codes, std::size_t count, unsigned char* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t bits = Imath::half(static_cast<float>(codes[i]) / 65535.0f).bits();
        // Copying the bytes avoids needing out to be aligned for 16-bit values.
        std::memcpy(out + i * 2, &bits, 2);
    }
}

void toEightBit(const std::uint16_t* codes, std::size_t count, unsigned char* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Rounds to the nearest 8-bit code, 257 being 65535 / 255: 128 gives 256 / 257 = 0, 129
        // gives 1 and 65535 gives 255. The sum is an int, so adding 128 to 65535 does not wrap.
        out[i] = static_cast<unsigned char>((codes[i] + 128) / 257);
    }
}

void asSixteenBit(const std::uint16_t* codes, std::size_t count, unsigned char* out)
{
    std::memcpy(out, codes, count * 2);
}

// The samples a display-referred file gets, converted from 16-bit codes, and
// the pixel type they are labelled with.
struct PictureSamples
{
    ImageFormat format;
    ZanFB::FrameBuffer::DataType type;
    const char* pixelType;
    // count is in samples, three to a pixel, and out must hold count times the size of one sample
    // of type.
    void (*convert)(const std::uint16_t* codes, std::size_t count, unsigned char* out);
};

const PictureSamples kPictureSamples[] = {
    {ImageFormat::Exr, ZanFB::FrameBuffer::HALF, "PixelType_HalfFloat_RGB_Interleaved", toHalf},
    {ImageFormat::Jpeg, ZanFB::FrameBuffer::UCHAR, "PixelType_8Bit_BGR_Interleaved", toEightBit},
};
// Every other format's.
const PictureSamples kSixteenBitSamples = {ImageFormat::Png, ZanFB::FrameBuffer::USHORT,
                                           "PixelType_16Bit_RGB_Interleaved", asSixteenBit};

// The fallback's own format field is not compared, so it serves any format without a row in the
// table.
const PictureSamples& samplesFor(ImageFormat format)
{
    for (const PictureSamples& samples : kPictureSamples) {
        if (samples.format == format) {
            return samples;
        }
    }
    return kSixteenBitSamples;
}

} // namespace

DisplayPicture displayPicture(const ZanFB::FrameBuffer& frame, const DisplayTransform& display)
{
    DisplayPicture picture;
    displayPicture(frame, display, picture);
    return picture;
}

namespace {

// Row y of the frame as display codes into out (width x 3); scene holds
// width x 3 floats for frames that are not taken as half samples.
void displayRow(const FramePixels& pixels, const DisplayTransform& display, int y, float* scene,
                std::uint16_t* out)
{
    const auto width = static_cast<std::size_t>(pixels.width());
    // Row 0 answers for the whole frame. Callers size scene by this same test, so the two must
    // change together: were scene left empty and the float path taken, rowFloat would have no room
    // to write to.
    if (display.takesHalfSamples() && pixels.interleavedHalfRow(0) != nullptr) {
        display.halfToDisplayCodes(pixels.interleavedHalfRow(y), width, out);
        return;
    }
    // The order matters: toDisplay expects scene-linear values. Neither step clamps, so
    // displayCode does it at the end: 1.2 becomes 65535, and a negative value or NaN becomes 0.
    pixels.rowFloat(y, scene);
    display.toSceneLinear(scene, width);
    display.toDisplay(scene, width);
    for (std::size_t i = 0; i < width * 3; ++i) {
        out[i] = displayCode(scene[i], 65535);
    }
}

} // namespace

// m_codes takes its size from m_pixels, which works because m_pixels is declared before it in the
// class and so is initialised first.
DisplayRows::DisplayRows(const ZanFB::FrameBuffer& frame, const DisplayTransform& display)
    : m_pixels(frame), m_display(display), m_codes(static_cast<std::size_t>(m_pixels.width()) * 3)
{
    // On the half-float path m_scene stays empty; row still passes its data(), which displayRow
    // then leaves alone.
    if (!display.takesHalfSamples() || m_pixels.interleavedHalfRow(0) == nullptr) {
        m_scene.resize(m_codes.size());
    }
}

const std::uint16_t* DisplayRows::row(int y)
{
    displayRow(m_pixels, m_display, y, m_scene.data(), m_codes.data());
    return m_codes.data();
}

void displayPicture(const ZanFB::FrameBuffer& frame, const DisplayTransform& display,
                    DisplayPicture& picture)
{
    const FramePixels pixels(frame);
    picture.width = pixels.width();
    picture.height = pixels.height();
    const std::size_t rowSamples = static_cast<std::size_t>(picture.width) * 3;
    // Codes left from an earlier frame need no clearing, since the loop below overwrites every
    // row.
    picture.rgb.resize(rowSamples * picture.height);
    std::vector<float> scene;
    if (!display.takesHalfSamples() || pixels.interleavedHalfRow(0) == nullptr) {
        scene.resize(rowSamples);
    }
    for (int y = 0; y < picture.height; ++y) {
        displayRow(pixels, display, y, scene.data(), picture.rgb.data() + rowSamples * y);
    }
}

std::unique_ptr<ZanFB::FrameBuffer> displayReferredFrame(const ZanFB::FrameBuffer& frame,
                                                         const DisplayTransform& display,
                                                         ImageFormat format)
{
    const DisplayPicture picture = displayPicture(frame, display);
    const PictureSamples& samples = samplesFor(format);
    auto out = std::make_unique<ZanFB::FrameBuffer>();
    out->restructure(picture.width, picture.height, 0, 3, samples.type, nullptr, nullptr,
                     ZanFB::FrameBuffer::TOPLEFT, true, 0, 0, nullptr, true);
    const std::size_t rowSamples = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        // The source rows are packed and counted in 16-bit samples, while the destination steps by
        // its own row length in bytes.
        samples.convert(picture.rgb.data() + rowSamples * y, rowSamples,
                        out->pixels() + out->rowBytes() * y);
    }
    // Copied before the labels below are set, so that these replace what the source frame said of
    // its pixel type, gamma and colour space. Values of other types arrive as strings.
    for (const auto& attribute : frame.attributes()) {
        out->newAttribute<std::string>(attribute->name(), attribute->valueAsString());
    }
    const DisplayDescription& output = display.output();
    out->attribute<std::string>("Display") = output.display;
    out->attribute<std::string>("View") = output.view;
    out->attribute<std::string>(kPixelTypeAttribute) = samples.pixelType;
    std::string gamma = "display-referred";
    for (const EncodingLabel& label : kEncodingLabels) {
        if (label.encoding == output.encoding) {
            out->setTransferFunction(label.transferFunction());
            gamma = label.gammaCurve;
        }
    }
    out->attribute<std::string>(kGammaAttribute) = gamma;
    out->attribute<std::string>(kColorSpaceAttribute) = "display-referred";
    // Set only by the built-in chain; a config's display leaves them empty, and the file then
    // claims no primaries from here.
    if (const auto& p = output.primaries) {
        out->setPrimaries(p->whiteX, p->whiteY, p->redX, p->redY, p->greenX, p->greenY, p->blueX,
                          p->blueY);
        // Exact equality is enough because the built-in displays copy kRec709Primaries unchanged.
        // The Rec.2020 display has another red, so it gets its primaries but keeps
        // "display-referred" as its colour space.
        if (p->redX == kRec709Primaries.redX) {
            out->setPrimaryColorSpace(ZanFB::ColorSpace::Rec709());
            out->attribute<std::string>(kColorSpaceAttribute) = "ImageColorRec709";
        }
    }
    return out;
}

void writeImageAs(const ZanFB::FrameBuffer& frame, const std::string& path,
                  const ImageSettings& settings, const ColourChoice& colour)
{
    // Tested first, so a target space wins when a display or view is named too.
    if (colour.namesSceneOutput()) {
        writeImage(*sceneReferredFrame(frame, SceneOutput(frame, colour)), path, settings);
        return;
    }
    if (!colour.namesOutput()) {
        // A space whose primaries the reader leaves unset (REDWideGamutRGB)
        // is named by them all the same.
        ImageSettings named = settings;
        if (const std::optional<Chromaticities> p = describedPrimaries(frame)) {
            named.primaries = {static_cast<float>(p->whiteX), static_cast<float>(p->whiteY),
                               static_cast<float>(p->redX),   static_cast<float>(p->redY),
                               static_cast<float>(p->greenX), static_cast<float>(p->greenY),
                               static_cast<float>(p->blueX),  static_cast<float>(p->blueY)};
        }
        writeImage(frame, path, named);
        return;
    }
    // DisplayUse::Picture bakes no LUT, so a still takes the exact float path even when the frame
    // holds half-float ACES samples.
    const DisplayTransform display(frame, colour, DisplayUse::Picture);
    writeImage(*displayReferredFrame(frame, display, imageFormatOf(path)), path, settings);
}

void checkStillColour(const ColourChoice& colour)
{
    // A choice with nothing set passes, as there is no option to ignore; a config alone is
    // refused, and the same config with a view is accepted.
    if (!colour.namesOutput() && !colour.namesSceneOutput() &&
        (!colour.config.empty() || !colour.colorspace.empty())) {
        throw UsageError("--ocio-config and --colorspace apply to display-referred and "
                         "scene-referred images: give --display, --view or --to-colorspace as "
                         "well");
    }
}

} // namespace zanread
