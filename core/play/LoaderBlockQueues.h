#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "core/output/LoaderBlock.h"
#include "core/output/OutputLimits.h"

// The blocks the loaders of the play thread's source slots have read and the
// output engine's feeder has not yet taken: one queue a slot, first in,
// first out. A queue owns its blocks; whoever pops one owns it from then on.
// Every operation holds the queues' own lock for one request only.
class LoaderBlockQueues {
public:
    static constexpr int kSlots = kStreamSlots;

    static bool Valid(int slot) { return slot >= 0 && slot < kSlots; }

    // Appends a block (or a track end) to a slot's queue; nothing for a bad slot.
    void Push(int slot, LoaderBlock block);
    // Takes the oldest block of a slot's queue; none when it is empty.
    std::optional<LoaderBlock> Pop(int slot);
    // Throws away every block of a slot's queue.
    void Clear(int slot);

    // Blocks and track ends queued for a slot.
    size_t Blocks(int slot) const;
    // Blocks with data queued for a slot.
    size_t AudioBlocks(int slot) const;
    // Nothing queued for any slot.
    bool Empty() const;

    // Whether a slot's queue holds fewer than `below` blocks: at once when it
    // does, else after a wait that a pop, a clear, WakeWaiters after *stop
    // was raised (when given), or limit ends.
    bool WaitForRoom(int slot, size_t below, std::chrono::milliseconds limit,
                     const std::atomic<bool>* stop = nullptr);
    // Ends every wait for room: a waiter is to look at the stop it was given,
    // which the caller raised before.
    void WakeWaiters();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_popped;
    std::array<std::deque<LoaderBlock>, kSlots> m_queues;
};
