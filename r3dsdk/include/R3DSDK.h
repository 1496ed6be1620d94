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
// The header comes in the two shapes RED's SDK has had: that of 8.4, and
// that of 8.6 and later, which lacks the names marked "[removed in 8.x]".
// A line marked "[8.4 shape]" is in the first alone, one marked "[9 shape]"
// in the second alone. The build writes the header of the shape it is
// configured for (ROZ_STANDIN_SDK_API), without the lines of the other.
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
    ImageGammaPDlog685 = 4,    // Legacy only
    ImageGammaPDlog985 = 5,    // Legacy only
    ImageGammaCustomPDlog = 6, // Legacy only: needs the Pdlog settings below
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
    ImageGammaHybridLogGamma = 19, // IPP2 only
    ImageGamma2_2 = 20,            // IPP2 only
    ImageGamma2_6 = 21,            // IPP2 only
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
    ImageColorDCIP3 = 16,
    ImageColorProPhotoRGB = 17,
    ImageColorDCIP3D65 = 18, // IPP2 only
};

// The image pipeline a decode runs. Legacy (1, and 2 with the FLUT) knows
// every curve and colour space above but those marked "IPP2 only" (and
// version 1 neither DCIP3 nor ProPhotoRGB); IPP2 (3) ignores the Legacy-only
// ones (CameraRGB, REDspace, the REDcolor and DRAGONcolor spaces; REDspace,
// REDlog, the PDlog and REDgamma curves) and decodes Rec709 gamma as BT1886;
// Broadcast (4) is for clips recorded in broadcast mode and falls back to
// IPP2 on any other clip. A Version that is none of these decodes in the
// clip's DefaultColorVersion().
enum ColorVersion : int
{
    ColorVersion1 = 1,
    ColorVersion2 = 2,
    ColorVersion3 = 3,
    ColorVersionBC = 4,
};

// IPP2's output tone map and highlight roll-off (display-referred curves only).
enum ToneMap : int
{
    ToneMap_Low = 0,
    ToneMap_Medium = 1,
    ToneMap_High = 2,
    ToneMap_None = 3,
};

enum RollOff : int
{
    RollOff_None = 0,
    RollOff_Hard = 1,
    RollOff_Medium = 2,
    RollOff_Soft = 3,
    RollOff_Very_Soft = 4,
};

