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
#include <ostream>
#include <string>
#include <vector>

namespace zanread {

using ReaderFactory = std::function<std::unique_ptr<ZanMovie::MovieReader>()>;
// Called once per frame, on the thread that decoded it, with the frame's
// index in the list; may run on several threads at once.
using FrameConsumer =
    std::function<void(std::size_t index, int frame, const ZanFB::FrameBuffer& decoded)>;

// Called instead of the consumer for a frame the reader could not decode,
// with the reader's message; it may throw to stop the work.
using FailureConsumer =
    std::function<void(std::size_t index, int frame, const std::string& message)>;

// Decodes every entry of frames exactly once, in any order, with up to jobs
// readers: first (already opened, may be null) and as many more from
// makeReader as the threads need. A frame that does not decode goes to
// onFailure and the work goes on; without onFailure it stops the work as
// every other exception does. The first exception that stops the work is
// thrown again here; so is Interrupted after a signal. Every reader is
// destroyed before the call returns.
void decodeFrames(const std::vector<int>& frames, int jobs,
                  std::unique_ptr<ZanMovie::MovieReader> first, const ReaderFactory& makeReader,
                  const FrameConsumer& consume, const FailureConsumer& onFailure = {});

// Called on the thread that decoded the frame at index: with the frame, or
// with the reader's message (decoded null) when it did not decode. May run
// on several threads at once; it may throw to stop the work.
using FrameWork = std::function<void(
    std::size_t index, int frame, const ZanFB::FrameBuffer* decoded, const std::string* failure)>;
// Called for every index in the list's order, one call at a time, once the
// work on that frame is done.
using InOrder = std::function<void(std::size_t index)>;

// A pipeline: frames decode as decodeFrames decodes them, with at most
// window frames between their decode and their delivery, and each is
// delivered in the list's order while later ones decode. Index i and
// i + window are never in flight at once, so a caller may keep the work
// for index i in slot i % window. Exceptions stop the work as in
// decodeFrames.
void decodeFramesInOrder(const std::vector<int>& frames, int jobs,
                         std::unique_ptr<ZanMovie::MovieReader> first,
                         const ReaderFactory& makeReader, std::size_t window, const FrameWork& work,
                         const InOrder& deliver);

// The number of threads to use when the user names none.
int defaultJobs();

// The frames of a list that did not decode, each kept under its place in
// the list; add may run on several threads at once, for different places.
class FrameFailures
{
  public:
    explicit FrameFailures(const std::vector<int>& frames);

    void add(std::size_t index, const std::string& message);
    // The failure of the frame at index, or null.
    const std::string* at(std::size_t index) const;
    bool any() const;
    int count() const;

    // Every failure in frame order, each message with what its status
    // number means on the line below, then one line that counts them,
    // ending in "(note)" when a note is given.
    void report(std::ostream& out, const std::string& note = "") const;

  private:
    const std::vector<int>& m_frames;
    std::vector<std::string> m_messages; // empty: decoded
};

} // namespace zanread
