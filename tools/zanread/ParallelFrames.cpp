#include "ParallelFrames.h"

#include "Interrupt.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <mutex>

namespace zanread {
namespace {

// Decoders not in use. A worker takes one for each frame and gives it back
// afterwards, so each reader is only ever used by one thread at a time.
class DecoderPool
{
  public:
    explicit DecoderPool(const ReaderFactory& makeReader) : m_makeReader(makeReader) {}

    void add(std::unique_ptr<FrameDecoder> decoder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.push_back(std::move(decoder));
    }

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
                  const FrameConsumer& consume)
{
    DecoderPool pool(makeReader);
    if (first) {
        pool.add(std::make_unique<FrameDecoder>(std::move(first)));
    }
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(frames.size())));
    tbb::task_arena arena(threads);
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, frames.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    checkInterrupt();
                    // While this thread waits for the decoder's own parallel
                    // work it may run other tasks; isolation keeps it from
                    // starting another frame meanwhile.
                    tbb::this_task_arena::isolate([&] {
                        std::unique_ptr<FrameDecoder> decoder = pool.take();
                        const ZanFB::FrameBuffer& decoded = decoder->decode(frames[i]);
                        consume(i, frames[i], decoded);
                        pool.add(std::move(decoder));
                    });
                }
            },
            tbb::simple_partitioner());
    });
}

} // namespace zanread
