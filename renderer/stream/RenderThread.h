#pragma once

namespace dravel {

struct CDriverState;

// The render thread owns the device stream while the host's buffers exist:
// it opens state.device in state.format through state.backend (a buffer of
// about 200 ms, periods of about 50 ms), fills the buffer with silence and
// starts it, then every 25 ms tops the buffer up from the block queue (zero
// bytes where the queue runs dry; DoP idle while the host says the stream
// carries DoP), and takes nothing from the queue while output is held. An
// underrun is recovered with a silence prefill; a stop has it throw away
// what the device holds and start again on silence; a device that went away
// is reported once to the dispatcher as the session's removal, after which
// the thread writes nothing and waits to be stopped. When stopped it lets the buffer play out (at most about 250 ms),
// stops and closes the stream. A failure to open or start the stream is
// traced and ends the thread (the running flag stays set until
// StopRenderThread); the queue then fills and the host is no longer called,
// which ends its playback.
//
// The thread never takes the driver lock: it reads only what is fixed while
// it runs (device, format, backend, dispatcher, queue object) and shares the
// running flag, the stop event, the queue, the stream generation, the DoP
// and held flags and the flush counts.

// Called with the driver lock held (CreateBuffers): clears the stop request,
// sets the running flag and starts the thread, unless one exists already.
void StartRenderThread(CDriverState& state);

// Called with the driver lock held (Stop): has the thread throw away what the
// device holds and what it has not yet written, and start the device again
// on silence; waits until it has (at most about a second). Nothing when no
// thread exists; at once when it has ended or its device is gone.
void FlushRenderThread(CDriverState& state);

// Called with the driver lock held (DisposeBuffers, teardown): clears the
// running flag, signals the stop event and waits for the thread to end, with
// no time limit. Nothing when no thread exists.
void StopRenderThread(CDriverState& state);

}  // namespace dravel