// How much of IPP2's pipeline a decode runs: primary development alone
// (ISO, white balance and exposure adjust, to REDWideGamutRGB/Log3G10), or
// all of it (the default): the creative stage and the output transform too.
enum ImagePipeline : int
{
    Primary_Development_Only = 0,
    Full_Graded = 1,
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
// Metadata keys: RED's keys of the items the clips carry.
// Clip items (Clip::MetadataItem*).
inline constexpr char RMD_CAMERA_MODEL[] = "camera_model";
inline constexpr char RMD_CAMERA_PIN[] = "camera_pin";
inline constexpr char RMD_CAMERA_FIRMWARE_VERSION[] = "camera_firmware_version";
inline constexpr char RMD_CAMERA_ID[] = "camera_id";
inline constexpr char RMD_CAMERA_POSITION[] = "camera_position";
inline constexpr char RMD_CAMERA_NETWORK_NAME[] = "camera_network_name";
inline constexpr char RMD_SENSOR_NAME[] = "sensor_name";
inline constexpr char RMD_CLIP_ID[] = "clip_id";
inline constexpr char RMD_REEL_ID[] = "reel_id";
inline constexpr char RMD_ORIGINAL_FILENAME[] = "original_filename";
inline constexpr char RMD_IMAGE_WIDTH[] = "image_width";
inline constexpr char RMD_IMAGE_HEIGHT[] = "image_height";
inline constexpr char RMD_FRAMERATE[] = "framerate";
inline constexpr char RMD_FRAMERATE_NUMERATOR[] = "framerate_numerator";
inline constexpr char RMD_FRAMERATE_DENOMINATOR[] = "framerate_denominator";
inline constexpr char RMD_USER_TIMECODE_PREFERENCE[] = "user_timecode_preference";
inline constexpr char RMD_START_EDGE_TIMECODE[] = "start_edge_timecode";
inline constexpr char RMD_START_ABSOLUTE_TIMECODE[] = "start_absolute_timecode";
inline constexpr char RMD_ISO[] = "iso";
inline constexpr char RMD_WHITE_BALANCE_KELVIN[] = "white_balance_kelvin";
inline constexpr char RMD_WHITE_BALANCE_TINT[] = "white_balance_tint";
inline constexpr char RMD_EXPOSURE_COMPENSATION[] = "exposure_compensation";
inline constexpr char RMD_HDR_MODE[] = "hdr_mode";
inline constexpr char RMD_ANAMORPHIC_MODE[] = "anamorphic_mode";
inline constexpr char RMD_PIXEL_ASPECT_RATIO[] = "pixel_aspect_ratio";
inline constexpr char RMD_FLIP_HORIZONTAL[] = "flip_horizontal";
inline constexpr char RMD_FLIP_VERTICAL[] = "flip_vertical";
inline constexpr char RMD_DROPPED_FRAME_COUNT[] = "dropped_frame_count";
inline constexpr char RMD_REDCODE[] = "redcode";
inline constexpr char RMD_LENS_BRAND[] = "lens_brand";
inline constexpr char RMD_LENS_NAME[] = "lens_name";
inline constexpr char RMD_LENS_MOUNT[] = "lens_mount";
inline constexpr char RMD_LENS_SERIAL_NUMBER[] = "lens_serial_number";
inline constexpr char RMD_LENS_APERTURE_UNITS[] = "lens_aperture_units";
inline constexpr char RMD_LENS_DISTANCE_UNITS[] = "lens_distance_units";
inline constexpr char RMD_MEDIA_SERIAL_NUMBER[] = "media_serial_number";
inline constexpr char RMD_LOCAL_DATE[] = "local_date";
inline constexpr char RMD_LOCAL_TIME[] = "local_time";
inline constexpr char RMD_GMT_DATE[] = "gmt_date";
inline constexpr char RMD_GMT_TIME[] = "gmt_time";
inline constexpr char RMD_USER_PRODUCTION_NAME[] = "user_production_name";
inline constexpr char RMD_USER_DIRECTOR_OF_PHOTOGRAPHY[] = "user_director_of_photography";
inline constexpr char RMD_USER_CAMERA_OPERATOR[] = "user_camera_operator";
inline constexpr char RMD_USER_LOCATION[] = "user_location";
inline constexpr char RMD_USER_SCENE[] = "user_scene";
inline constexpr char RMD_USER_TAKE[] = "user_take";
// Items of the clip and of every frame (the clip's hold the first frame's).
inline constexpr char RMD_RECORD_FRAMERATE[] = "record_framerate";
inline constexpr char RMD_RECORD_FRAMERATE_NUMERATOR[] = "record_framerate_numerator";
inline constexpr char RMD_RECORD_FRAMERATE_DENOMINATOR[] = "record_framerate_denominator";
inline constexpr char RMD_EXPOSURE_TIME[] = "exposure_time";
inline constexpr char RMD_SHUTTER_DEGREES[] = "shutter_degrees";
inline constexpr char RMD_SHUTTER_FRACTIONS[] = "shutter_fractions";
inline constexpr char RMD_HDR_STOPS_OVER[] = "hdr_stops_over";
inline constexpr char RMD_LENS_FOCAL_LENGTH[] = "lens_focal_length";
inline constexpr char RMD_LENS_APERTURE[] = "lens_aperture";
inline constexpr char RMD_LENS_APERTURE_LABEL[] = "lens_aperture_label";
inline constexpr char RMD_LENS_FOCUS_DISTANCE[] = "lens_focus_distance";
// Frame items only (GetFrameMetadata).
inline constexpr char RMD_FRAME_EDGE_TIMECODE[] = "frame_edge_timecode";
inline constexpr char RMD_FRAME_ABSOLUTE_TIMECODE[] = "frame_absolute_timecode";
inline constexpr char RMD_FRAME_TIMESTAMP[] = "frame_timestamp";

enum MetadataType : int
{
    MetadataTypeInvalid = 0,
    MetadataTypeInt = 1,
    MetadataTypeString = 2,
    MetadataTypeFloat = 3,
};

// ---------------------------------------------------------------------------
// Image processing: how camera raw data becomes a picture.

// One channel of an ASC CDL: v = (in * Slope + Offset) ^ Power. Slope 0 to
// 2, Offset -1 to 1, Power 0 to 4; constructed, 1, 0 and 1.
struct SlopeOffsetPower
{
    float Slope = 1;
    float Offset = 0;
    float Power = 1;
};

// A creative 3D LUT a clip loaded (Clip::LoadCreativeLut, or the one its
// default settings name). Owned by that clip: valid until it is closed,
// loaded again or destroyed.
class Lut3D;

class ImageProcessingSettings
{
  public:
    ImageProcessingSettings();

