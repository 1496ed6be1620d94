#include "DozudI3Z.h"

#include "ClassicTextStream.h"
#include "ClipRecording.h"
#include "ClipSound.h"
#include "ColorDescription.h"
#include "DecodeJob.h"
#include "DecodeSettings.h"

#include <ZanFB/ColorSpace.h>
#include <ZanFB/IOException.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/program_options.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

namespace ZanMovie {

namespace {

// The R3D SDK release this module is built for, as the build read it from
// the SDK's header or was told it.
#if !defined(ROZ_R3DSDK_VERSION_MAJOR) || !defined(ROZ_R3DSDK_VERSION_MINOR)
#error "the build names the R3D SDK version: ROZ_R3DSDK_VERSION_MAJOR and _MINOR"
#endif
const int sdkVersionMajor = ROZ_R3DSDK_VERSION_MAJOR;
const int sdkVersionMinor = ROZ_R3DSDK_VERSION_MINOR;

// Bits 0, 2, 4 and 7 of the host's capability mask.
const unsigned int r3dCapabilities = 149;

// The file types registered: RED's own, and from SDK 9.0 on Nikon's N-RAW,
// which RED's SDK reads with the same calls.
struct FileType
{
    const char* extension;
    const char* description;
    int sinceSdkMajor;
};
const FileType fileTypes[] = {
    {"r3d", "RED Movie", 0},
    {"nev", "Nikon N-RAW", 9},
};

const char decodeSettingsVariable[] = "DOZUDI3Z_ARGS";

// What DOZUDI3Z_ARGS may set: the decode settings, then whether readers give
// the clips' sound. Its option begins with no prefix of another's, so every
// abbreviation the settings' options took before keeps its meaning.
struct StartupOption
{
    const char* key;
    const char* option;
};

const std::vector<StartupOption>& startupOptions()
{
    static const std::vector<StartupOption> options = [] {
        std::vector<StartupOption> all;
        for (const DecodeSettingNames& setting : decodeSettings) {
            all.push_back({setting.key, setting.option});
        }
        all.push_back({audioSettingKey, audioSettingOption});
        return all;
    }();
    return options;
}

// Reads the variable's text as a command line of long options, one per
// setting. The texts are assigned only once the whole line has parsed, so a
// line with any error gives none of them.
void parseDecodeSettings(const std::string& text, std::vector<std::string>& optionTexts)
{
    namespace po = boost::program_options;

    std::vector<std::string> words;
    boost::algorithm::split(words, text, boost::algorithm::is_any_of(" "),
                            boost::algorithm::token_compress_on);

    // The parser skips the first entry as the program's name.
    std::vector<const char*> arguments;
    arguments.reserve(words.size() + 1);
    arguments.push_back("");
    for (const std::string& word : words) {
        arguments.push_back(word.c_str());
    }

    po::options_description options("");
    for (std::size_t i = 0; i < startupOptions().size(); ++i) {
        options.add_options()(startupOptions()[i].option,
                              po::value<std::string>(&optionTexts[i])->default_value(""), "");
    }

    po::variables_map values;
    po::store(
        po::parse_command_line(static_cast<int>(arguments.size()), arguments.data(), options, 0),
        values);
    po::notify(values);
}

// The option library formats a message by replacing each "%name%" token
// with its text until none is left, so a text that holds its own token
// (the word --x%original_token%) makes what() loop, growing the message
// without end. Texts without a '%' cannot: every replacement then removes a
// token and adds none. A copy of the error whose substituted texts have each
// '%' turned into '?' therefore formats in bounded time. It is made as the
// error's own type, so that its wording is kept: an ambiguous option adds
// the options it matches.
template <class Error> class BoundedOptionError : public Error
{
  public:
    explicit BoundedOptionError(const Error& error) : Error(error)
    {
        for (auto& substitution : this->m_substitutions) {
            neutralise(substitution.second);
        }
        // Only the replacement text: the text replaced is the library's own.
        for (auto& substitution : this->m_substitution_defaults) {
            neutralise(substitution.second.second);
        }
    }

    // Whether any substituted text held a '%'.
    bool changed() const { return m_changed; }

  private:
    void neutralise(std::string& text)
    {
        for (char& c : text) {
            if (c == '%') {
                c = '?';
                m_changed = true;
            }
        }
    }

    bool m_changed = false;
};

// The error's own message whenever formatting it cannot loop.
std::string parserMessage(const std::exception& error)
{
    namespace po = boost::program_options;
    const auto* named = dynamic_cast<const po::error_with_option_name*>(&error);
    if (!named) {
        return error.what();
    }
    const BoundedOptionError<po::error_with_option_name> bounded(*named);
    if (!bounded.changed()) {
        return error.what();
    }
    if (const auto* ambiguous = dynamic_cast<const po::ambiguous_option*>(&error)) {
        return BoundedOptionError<po::ambiguous_option>(*ambiguous).what();
    }
    return bounded.what();
}

std::string sdkVersionText()
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << sdkVersionMajor << '.' << sdkVersionMinor;
    return text.str();
}

// Configuration problems are reported as whole lines on standard output and
// never stop the host.
void reportLine(const std::string& line)
{
    std::cout << line << std::endl;
}

// ---------------------------------------------------------------------------
// Frame buffer shapes by pixel type, keyed by the SDK's numbers as the
// vocabulary holds them (the 12-bit type is not in every SDK's headers).
// The channel names follow the bytes in memory, so the blue-first types
// name blue first. Rows are packed, as the SDK writes them.

struct PixelShape
{
    std::uint32_t pixelType;
    bool planar;
    std::vector<std::string> channels;
    ZanFB::FrameBuffer::DataType dataType;
};

const std::vector<PixelShape>& pixelShapes()
{
    static const std::vector<PixelShape> shapes = {
        {0x42524138, false, {"B", "G", "R", "A"}, ZanFB::FrameBuffer::UCHAR}, // 'BRA8'
        {0x42475238, false, {"B", "G", "R"}, ZanFB::FrameBuffer::UCHAR},      // 'BGR8'
        {0x42523132, false, {"B", "G", "R"}, ZanFB::FrameBuffer::USHORT},     // 'BR12'
        {0x44503042, false, {"RGB"}, ZanFB::FrameBuffer::PACKED_10BIT},       // 'DP0B'
        {0x52423649, false, {"R", "G", "B"}, ZanFB::FrameBuffer::USHORT},     // 'RB6I'
        {0x52423650, true, {"R", "G", "B"}, ZanFB::FrameBuffer::USHORT},      // 'RB6P'
    };
    return shapes;
}

// The half-float types and any other value.
const PixelShape& halfFloatShape()
{
    static const PixelShape shape = {
        0x52424841, false, {"R", "G", "B"}, ZanFB::FrameBuffer::HALF}; // 'RBHA'
    return shape;
}

const PixelShape& pixelShape(std::uint32_t pixelType)
{
    for (const PixelShape& shape : pixelShapes()) {
        if (shape.pixelType == pixelType) {
            return shape;
        }
    }
    return halfFloatShape();
}

void shapeFrameBuffer(ZanFB::FrameBuffer& fb, const PixelShape& shape, int width, int height)
{
    if (shape.planar) {
        const std::vector<int> fullSampling(shape.channels.size(), 1);
        fb.restructurePlanar(width, height, fullSampling, fullSampling, shape.channels,
                             shape.dataType, ZanFB::FrameBuffer::TOPLEFT, 1);
    } else {
        fb.restructure(width, height, 0, static_cast<int>(shape.channels.size()), shape.dataType,
                       nullptr, &shape.channels, ZanFB::FrameBuffer::TOPLEFT, true, 0, 0, nullptr,
                       true);
    }
}

// ---------------------------------------------------------------------------
// Colour description: transfer function by gamma curve, primary colour space
// and primaries by colour space.

using ColorSpaceName = const std::string& (*)();

struct TransferFunction
{
    std::int32_t gammaCurve;
    ColorSpaceName name;
};

const TransferFunction transferFunctions[] = {
    {R3DSDK::ImageGammaLinear, &ZanFB::ColorSpace::Linear},
    {R3DSDK::ImageGammaRec709, &ZanFB::ColorSpace::Rec709},
    {R3DSDK::ImageGammaREDlog, &ZanFB::ColorSpace::RedLog},
    {R3DSDK::ImageGammaSRGB, &ZanFB::ColorSpace::sRGB},
    {R3DSDK::ImageGammaREDlogFilm, &ZanFB::ColorSpace::RedLogFilm},
};

// White, red, green and blue chromaticities, in the order setPrimaries takes.
struct Primaries
{
    float whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
};

const Primaries acesPrimaries = {0.32168f, 0.33767f, 0.7347f, 0.2653f,
                                 0.0f,     1.0f,     0.0001f, -0.077f};
const Primaries rec709Primaries = {0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};
const Primaries adobe1998Primaries = {0.3127f, 0.329f, 0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f};
const Primaries rec2020Primaries = {0.3127f, 0.329f, 0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f};
const Primaries redColorPrimaries = {0.3216833f,  0.33767346f, 0.699747f,   0.32904693f,
                                     0.30426404f, 0.62364113f, 0.13491397f, 0.03471744f};
const Primaries redColor2Primaries = {0.3216833f,  0.33767346f, 0.8786825f,   0.32496402f,
                                      0.30088872f, 0.67905474f, 0.095398694f, -0.029379327f};
const Primaries redColor3Primaries = {0.3216832f, 0.3376736f,  0.70118105f, 0.32901415f,
                                      0.3006003f, 0.68378884f, 0.10815445f, -0.008688176f};
const Primaries redColor4Primaries = {0.3216833f, 0.33767346f, 0.7011806f,  0.3290137f,
                                      0.3006004f, 0.68378884f, 0.14533195f, 0.051616803f};
const Primaries dragonColorPrimaries = {0.3216832f,  0.3376733f, 0.75304425f,  0.32783058f,
                                        0.29957023f, 0.7006993f, 0.079642065f, -0.05493795f};
// SMPTE RP 431-2 (DCI white), the same primaries on D65, and ROMM RGB
// (ISO 22028-2) on D50.
const Primaries dciP3Primaries = {0.314f, 0.351f, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f};
const Primaries p3D65Primaries = {0.3127f, 0.329f, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f};
const Primaries proPhotoPrimaries = {0.3457f, 0.3585f, 0.7347f, 0.2653f,
                                     0.1596f, 0.8404f, 0.0366f, 0.0001f};
const Primaries dragonColor2Primaries = {0.3216832f, 0.3376736f, 0.7530445f,  0.32783103f,
                                         0.2995705f, 0.7006994f, 0.14501159f, 0.051097125f};

struct ColorSpaceDescription
{
    std::int32_t colorSpace;
    ColorSpaceName name;        // null: no primary colour space is set
    const Primaries* primaries; // null: no primaries are set
};

const ColorSpaceDescription colorSpaceDescriptions[] = {
    {R3DSDK::ImageColorCameraRGB, nullptr, nullptr},
    {R3DSDK::ImageColorRec709, &ZanFB::ColorSpace::Rec709, &rec709Primaries},
    {R3DSDK::ImageColorREDspace, &ZanFB::ColorSpace::RedSpace, &rec709Primaries},
    {R3DSDK::ImageColorREDcolor, &ZanFB::ColorSpace::RedColor, &redColorPrimaries},
    {R3DSDK::ImageColorSRGB, &ZanFB::ColorSpace::sRGB, &rec709Primaries},
    {R3DSDK::ImageColorAdobe1998, &ZanFB::ColorSpace::AdobeRGB, &adobe1998Primaries},
    {R3DSDK::ImageColorREDcolor2, &ZanFB::ColorSpace::RedColor2, &redColor2Primaries},
    {R3DSDK::ImageColorREDcolor3, &ZanFB::ColorSpace::RedColor3, &redColor3Primaries},
    {R3DSDK::ImageColorDRAGONcolor, &ZanFB::ColorSpace::DragonColor, &dragonColorPrimaries},
    {R3DSDK::ImageColorREDcolor4, &ZanFB::ColorSpace::RedColor4, &redColor4Primaries},
    {R3DSDK::ImageColorDRAGONcolor2, &ZanFB::ColorSpace::DragonColor2, &dragonColor2Primaries},
    {R3DSDK::ImageColorRec2020, &ZanFB::ColorSpace::Rec2020, &rec2020Primaries},
    {R3DSDK::ImageColorREDWideGamutRGB, &ZanFB::ColorSpace::RedWideGamut, nullptr},
    // DCIP3 16, ProPhotoRGB 17, DCIP3D65 18: not named in every SDK's
    // headers, and the host has no name for them.
    {16, nullptr, &dciP3Primaries},
    {17, nullptr, &proPhotoPrimaries},
    {18, nullptr, &p3D65Primaries},
};

const ColorSpaceDescription acesDescription = {0, &ZanFB::ColorSpace::ACES, &acesPrimaries};

const ColorSpaceDescription* colorSpaceDescription(std::int32_t colorSpace, std::uint32_t pixelType)
{
    if (pixelType == R3DSDK::PixelType_HalfFloat_RGB_ACES_Int) {
        return &acesDescription;
    }
    for (const ColorSpaceDescription& description : colorSpaceDescriptions) {
        if (description.colorSpace == colorSpace) {
            return &description;
        }
    }
    return nullptr;
}

void setPrimaries(ZanFB::FrameBuffer& fb, const Primaries& p)
{
    fb.setPrimaries(p.whiteX, p.whiteY, p.redX, p.redY, p.greenX, p.greenY, p.blueX, p.blueY);
}

// The clip's desqueeze factor: anamorphic clips record how much wider than
// high each pixel is shown. A value that is missing, not a number or not
// positive gives square pixels. It is read as text: the SDK writes a number
// item as its number, while a text item asked for as a number gives the
// text's length, which would make any text a factor.
float pixelAspectOf(const R3DSDK::Clip& clip)
{
    const std::string text = clip.MetadataItemAsString("pixel_aspect_ratio");
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole = error == std::errc() && end == text.data() + text.size();
    const bool usable = whole && value > 0 && value <= std::numeric_limits<float>::max();
    return usable ? static_cast<float>(value) : 1.0f;
}

// The settings a reader takes over from its descriptor, in this order.
const DecodeSetting inheritedSettings[] = {
    DecodeSetting::VideoPixelType,
    DecodeSetting::VideoDecodeMode,
    DecodeSetting::ImageGammaCurve,
    DecodeSetting::ImageColorSpace,
    DecodeSetting::HdrBlendAlgorithm,
    DecodeSetting::HdrBias,
    DecodeSetting::Iso,
    DecodeSetting::Kelvin,
    DecodeSetting::Tint,
    DecodeSetting::ExposureAdjust,
    DecodeSetting::OutputToneMap,
    DecodeSetting::HighlightRollOff,
    DecodeSetting::Look,
};

const DecodeSettingNames& namesOf(DecodeSetting setting)
{
    return decodeSettings[static_cast<std::size_t>(setting)];
}

// Settings written on every frame, and the two written on HDRx clips only.
const DecodeSetting frameSettings[] = {
    DecodeSetting::VideoDecodeMode,
    DecodeSetting::VideoPixelType,
    DecodeSetting::ImageGammaCurve,
    DecodeSetting::ImageColorSpace,
};
const DecodeSetting hdrxFrameSettings[] = {
    DecodeSetting::HdrBlendAlgorithm,
    DecodeSetting::HdrBias,
};

} // namespace

