#include "core/output/ChannelQueues.h"

#include <algorithm>

#include "platform/memory/PageAllocator.h"

ChannelQueues::~ChannelQueues()
{
    for (int slot = 0; slot < kSlots; ++slot)
        Clear(slot);
}

size_t ChannelQueues::Size(int slot, int channel) const
{
    return Valid(slot, channel) ? m_sizes[slot * kChannels + channel].load() : 0;
}

size_t ChannelQueues::Push(int slot, int channel, Element element)
{
    if (!Valid(slot, channel))
        return 0;
    std::lock_guard lock(m_mutex);
    auto& queue = m_queues[slot * kChannels + channel];
    queue.push_back(element);
    m_sizes[slot * kChannels + channel] = queue.size();
    return queue.size();
}

size_t ChannelQueues::PushSet(int slot, const std::array<Element, kChannels>& elements, uint32_t mask)
{
    if (slot < 0 || slot >= kSlots)
        return 0;
    std::lock_guard lock(m_mutex);
    size_t largest = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
        if ((mask & (1u << channel)) == 0)
            continue;
        auto& queue = m_queues[slot * kChannels + channel];
        queue.push_back(elements[channel]);
        m_sizes[slot * kChannels + channel] = queue.size();
        largest = std::max(largest, queue.size());
    }
    return largest;
}

bool ChannelQueues::Pop(int slot, int channel, Element* element)
{
    if (!Valid(slot, channel) || element == nullptr)
        return false;
    std::lock_guard lock(m_mutex);
    auto& queue = m_queues[slot * kChannels + channel];
    if (queue.empty())
        return false;
    *element = queue.front();
    queue.pop_front();
    m_sizes[slot * kChannels + channel] = queue.size();
    return true;
}

ChannelQueues::Content ChannelQueues::Look(int slot, int channel, size_t limit) const
{
    Content content;
    if (!Valid(slot, channel))
        return content;
    std::lock_guard lock(m_mutex);
    const auto& queue = m_queues[slot * kChannels + channel];
    for (size_t i = 0; i < std::min(limit, queue.size()); ++i) {
        if (queue[i].buffer == nullptr) {
            content.ended = true;
            break;
        }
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
        auto& queue = m_queues[slot * kChannels + channel];
        for (const Element& e : queue)
            if (e.buffer != nullptr)
                platform::FreePages(e.buffer);
        queue.clear();
        m_sizes[slot * kChannels + channel] = 0;
    }
}
