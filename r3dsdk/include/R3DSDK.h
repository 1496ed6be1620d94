// R3D SDK library version 8.4 header file
//
// The API as the plug-in uses it: SDK start and stop, clips, their metadata
// and the decoding of their frames.
//
// This is the project's stand-in for RED's SDK. It keeps the SDK's shape --
// a static API library linked into the caller and a decoder module,
// REDR3D-x64.so, loaded at run time by InitializeSdk -- so that code written
// against it builds unchanged against RED's own headers.
//
// The header comes in the two shapes RED's SDK has had: as written here,
// that of 8.4, and that of 8.6 and later, which lacks the names marked
// "[removed in 8.x]". The build writes the header of the shape it is
// configured for (ROZ_STANDIN_SDK_API) and leaves those lines out of the
// later one.
//
// RED's rule for object lifetimes holds here too, loudly: an SDK object
// (Clip, Metadata) made while the SDK is not started, or still alive at the
// last FinalizeSdk, ends the process with one line on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace R3DSDK {

// ---------------------------------------------------------------------------
// Decode settings. Decode modes, pixel types and HDRx blend algorithms are
// four-character codes: the most significant byte is the first character.

enum VideoDecodeMode : std::uint32_t
{
    DECODE_FULL_RES_PREMIUM = 0x44465250,   // 'DFRP'
    DECODE_HALF_RES_PREMIUM = 0x44485250,   // 'DHRP'
    DECODE_HALF_RES_GOOD = 0x44485247,      // 'DHRG'
    DECODE_QUARTER_RES_GOOD = 0x44515247,   // 'DQRG'
    DECODE_EIGHT_RES_GOOD = 0x44455247,     // 'DERG'
    DECODE_SIXTEENTH_RES_GOOD = 0x44535247, // 'DSRG'
    DECODE_ROCKET_CUSTOM_RES = 0x44524352,  // 'DRCR' [removed in 8.6]
};

enum VideoPixelType : std::uint32_t
{
    PixelType_16Bit_RGB_Planar = 0x52423650,          // 'RB6P'
    PixelType_16Bit_RGB_Interleaved = 0x52423649,     // 'RB6I'
    PixelType_8Bit_BGRA_Interleaved = 0x42524138,     // 'BRA8'
    PixelType_10Bit_DPX_MethodB = 0x44503042,         // 'DP0B'
    PixelType_12Bit_BGR_Interleaved = 0x42523132,     // 'BR12' [removed in 8.5]
    PixelType_8Bit_BGR_Interleaved = 0x42475238,      // 'BGR8'
    PixelType_HalfFloat_RGB_Interleaved = 0x52424846, // 'RBHF'
    PixelType_HalfFloat_RGB_ACES_Int = 0x52424841,    // 'RBHA'
};

enum ImageGammaCurve : std::int32_t
{
    ImageGammaLinear = 0,
    ImageGammaRec709 = 1,
    ImageGammaREDspace = 2,
    ImageGammaREDlog = 3,
    ImageGammaREDgamma = 7,
    ImageGammaSRGB = 8,
    ImageGammaREDlogFilm = 9,
    ImageGammaREDgamma2 = 10,
    ImageGammaREDgamma3 = 11,
    ImageGammaREDgamma4 = 12,
    ImageGammaHDR2084 = 14,
    ImageGammaBT1886 = 15,
    ImageGammaLog3G12 = 16,
    ImageGammaLog3G10 = 18,
};

enum ImageColorSpace : std::int32_t
{
    ImageColorCameraRGB = 0,
    ImageColorRec709 = 1,
    ImageColorREDspace = 2,
    ImageColorREDcolor = 3,
    ImageColorSRGB = 4,
    ImageColorAdobe1998 = 5,
    ImageColorREDcolor2 = 6,
    ImageColorREDcolor3 = 8,
    ImageColorDRAGONcolor = 9,
    ImageColorREDcolor4 = 11,
    ImageColorDRAGONcolor2 = 12,
    ImageColorRec2020 = 13,
    ImageColorREDWideGamutRGB = 15,
};

