// The C interface between the API library and the decoder module
// REDR3D-x64.so. The module exports one function, named by
// R3DDECODER_ENTRY_NAME, that returns a table of functions; the API library
// checks the table's version before it uses anything else in it.
//
// Only C types cross this boundary, so the two sides may be built apart, and
// no exception crosses it: every function reports failure by its status.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define R3DDECODER_ENTRY_NAME "R3DDecoder_GetInterface"

// Raised whenever a function is added, removed or changes meaning.
enum
{
    R3DDECODER_INTERFACE_VERSION = 7
};

typedef struct R3DDecoderClip R3DDecoderClip;
// A creative 3D LUT a clip loaded; the clip owns it.
typedef struct R3DDecoderLut R3DDecoderLut;

// An ASC CDL: slope, offset and power of red, green and blue, then saturation.
typedef struct R3DDecoderCdl
{
    float slope[3];
    float offset[3];
    float power[3];
    float saturation;
} R3DDecoderCdl;

// One metadata item. The texts are owned by the module and valid only during
// the call that hands the item over.
typedef struct R3DDecoderItem
{
    const char* key;
    int type;              // an R3DSDK::MetadataType value
    const char* text;      // the value as text
    unsigned int intValue; // the value read as an integer
    float floatValue;      // the value read as a float
} R3DDecoderItem;

// Receives items one by one; returns 0 to go on, anything else to stop.
typedef int (*R3DDecoderItemSink)(void* context, const R3DDecoderItem* item);

typedef struct R3DDecoderClipInfo
{
    uint32_t width;
    uint32_t height;
    uint32_t frameCount;
    uint32_t trackCount;
    float fps;
    // The recorded look: the clip's default image processing.
    uint32_t iso;
    float kelvin;
    float tint;
    float exposure;
    int32_t colorSpace;
    int32_t gammaCurve;
    // R3DSDK::ColorVersion values: the clip's default, and the lowest it takes.
    int32_t defaultColorVersion;
    int32_t minimumColorVersion;
    // The recorded creative look: the CDL and whether it is on by default;
    // the creative LUT the clip names beside it (null: none, or a file that
    // could not be read) and whether it is on by default.
    R3DDecoderCdl cdl;
    int32_t cdlEnabled;
    const R3DDecoderLut* lut3d;
    int32_t lut3dEnabled;
} R3DDecoderClipInfo;

// A decode job with the optional settings flattened: has* says whether the
// caller gave them at all.
typedef struct R3DDecoderJob
{
    uint32_t mode;
    uint32_t pixelType;
    void* buffer;
    size_t bufferSize;
    size_t bytesPerRow;

    int hasImageProcessing;
    int32_t colorVersion;
    int32_t gammaCurve;
    int32_t colorSpace;
    uint64_t iso;
    float kelvin;
    float tint;
    float exposure;
    float saturation;
    float contrast;
    float exposureAdjust; // stops
    int32_t toneMap;      // an R3DSDK::ToneMap value
    int32_t rollOff;      // an R3DSDK::RollOff value
    // The custom PDlog curve: 10-bit codes of black and white, and gamma.
    uint64_t pdlogBlackPoint;
    uint64_t pdlogWhitePoint;
    float pdlogGamma;
    int32_t imagePipelineMode; // an R3DSDK::ImagePipeline value
    // IPP2's creative stage: the LUT is one a clip loaded, or null.
    R3DDecoderCdl cdl;
    int32_t cdlEnabled;
    const R3DDecoderLut* lut3d;
    int32_t lut3dEnabled;

    int hasHdrProcessing;
    uint32_t blendAlgorithm;
    float bias;

    // When frameItems is set, a decode that succeeds hands the frame's items
    // to it, read with the frame; a frame whose items cannot be read hands
    // over none and still decodes.
    R3DDecoderItemSink frameItems;
    void* frameItemsContext;
} R3DDecoderJob;

// A clip's sound, as the module stores it.
typedef struct R3DDecoderAudioInfo
{
    uint32_t channelCount; // 0 without sound
    uint32_t channelMask;  // bit c: channel c + 1 recorded
    uint32_t isFloat;      // 32-bit float samples, not 24-bit integers
    uint32_t sampleRate;   // 48000 with sound
    uint64_t sampleCount;  // per channel
    uint64_t blockCount;
    uint64_t maxBlockBytes; // of the largest block, rounded up to 512
    float peaks[4];         // float sound: each channel's largest magnitude
    float gains[4];         // float sound: each channel's scale into 24 bits
} R3DDecoderAudioInfo;

