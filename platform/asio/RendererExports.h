#pragma once

#include "platform/asio/AsioTypes.h"

// The renderer library's boundary: plain C functions with the names of the
// ASIO driver operations, plus its own two for listing and choosing
// endpoints.

// The renderer's endpoint names: pointers to zero-terminated UTF-16 names,
// owned by the renderer and valid until its next enumeration or selection.
struct DeviceNameList {
    const char16_t** first;  // first element
    const char16_t** last;   // one past the last element
    const char16_t** end;    // end of storage
};

extern "C" {
using RendererInitFn = ASIOError (*)(ASIODriverInfo* info);
using RendererExitFn = ASIOError (*)();
using RendererStartFn = ASIOError (*)();
using RendererStopFn = ASIOError (*)();
using RendererGetChannelsFn = ASIOError (*)(int32_t* inputs, int32_t* outputs);
using RendererGetLatenciesFn = ASIOError (*)(int32_t* input, int32_t* output);
using RendererGetBufferSizeFn = ASIOError (*)(int32_t* minSize, int32_t* maxSize, int32_t* preferred,
                                              int32_t* granularity);
using RendererCanSampleRateFn = ASIOError (*)(ASIOSampleRate rate);
using RendererGetSampleRateFn = ASIOError (*)(ASIOSampleRate* rate);
using RendererSetSampleRateFn = ASIOError (*)(ASIOSampleRate rate);
using RendererGetClockSourcesFn = ASIOError (*)(ASIOClockSource* clocks, int32_t* count);
using RendererSetClockSourceFn = ASIOError (*)(int32_t reference);
using RendererGetSamplePositionFn = ASIOError (*)(ASIOSamples* position, ASIOTimeStamp* stamp);
using RendererGetChannelInfoFn = ASIOError (*)(ASIOChannelInfo* info);
using RendererCreateBuffersFn = ASIOError (*)(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                                              ASIOCallbacks* callbacks);
using RendererDisposeBuffersFn = ASIOError (*)();
using RendererControlPanelFn = ASIOError (*)();
using RendererFutureFn = ASIOError (*)(int32_t selector, void* opt);
using RendererOutputReadyFn = ASIOError (*)();
using RendererEnumerateFn = int (*)(DeviceNameList** list);
using RendererSelectFn = int (*)(const char16_t* name);
}
