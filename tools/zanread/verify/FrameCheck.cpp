/*
 * Checks one clip frame by frame and gathers the outcome in a ClipCheck. What can be known without
 * the SDK, the parts on disk and the missing ones, is filled in first, so it survives a failed
 * load. The frames are then checked in parallel into a status array, which a single thread
 * afterwards sorts into good, dropped and damaged.
 */
#include "FrameCheck.h"

#include "PluginHost.h"
#include "SdkStatus.h"

#include <R3DSDK.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace zanread {
namespace {

// Gives 0 when the size cannot be read, so a 0 does not by itself mean an empty file.
std::uint64_t sizeOf(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

} // namespace

ClipCheck checkClip(const FoundClip& found, int jobs, const std::string& about)
{
    const std::string& clip = found.path;
    ClipCheck check;
    check.clip = clip;
    // The parts found beside each other, until the SDK names the clip's
    // files: every part in order, then the sidecars beside them.
    for (const std::string& part : found.parts) {
        check.files.push_back({part, sizeOf(part)});
    }
    check.missing = missingPartsOf(found);
    R3DSDK::Clip loaded(clip.c_str());
    if (const int status = loaded.Status(); status != R3DSDK::LSClipLoaded) {
        check.error = statusMeaning(StatusKind::Load, status) + sdkNeededFor(clip, about);
        // Returns with frames still 0 and the file list taken from the parts found; the non-empty
        // error keeps intact() false.
        return check;
    }
    std::vector<ClipFileSize> named;
    for (std::size_t i = 0; i < loaded.FileListCount(); ++i) {
        std::string path;
        if (loaded.FileList(i, path) != 0 && !path.empty()) {
            named.push_back({path, sizeOf(path)});
        }
    }
    // The SDK's list replaces the parts found rather than adding to them, so no file is listed
    // twice.
    if (!named.empty()) {
        check.files = std::move(named);
    }
    const std::size_t frames = loaded.VideoFrameCount();
    check.frames = static_cast<int>(frames);
    std::vector<R3DSDK::DecodeStatus> statuses(frames, R3DSDK::DSDecodeOK);
    // No more threads than frames: an arena keeps a slot for each thread
    // it may have, and -j 2147483647 asked TBB for that many.
    const std::size_t threads = std::min<std::size_t>(jobs, std::max<std::size_t>(frames, 1));
    // With 64 jobs and 10 frames the arena gets 10 slots. A jobs value of 0 or less skips the
    // computed number and leaves the choice to TBB.
    tbb::task_arena arena(jobs > 0 ? static_cast<int>(threads) : tbb::task_arena::automatic);
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, frames),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t f = range.begin(); f != range.end(); ++f) {
                                  // Each index belongs to exactly one range, so the tasks write to
                                  // separate elements and need no lock.
                                  statuses[f] = loaded.CheckFrame(f);
                              }
                          });
    });
    // Walking the indexes in order after the parallel part keeps both number lists ascending,
    // which framesText relies on to find runs.
    for (std::size_t f = 0; f < frames; ++f) {
        const int number = static_cast<int>(f) + 1;
        if (statuses[f] == R3DSDK::DSDecodeOK) {
            ++check.good;
        } else if (statuses[f] == R3DSDK::DSIsDroppedFrame) {
            // Dropped frames are listed but do not count against intact().
            check.dropped.push_back(number);
        } else {
            check.damaged.push_back(number);
        }
    }
    return check;
}

} // namespace zanread
