#pragma once

#include "platform/asio/AsioTypes.h"
#include "platform/asio/RendererExports.h"

namespace dravel {

struct CDriverState;

// The driver's operations behind the exports. The caller holds state.lock.

ASIOError InitDriver(CDriverState& state, ASIODriverInfo* info);
// Ends any stream and returns the driver to its state after loading.
void TeardownDriver(CDriverState& state);
ASIOError StartDriver(CDriverState& state);
// Ends the switches and throws away what was on its way: queued blocks,
// what the device holds (it starts again on silence), what a pause kept.
ASIOError StopDriver(CDriverState& state);
// Ends the switches keeping the queue: the device plays out what it holds,
// then silence, and the next start plays on with the queue. ASE_SUCCESS when
// paused so (also when already paused); ASE_InvalidMode when nothing plays
// or when called from inside a buffer switch.
ASIOError PauseOutput(CDriverState& state);
ASIOError CanSampleRate(CDriverState& state, ASIOSampleRate rate);
ASIOError SetSampleRate(CDriverState& state, ASIOSampleRate rate);
ASIOError CreateBuffers(CDriverState& state, ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                        ASIOCallbacks* callbacks);
ASIOError DisposeBuffers(CDriverState& state);
ASIOError GetChannelInfo(CDriverState& state, ASIOChannelInfo* info);

// Lists the endpoints again; *out (when not null) receives the name list.
// 1 when it holds a name.
int EnumerateDeviceNames(CDriverState& state, DeviceNameList** out);
// Tears the driver down and chooses the first endpoint whose name begins
// with name (after an optional "WASAPI: "); 1 when one was found and stored.
int SelectDevice(CDriverState& state, const char16_t* name);

}  // namespace dravel