// ===========================================================================
// Descriptor

DozudI3ZIO::DozudI3ZIO() : MovieIO("DozudI3Z", "v1"), m_sdkReady(false)
{
    for (const FileType& type : fileTypes) {
        if (sdkVersionMajor >= type.sinceSdkMajor) {
            addType(type.extension, type.description, r3dCapabilities, StringPairVector(),
                    StringPairVector(), ParameterVector(), ParameterVector());
        }
    }
}

DozudI3ZIO::~DozudI3ZIO()
{
    if (m_sdkReady) {
        R3DSDK::FinalizeSdk();
    }
}

void DozudI3ZIO::init()
{
    std::vector<std::string> optionTexts(startupOptions().size());

    if (const char* variable = std::getenv(decodeSettingsVariable)) {
        const std::string text = variable;
        try {
            parseDecodeSettings(text, optionTexts);
        } catch (const std::exception& error) {
            reportLine(std::string("ERROR: ") + decodeSettingsVariable + ": " +
                       parserMessage(error));
            reportLine(std::string("ERROR: ") + decodeSettingsVariable + " = \"" + text + "\"");
        } catch (...) {
            reportLine(std::string("ERROR: bad ") + decodeSettingsVariable + " = \"" + text + "\"");
        }
    }

    for (std::size_t i = 0; i < startupOptions().size(); ++i) {
        if (!optionTexts[i].empty()) {
            setStringAttribute(startupOptions()[i].key, optionTexts[i]);
        }
    }

    if (m_pluginPath.empty()) {
        return;
    }
    const std::string directory = boost::filesystem::path(m_pluginPath).parent_path().string();
    const int status = R3DSDK::InitializeSdk(directory.c_str(), 0);
    if (status == 0) {
        m_sdkReady = true;
    } else {
        std::ostringstream line;
        line.imbue(std::locale::classic());
        line << "R3DSDK: Fail to initialize sdk: error code=" << status;
        reportLine(line.str());
    }
}

