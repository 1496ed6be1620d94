/*
 * Spreads a list of frames over threads, each frame being a task of its own. A task borrows a
 * decoder from a pool, decodes, lets the consumer use the result and only then gives the decoder
 * back. Results and failures travel with the frame's index in the list, so the order in which
 * tasks finish does not matter. FrameFailures collects messages by that index and sorts them by
 * frame number only when it reports.
 */
#include "ParallelFrames.h"

#include "Interrupt.h"
#include "SdkStatus.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

namespace zanread {
namespace {

// Decoders not in use. A worker takes one for each frame and gives it back
// afterwards, so each reader is only ever used by one thread at a time.
class DecoderPool
{
  public:
    // Keeps a reference to the factory, which must outlive the pool.
    explicit DecoderPool(const ReaderFactory& makeReader) : m_makeReader(makeReader) {}

    void add(std::unique_ptr<FrameDecoder> decoder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.push_back(std::move(decoder));
    }

    // Reuses the decoder given back last, or makes one when none is idle, so a pool that starts
    // empty needs no filling.
    std::unique_ptr<FrameDecoder> take()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<FrameDecoder> decoder = std::move(m_idle.back());
                m_idle.pop_back();
                return decoder;
            }
        }
        // Made after the lock is released, so that opening a clip does not hold up the other
        // threads. The factory may therefore run on several threads at once.
        return std::make_unique<FrameDecoder>(m_makeReader());
    }

  private:
    const ReaderFactory& m_makeReader;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<FrameDecoder>> m_idle;
};

} // namespace

int defaultJobs()
{
    return std::max(1, tbb::info::default_concurrency());
}

void decodeFrames(const std::vector<int>& frames, int jobs,
                  std::unique_ptr<ZanMovie::MovieReader> first, const ReaderFactory& makeReader,
                  const FrameConsumer& consume, const FailureConsumer& onFailure)
{
    DecoderPool pool(makeReader);
    if (first) {
        pool.add(std::make_unique<FrameDecoder>(std::move(first)));
    }
    // No more threads than frames: 16 jobs for 3 frames give 3. A job count of 0 or an empty list
    // still gives 1, as an arena needs a thread.
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(frames.size())));
    // More threads than the machine has cores exceed TBB's default limit,
    // which TBB enforces with a warning on standard error: -j asks for them.
    std::optional<tbb::global_control> allowThreads;
    if (threads > tbb::info::default_concurrency()) {
        allowThreads.emplace(tbb::global_control::max_allowed_parallelism,
                             static_cast<std::size_t>(threads));
    }
    // Made after the limit above is raised, which stays raised until this function returns.
    tbb::task_arena arena(threads);
    arena.execute([&] {
        // Grain size 1 together with the simple partitioner splits the list down to single frames,
        // so a slow frame does not hold back others bundled with it.
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, frames.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    checkInterrupt();
                    // While this thread waits for the decoder's own parallel
                    // work it may run other tasks; isolation keeps it from
                    // starting another frame meanwhile.
                    tbb::this_task_arena::isolate([&] {
                        // Taken inside the isolated region and held through consume, so this
                        // thread has one decoder in use at a time.
                        std::unique_ptr<FrameDecoder> decoder = pool.take();
                        const ZanFB::FrameBuffer* decoded = nullptr;
                        try {
                            decoded = &decoder->decode(frames[i]);
                        } catch (const std::exception& error) {
                            // Thrown on, the exception makes TBB cancel tasks not yet started and
                            // comes out of parallel_for in the calling thread.
                            if (!onFailure) {
                                throw;
                            }
                            pool.add(std::move(decoder)); // the reader itself is sound
                            onFailure(i, frames[i], error.what());
                            return;
                        }
                        // The picture lives in the decoder's own buffer. Giving the decoder back
                        // first would let another thread decode over it while consume still reads.
                        consume(i, frames[i], *decoded);
                        pool.add(std::move(decoder));
                    });
                }
            },
            tbb::simple_partitioner());
    });
}

// Holds a reference to the list, which must outlive this object. The messages get their full size
// here, so add never moves them and threads can write different places without a lock.
FrameFailures::FrameFailures(const std::vector<int>& frames)
    : m_frames(frames), m_messages(frames.size())
{}

void FrameFailures::add(std::size_t index, const std::string& message)
{
    // An empty string marks a decoded frame, so a failure without a message needs a text to be
    // counted.
    m_messages[index] = message.empty() ? std::string("the frame did not decode") : message;
}

const std::string* FrameFailures::at(std::size_t index) const
{
    return m_messages[index].empty() ? nullptr : &m_messages[index];
}

bool FrameFailures::any() const
{
    return std::any_of(m_messages.begin(), m_messages.end(),
                       [](const std::string& message) { return !message.empty(); });
}

// Reads the messages without a lock, so it belongs after decodeFrames has returned. Without
// failures it still writes the counting line.
void FrameFailures::report(std::ostream& out) const
{
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        if (!m_messages[i].empty()) {
            failed.push_back(i);
        }
    }
    // Sorts places, not messages, so each index still leads to both. With frames 30, 10, 20 and
    // failures at places 0 and 1, the last line ends in "2 of 3 frames failed: 10, 30".
    std::sort(failed.begin(), failed.end(),
              [&](std::size_t a, std::size_t b) { return m_frames[a] < m_frames[b]; });
    std::string numbers;
    for (std::size_t i : failed) {
        out << m_messages[i] << '\n';
        if (const auto explanation = explainStatusLine(m_messages[i])) {
            out << *explanation << '\n';
        }
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(m_frames[i]);
    }
    out << "zanread: " << failed.size() << " of " << m_frames.size()
        << (m_frames.size() == 1 ? " frame" : " frames") << " failed: " << numbers << '\n'
        << std::flush;
}

} // namespace zanread