    // Clips every number to its limits below and snaps the ISO, as a decode
    // does; the Version and the enumerations are left as they are.
    void CheckBounds();

    ColorVersion Version; // raised to the clip's minimum when below it
    ImageGammaCurve GammaCurve;
    ImageColorSpace ColorSpace;
    // Numbers outside their limits are clipped, not refused; the ISO is
    // snapped to the nearest of RED's values from 50 to 25600 (to 12800 in
    // 8.4), a tie to the lower.
    std::size_t ISO;
    float Kelvin;               // white balance, 1700 to 100000
    float Tint;                 // -100 to 100, positive towards magenta
    float ExposureCompensation; // Legacy and IPP2: stops, -7 to 7
    float ExposureAdjust;       // IPP2 and Broadcast: stops, -8 to 8
    ToneMap OutputToneMap;      // IPP2, display-referred outputs only
    RollOff HighlightRollOff;   // IPP2, display-referred outputs only
    float Saturation;           // Legacy: 0 to 4, 1 leaves colours as they are
    float Contrast;             // Legacy: -1 to 1, 0 leaves the picture as it is
    // ImageGammaCustomPDlog's curve: the 10-bit codes of black and of
    // diffuse white, and the negative's gamma. Unset (0) when constructed:
    // a decode on that curve needs 0 <= black < white <= 1023 and a gamma
    // above 0 up to 4.
    std::size_t PdlogBlackPoint;
    std::size_t PdlogWhitePoint;
    float PdlogGamma;

    // IPP2 (version 3) alone. Full_Graded when constructed; primary
    // development only applies ISO, Kelvin, Tint and ExposureAdjust, and
    // delivers REDWideGamutRGB/Log3G10 on the integer pixel types.
    ImagePipeline ImagePipelineMode;
    // IPP2's creative stage, the look the camera recorded: an ASC CDL, then
    // a creative 3D LUT, both on REDWideGamutRGB/Log3G10, before the output
    // transform. Integer pixel types only, in Full_Graded IPP2 only.
    // Constructed: the CDL that changes nothing, enabled; no LUT.
    SlopeOffsetPower CdlRed;
    SlopeOffsetPower CdlGreen;
    SlopeOffsetPower CdlBlue;
    float CdlSaturation; // 0 to 4, 1 leaves colours as they are
    bool CdlEnabled;
    ::R3DSDK::Lut3D* Lut3D; // null: none
    bool Lut3DEnabled;      // used only when Lut3D is set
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

    HdrBlendAlgorithm BlendAlgorithm; // HDRx_SIMPLE_BLEND when constructed
    float Bias;                       // 0 when constructed
};

class Metadata;

class VideoDecodeJob
{
  public:
    VideoDecodeJob();

    // Both 0 when constructed, which no decode takes: every field must be
    // set but ImageProcessing, HdrProcessing and OutputFrameMetadata.
    VideoDecodeMode Mode;
    VideoPixelType PixelType;
    // Rows are written packed, one after another: width times the pixel
    // type's bytes per pixel (planar: three such planes in turn).
    void* OutputBuffer; // 16-byte aligned
    std::size_t OutputBufferSize;
    std::size_t BytesPerRow;                  // 0 or the packed row length [removed in 8.6]
    ImageProcessingSettings* ImageProcessing; // null: the clip's own settings
    HdrProcessingSettings* HdrProcessing;     // null: no blend, the main (A) track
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
    // Keys are looked up as on a Clip.
    std::size_t MetadataCount() const;
    const std::string& MetadataItemKey(std::size_t index) const;
    MetadataType MetadataItemType(std::size_t index) const;
    const std::string& MetadataItemAsString(std::size_t index) const;
    unsigned int MetadataItemAsInt(std::size_t index) const;
    float MetadataItemAsFloat(std::size_t index) const;
    bool MetadataExists(const char* key) const;
    MetadataType MetadataItemType(const char* key) const;
    const std::string& MetadataItemAsString(const char* key) const;
    unsigned int MetadataItemAsInt(const char* key) const;
    float MetadataItemAsFloat(const char* key) const;