std::string DozudI3ZIO::about() const
{
    return "RED SDK " + sdkVersionText();
}

MovieReader* DozudI3ZIO::movieReader() const
{
    if (!m_sdkReady) {
        return nullptr;
    }
    return new DozudI3Z(this);
}

MovieWriter* DozudI3ZIO::movieWriter() const
{
    return nullptr;
}

void DozudI3ZIO::getMovieInfo(const std::string& filename, MovieInfo& info) const
{
    if (!m_sdkReady) {
        return;
    }
    DozudI3Z reader(this);
    reader.open(filename, MovieInfo(), Movie::ReadRequest());
    info = reader.movieInfo();
}

// ===========================================================================
// Reader

DozudI3Z::DozudI3Z(const DozudI3ZIO* io)
    : m_decodeMode(DecodeSettingFallbacks::decodeMode),
      m_pixelType(DecodeSettingFallbacks::pixelType),
      m_gammaCurve(DecodeSettingFallbacks::gammaCurve),
      m_colorSpace(DecodeSettingFallbacks::colorSpace),
      m_hdrBlend(DecodeSettingFallbacks::hdrBlend), m_hdrBias(DecodeSettingFallbacks::hdrBias),
      m_isHdrx(false), m_colorSpaceSet(false), m_colorNoticeGiven(false),
      m_ignoredDevelopmentTold(0), m_look(lookAsShot), m_lookSet(false), m_lookNoticeGiven(false),
      m_audioOn(false), m_io(io)
{
    for (DecodeSetting setting : inheritedSettings) {
        const char* key = namesOf(setting).key;
        const std::string text = m_io->getStringAttribute(key);
        if (!text.empty()) {
            setStringAttribute(key, text);
        }
    }
    if (const std::string audio = m_io->getStringAttribute(audioSettingKey); !audio.empty()) {
        setStringAttribute(audioSettingKey, audio);
    }
}

