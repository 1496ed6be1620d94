/*
 * Compares the bytes the process reads while a reader decodes the first frames of a clip with the
 * bytes those frames occupy in the file. A separately opened ClipFile supplies the stored sizes.
 */
#include "FrameReads.h"

#include <ProcessReads.h>
#include <r3dformat/Clip.h>

#include <cstdint>
#include <memory>
#include <sstream>

namespace rozbench {

Figure measureFrameReads(const std::string& clip, int frames)
{
    Figure f;
    f.name = "bytes_read_per_frame";
    f.goal = Goal::AtMost;
    f.target = 1.05;

    std::unique_ptr<r3dformat::ClipFile> file;
    if (r3dformat::ClipFile::open(clip, file) != r3dformat::OpenStatus::Ok) {
        f.note = "not measured: the clip cannot be read";
        return f;
    }
    // A full-resolution decode reads every level of every band: reduced
    // decodes read only the levels they need, less than the frame holds.
    auto reader = openReader(clip, fullPremiumDefault());
    HostFrameBuffers fbs;
    ZanMovie::Movie::ReadRequest request;
    std::uint64_t stored = 0;
    // Taken after both opens, so what they read from the clip is not charged to the frames.
    const std::int64_t before = roztest::bytesReadSoFar();
    for (int frame = 1; frame <= frames; ++frame) {
        request.frame = frame;
        reader->imagesAtFrame(request, fbs.list());
        stored += file->storedFrameBytes(static_cast<std::size_t>(frame - 1));
    }
    const std::int64_t read = roztest::bytesReadSoFar() - before;
    // A negative start value means the counter could not be read. The test for zero also keeps the
    // division below defined when frames is 0.
    if (before < 0 || stored == 0) {
        f.note = "not measured: no /proc/self/io";
        return f;
    }
    // 105 bytes read for 100 stored gives 1.05, just within the target.
    f.value = static_cast<double>(read) / static_cast<double>(stored);
    std::ostringstream note;
    note << frames << " frames, full resolution: " << read << " bytes read, " << stored
         << " stored";
    f.note = note.str();
    return f;
}

} // namespace rozbench