    class Items;
    Items& items() const { return *m_items; }

  private:
    std::unique_ptr<Items> m_items;
};

// ---------------------------------------------------------------------------
// A clip's files, its markers, and what kind of camera file a path is.

// A camera splits a clip into parts (A001_C001_0514AB_001.R3D, _002, ...,
// in one folder); the SDK presents the parts as one clip, and lists them
// with the sidecars beside them.
enum FileType : int
{
    FileType_Clip = 1,     // a part of the clip: pictures and sound
    FileType_Metadata = 2, // an .RMD or .cdl sidecar
    FileType_LUT = 3,      // a .cube sidecar
    FileType_Audio = 5,    // a .wav sidecar
};

enum FileId : int        // [added in 9.1]
{                        // [added in 9.1]
    FileId_Unknown = 0,  // [added in 9.1]
    FileId_R3D = 1,      // RED's .R3D, its parts one clip [added in 9.1]
    FileId_NEV_NRAW = 3, // Nikon N-RAW .NEV, one file a clip [added in 9.1]
    FileId_R3D_NE = 4,   // Nikon R3D NE .R3D, one file a clip [added in 9.1]
};                       // [added in 9.1]

// What kind of camera file utf8Path is, from its first bytes: a positive
// answer does not promise that it loads. FileId_Unknown while the SDK is
// not started.
FileId IdentifyFile(const char* utf8Path); // [added in 9.1]

// A marker the camera set during record: a range of frames, or one frame
// (start and end the same). Frame numbers are zero-based, both included.
enum MarkerType : int
{
    MarkerSubClip = 0,
    MarkerStillFrame = 1,
};

struct Marker
{
    MarkerType Type;
    std::size_t StartFrameNumber;
    std::size_t EndFrameNumber;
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

    // The image processing settings the clip was recorded with, Version
    // being the clip's default colour version, the look it recorded
    // included: its CDL, on by default unless the clip says otherwise, and
    // the creative LUT it names beside it, loaded from there (null when it
    // names none or the file cannot be read), on as the clip says. With no clip loaded the
    // settings are left alone, and the 8.4 shape answers false; the later
    // shape answers nothing.
    bool GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const; // [8.4 shape]
    void GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const; // [9 shape]
    // The colour version the clip was recorded for (ColorVersion3 for IPP2
    // clips, ColorVersion2 for older ones), and the lowest one it accepts.
    ColorVersion DefaultColorVersion() const;
    ColorVersion MinimumColorVersion() const;

    // Clip metadata. Keys are looked up in any case of their letters; for a
    // key the clip lacks (or a null one) the answers are the empty text, 0,
    // false and MetadataTypeInvalid. Any
    // item answers as any type: a float as an int rounds, a string as an
    // int or float gives its length. Texts are the clip's own, valid until it is closed
    // or loaded again; they are handed out without a copy because a reader
    // copies every item onto every frame it labels.
    std::size_t MetadataCount() const;
    const std::string& MetadataItemKey(std::size_t index) const;
    MetadataType MetadataItemType(std::size_t index) const;
    const std::string& MetadataItemAsString(std::size_t index) const;
    unsigned int MetadataItemAsInt(std::size_t index) const;
    float MetadataItemAsFloat(std::size_t index) const;
    bool MetadataExists(const char* key) const;
    MetadataType MetadataItemType(const char* key) const;
    const std::string& MetadataItemAsString(const char* key) const;
    unsigned int MetadataItemAsInt(const char* key) const;
    float MetadataItemAsFloat(const char* key) const;

    // The items of one frame (zero-based index). Like RED's SDK, this
    // loads the frame from the file on every call; a decode hands out the
    // same items through VideoDecodeJob::OutputFrameMetadata.
    DecodeStatus GetFrameMetadata(Metadata& metadata, std::size_t frame) const;

    // Decodes frame (zero-based) into job.OutputBuffer. On an HDRx clip the
    // two tracks are blended as job.HdrProcessing says; without it, the
    // main (A) track alone is decoded.
    DecodeStatus DecodeVideoFrame(std::size_t frame, const VideoDecodeJob& job) const;
    // Decodes one video track of frame alone (0 the main track, 1 the
    // highlight track); with job.HdrProcessing both, blended.
    DecodeStatus VideoTrackDecodeFrame(std::size_t videoTrack, std::size_t frame,
                                       const VideoDecodeJob& job) const;