enum HdrBlendAlgorithm : std::uint32_t
{
    HDRx_SIMPLE_BLEND = 0x48445253, // 'HDRS'
    HDRx_MAGIC_MOTION = 0x4844524d, // 'HDRM'
};

// ---------------------------------------------------------------------------
// Statuses, with RED's names and numbers: 0 is success. Values the stand-in
// never returns are listed too, so that code written against RED's headers
// builds here.

enum InitializeStatus : int
{
    ISInitializeOK = 0,
    ISLibraryNotLoaded = 1,
    ISR3DSDKLibraryNotFound = 2, // no REDR3D-x64.so that loads in any directory searched
    ISRedCudaLibraryNotFound = 3,
    ISRedOpenCLLibraryNotFound = 4,
    ISR3DDecoderLibraryNotFound = 5,
    ISLibraryVersionMismatch = 6, // a decoder was found but speaks another version
    ISInvalidR3DSDKLibrary = 7,   // a library of that name loads but is not a decoder
    ISInvalidRedCudaLibrary = 8,
    ISInvalidRedOpenCLLibrary = 9,
    ISInvalidR3DDecoderLibrary = 10,
    ISRedCudaLibraryInitializeFailed = 11,
    ISRedOpenCLLibraryInitializeFailed = 12,
    ISR3DDecoderLibraryInitializeFailed = 13,
    ISR3DSDKLibraryInitializeFailed = 14,
    ISInvalidPath = 15, // a null or empty library path
    ISInternalError = 16,
    ISRedMetalLibraryNotFound = 17,
    ISInvalidRedMetalLibrary = 18,
    ISRedMetalLibraryInitializeFailed = 19,
    ISMetalNotAvailable = 20,
};

enum LoadStatus : int
{
    LSClipLoaded = 0,
    LSPathNotFound = 1,
    LSFailedToOpenFile = 2, // not readable, or not a regular file
    LSNotAnR3DFile = 3,     // not a clip, or one that is damaged or of another container version
    LSClipIsEmpty = 4,      // the clip has no video frames
    LSOutOfMemory = 5,
    LSUnknownError = 6,
    LSNoClipOpen = 7,     // nothing was loaded yet
    LSNotInitialized = 8, // the SDK was not started
};

enum DecodeStatus : int
{
    DSDecodeOK = 0,
    DSOutputBufferInvalid = 1, // null, not 16-byte aligned or too small
    DSBytesPerRowInvalid = 2,  // BytesPerRow neither 0 nor the packed row length [removed in 8.6]
    DSRequestOutOfRange = 3,   // a frame or track that the clip does not have
    DSInvalidParameter = 4,    // a decode mode or setting that is not known or outside its limits
    DSIsDroppedFrame = 5,
    DSDecodeFailed = 6, // the frame's data is damaged
    DSOutOfMemory = 7,
    DSUnknownError = 8,
    DSNoClipOpen = 9,
    DSCannotReadFromFile = 10, // the frame's data cannot be read from the file
    DSInvalidPixelType = 11,   // a pixel type this SDK does not produce
    DSNotAnHDRxClip = 12,      // HDR processing asked of a clip with one video track
    DSCancelled = 13,
    DSUnsupportedClipFormat = 14,
    DSParameterUnsupported = 15,
    DSDecoderNotOpened = 16,
};

// ---------------------------------------------------------------------------
// Start and stop. InitializeSdk loads REDR3D-x64.so from the directory
// libraryPath and, failing that, from the directory in the environment
// variable R3DSDKPATH. A null or empty libraryPath is ISInvalidPath, whatever
// R3DSDKPATH holds. Calls may be repeated; each successful one is matched by
// a FinalizeSdk, and unmatched ones are harmless.

InitializeStatus InitializeSdk(const char* libraryPath, unsigned int optionalComponents);
void FinalizeSdk();
const char* GetSdkVersion();

// ---------------------------------------------------------------------------
// Metadata keys: one constant per item the clips carry.

