#pragma once

#include <string>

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
// the thread writes nothing and waits to be stopped. When stopped it lets
// the buffer play out (at most about 250 ms), stops and closes the stream.
// A failure to open, start or write the stream is traced, noted in
// state.renderFailure and reported once to the dispatcher, which tells the
// host as of a removed device, with ALSA's words for the failure; the thread
// then ends (the running flag stays set until StopRenderThread).
//
// A stream that ends of itself (reported or not) sets state.renderEnded
// before anything is reported: from then on the driver has no position, so
// that the host, whose buffer switches stop once the queue is full, knows
// the driver has stopped and is not merely held up. A stream that only
// takes nothing from the queue (output held: a pause) still plays, and the
// driver keeps its position.
//
// The thread never takes the driver lock: it reads only what is fixed while
// it runs (device, format, backend, dispatcher, queue object) and shares the
// running flag, the stop event, the queue, the stream generation, the DoP
// and held flags, the flush counts and the ended flag and failure.

// Called with the driver lock held (CreateBuffers): clears the stop request,
// the ended flag and the failure, sets the running flag and starts the
// thread, unless one exists already.
void StartRenderThread(CDriverState& state);

// Called with the driver lock held (Stop): has the thread throw away what the
// device holds and what it has not yet written, and start the device again
// on silence; waits until it has (at most about a second). Nothing when no
// thread exists; at once when it has ended or its device is gone.
void FlushRenderThread(CDriverState& state);

// Called with the driver lock held: ALSA's words for the failure that ended
// the current stream ("Cannot write to <device>: <error>"), or empty when it
// has not failed.
std::string RenderFailureText(const CDriverState& state);

// Called with the driver lock held (DisposeBuffers, teardown): clears the
// running flag, signals the stop event and waits for the thread to end, with
// no time limit. Nothing when no thread exists.
void StopRenderThread(CDriverState& state);

}  // namespace dravel
