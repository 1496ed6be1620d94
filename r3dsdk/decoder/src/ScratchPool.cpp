/*
 * Lends the most recently returned scratch first, and allocates a new one outside the lock when
 * none is free.
 */
#include "ScratchPool.h"

namespace r3dsdk_detail {

ScratchPool::Lease ScratchPool::lend()
{
    std::unique_ptr<DecodeScratch> scratch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            scratch = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!scratch)
        scratch = std::make_unique<DecodeScratch>();
    return Lease(*this, std::move(scratch));
}

void ScratchPool::giveBack(std::unique_ptr<DecodeScratch> scratch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A scratch beyond the limit stays in the parameter and is destroyed with it.
    if (m_free.size() < kKept)
        m_free.push_back(std::move(scratch));
}

} // namespace r3dsdk_detail