DozudI3Z::~DozudI3Z() = default;

void DozudI3Z::open(const std::string& filename, const MovieInfo& info, const ReadRequest&)
{
    m_filename = filename;
    m_info = info;
    m_clipLabels.clear();

    m_clip.LoadFrom(filename.c_str());
    if (static_cast<int>(m_clip.Status()) != 0) {
        throw ZanFB::IOException("RED: error loading ") << filename;
    }

    m_clip.GetDefaultImageProcessingSettings(m_clipSettings);
    m_imageSettings = m_clipSettings;
    m_clipColor = clipColorOf(m_clip, m_clipSettings);
    m_colorNoticeGiven = false;
    m_ignoredDevelopmentTold = 0;
    m_recordedLook = recordedLookOf(m_clipSettings, m_clip.MetadataItemAsString("3d_lut"));
    m_lookNoticeGiven = false;
    m_isHdrx = m_clip.MetadataItemAsInt(R3DSDK::RMD_HDR_MODE) == 2;
    // The DRAGON rule picks the colour space for this clip only: a reader
    // whose colour space was never chosen starts again from the fallback.
    if (!m_colorSpaceSet) {
        const bool dragon = m_clip.MetadataItemAsString(R3DSDK::RMD_SENSOR_NAME) == "DRAGON S35";
        m_colorSpace = dragon ? R3DSDK::ImageColorDRAGONcolor2 : DecodeSettingFallbacks::colorSpace;
    }

    const unsigned int divisor = decodeModeDivisor(m_decodeMode);
    const int width = static_cast<int>(m_clip.Width() / divisor);
    const int height = static_cast<int>(m_clip.Height() / divisor);

    m_info.width = m_info.fullWidth = width;
    m_info.height = m_info.fullHeight = height;
    m_info.offsetX = m_info.offsetY = 0;
    m_info.pixelAspect = pixelAspectOf(m_clip);
    m_info.numChannels = 3;
    m_info.dataType = ZanFB::FrameBuffer::HALF;
    m_info.orientation = ZanFB::FrameBuffer::TOPLEFT;
    m_info.video = true;
    m_info.start = 1;
    m_info.end = m_info.start + static_cast<int>(m_clip.VideoFrameCount()) - 1;
    m_info.inc = 1;
    m_info.fps = m_clip.VideoAudioFramerate();
    // The clip's sound, when the reader was asked for it: a reader without
    // it asks the SDK nothing of the sound.
    m_sound.open(m_clip, filename, m_audioOn);
    m_info.audio = m_sound.present();
    m_info.audioSampleRate = m_info.audio ? m_sound.rate() : 0.0;
    if (m_info.audio) {
        m_info.audioChannels = m_sound.channels();
    }
    m_info.hostFlag = true;

    m_clipLabels = clipItemLabels(m_clip);
    m_markers = clipMarkers(m_clip);
    setAttributes(&m_info.proxy);
    readAttrs(m_clip, &m_info.proxy, static_cast<std::size_t>(m_info.start - 1));
    // The host's description may come from another clip.
    labelRecording(m_clipLabels, nullptr, m_info.proxy);
}

