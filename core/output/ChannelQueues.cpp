/*
 * Passes buffers from a producer to a consumer through one deque per slot and channel, stored flat
 * at slot * kChannels + channel. One mutex guards the deques, and each change also stores the new
 * length in an atomic. Size reads that without the lock, so its answer may be stale once used.
 */
#include "core/output/ChannelQueues.h"

#include <algorithm>

size_t ChannelQueues::Size(int slot, int channel) const
{
    return Valid(slot, channel) ? m_sizes[slot * kChannels + channel].load() : 0;
}

size_t ChannelQueues::PushSet(int slot, std::array<Element, kChannels>&& elements, uint32_t mask)
{
    if (slot < 0 || slot >= kSlots)
        return 0;
    std::lock_guard lock(m_mutex);
    size_t largest = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
        if ((mask & (1u << channel)) == 0)
            continue;
        auto& queue = m_queues[slot * kChannels + channel];
        // No set is refused at kCapacity: the producer has to check Size for room first.
        queue.push_back(std::move(elements[channel]));
        m_sizes[slot * kChannels + channel] = queue.size();
        largest = std::max(largest, queue.size());
    }
    return largest;
}

std::optional<ChannelQueues::Element> ChannelQueues::Pop(int slot, int channel, bool* wasFull)
{
    if (wasFull != nullptr)
        *wasFull = false;
    if (!Valid(slot, channel))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto& queue = m_queues[slot * kChannels + channel];
    // Taken before the pop: at 300 elements this pop makes the room, at 299 there already was
    // some.
    if (wasFull != nullptr)
        *wasFull = queue.size() >= kCapacity;
    if (queue.empty())
        return std::nullopt;
    std::optional<Element> element(std::move(queue.front()));
    queue.pop_front();
    m_sizes[slot * kChannels + channel] = queue.size();
    return element;
}

ChannelQueues::Content ChannelQueues::Look(int slot, int channel, size_t limit, uint64_t enough) const
{
    Content content;
    if (!Valid(slot, channel))
        return content;
    std::lock_guard lock(m_mutex);
    const auto& queue = m_queues[slot * kChannels + channel];
    for (size_t i = 0; i < std::min(limit, queue.size()); ++i) {
        // Tested before the byte count, so a marker right behind enough bytes is still reported:
        // sizes 60, 60, marker with enough 100 and limit 3 give 120 bytes and ended.
        if (queue[i].buffer == nullptr) {
            content.ended = true;
            break;
        }
        if (content.bytes >= enough)
            break;  // enough, and what follows it is no end marker
        content.bytes += queue[i].size;
    }
    return content;
}

void ChannelQueues::Clear(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    std::lock_guard lock(m_mutex);
    for (int channel = 0; channel < kChannels; ++channel) {
        m_queues[slot * kChannels + channel].clear();
        m_sizes[slot * kChannels + channel] = 0;
    }
}
