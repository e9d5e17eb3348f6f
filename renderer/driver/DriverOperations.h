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
ASIOError StopDriver(CDriverState& state);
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
