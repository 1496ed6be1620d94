// The SDK's own frame check on every frame of a clip (Clip::CheckFrame):
// each frame's checksums on every track, read from the files and compared,
// nothing decoded. zanread starts RED's SDK itself for it, from the
// plug-in's folder, where its REDR3D-x64.so lives: the plug-in's host
// interface has no call for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zanread {

// RED's SDK, started from folder for as long as this lives. SDK objects
// may be made only while one does.
class SdkSession
{
  public:
    // Throws std::runtime_error saying why the SDK did not start.
    explicit SdkSession(const std::string& folder);
    ~SdkSession();
    SdkSession(const SdkSession&) = delete;
    SdkSession& operator=(const SdkSession&) = delete;
};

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
    std::vector<ClipFileSize> files; // the clip's files

    bool intact() const { return error.empty() && damaged.empty(); }
};

// Checks every frame of clip on up to jobs threads (0: one per core), with
// an SdkSession alive. A frame that cannot be read counts as damaged; one
// the camera dropped is not.
ClipCheck checkClip(const std::string& clip, int jobs);

} // namespace zanread
