#pragma once

#include <memory>
#include <string>

#include "platform/asio/AsioTypes.h"
#include "platform/asio/RendererExports.h"
#include "platform/module/SharedLibrary.h"

// The output-driver record: the renderer library's entry points, the
// library itself and which kind of device is open. One per process, held
// by g_pAsioWrapper; every call copies the pointer for its duration, so the
// library cannot be unloaded while a call into it runs.
struct CAsioWrapperImpl {
    RendererInitFn Init = nullptr;
    RendererExitFn Exit = nullptr;
    RendererStartFn Start = nullptr;
    RendererStopFn Stop = nullptr;
    RendererGetChannelsFn GetChannels = nullptr;
    RendererGetLatenciesFn GetLatencies = nullptr;
    RendererGetBufferSizeFn GetBufferSize = nullptr;
    RendererCanSampleRateFn CanSampleRate = nullptr;
    RendererGetSampleRateFn GetSampleRate = nullptr;
    RendererSetSampleRateFn SetSampleRate = nullptr;
    RendererGetClockSourcesFn GetClockSources = nullptr;
    RendererSetClockSourceFn SetClockSource = nullptr;
    RendererGetSamplePositionFn GetSamplePosition = nullptr;
    RendererGetChannelInfoFn GetChannelInfo = nullptr;
    RendererCreateBuffersFn CreateBuffers = nullptr;
    RendererDisposeBuffersFn DisposeBuffers = nullptr;
    RendererControlPanelFn ControlPanel = nullptr;
    RendererFutureFn Future = nullptr;
    RendererOutputReadyFn OutputReady = nullptr;
    RendererEnumerateFn EnumrateWASAPIDeviceName = nullptr;
    RendererSelectFn SelectWASAPIDevice = nullptr;

    std::unique_ptr<platform::SharedLibrary> hModule;  // null when the library did not load
    int bRendererMode = 0;  // 1 while the open device is the renderer's
};

extern std::shared_ptr<CAsioWrapperImpl> g_pAsioWrapper;

// Binds the renderer's entry points by name; a missing one stays empty.
void LoadRendererExports(CAsioWrapperImpl& wrapper);

// Installs the record as the process's one (null clears it).
void SetAsioWrapper(std::unique_ptr<CAsioWrapperImpl> wrapper);

// The driver operations, sent to the renderer or to the current ASIO driver.
ASIOError AsioHostInit(ASIODriverInfo* info);
ASIOError AsioHostExit();
ASIOError AsioHostStart();
ASIOError AsioHostStop();
ASIOError AsioHostGetChannels(int32_t* inputs, int32_t* outputs);
ASIOError AsioHostGetLatencies(int32_t* input, int32_t* output);
ASIOError AsioHostGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity);
ASIOError AsioHostCanSampleRate(ASIOSampleRate rate);
ASIOError AsioHostSetSampleRate(ASIOSampleRate rate);
ASIOError AsioHostGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp);
ASIOError AsioHostGetChannelInfo(ASIOChannelInfo* info);
ASIOError AsioHostCreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize);
ASIOError AsioHostDisposeBuffers();
ASIOError AsioHostFuture(int32_t selector, void* opt);
ASIOError AsioHostOutputReady();

// The callbacks record every CreateBuffers passes on (the engine's).
void AsioHostSetCallbacks(ASIOCallbacks* callbacks);

// Opens a device by name: an ASIO driver of that name, else the renderer's
// endpoint. True when one was opened.
bool AsioHostOpenDevice(const std::u16string& name);

// The renderer's endpoint names; 1 when it listed them.
int AsioHostEnumerateRendererDevices(DeviceNameList** list);

// The host kit's driver list: destroyed by the engine's destructor (which
// releases the current driver); made again by the next open.
void AsioHostDestroyDriverList();
bool AsioHostDriverListExists();
// The names of the ASIO drivers the kit lists (made on demand).
std::u16string AsioHostDriverName(int index);
int AsioHostDriverCount();
