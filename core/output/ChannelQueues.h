#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

// The 16 channel queues of the output engine, index slot x 8 + channel. An
// element is a page-allocated buffer and its byte count; {null, 0} ends a
// stream. Element counts can be read without the lock.
class ChannelQueues {
public:
    static constexpr int kSlots = 2;
    static constexpr int kChannels = 8;
    static constexpr size_t kCapacity = 300;

    struct Element {
        uint8_t* buffer;
        uint32_t size;
    };

    ChannelQueues() = default;
    ~ChannelQueues();
    ChannelQueues(const ChannelQueues&) = delete;
    ChannelQueues& operator=(const ChannelQueues&) = delete;

    static bool Valid(int slot, int channel) { return slot >= 0 && slot < kSlots && channel >= 0 && channel < kChannels; }

    size_t Size(int slot, int channel) const;
    // Appends an element; answers the queue's new size (0 for bad indexes).
    size_t Push(int slot, int channel, Element element);
    // Appends one element to each channel whose bit is set in mask, all under
    // one lock, so that the channels' queues never differ by a part of a set.
    // Answers the largest new size.
    size_t PushSet(int slot, const std::array<Element, kChannels>& elements, uint32_t mask);
    bool Pop(int slot, int channel, Element* element);
    // What the first `limit` elements of a queue hold: the bytes before an
    // end marker, and whether the end marker is among them.
    struct Content {
        uint64_t bytes = 0;
        bool ended = false;
    };
    Content Look(int slot, int channel, size_t limit) const;
    // Empties a slot's 8 queues, releasing every buffer.
    void Clear(int slot);

private:
    mutable std::mutex m_mutex;
    std::array<std::deque<Element>, kSlots * kChannels> m_queues;
    std::array<std::atomic<size_t>, kSlots * kChannels> m_sizes{};
};
