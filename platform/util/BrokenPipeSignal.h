#pragma once

namespace platform {

// A write to a pipe or socket whose reader has gone raises SIGPIPE, which
// ends the process unless it is ignored. Every program of ours ignores it
// from its start, so that such a write fails with EPIPE and the writer
// reports it: an output device that writes into a pipe (an ALSA "file"
// PCM), a log or trace file that is a FIFO, standard output or error.
// Processes started afterwards inherit the ignored signal.
void IgnoreBrokenPipeSignal();

}  // namespace platform
