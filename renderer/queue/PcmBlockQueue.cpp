/*
 * Holds blocks of bytes in order between a writer and a reader. Push adds whole blocks up to a
 * limit, and Pop takes out any number of bytes across their borders. Both need the queue open,
 * which Reset does after emptying it. The shared members are touched only under m_lock.
 */
#include "renderer/queue/PcmBlockQueue.h"

#include <algorithm>
#include <cstring>

namespace dravel {

void CPcmBlockQueue::Reset()
{
    std::lock_guard lock(m_lock);
    m_open = false;
    m_capacity = 0;
    m_blocks.clear();
    m_capacity = kCapacity;
    m_open = true;
}

int CPcmBlockQueue::Push(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return kEmptyBlock;
    // The copy is made before the lock is taken, so the lock is held for the
    // append only.
    Block block{std::vector<uint8_t>(bytes.begin(), bytes.end()), 0};
    std::lock_guard lock(m_lock);
    if (!m_open)
        return kNotOpen;
    // The limit counts blocks, whatever their size in bytes.
    if (m_blocks.size() >= m_capacity)
        return kFull;
    m_blocks.push_back(std::move(block));
    return kQueued;
}

uint32_t CPcmBlockQueue::Pop(uint32_t n, uint8_t* destination)
{
    if (destination == nullptr || n == 0)
        return 0;
    std::lock_guard lock(m_lock);
    if (!m_open)
        return 0;
    uint32_t total = 0;
    // With two blocks of 100 bytes, Pop(150) removes the first and leaves the second at offset 50;
    // the next Pop(150) returns only 50.
    while (!m_blocks.empty() && n > 0) {
        Block& oldest = m_blocks.front();
        const auto size = static_cast<uint32_t>(oldest.bytes.size());
        const uint32_t k = std::min(n, size - oldest.readOffset);
        std::memcpy(destination + total, oldest.bytes.data() + oldest.readOffset, k);
        oldest.readOffset += k;
        total += k;
        n -= k;
        if (oldest.readOffset >= size)
            m_blocks.pop_front();
    }
    return total;
}

// Drops the blocks but leaves the queue open or closed as it was.
void CPcmBlockQueue::Clear()
{
    std::lock_guard lock(m_lock);
    m_blocks.clear();
}

uint32_t CPcmBlockQueue::Count() const
{
    std::lock_guard lock(m_lock);
    return static_cast<uint32_t>(m_blocks.size());
}

uint32_t CPcmBlockQueue::Capacity() const
{
    std::lock_guard lock(m_lock);
    return m_capacity;
}

bool CPcmBlockQueue::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_open;
}

// The answer can be outdated once the lock is released, so Push checks again.
bool CPcmBlockQueue::HasRoom() const
{
    std::lock_guard lock(m_lock);
    return m_open && m_blocks.size() < m_capacity;
}

}  // namespace dravel
