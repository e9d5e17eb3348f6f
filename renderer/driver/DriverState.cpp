/*
 * Holds the library's single driver record, built on the first call of Driver, and puts its stream
 * fields back to their starting values.
 */
#include "renderer/driver/DriverState.h"

namespace dravel {

CDriverState& Driver()
{
    static CDriverState state;
    return state;
}

void ResetDriverState(CDriverState& state)
{
    // The threads must be joined before this, since they read such fields without the lock.
    state.channelCount = 2;
    state.sampleRate = 44100;
    state.bufferSize = 0;
    state.halfIndex = 0;
    state.initialised = 0;
    state.callbacks = nullptr;
    state.timeStampNanos = 0;
    state.samplePosition = 0.0;
    state.halves[0].clear();
    state.halves[1].clear();
    state.device.clear();
    state.format = PcmFormat{};
    state.endpointBufferFrames = 0;
    state.dopStream = false;
    state.paused = false;
    state.outputHeld = false;
}

}  // namespace dravel