int DozudI3Z::clampedFrame(int frame) const
{
    if (frame < m_info.start) {
        frame = m_info.start;
    }
    if (frame > m_info.end) {
        frame = m_info.end;
    }
    return frame;
}

void DozudI3Z::imagesAtFrame(const ReadRequest& request, std::vector<ZanFB::FrameBuffer*>& fbs)
{
    const int frame = clampedFrame(request.frame);
    const std::size_t index = static_cast<std::size_t>(frame - 1);

    const unsigned int divisor = decodeModeDivisor(m_decodeMode);
    const int width = static_cast<int>(m_clip.Width() / divisor);
    const int height = static_cast<int>(m_clip.Height() / divisor);

    if (fbs.empty()) {
        std::unique_ptr<ZanFB::FrameBuffer> fresh(new ZanFB::FrameBuffer());
        fbs.push_back(fresh.get());
        fresh.release();
    }
    ZanFB::FrameBuffer* fb = fbs.front();
    shapeFrameBuffer(*fb, pixelShape(m_pixelType), width, height);

    const ColorRequest chosen = colorRequest();
    const AppliedColor color = appliedColor(chosen, m_clipColor);
    setColorVersion(m_imageSettings, color.version);
    m_imageSettings.GammaCurve = static_cast<R3DSDK::ImageGammaCurve>(color.gammaCurve);
    m_imageSettings.ColorSpace = static_cast<R3DSDK::ImageColorSpace>(color.colorSpace);
    applyDevelopment(m_imageSettings, m_clipSettings, m_development);
    applyLook(m_imageSettings, m_clipSettings, m_look);

    R3DSDK::VideoDecodeJob job;
    job.Mode = static_cast<R3DSDK::VideoDecodeMode>(m_decodeMode);
    job.PixelType = static_cast<R3DSDK::VideoPixelType>(m_pixelType);
    job.OutputBuffer = fb->pixels();
    job.OutputBufferSize = fb->pixelBytes();
    setBytesPerRow(job, fb->rowBytes());
    job.ImageProcessing = &m_imageSettings;
    // The frame's items come with the decode, from its one read of the
    // frame; asking for them after it would read the frame again.
    job.OutputFrameMetadata = &m_frameItems;

    // With the simple blend a bias of exactly +1 or -1 asks for one track
    // alone, which the SDK decodes without blending.
    R3DSDK::HdrProcessingSettings hdr;
    R3DSDK::DecodeStatus status;
    if (m_isHdrx && m_hdrBlend == R3DSDK::HDRx_SIMPLE_BLEND && m_hdrBias == 1.0f) {
        status = m_clip.VideoTrackDecodeFrame(0, index, job);
    } else if (m_isHdrx && m_hdrBlend == R3DSDK::HDRx_SIMPLE_BLEND && m_hdrBias == -1.0f) {
        status = m_clip.VideoTrackDecodeFrame(1, index, job);
    } else {
        if (m_isHdrx) {
            hdr.BlendAlgorithm = static_cast<R3DSDK::HdrBlendAlgorithm>(m_hdrBlend);
            hdr.Bias = m_hdrBias;
            job.HdrProcessing = &hdr;
        }
        status = m_clip.DecodeVideoFrame(index, job);
    }

    if (static_cast<int>(status) != 0) {
        throw ZanFB::IOException("RED: decode failed at frame ")
            << frame << ", error code: " << static_cast<int>(status);
    }

    labelColor(*fb, color);
    writeItemLabels(m_clipLabels, fb, m_frameItems);
    labelRecording(m_clipLabels, markerAt(m_markers, index), *fb);
    fb->setIdentifier("");
    identifier(frame, fb->idstream());

    if ((color.gammaReplaced || color.colorSpaceReplaced) && !m_colorNoticeGiven) {
        m_colorNoticeGiven = true;
        reportLine(replacedColorNotice(m_filename, chosen, color));
    }
    noticeIgnoredDevelopment(color);
    noticeLook(color);
}

