#include "ClipRecording.h"

namespace ZanMovie {

std::size_t clipPartCount(const R3DSDK::Clip& clip)
{
    std::size_t parts = 0;
    std::string path;
    for (std::size_t i = 0; i < clip.FileListCount(); ++i) {
        if (clip.FileList(i, path) == R3DSDK::FileType_Clip) {
            ++parts;
        }
    }
    return parts;
}

void appendRecordingLabels(const R3DSDK::Clip& clip,
                           std::vector<std::pair<std::string, std::string>>& labels)
{
    if (const std::size_t parts = clipPartCount(clip); parts >= 2) {
        labels.emplace_back("RED/clip_part_count", std::to_string(parts));
    }
}

} // namespace ZanMovie
