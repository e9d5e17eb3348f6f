#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace dravel {

// The blocks of interleaved PCM on their way from the buffer-switch thread to
// the render thread: first in, first out, at most capacity blocks. Every
// operation holds the queue's own lock for one request only.
class CPcmBlockQueue {
public:
    enum PushResult : int { kQueued = 0, kEmptyBlock = 1, kNotOpen = 2, kFull = 4 };

    static constexpr uint32_t kCapacity = 6;

    // Opens the queue (capacity 6), dropping every block.
    void Reset();
    // Queues a copy of the bytes.
    int Push(std::span<const uint8_t> bytes);
    // Copies up to n bytes of the oldest blocks into destination; answers the
    // bytes copied. A block used up is removed; a part of one stays.
    uint32_t Pop(uint32_t n, uint8_t* destination);
    // Drops every block; the queue stays open.
    void Clear();

    uint32_t Count() const;
    uint32_t Capacity() const;
    bool IsOpen() const;
    // Whether a push would find room (open and below capacity).
    bool HasRoom() const;

private:
    struct Block {
        std::vector<uint8_t> bytes;
        uint32_t readOffset = 0;
    };

    mutable std::mutex m_lock;
    bool m_open = false;
    uint32_t m_capacity = 0;
    std::deque<Block> m_blocks;
};

}  // namespace dravel
