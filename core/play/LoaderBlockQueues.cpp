/*
 * Passes blocks between threads through one queue a slot, with one mutex and one condition
 * variable shared by the slots. Push notifies nobody, since the only wait here is for room; Pop
 * and Clear make room and so notify. A notification wakes the waiters of every slot, and each
 * looks at its own queue again.
 */
#include "core/play/LoaderBlockQueues.h"

void LoaderBlockQueues::Push(int slot, LoaderBlock block)
{
    if (!Valid(slot))
        return;
    std::lock_guard lock(m_mutex);
    m_queues[slot].push_back(std::move(block));
}

std::optional<LoaderBlock> LoaderBlockQueues::Pop(int slot)
{
    if (!Valid(slot))
        return std::nullopt;
    std::optional<LoaderBlock> block;
    {
        std::lock_guard lock(m_mutex);
        if (m_queues[slot].empty())
            return std::nullopt;
        block.emplace(std::move(m_queues[slot].front()));
        m_queues[slot].pop_front();
    }
    // Notified after the lock is released, so that a woken waiter does not run straight into a
    // held mutex.
    m_popped.notify_all();
    return block;
}

void LoaderBlockQueues::Clear(int slot)
{
    if (!Valid(slot))
        return;
    // The blocks are released outside the lock.
    std::deque<LoaderBlock> blocks;
    {
        std::lock_guard lock(m_mutex);
        blocks.swap(m_queues[slot]);
    }
    m_popped.notify_all();
}

size_t LoaderBlockQueues::Blocks(int slot) const
{
    if (!Valid(slot))
        return 0;
    std::lock_guard lock(m_mutex);
    return m_queues[slot].size();
}

size_t LoaderBlockQueues::AudioBlocks(int slot) const
{
    if (!Valid(slot))
        return 0;
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    // Track ends are passed over: three data blocks and one track end give 3 here, but 4 from
    // Blocks.
    for (const LoaderBlock& b : m_queues[slot])
        n += b.EndsTrack() ? 0 : 1;
    return n;
}

bool LoaderBlockQueues::Empty() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& queue : m_queues)
        if (!queue.empty())
            return false;
    return true;
}

bool LoaderBlockQueues::WaitForRoom(int slot, size_t below, std::chrono::milliseconds limit,
                                    const std::atomic<bool>* stop)
{
    if (!Valid(slot))
        return false;
    std::unique_lock lock(m_mutex);
    if (m_queues[slot].size() < below)
        return true;
    // The stop is looked at under the lock that WakeWaiters takes, so a wake
    // that follows a raised stop is never missed.
    m_popped.wait_for(lock, limit, [&] { return m_queues[slot].size() < below || (stop != nullptr && stop->load()); });
    // Asked again because the limit or a stop may have ended the wait. Room gives true even when
    // the stop is raised, so the caller has to look at its stop itself.
    return m_queues[slot].size() < below;
}

void LoaderBlockQueues::WakeWaiters()
{
    {
        std::lock_guard lock(m_mutex);
    }
    m_popped.notify_all();
}
