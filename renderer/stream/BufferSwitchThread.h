#pragma once

#include <cstdint>

namespace dravel {

struct CDriverState;

// Answers of InterleaveHalfBuffer and PushSilentBlock.
inline constexpr int32_t kBlockQueued = 0;                               // S_OK
inline constexpr int32_t kQueueWasFull = static_cast<int32_t>(0x80004005u);  // E_FAIL

// Builds one block of the half named by state.halfIndex: per frame, each
// channel of state.format in order, each sample's bytes unchanged. A channel
// without a host buffer, or whose buffer is shorter than the half, gives
// zero bytes. The block goes into the queue: kBlockQueued, or kQueueWasFull
// (nothing queued) when the queue had no room.
int32_t InterleaveHalfBuffer(CDriverState& state);
// The same for a block of silence: zero bytes, or while the host says the
// stream carries DoP, DoP idle words leading into the first frame of half 0.
int32_t PushSilentBlock(CDriverState& state);

// The buffer-switch thread calls the host's bufferSwitch for alternate
// halves as long as the block queue has room, and turns each half the host
// declared ready (OutputReady) into a block of the queue. It starts with one
// block of silence and the switch for half 0 at position 0; each further
// switch carries the position one half later and the time it was issued.
// When the queue is full it holds the next switch until a 25 ms check finds
// room; a host that does not answer within 25 ms gets the same switch again.
//
// The thread never takes the driver lock, and OutputReady and
// GetSamplePosition, which the host calls from inside bufferSwitch, take
// none either, so the thread can be joined under that lock.
//
// Waiting for "OutputReady or stop": the thread waits on the OutputReady
// event alone; the stop path clears the running flag, then sets the stop
// event and the OutputReady event. Whatever wakes the thread, it looks at the
// flag before anything else, so a wake-up from the stop path is never taken
// for the host's answer, and no time is spent polling.

// Called with the driver lock held (Start): starts the thread unless it
// runs; a thread asked to stop but not yet joined is joined first. Resuming
// (after a pause that kept the queue): no block of silence goes first, and
// the switches go on from the last one (position, half) once the queue has
// room.
void StartBufferSwitchThread(CDriverState& state, bool resuming = false);

// Called with the driver lock held (Stop, DisposeBuffers, teardown): clears
// the running flag, wakes the thread and waits for it to end (it empties the
// queue as it ends). Nothing when no thread exists. On the buffer-switch
// thread itself (a host that stops from inside bufferSwitch) it only asks the
// thread to end; the next start or stop joins it. keepQueue (a pause): the
// queue stays, with the half the host declared ready last.
void StopBufferSwitchThread(CDriverState& state, bool keepQueue = false);

}  // namespace dravel