    // Checks frame's checksums, on every track, without decoding it: what
    // a copy is verified with. DSDecodeOK for an intact frame,
    // DSIsDroppedFrame for one the camera dropped, DSDecodeFailed for a
    // damaged one, DSCannotReadFromFile when the file can no longer be
    // read there, DSRequestOutOfRange for a frame the clip lacks.
    DecodeStatus CheckFrame(std::size_t frame) const;

    // The clip's files: every part in order (a clip of one file has one),
    // then the .RMD, .cdl, .cube and .wav sidecars beside them. FileList
    // sets path and answers the file's type; for an index past the last it
    // empties path and answers 0.
    std::size_t FileListCount() const;
    FileType FileList(std::size_t index, std::string& path) const;

    // The markers set during record, in the order of their first frames.
    std::size_t MarkerCount() const;
    bool GetMarker(std::size_t index, Marker& marker) const;

    // Camera sound: up to four channels (the item channel_mask says which)
    // of AudioSampleCount() samples each at 48 kHz (the item samplerate),
    // running on the video's clock from the first frame's start. Samples
    // are 24-bit, in the most significant bits of 32-bit big-endian words
    // (the low 8 bits zero), channels interleaved. Buffers are 512-byte
    // aligned and their sizes multiples of 512 (DSOutputBufferInvalid
    // otherwise). Unlike the picture calls, these may not be called on one
    // clip from several threads at once.
    std::size_t AudioChannelCount() const;
    unsigned long long AudioSampleCount() const;
    // The number of blocks the sound is stored in, and in maximumSize (when
    // not null) the largest block's bytes, rounded up to a multiple of 512.
    std::size_t AudioBlockCountAndSize(std::size_t* maximumSize) const;
    // Block blockNo's samples; bufferSize holds the buffer's size on entry
    // and the bytes written on return. DSRequestOutOfRange for a block the
    // clip lacks.
    DecodeStatus DecodeAudioBlock(std::size_t blockNo, void* outputBuffer,
                                  std::size_t* bufferSize) const;
    // numberOfSamples samples of each channel from startSample; fewer (and
    // numberOfSamples says how many) where the sound ends before them.
    // DSRequestOutOfRange for a start at or past the end.
    DecodeStatus DecodeAudio(unsigned long long startSample, std::size_t* numberOfSamples,
                             void* outputBuffer, std::size_t bufferSize) const;
    // R3D NE clips may record 32-bit float sound (the item audio_format is
    // 1): the float calls give it as recorded, IEEE floats in big-endian
    // words, and the calls above give it as 24-bit samples, each channel
    // scaled by its default conversion gain (1, or less where the channel's
    // peak is above full scale). The float calls refuse a clip of integer
    // sound with DSUnsupportedClipFormat.
    // Each line of these declarations is marked, so that the shapes
    // without them lose all of it.
    // clang-format off
    DecodeStatus DecodeFloatAudioBlock(std::size_t blockNo, void* outputBuffer,  // [added in 9.1]
                                       std::size_t* bufferSize) const;           // [added in 9.1]
    DecodeStatus DecodeFloatAudio(unsigned long long startSample,                // [added in 9.1]
                                  std::size_t* numberOfSamples,                  // [added in 9.1]
                                  void* outputBuffer, std::size_t bufferSize) const; // [added in 9.1]
    // clang-format on
    // The largest magnitude of channel's float samples (0-based, in the
    // interleaved order), and the gain the 24-bit calls scale it by; 0 and
    // 1 for a channel or clip without float sound.
    float GetFloatAudioPeakAmplitude(std::size_t channel) const;         // [added in 9.1]
    float GetFloatAudioDefaultConversionGain(std::size_t channel) const; // [added in 9.1]

    // Reads a creative 3D LUT (.cube): a bare file name is looked for beside
    // the clip, anything else is a path. Null when no clip is loaded or the
    // file cannot be read as one. A file loaded before is not read again:
    // the same LUT is handed out.
    Lut3D* LoadCreativeLut(const char* fileNameOrPath);

    class Impl;

  private:
    std::unique_ptr<Impl> m_impl;
    LoadStatus m_status;
};

} // namespace R3DSDK
