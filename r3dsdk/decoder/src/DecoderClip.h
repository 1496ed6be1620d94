// A clip as the decoder module holds it: the open container, its items in
// the form the API library receives them, and the clip's decode memory.
#pragma once

#include "CreativeLook.h"
#include "ScratchPool.h"

#include <R3DSDK.h>
#include <r3ddecoder/DecoderInterface.h>
#include <r3dformat/Clip.h>

#include <memory>
#include <string>

namespace r3dsdk_detail {

// RED's status for what the container says of a frame.
R3DSDK::DecodeStatus toDecodeStatus(r3dformat::FrameStatus status);

class DecoderClip
{
  public:
    // folder: the clip's, ending in '/', where its sidecars are.
    DecoderClip(std::unique_ptr<r3dformat::ClipFile> file, const std::string& folder);

    // Returns an R3DSDK::LoadStatus.
    static int open(const char* path, std::unique_ptr<DecoderClip>& out);

    R3DDecoderClipInfo info() const;
    int clipItems(void* context, R3DDecoderItemSink sink) const;
    int frameItems(std::size_t frame, void* context, R3DDecoderItemSink sink) const;
    int decodeFrame(std::int64_t track, std::size_t frame, const R3DDecoderJob& job) const;
    // Returns an R3DSDK::DecodeStatus (DecoderInterface.h's checkFrame).
    int checkFrame(std::size_t frame) const;
    // Null when the file cannot be read as a creative LUT.
    const r3dimaging::CubeLut* loadLut(const std::string& fileNameOrPath);

    R3DDecoderAudioInfo audio() const;
    int decodeAudioBlock(std::size_t block, bool asFloat, void* buffer,
                         std::size_t* bufferSize) const;
    int decodeAudio(std::uint64_t firstSample, std::size_t* samples, bool asFloat, void* buffer,
                    std::size_t bufferSize) const;
    std::size_t markerCount() const;
    int marker(std::size_t index, R3DDecoderMarker& out) const;
    std::size_t fileCount() const;
    int file(std::size_t index, R3DDecoderFile& out) const;

  private:
    int loadFrame(std::size_t frame) const;
    int handOverFrameItems(std::size_t frame, void* context, R3DDecoderItemSink sink) const;

    std::unique_ptr<r3dformat::ClipFile> m_file;
    CreativeLuts m_luts;
    CreativeSettings m_look; // recorded, its LUT one of m_luts
    mutable ScratchPool m_scratch;
};

} // namespace r3dsdk_detail