void DozudI3Z::identifier(int frame, std::ostream& out) const
{
    out << clampedFrame(frame) << ':' << m_filename;
}

void DozudI3Z::identifiersAtFrame(const ReadRequest& request, std::vector<std::string>& ids)
{
    // In the classic locale, so that the text equals what a frame buffer's
    // identifier stream writes, whatever locale the host set.
    std::string text;
    ClassicTextStream stream(text);
    identifier(request.frame, stream);
    ids.push_back(std::move(text));
}

// Without sound asked for, or a clip without it, the buffer is left alone.
std::size_t DozudI3Z::audioFillBuffer(const AudioReadRequest& request, AudioBuffer& buffer)
{
    if (!m_audioOn || !m_info.audio) {
        return 0;
    }
    return m_sound.fill(m_clip, request, buffer);
}

void DozudI3Z::audioConfigure(const AudioConfiguration& configuration)
{
    m_sound.configure(configuration);
}

void DozudI3Z::flush()
{}

Movie* DozudI3Z::clone() const
{
    std::unique_ptr<DozudI3Z> copy(new DozudI3Z(m_io));
    if (!m_filename.empty()) {
        copy->open(m_filename, MovieInfo(), ReadRequest());
    }
    return copy.release();
}

bool DozudI3Z::getBoolAttribute(const std::string&) const
{
    return false;
}

void DozudI3Z::setBoolAttribute(const std::string&, bool)
{}

int DozudI3Z::getIntAttribute(const std::string&) const
{
    return 0;
}

void DozudI3Z::setIntAttribute(const std::string&, int)
{}

double DozudI3Z::getDoubleAttribute(const std::string&) const
{
    return 0.0;
}

std::string DozudI3Z::getStringAttribute(const std::string& name) const
{
    if (name == audioSettingKey) {
        return audioSettingText(m_audioOn);
    }
    const DecodeSettingNames* setting = findDecodeSetting(name);
    if (!setting) {
        return MovieReader::getStringAttribute(name);
    }
    return settingText(setting->setting);
}

std::string DozudI3Z::settingText(DecodeSetting setting) const
{
    switch (setting) {
    case DecodeSetting::VideoDecodeMode:
        return decodeModeName(m_decodeMode);
    case DecodeSetting::VideoPixelType:
        return pixelTypeName(m_pixelType);
    case DecodeSetting::ImageGammaCurve:
        return gammaCurveName(m_gammaCurve, m_pixelType);
    case DecodeSetting::ImageColorSpace:
        return colorSpaceName(m_colorSpace, m_pixelType);
    case DecodeSetting::HdrBlendAlgorithm:
        return hdrBlendName(m_hdrBlend);
    case DecodeSetting::HdrBias:
        return hdrBiasText(m_hdrBias);
    case DecodeSetting::Look:
        return lookName(m_look);
    default:
        return m_development.text(setting);
    }
}

