// Working memory of a clip's decodes, kept between frames so that a decode
// after the first allocates nothing: the Bayer planes of up to two tracks
// and, per worker thread, the RGB strips the rows are built in.
#pragma once

#include <tbb/enumerable_thread_specific.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace r3dsdk_detail {

struct StripBuffers
{
    std::vector<float> track0;
    std::vector<float> track1;
};

struct DecodeScratch
{
    std::vector<std::uint16_t> planes;
    tbb::enumerable_thread_specific<StripBuffers> strips;
};

// Grows a buffer to at least count elements; never shrinks, so a buffer
// that fits stays where it is.
template <typename T> T* atLeast(std::vector<T>& buffer, std::size_t count)
{
    if (buffer.size() < count)
        buffer.resize(count);
    return buffer.data();
}

// A few DecodeScratch objects per clip, one lent to each decode that runs.
// Decodes of the same clip from several threads each get their own.
class ScratchPool
{
  public:
    class Lease
    {
      public:
        Lease(ScratchPool& pool, std::unique_ptr<DecodeScratch> scratch)
            : m_pool(pool), m_scratch(std::move(scratch))
        {}
        ~Lease() { m_pool.giveBack(std::move(m_scratch)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        DecodeScratch& operator*() const { return *m_scratch; }
        DecodeScratch* operator->() const { return m_scratch.get(); }

      private:
        ScratchPool& m_pool;
        std::unique_ptr<DecodeScratch> m_scratch;
    };

    ScratchPool() { m_free.reserve(kKept); }

    Lease lend();

  private:
    // Never throws: the room for kKept was reserved up front.
    void giveBack(std::unique_ptr<DecodeScratch> scratch);

    // More kept than this are freed: they served a burst of concurrent
    // decodes that need not last.
    static constexpr std::size_t kKept = 4;

    std::mutex m_mutex;
    std::vector<std::unique_ptr<DecodeScratch>> m_free;
};

} // namespace r3dsdk_detail
