#include "renderer/stream/BufferSwitchThread.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "renderer/driver/DriverState.h"
#include "renderer/stream/FormatSilence.h"
#include "renderer/stream/RealtimePriority.h"
#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

constexpr auto kAnswerLimit = std::chrono::milliseconds(25);

void Trace(TraceLevel level, std::string_view point, std::optional<int64_t> value = {})
{
    if (TraceEnabled(level))
        TracePoint(level, TraceUnit::Driver, point, value);
}

uint64_t MonotonicNanos()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Copies one channel's samples of Bytes bytes into every frame of a block.
template <size_t Bytes>
void CopyChannel(const uint8_t* source, uint8_t* destination, size_t frames, size_t frameBytes)
{
    for (size_t i = 0; i < frames; ++i, source += Bytes, destination += frameBytes)
        std::memcpy(destination, source, Bytes);
}

void CopyChannel(const uint8_t* source, uint8_t* destination, size_t frames, size_t frameBytes, size_t sampleBytes)
{
    switch (sampleBytes) {
    case 4:
        return CopyChannel<4>(source, destination, frames, frameBytes);
    case 3:
        return CopyChannel<3>(source, destination, frames, frameBytes);
    case 2:
        return CopyChannel<2>(source, destination, frames, frameBytes);
    default:
        for (size_t i = 0; i < frames; ++i, source += sampleBytes, destination += frameBytes)
            std::memcpy(destination, source, sampleBytes);
    }
}

size_t BlockBytes(const CDriverState& state)
{
    const size_t frames = state.bufferSize > 0 ? static_cast<size_t>(state.bufferSize) : 0;
    return frames * state.format.BytesPerFrame();
}

// Calls the host for the half after the one last taken back.
void CallHost(CDriverState& state)
{
    const ASIOCallbacks* callbacks = state.callbacks.load();
    if (callbacks != nullptr && callbacks->bufferSwitch != nullptr)
        callbacks->bufferSwitch(1 - state.halfIndex, ASIOTrue);
}

void IssueNextSwitch(CDriverState& state)
{
    state.timeStampNanos.store(MonotonicNanos());
    state.samplePosition.store(state.samplePosition.load() + state.bufferSize);
    Trace(TraceLevel::Switch, "BufferSwitch.Switch", 1 - state.halfIndex);
    CallHost(state);
}

void RunSwitches(CDriverState& state, bool resuming)
{
    // After a pause the queue still holds what comes next, and the switches
    // go on from the last one, once the queue has room.
    if (!resuming) {
        state.samplePosition.store(0.0);
        state.halfIndex = 1;
        state.timeStampNanos.store(0);
        PushSilentBlock(state);
    }
    RaiseToRealtimePriority();
    // An OutputReady given before the start (the host's probe) does not count.
    state.outputReady.Reset();
    if (!resuming) {
        Trace(TraceLevel::Switch, "BufferSwitch.Switch", 1 - state.halfIndex);
        CallHost(state);
    }

    bool firstHalf = !resuming;
    bool queueFull = resuming;
    // The running flag is looked at only after the wait: a pause asked for
    // while the host fills a half finds its answer here, and keeps the half.
    for (;;) {
        const bool answered = state.outputReady.WaitFor(kAnswerLimit);
        if (!state.bufferSwitchRunning.load()) {
            // A pause does not wake the thread: an answer now is the host's,
            // and its half is kept for the resume.
            if (answered && state.bufferSwitchKeepsQueue.load()) {
                state.halfIndex = 1 - state.halfIndex;
                if (InterleaveHalfBuffer(state) != kBlockQueued)
                    Trace(TraceLevel::Stream, "BufferSwitch.HalfLost", state.halfIndex);
            }
            break;  // woken by the stop path
        }
        if (answered) {
            state.halfIndex = 1 - state.halfIndex;  // the half the host has just filled
            if (InterleaveHalfBuffer(state) != kBlockQueued)
                Trace(TraceLevel::Stream, "BufferSwitch.HalfLost", state.halfIndex);
            if (!firstHalf && !state.queue.HasRoom())
                queueFull = true;
            firstHalf = false;
            if (queueFull) {
                Trace(TraceLevel::Switch, "BufferSwitch.Held", state.queue.Count());
                continue;
            }
            IssueNextSwitch(state);
        } else if (state.queue.HasRoom()) {
            queueFull = false;
            Trace(TraceLevel::Switch, "BufferSwitch.Timeout", state.queue.Count());
            IssueNextSwitch(state);
        } else {
            queueFull = true;
            Trace(TraceLevel::Switch, "BufferSwitch.Full", state.queue.Count());
        }
    }
}

