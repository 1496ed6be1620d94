// The SDK's own frame check on every frame of a clip (Clip::CheckFrame):
// each frame's checksums on every track, read from the files and compared,
// nothing decoded. zanread starts RED's SDK itself for it (SdkSession.h):
// the plug-in's host interface has no call for it.
#pragma once

#include "ClipSources.h"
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
    // Parts the clip lacks below its last one (a copy that lost one), as
    // paths: RED's SDK names no file of a clip it cannot load.
    std::vector<std::string> missing;

    bool intact() const { return error.empty() && damaged.empty() && missing.empty(); }
};

// Checks every frame of clip on up to jobs threads (0: one per core), with
// an SdkSession alive. A frame that cannot be read counts as damaged; one
// the camera dropped is not. about: the SDK's release as the plug-in says
// it ("RED SDK 8.4"), for what a file it cannot read needs.
ClipCheck checkClip(const FoundClip& clip, int jobs, const std::string& about);

} // namespace zanread