typedef struct R3DDecoderMarker
{
    int32_t type; // an R3DSDK::MarkerType value
    uint64_t firstFrame;
    uint64_t lastFrame;
} R3DDecoderMarker;

// One of a clip's files. The path is owned by the clip and valid until it
// is closed.
typedef struct R3DDecoderFile
{
    const char* path;
    int32_t type; // an R3DSDK::FileType value
} R3DDecoderFile;

// Decodes the blend of all tracks (or the only track) instead of one.
#define R3DDECODER_ALL_TRACKS ((int64_t)-1)

typedef struct R3DDecoderInterface
{
    uint32_t version; // R3DDECODER_INTERFACE_VERSION
    uint32_t size;    // sizeof(R3DDecoderInterface) of the module's build

    // Returns an R3DSDK::LoadStatus; on success *clip is a new clip.
    int (*openClip)(const char* path, R3DDecoderClip** clip);
    void (*closeClip)(R3DDecoderClip* clip);
    void (*clipInfo)(const R3DDecoderClip* clip, R3DDecoderClipInfo* info);
    // Hands every clip item to sink; returns 0, or non-zero when sink stopped.
    int (*clipItems)(const R3DDecoderClip* clip, void* context, R3DDecoderItemSink sink);
    // Hands every item of frame to sink, loading the frame from the file
    // first as RED's GetFrameMetadata does. Returns an R3DSDK::DecodeStatus:
    // out of range for a frame the clip lacks, failed when the items cannot
    // be read or sink stopped.
    int (*frameItems)(const R3DDecoderClip* clip, size_t frame, void* context,
                      R3DDecoderItemSink sink);
    // Returns an R3DSDK::DecodeStatus. track is a track index or
    // R3DDECODER_ALL_TRACKS.
    int (*decodeFrame)(const R3DDecoderClip* clip, int64_t track, size_t frame,
                       const R3DDecoderJob* job);
    // Returns an R3DSDK::DecodeStatus: every stored byte of frame, on every
    // track, read and checked against its checksums, and its items read;
    // nothing is decoded.
    int (*checkFrame)(const R3DDecoderClip* clip, size_t frame);

    // Version 6: parts, sound and markers.
    void (*clipAudio)(const R3DDecoderClip* clip, R3DDecoderAudioInfo* info);
    // Return an R3DSDK::DecodeStatus. asFloat asks for float samples (of a
    // float clip only), otherwise 24-bit ones (a float clip's converted with
    // its default gains). *bufferSize is the buffer's size on entry and the
    // bytes written on return.
    int (*decodeAudioBlock)(const R3DDecoderClip* clip, size_t block, int asFloat, void* buffer,
                            size_t* bufferSize);
    // *samples is the samples a channel wanted on entry, written on return.
    int (*decodeAudio)(const R3DDecoderClip* clip, uint64_t firstSample, size_t* samples,
                       int asFloat, void* buffer, size_t bufferSize);
    size_t (*markerCount)(const R3DDecoderClip* clip);
    // 0, or non-zero for an index past the last.
    int (*marker)(const R3DDecoderClip* clip, size_t index, R3DDecoderMarker* marker);
    size_t (*fileCount)(const R3DDecoderClip* clip);
    int (*file)(const R3DDecoderClip* clip, size_t index, R3DDecoderFile* file);
    // An R3DSDK::FileId value: what kind of camera file path is, 0 for none.
    int (*identifyFile)(const char* path);

    // Version 7: the creative look.
    // Reads the .cube file at path (a bare file name: beside the clip) into
    // a LUT the clip keeps until it is closed; a path read before gives the
    // same LUT. Returns 0 and sets *lut, or non-zero and sets it null.
    int (*loadLut)(R3DDecoderClip* clip, const char* path, const R3DDecoderLut** lut);
} R3DDecoderInterface;

typedef const R3DDecoderInterface* (*R3DDecoderEntry)(void);

#ifdef __cplusplus
}
#endif
