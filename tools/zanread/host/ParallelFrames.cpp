#include "ParallelFrames.h"

#include "Interrupt.h"
#include "SdkStatus.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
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
// Once the last frame has taken its decoder, a decoder given back is
// destroyed on the thread that gives it back: giving back a decoder's
// memory takes the kernel a few milliseconds, which the last frames' work
// hides and the end of the work would otherwise wait for, one decoder
// after another.
class DecoderPool
{
  public:
    DecoderPool(const ReaderFactory& makeReader, std::size_t frames)
        : m_makeReader(makeReader), m_toTake(frames)
    {}

    // A decoder not kept is destroyed as the call returns, the lock let go.
    void add(std::unique_ptr<FrameDecoder> decoder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_toTake > 0) {
            m_idle.push_back(std::move(decoder));
        }
    }

    std::unique_ptr<FrameDecoder> take()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_toTake -= std::min<std::size_t>(m_toTake, 1);
            if (!m_idle.empty()) {
                std::unique_ptr<FrameDecoder> decoder = std::move(m_idle.back());
                m_idle.pop_back();
                return decoder;
            }
        }
        return std::make_unique<FrameDecoder>(m_makeReader());
    }

  private:
    const ReaderFactory& m_makeReader;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<FrameDecoder>> m_idle;
    std::size_t m_toTake; // frames still to take a decoder
};

// Threads for jobs readers over count frames, and the permission TBB needs
// for more than the machine has cores, which -j may ask for (TBB enforces
// its default limit with a warning on standard error).
int threadsFor(int jobs, std::size_t count, std::optional<tbb::global_control>& allowThreads)
{
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(count)));
    if (threads > tbb::info::default_concurrency()) {
        allowThreads.emplace(tbb::global_control::max_allowed_parallelism,
                             static_cast<std::size_t>(threads));
    }
    return threads;
}

// Decodes frame with a reader of the pool and hands it, or the reader's
// message, to work; without takesFailures a failed decode throws on. While
// this thread waits for the decoder's own parallel work it may run other
// tasks; isolation keeps it from starting another frame meanwhile.
void decodeOne(DecoderPool& pool, std::size_t index, int frame, const FrameWork& work,
               bool takesFailures = true)
{
    tbb::this_task_arena::isolate([&] {
        std::unique_ptr<FrameDecoder> decoder = pool.take();
        const ZanFB::FrameBuffer* decoded = nullptr;
        std::string failure;
        try {
            decoded = &decoder->decode(frame);
        } catch (const std::exception& error) {
            if (!takesFailures) {
                throw;
            }
            failure = error.what();
        }
        if (decoded == nullptr) {
            pool.add(std::move(decoder)); // the reader itself is sound
            work(index, frame, nullptr, &failure);
            return;
        }
        work(index, frame, decoded, nullptr);
        pool.add(std::move(decoder));
    });
}

} // namespace

int defaultJobs()
{
    return std::max(1, tbb::info::default_concurrency());
}

void decodeFrames(const std::vector<int>& frames, int jobs,
                  std::unique_ptr<ZanMovie::MovieReader> first, const ReaderFactory& makeReader,
                  const FrameConsumer& consume, const FailureConsumer& onFailure)
{
    DecoderPool pool(makeReader, frames.size());
    if (first) {
        pool.add(std::make_unique<FrameDecoder>(std::move(first)));
    }
    std::optional<tbb::global_control> allowThreads;
    tbb::task_arena arena(threadsFor(jobs, frames.size(), allowThreads));
    const FrameWork work = [&](std::size_t index, int frame, const ZanFB::FrameBuffer* decoded,
                               const std::string* failure) {
        if (decoded != nullptr) {
            consume(index, frame, *decoded);
        } else {
            onFailure(index, frame, *failure);
        }
    };
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, frames.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    checkInterrupt();
                    decodeOne(pool, i, frames[i], work, static_cast<bool>(onFailure));
                }
            },
            tbb::simple_partitioner());
    });
}

void decodeFramesInOrder(const std::vector<int>& frames, int jobs,
                         std::unique_ptr<ZanMovie::MovieReader> first,
                         const ReaderFactory& makeReader, std::size_t window, const FrameWork& work,
                         const InOrder& deliver)
{
    DecoderPool pool(makeReader, frames.size());
    if (first) {
        pool.add(std::make_unique<FrameDecoder>(std::move(first)));
    }
    std::optional<tbb::global_control> allowThreads;
    tbb::task_arena arena(threadsFor(jobs, frames.size(), allowThreads));
    std::size_t next = 0;
    arena.execute([&] {
        tbb::parallel_pipeline(
            std::max<std::size_t>(1, window),
            tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                [&](tbb::flow_control& control) -> std::size_t {
                                                    if (next == frames.size()) {
                                                        control.stop();
                                                        return 0;
                                                    }
                                                    checkInterrupt();
                                                    return next++;
                                                }) &
                tbb::make_filter<std::size_t, std::size_t>(tbb::filter_mode::parallel,
                                                           [&](std::size_t i) {
                                                               decodeOne(pool, i, frames[i], work);
                                                               return i;
                                                           }) &
                tbb::make_filter<std::size_t, void>(tbb::filter_mode::serial_in_order,
                                                    [&](std::size_t i) { deliver(i); }));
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

int FrameFailures::count() const
{
    return static_cast<int>(
        std::count_if(m_messages.begin(), m_messages.end(),
                      [](const std::string& message) { return !message.empty(); }));
}

void FrameFailures::report(std::ostream& out, const std::string& note) const
{
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        if (!m_messages[i].empty()) {
            failed.push_back(i);
        }
    }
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
        << (m_frames.size() == 1 ? " frame" : " frames") << " failed: " << numbers
        << (note.empty() ? "" : " (" + note + ")") << '\n'
        << std::flush;
}

} // namespace zanread