// Clip items (Clip::MetadataItem*).
inline constexpr char RMD_CAMERA_MODEL[] = "camera_model";
inline constexpr char RMD_CAMERA_SERIAL[] = "camera_serial";
inline constexpr char RMD_CAMERA_FIRMWARE[] = "camera_firmware";
inline constexpr char RMD_CAMERA_ID[] = "camera_id";
inline constexpr char RMD_SENSOR_NAME[] = "sensor_name";
inline constexpr char RMD_ISO[] = "iso";
inline constexpr char RMD_KELVIN[] = "kelvin";
inline constexpr char RMD_TINT[] = "tint";
inline constexpr char RMD_EXPOSURE_COMPENSATION[] = "exposure_compensation";
inline constexpr char RMD_SHUTTER_ANGLE[] = "shutter_angle";
inline constexpr char RMD_SHUTTER_SPEED[] = "shutter_speed";
inline constexpr char RMD_RECORD_FRAMERATE[] = "record_framerate";
inline constexpr char RMD_PROJECT_FRAMERATE[] = "project_framerate";
inline constexpr char RMD_LENS_MAKE[] = "lens_make";
inline constexpr char RMD_LENS_MODEL[] = "lens_model";
inline constexpr char RMD_FOCAL_LENGTH[] = "focal_length";
inline constexpr char RMD_APERTURE[] = "aperture";
inline constexpr char RMD_FOCUS_DISTANCE[] = "focus_distance";
inline constexpr char RMD_HDR_MODE[] = "hdr_mode";
inline constexpr char RMD_HDR_STOPS[] = "hdr_stops";
inline constexpr char RMD_REEL_NAME[] = "reel_name";
inline constexpr char RMD_CLIP_NAME[] = "clip_name";
inline constexpr char RMD_DATE[] = "date";
inline constexpr char RMD_TIME[] = "time";
inline constexpr char RMD_TIMEZONE[] = "timezone";
inline constexpr char RMD_CAMERA_OPERATOR[] = "camera_operator";
inline constexpr char RMD_PROJECT_NAME[] = "project_name";
inline constexpr char RMD_WHITE_LEVEL[] = "white_level";
inline constexpr char RMD_BLACK_LEVEL[] = "black_level";
inline constexpr char RMD_WHITE_LINEAR[] = "white_linear";
inline constexpr char RMD_COLORSPACE_RECORDED[] = "colorspace_recorded";
inline constexpr char RMD_GAMMA_RECORDED[] = "gamma_recorded";
inline constexpr char RMD_SENSOR_WIDTH[] = "sensor_width";
inline constexpr char RMD_SENSOR_HEIGHT[] = "sensor_height";
inline constexpr char RMD_FRAME_COUNT[] = "frame_count";
inline constexpr char RMD_VIDEO_TRACKS[] = "video_tracks";
inline constexpr char RMD_BAYER_PATTERN[] = "bayer_pattern";
inline constexpr char RMD_CODEC[] = "codec";
inline constexpr char RMD_QUALITY[] = "quality";
inline constexpr char RMD_COMPRESSION_RATIO[] = "compression_ratio";
inline constexpr char RMD_MEDIA_SERIAL[] = "media_serial";
inline constexpr char RMD_TEST_PATTERN[] = "test_pattern";
// Frame items (GetFrameMetadata).
inline constexpr char RMD_TIMECODE[] = "timecode";
inline constexpr char RMD_FRAME_NUMBER[] = "frame_number";
inline constexpr char RMD_EXPOSURE_TIME_US[] = "exposure_time_us";

enum MetadataType : int
{
    MetadataTypeInvalid = 0,
    MetadataTypeInt = 1,
    MetadataTypeString = 2,
    MetadataTypeFloat = 3,
};

// ---------------------------------------------------------------------------
// Image processing: how camera raw data becomes a picture.

class ImageProcessingSettings
{
  public:
    ImageProcessingSettings();

    ImageGammaCurve GammaCurve;
    ImageColorSpace ColorSpace;
    std::size_t ISO;
    float Kelvin;               // white balance, 1700 to 10000
    float Tint;                 // -100 to 100, positive towards magenta
    float ExposureCompensation; // stops, -7 to 7
    float Saturation;           // 0 to 4, 1 leaves colours as they are
    float Contrast;             // -1 to 1
};

class HdrProcessingLimits
{
  public:
    static constexpr float BiasMin = -1.0f;
    static constexpr float BiasMax = 1.0f;
    static constexpr float BiasDefault = 0.0f;
};

