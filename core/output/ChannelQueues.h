#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "core/output/OutputLimits.h"
#include "platform/memory/PageBlock.h"

// The channel queues of the output engine, one for each channel of each
// stream slot. An element owns a page-allocated buffer and holds its byte
// count; one without a buffer ends a stream. Element counts can be read
// without the lock.
class ChannelQueues {
public:
    static constexpr int kSlots = kStreamSlots;
    static constexpr int kChannels = kMaxChannels;
    static constexpr size_t kCapacity = 300;

    struct Element {
        platform::PageBlock buffer;
        uint32_t size = 0;
    };

    static bool Valid(int slot, int channel) { return slot >= 0 && slot < kSlots && channel >= 0 && channel < kChannels; }

    size_t Size(int slot, int channel) const;
    // Appends one element to each channel whose bit is set in mask, all under
    // one lock, so that the channels' queues never differ by a part of a set.
    // Answers the largest new size.
    size_t PushSet(int slot, std::array<Element, kChannels>&& elements, uint32_t mask);
    // The first element; wasFull (when given) tells whether the queue held
    // kCapacity elements before, so that a producer waiting for room needs
    // waking.
    std::optional<Element> Pop(int slot, int channel, bool* wasFull = nullptr);
    // What the first `limit` elements of a queue hold: the bytes before an
    // end marker, and whether the end marker is among them. The look stops
    // once `enough` bytes are counted and the element after them is seen.
    struct Content {
        uint64_t bytes = 0;
        bool ended = false;
    };
    Content Look(int slot, int channel, size_t limit, uint64_t enough = UINT64_MAX) const;
    // Empties a slot's queues, releasing every buffer.
    void Clear(int slot);

private:
    mutable std::mutex m_mutex;
    std::array<std::deque<Element>, kSlots * kChannels> m_queues;
    std::array<std::atomic<size_t>, kSlots * kChannels> m_sizes{};
};
