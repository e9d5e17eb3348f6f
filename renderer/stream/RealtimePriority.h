#pragma once

namespace dravel {

// Moves the calling thread to real-time scheduling (SCHED_FIFO, a priority in
// the middle of the range, or the highest the process's limit allows below
// it) where the system allows it; otherwise leaves it as it is, silently.
void RaiseToRealtimePriority();

}  // namespace dravel