void DozudI3Z::setStringAttribute(const std::string& name, const std::string& value)
{
    if (name == audioSettingKey) {
        m_audioOn = audioOnFromText(value);
        return;
    }
    const DecodeSettingNames* setting = findDecodeSetting(name);
    if (!setting) {
        reportLine("DozudI3Z: unknown string attribute " + name);
        return;
    }
    switch (setting->setting) {
    case DecodeSetting::VideoDecodeMode:
        m_decodeMode = decodeModeFromName(value);
        break;
    case DecodeSetting::VideoPixelType:
        m_pixelType = pixelTypeFromName(value);
        break;
    case DecodeSetting::ImageGammaCurve:
        m_gammaCurve = gammaCurveFromName(value);
        break;
    case DecodeSetting::ImageColorSpace:
        m_colorSpaceSet = true;
        m_colorSpace = colorSpaceFromName(value);
        break;
    case DecodeSetting::HdrBlendAlgorithm:
        m_hdrBlend = hdrBlendFromName(value);
        break;
    case DecodeSetting::HdrBias:
        m_hdrBias = hdrBiasFromText(value);
        break;
    case DecodeSetting::Look:
        // The empty text takes it back to not set: the clip's look, as shot.
        m_lookSet = !value.empty();
        m_look = lookFromName(value);
        break;
    default:
        m_development.set(setting->setting, value);
        break;
    }
}

ColorRequest DozudI3Z::colorRequest() const
{
    return {m_pixelType, m_gammaCurve, m_colorSpace, m_colorSpaceSet};
}

void DozudI3Z::setAttributes(ZanFB::FrameBuffer* fb)
{
    labelColor(*fb, appliedColor(colorRequest(), m_clipColor));
}

// The colour description and the decode attributes name what the SDK
// applies, not what was chosen where the two differ.
void DozudI3Z::labelColor(ZanFB::FrameBuffer& fb, const AppliedColor& color)
{
    fb.attribute<std::string>("File") = m_filename;

    // A reused frame buffer must not keep a description this frame lacks.
    forgetColorDescription(fb);
    for (const TransferFunction& transfer : transferFunctions) {
        if (transfer.gammaCurve == color.gammaCurve) {
            fb.setTransferFunction(transfer.name());
            break;
        }
    }

    if (const ColorSpaceDescription* description =
            colorSpaceDescription(color.colorSpace, m_pixelType)) {
        if (description->name) {
            fb.setPrimaryColorSpace(description->name());
        }
        if (description->primaries) {
            setPrimaries(fb, *description->primaries);
        }
    }

    for (DecodeSetting setting : frameSettings) {
        const DecodeSettingNames& names = namesOf(setting);
        std::string& value = fb.attribute<std::string>(names.frameAttribute);
        switch (setting) {
        case DecodeSetting::ImageGammaCurve:
            value = gammaCurveName(color.gammaCurve, m_pixelType);
            break;
        case DecodeSetting::ImageColorSpace:
            value = colorSpaceName(color.colorSpace, m_pixelType);
            break;
        default:
            value = settingText(setting);
            break;
        }
    }
    if (m_isHdrx) {
        for (DecodeSetting setting : hdrxFrameSettings) {
            fb.attribute<std::string>(namesOf(setting).frameAttribute) = settingText(setting);
        }
    }
    fb.attribute<std::string>(colorVersionAttribute) = colorVersionName(color.version);
    labelDevelopment(fb, color);
    labelLook(fb, color);
}

namespace {

// Whether the decode applies the setting with this SDK.
bool developmentApplied(DecodeSetting setting, const AppliedColor& color)
{
    return Development::appliedIn(setting, color.version, color.displayReferred) &&
           settingsHaveField<R3DSDK::ImageProcessingSettings>(setting);
}

// The frame attributes' names, made once: a look-up by a name longer than a
// string holds in place would otherwise allocate on every frame.
const std::string& frameAttributeName(DecodeSetting setting)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const DecodeSettingNames& setting : decodeSettings) {
            all.emplace_back(setting.frameAttribute);
        }
        return all;
    }();
    return names[static_cast<std::size_t>(setting)];
}

const std::string& lookCdlLabel()
{
    static const std::string name = lookCdlAttribute;
    return name;
}

const std::string& lookLutLabel()
{
    static const std::string name = lookLutAttribute;
    return name;
}

void setOrForget(ZanFB::FrameBuffer& fb, const std::string& name, bool set,
                 const std::string& value)
{
    if (set) {
        fb.attribute<std::string>(name) = value;
    } else if (ZanFB::FBAttribute* stale = fb.findAttribute(name)) {
        fb.deleteAttribute(stale);
    }
}

} // namespace

// Given settings the decode applies, in the vocabulary's order. A frame
// buffer the host hands on from any reader loses the label of a setting this
// frame does not apply.
void DozudI3Z::labelDevelopment(ZanFB::FrameBuffer& fb, const AppliedColor& color)
{
    for (std::size_t i = 0; i < decodeSettings.size(); ++i) {
        const DecodeSetting setting = decodeSettings[i].setting;
        if (!Development::isDevelopment(setting)) {
            continue;
        }
        setOrForget(fb, frameAttributeName(setting),
                    m_development.given(setting) && developmentApplied(setting, color),
                    m_development.text(setting));
    }
}

namespace {

// Whether the decode runs the creative stage with this SDK.
bool creativeStageApplies(const AppliedColor& color)
{
    return SettingsHaveLook<R3DSDK::ImageProcessingSettings>::value &&
           creativeStageRuns(color.version, color.integerOutput);
}

} // namespace

