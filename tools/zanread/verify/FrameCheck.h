// The SDK's own frame check on every frame of a clip (Clip::CheckFrame):
// each frame's checksums on every track, read from the files and compared,
// nothing decoded. zanread starts RED's SDK itself for it (SdkSession.h):
// the plug-in's host interface has no call for it.
#pragma once

#include "SdkSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zanread {

struct ClipFileSize
{
    std::string path;
    std::uint64_t size = 0;
};

struct ClipCheck
{
    std::string clip;
    std::string error; // why the clip could not be loaded; empty when it was
    int frames = 0;
    int good = 0;
    std::vector<int> damaged; // frame numbers, from 1 as zanread numbers them
    std::vector<int> dropped;
    std::vector<ClipFileSize> files; // the clip's parts in order, then its sidecars

    bool intact() const { return error.empty() && damaged.empty(); }
};

// Checks every frame of clip on up to jobs threads (0: one per core), with
// an SdkSession alive. A frame that cannot be read counts as damaged; one
// the camera dropped is not.
ClipCheck checkClip(const std::string& clip, int jobs);

} // namespace zanread
