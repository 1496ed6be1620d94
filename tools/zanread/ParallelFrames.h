// Decoding a list of frames with several readers at once. Each worker
// thread takes a reader of its own (a pool holds at most one per thread);
// the threads live in one TBB arena of the given size, which the SDK's own
// decode threads join, so readers and decoder share the cores instead of
// oversubscribing them.
#pragma once

#include "FrameDecoder.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace zanread {

using ReaderFactory = std::function<std::unique_ptr<ZanMovie::MovieReader>()>;
// Called once per frame, on the thread that decoded it, with the frame's
// index in the list; may run on several threads at once.
using FrameConsumer =
    std::function<void(std::size_t index, int frame, const ZanFB::FrameBuffer& decoded)>;

// Decodes every entry of frames exactly once, in any order, with up to jobs
// readers: first (already opened, may be null) and as many more from
// makeReader as the threads need. The first exception stops the work and
// is thrown again here; so is Interrupted after a signal. Every reader is
// destroyed before the call returns.
void decodeFrames(const std::vector<int>& frames, int jobs,
                  std::unique_ptr<ZanMovie::MovieReader> first, const ReaderFactory& makeReader,
                  const FrameConsumer& consume);

// The number of threads to use when the user names none.
int defaultJobs();

} // namespace zanread