// What the decode applied of the look, on frames of a clip that records one
// or of a reader whose Look was set; a frame buffer the host hands on from
// any reader loses what this frame does not carry.
void DozudI3Z::labelLook(ZanFB::FrameBuffer& fb, const AppliedColor& color)
{
    const bool labelled = m_lookSet || m_recordedLook.any();
    const AppliedLook applied = appliedLook(m_recordedLook, m_look, creativeStageApplies(color));
    setOrForget(fb, frameAttributeName(DecodeSetting::Look), labelled,
                lookName(applied.asShot ? lookAsShot : lookNone));
    setOrForget(fb, lookCdlLabel(), labelled && applied.cdl, m_recordedLook.cdl);
    setOrForget(fb, lookLutLabel(), labelled && applied.lut, m_recordedLook.lutName);
}

// One line on the first decode of a clip that asks for its look as shot
// where the decode has no creative stage (Look set, and ignored), or whose
// LUT the SDK could not load.
void DozudI3Z::noticeLook(const AppliedColor& color)
{
    if (m_lookNoticeGiven || m_look == lookNone) {
        return;
    }
    if (!creativeStageApplies(color)) {
        if (m_lookSet) {
            m_lookNoticeGiven = true;
            const std::string output =
                color.version == 3 ? gammaCurveName(color.gammaCurve, m_pixelType) : std::string();
            reportLine(ignoredDevelopmentNotice(m_filename, colorVersionName(color.version), output,
                                                namesOf(DecodeSetting::Look).key, false));
        }
    } else if (!m_recordedLook.lutName.empty() && m_recordedLook.lutOn &&
               !m_recordedLook.lutLoaded) {
        m_lookNoticeGiven = true;
        reportLine(unloadedLutNotice(m_filename, m_recordedLook.lutName));
    }
}

// One line for each decode that first meets given settings it ignores,
// naming them, and its output when the colour version would apply them.
void DozudI3Z::noticeIgnoredDevelopment(const AppliedColor& color)
{
    std::string keys;
    int count = 0;
    bool ignoredByOutput = false;
    for (std::size_t i = 0; i < decodeSettings.size(); ++i) {
        const DecodeSetting setting = decodeSettings[i].setting;
        const unsigned int bit = 1u << i;
        if (!Development::isDevelopment(setting) || !m_development.given(setting) ||
            developmentApplied(setting, color) || (m_ignoredDevelopmentTold & bit)) {
            continue;
        }
        m_ignoredDevelopmentTold |= bit;
        ignoredByOutput |= Development::versionApplies(setting, color.version);
        keys += (count++ ? ", " : "") + std::string(decodeSettings[i].key);
    }
    if (count) {
        const std::string output =
            ignoredByOutput ? gammaCurveName(color.gammaCurve, m_pixelType) : std::string();
        reportLine(ignoredDevelopmentNotice(m_filename, colorVersionName(color.version), output,
                                            keys, count > 1));
    }
}

// ===========================================================================
// Metadata

namespace {

const std::string& sdkVersionLabel()
{
    static const std::string version = sdkVersionText();
    return version;
}

// The frame's items, when there are any, then the version.
void writeFrameItems(ZanFB::FrameBuffer* fb, const R3DSDK::Metadata* frameItems)
{
    static const std::string framePrefix = "RED/frame/";
    if (frameItems) {
        std::string name;
        for (std::size_t j = 0; j < frameItems->MetadataCount(); ++j) {
            name.assign(framePrefix).append(frameItems->MetadataItemKey(j));
            fb->attribute<std::string>(name) = frameItems->MetadataItemAsString(j);
        }
    }
    fb->attribute<std::string>("R3DSDK/Version") = sdkVersionLabel();
}

void writeClipLabels(const ItemLabels& clipLabels, ZanFB::FrameBuffer* fb)
{
    for (const auto& [name, value] : clipLabels) {
        fb->attribute<std::string>(name) = value;
    }
}

} // namespace

ItemLabels clipItemLabels(const R3DSDK::Clip& clip)
{
    static const std::string clipPrefix = "RED/";
    ItemLabels labels;
    for (std::size_t i = 0; i < clip.MetadataCount(); ++i) {
        labels.emplace_back(clipPrefix + clip.MetadataItemKey(i), clip.MetadataItemAsString(i));
    }
    appendRecordingLabels(clip, labels);
    return labels;
}

void writeItemLabels(const ItemLabels& clipLabels, ZanFB::FrameBuffer* fb,
                     const R3DSDK::Metadata& frameItems)
{
    writeClipLabels(clipLabels, fb);
    writeFrameItems(fb, &frameItems);
}

void readAttrs(R3DSDK::Clip& clip, ZanFB::FrameBuffer* fb, std::size_t frame)
{
    writeClipLabels(clipItemLabels(clip), fb);
    R3DSDK::Metadata frameItems;
    const bool read = static_cast<int>(clip.GetFrameMetadata(frameItems, frame)) == 0;
    writeFrameItems(fb, read ? &frameItems : nullptr);
}

} // namespace ZanMovie