class HdrProcessingSettings
{
  public:
    HdrProcessingSettings();

    HdrBlendAlgorithm BlendAlgorithm; // HDRx_MAGIC_MOTION when constructed
    float Bias;                       // 0 when constructed
};

class Metadata;

class VideoDecodeJob
{
  public:
    VideoDecodeJob();

    VideoDecodeMode Mode;
    VideoPixelType PixelType;
    // Rows are written packed, one after another: width times the pixel
    // type's bytes per pixel (planar: three such planes in turn).
    void* OutputBuffer; // 16-byte aligned
    std::size_t OutputBufferSize;
    std::size_t BytesPerRow;                  // 0 or the packed row length [removed in 8.6]
    ImageProcessingSettings* ImageProcessing; // null: the clip's own settings
    HdrProcessingSettings* HdrProcessing;     // null: the SDK's default blend
    // Filled with the frame's own items by a decode that succeeds, from the
    // same read of the frame (GetFrameMetadata reads the frame again);
    // emptied by one that fails. Null: not wanted.
    Metadata* OutputFrameMetadata;
};

// ---------------------------------------------------------------------------
// A set of metadata items, such as the items of one frame.

class Metadata
{
  public:
    Metadata();
    ~Metadata();
    Metadata(const Metadata&) = delete;
    Metadata& operator=(const Metadata&) = delete;

    // Texts are the set's own, valid until it is filled again or destroyed.
    std::size_t MetadataCount() const;
    const std::string& MetadataItemKey(std::size_t index) const;
    MetadataType MetadataItemType(std::size_t index) const;
    const std::string& MetadataItemAsString(std::size_t index) const;
    int MetadataItemAsInt(std::size_t index) const;
    float MetadataItemAsFloat(std::size_t index) const;

    class Items;
    Items& items() const { return *m_items; }

  private:
    std::unique_ptr<Items> m_items;
};

// ---------------------------------------------------------------------------
// A clip. Not copyable; closes its file when destroyed.

class Clip
{
  public:
    Clip();
    explicit Clip(const char* pathToFile);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // Loads a clip, closing the one held before.
    LoadStatus LoadFrom(const char* pathToFile);
    LoadStatus Status() const;
    void Close();

    std::size_t Width() const;
    std::size_t Height() const;
    std::size_t VideoFrameCount() const;
    std::size_t VideoTrackCount() const;
    float VideoAudioFramerate() const;

    // The image processing settings the clip was recorded with.
    bool GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const;

    // Clip metadata. For a key the clip lacks the answers are the empty
    // text, 0 and false. Texts are the clip's own, valid until it is closed
    // or loaded again; they are handed out without a copy because a reader
    // copies every item onto every frame it labels.
    std::size_t MetadataCount() const;
    const std::string& MetadataItemKey(std::size_t index) const;
    MetadataType MetadataItemType(std::size_t index) const;
    const std::string& MetadataItemAsString(std::size_t index) const;
    int MetadataItemAsInt(std::size_t index) const;
    float MetadataItemAsFloat(std::size_t index) const;
    bool MetadataExists(const std::string& key) const;
    const std::string& MetadataItemAsString(const std::string& key) const;
    int MetadataItemAsInt(const std::string& key) const;
    float MetadataItemAsFloat(const std::string& key) const;

    // The items of one frame (zero-based index). Like RED's SDK, this
    // loads the frame from the file on every call; a decode hands out the
    // same items through VideoDecodeJob::OutputFrameMetadata.
    DecodeStatus GetFrameMetadata(Metadata& metadata, std::size_t frame) const;

    // Decodes frame (zero-based) into job.OutputBuffer. On an HDRx clip the
    // two tracks are blended as job.HdrProcessing says.
    DecodeStatus DecodeVideoFrame(std::size_t frame, const VideoDecodeJob& job) const;
    // Decodes one video track of frame alone.
    DecodeStatus VideoTrackDecodeFrame(std::size_t videoTrack, std::size_t frame,
                                       const VideoDecodeJob& job) const;

    class Impl;

  private:
    std::unique_ptr<Impl> m_impl;
    LoadStatus m_status;
};

} // namespace R3DSDK
