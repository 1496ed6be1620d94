// One decode call: check the job, decode the coded bands of the track(s) it
// needs, turn the Bayer planes into RGB rows, blend HDRx tracks, run the
// image pipeline and pack the rows straight into the caller's buffer.
#pragma once

#include "ColorVersions.h"
#include "ScratchPool.h"

#include <r3ddecoder/DecoderInterface.h>
#include <r3dformat/Clip.h>

#include <cstddef>
#include <cstdint>

namespace r3dsdk_detail {

// Returns an R3DSDK::DecodeStatus. track is a track index or
// R3DDECODER_ALL_TRACKS (both tracks of an HDRx clip blended). recorded: the
// clip's own creative look, for a job without image processing.
int decodeFrame(const r3dformat::ClipFile& file, const CreativeSettings& recorded,
                ScratchPool& scratch, std::int64_t track, std::size_t frame,
                const R3DDecoderJob& job);

} // namespace r3dsdk_detail