void BufferSwitchThreadProc(CDriverState& state, bool resuming)
{
    Trace(TraceLevel::Info, "BufferSwitchThread.Begin");
    try {
        RunSwitches(state, resuming);
    } catch (const std::exception&) {
        Trace(TraceLevel::Error, "BufferSwitchThread.Exception");
    } catch (...) {
        Trace(TraceLevel::Error, "BufferSwitchThread.Exception");
    }
    if (!state.bufferSwitchKeepsQueue.load())
        state.queue.Clear();
    Trace(TraceLevel::Info, "BufferSwitchThread.End");
}

bool OnThread(const std::thread& thread)
{
    return thread.get_id() == std::this_thread::get_id();
}

}  // namespace

int32_t InterleaveHalfBuffer(CDriverState& state)
{
    if (!state.queue.HasRoom()) {
        Trace(TraceLevel::Stream, "InterleaveHalfBuffer.QueueFull", state.queue.Count());
        return kQueueWasFull;
    }
    const size_t sampleBytes = state.format.containerBits / 8u;
    const size_t channels = state.format.channels;
    const size_t frameBytes = sampleBytes * channels;
    const size_t frames = state.bufferSize > 0 ? static_cast<size_t>(state.bufferSize) : 0;
    std::vector<uint8_t> block(frames * frameBytes, 0);
    const std::vector<std::vector<uint8_t>>& half = state.halves[state.halfIndex == 1 ? 1 : 0];
    for (size_t c = 0; c < channels && c < half.size(); ++c) {
        const std::vector<uint8_t>& buffer = half[c];
        if (buffer.size() < frames * sampleBytes)
            continue;  // no buffer for this channel (or a short one): zeros
        CopyChannel(buffer.data(), block.data() + c * sampleBytes, frames, frameBytes, sampleBytes);
    }
    state.queue.Push(block);
    return kBlockQueued;
}

int32_t PushSilentBlock(CDriverState& state)
{
    if (!state.queue.HasRoom())
        return kQueueWasFull;
    std::vector<uint8_t> block(BlockBytes(state), 0);
    const size_t frameBytes = state.format.BytesPerFrame();
    if (state.dopStream.load() && frameBytes > 0 && !block.empty()) {
        // DoP idle leading into the first frame of half 0, which the host
        // has filled (primed) with what its stream goes on from.
        const size_t sampleBytes = state.format.containerBits / 8u;
        std::vector<uint8_t> next(frameBytes, 0);
        const std::vector<std::vector<uint8_t>>& half = state.halves[0];
        for (size_t c = 0; c < state.format.channels && c < half.size(); ++c)
            if (half[c].size() >= sampleBytes)
                std::memcpy(next.data() + c * sampleBytes, half[c].data(), sampleBytes);
        SilenceOf(state.format).Fill(block.data(), block.size() / frameBytes, next.data(), true);
    }
    state.queue.Push(block);
    return kBlockQueued;
}

void StartBufferSwitchThread(CDriverState& state, bool resuming)
{
    if (state.bufferSwitchThread.joinable()) {
        if (state.bufferSwitchRunning.load() || OnThread(state.bufferSwitchThread))
            return;
        // Asked to end from inside the host's bufferSwitch, not yet joined.
        state.bufferSwitchThread.join();
    }
    state.bufferSwitchStop.Reset();
    state.bufferSwitchKeepsQueue.store(false);
    state.bufferSwitchRunning.store(1);
    try {
        state.bufferSwitchThread = std::thread(BufferSwitchThreadProc, std::ref(state), resuming);
    } catch (const std::system_error& e) {
        state.bufferSwitchRunning.store(0);
        Trace(TraceLevel::Error, "StartBufferSwitchThread", e.code().value());
    }
}

void StopBufferSwitchThread(CDriverState& state, bool keepQueue)
{
    if (!state.bufferSwitchThread.joinable())
        return;
    state.bufferSwitchKeepsQueue.store(keepQueue);
    state.bufferSwitchRunning.store(0);
    state.bufferSwitchStop.Set();
    // The thread waits on this event only; a pause lets its wait run out
    // (25 ms at most), so that an answer it finds is the host's.
    if (!keepQueue)
        state.outputReady.Set();
    if (OnThread(state.bufferSwitchThread))
        return;  // it ends once bufferSwitch returns
    state.bufferSwitchThread.join();
}

}  // namespace dravel
