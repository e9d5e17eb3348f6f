#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/output/ChannelQueues.h"
#include "core/output/LoaderBlock.h"
#include "core/output/OutputLimits.h"
#include "platform/memory/PageBlock.h"
#include "platform/threads/Event.h"

class CAsioOutputEngine;

// The output engine's feeder thread: splits loader blocks into per-channel
// buffers of 32-bit words or DSD bytes and queues them, running ahead of
// playback and crossing into the queued stream as soon as the current one
// ends. It serves the engine's requests to throw a replaced stream away.
// Start and Stop are the play thread's; Wake may come from any thread.
class Feeder {
public:
    explicit Feeder(CAsioOutputEngine& engine) : m_engine(engine) {}
    ~Feeder() { Stop(); }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    // Starts the thread on the engine's current slot, for the fed outputs.
    void Start();
    // Stops the thread and waits for it; its fill buffers are released.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // Loader data arrived, or a queue has room again: the feeder goes on at once.
    void Wake() { m_wake.Set(); }
    // Waits at most limit until the first buffers are queued, the stream
    // ended or the feeder gave up.
    void WaitForFirstData(std::chrono::milliseconds limit) { m_firstData.WaitFor(limit); }
    // Waits at most limit for the feeder to serve a replacement request.
    void WaitForFlushServed(std::chrono::milliseconds limit) { m_flushServed.WaitFor(limit); }
    // Loader blocks and end markers taken and queued all of.
    uint64_t Handled() const { return m_handled.load(); }

private:
    enum class Room { Free, Stop, Flush };

    void Run();
    void BeginRun();
    void EndRun();
    // The stream of the slot fed ended: its last buffers, its end markers,
    // and on to the other slot. False when the feeder stops.
    bool EndStream();
    // Splits a data block into the fill buffers, queuing each that is full.
    // False when the feeder stops or ran out of memory.
    bool FeedBlock(const LoaderBlock& block);

    platform::PageBlock NewFillBuffer(int slot, bool silent);
    // What the feeder needs of a slot's description, read under one lock.
    struct SlotShape {
        int channels;     // at least 1
        int silenceKind;  // 0 PCM, 1 DoP, 2 native DSD
        int sampleBytes;  // the block align's share of one channel
    };
    SlotShape ShapeOf(int slot) const;
    bool Prepare(int slot) { return Prepare(slot, ShapeOf(slot)); }
    bool Prepare(int slot, const SlotShape& shape);
    void ReleaseFillBuffers();
    bool FlushRequested(int slot) const;
    void ServeFlush(int slot);
    void RestartOn(int slot);
    bool GoesBackFor(int slot) const;
    void ServeFlushes();
    void ServeOtherFlush();
    Room WaitForRoom();
    void Push(std::array<ChannelQueues::Element, kMaxChannels>&& set);

    CAsioOutputEngine& m_engine;
    std::thread m_thread;
    platform::Event m_stop{platform::EventReset::Manual};
    platform::Event m_wake{platform::EventReset::Auto};
    platform::Event m_firstData{platform::EventReset::Manual};
    platform::Event m_flushServed{platform::EventReset::Auto};
    std::atomic<uint64_t> m_handled{0};

    // The run's state (feeder thread only).
    uint32_t m_mask = 0;  // the fed outputs
    int m_slot = 0;       // the slot being fed
    uint32_t m_fillPos = 0;
    // The slot whose end marker the feeder pushed before it came to m_slot
    // (none at the start), and whether it has taken a data block of m_slot
    // since.
    int m_cameFrom = -1;
    bool m_takenOnSlot = false;
    bool m_healthy = false;  // false once a fill buffer could not be had
    // The kind of silence and the stream channel count the fill buffers of
    // each slot were prepared for.
    std::array<int, kStreamSlots> m_silenceKind{};
    std::array<int, kStreamSlots> m_preparedChannels{};
    // The buffers being filled, one for each fed channel of each slot.
    std::array<std::array<platform::PageBlock, kMaxChannels>, kStreamSlots> m_fill;
};
