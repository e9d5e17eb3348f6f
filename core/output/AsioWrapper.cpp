/*
 * Routes ASIO host calls to one of two back ends: the functions exported by a renderer module, or
 * the current driver of a driver list. The shared wrapper record holds the module, its entries and
 * the mode that picks between them. SetAsioWrapper must install a record before a device can be
 * opened; AsioHostOpenDevice then sets the mode, and the later calls follow it, most of them
 * through Dispatch. The callbacks are stored separately and handed over when buffers are created.
 * A mutex guards the driver list, while an atomic flag tells of its existence without the lock.
 */
#include "core/output/AsioWrapper.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/asio/AsioDriverList.h"
#include "platform/text/TextConvert.h"

std::shared_ptr<CAsioWrapperImpl> g_pAsioWrapper;

namespace {

// The host kit: the driver list and its current driver. Made and destroyed
// on the play thread; the flag lets the buffer switch see it has gone.
std::unique_ptr<platform::asio::AsioDriverList> g_driverList;
// Written under the mutex together with g_driverList but read without it, so a reader never waits
// behind a driver being loaded or initialised.
std::atomic<bool> g_driverListAlive{false};
std::mutex g_driverListMutex;
// Only the pointer is kept, so the caller's structure has to stay alive while a back end may still
// use it.
ASIOCallbacks* g_callbacks = nullptr;

// The lock covers the lookup, not the use: the returned pointer is borrowed from the list, and the
// driver must not be taken or the list destroyed while a call on it runs.
platform::asio::IAsioDriver* CurrentDriver()
{
    std::lock_guard lock(g_driverListMutex);
    return g_driverList ? g_driverList->Current() : nullptr;
}

template <typename Fn>
bool HasEntry(const CAsioWrapperImpl& w, Fn entry)
{
    // An entry points into the module's code, so it counts only while the record still holds the
    // module.
    return w.hModule != nullptr && entry != nullptr;
}

// The three-way rule: no record; the renderer's entry; the current driver.
template <typename Renderer, typename Driver, typename Absent>
ASIOError Dispatch(Renderer renderer, Driver driver, Absent absent)
{
    // The local copy keeps the record, and the module it holds, alive until the call returns, even
    // if the callee leads to SetAsioWrapper replacing the global one.
    const std::shared_ptr<CAsioWrapperImpl> wrapper = g_pAsioWrapper;
    if (!wrapper)
        return ASE_InvalidMode;
    if (wrapper->bRendererMode == 1)
        return renderer(*wrapper);
    if (platform::asio::IAsioDriver* d = CurrentDriver())
        return driver(*d);
    // Fills the caller's outputs with defaults when driver mode has no driver. The other failures
    // skip it: without a record, AsioHostGetChannels returns ASE_InvalidMode and leaves both
    // counts untouched.
    absent();
    return ASE_NotPresent;
}

void Nothing() {}

// Turns a missing export into ASE_NotPresent, so a renderer that lacks one function fails that
// call alone.
template <typename Fn, typename... Args>
ASIOError CallEntry(const CAsioWrapperImpl& w, Fn entry, Args... args)
{
    return HasEntry(w, entry) ? entry(args...) : ASE_NotPresent;
}

}  // namespace

// Looks up the renderer's functions by name once, so that later calls go straight through the
// record. It has to run after hModule is set; without a module the entries stay as they were.
void LoadRendererExports(CAsioWrapperImpl& w)
{
    if (!w.hModule)
        return;
    const auto& lib = *w.hModule;
    w.Init = lib.Function<RendererInitFn>("Init");
    w.Exit = lib.Function<RendererExitFn>("Exit");
    w.Start = lib.Function<RendererStartFn>("Start");
    w.Stop = lib.Function<RendererStopFn>("Stop");
    w.GetChannels = lib.Function<RendererGetChannelsFn>("GetChannels");
    w.GetLatencies = lib.Function<RendererGetLatenciesFn>("GetLatencies");
    w.GetBufferSize = lib.Function<RendererGetBufferSizeFn>("GetBufferSize");
    w.CanSampleRate = lib.Function<RendererCanSampleRateFn>("CanSampleRate");
    w.GetSampleRate = lib.Function<RendererGetSampleRateFn>("GetSampleRate");
    w.SetSampleRate = lib.Function<RendererSetSampleRateFn>("SetSampleRate");
    w.GetClockSources = lib.Function<RendererGetClockSourcesFn>("GetClockSources");
    w.SetClockSource = lib.Function<RendererSetClockSourceFn>("SetClockSource");
    w.GetSamplePosition = lib.Function<RendererGetSamplePositionFn>("GetSamplePosition");
    w.GetChannelInfo = lib.Function<RendererGetChannelInfoFn>("GetChannelInfo");
    w.CreateBuffers = lib.Function<RendererCreateBuffersFn>("CreateBuffers");
    w.DisposeBuffers = lib.Function<RendererDisposeBuffersFn>("DisposeBuffers");
    w.ControlPanel = lib.Function<RendererControlPanelFn>("ControlPanel");
    w.Future = lib.Function<RendererFutureFn>("Future");
    w.OutputReady = lib.Function<RendererOutputReadyFn>("OutputReady");
    // The string is the lookup key and must match the module's export letter for letter;
    // AsioHostEnumerateRendererDevices uses the same spelling.
    w.EnumrateWASAPIDeviceName = lib.Function<RendererEnumerateFn>("EnumrateWASAPIDeviceName");
    w.SelectWASAPIDevice = lib.Function<RendererSelectFn>("SelectWASAPIDevice");
}

void SetAsioWrapper(std::unique_ptr<CAsioWrapperImpl> wrapper)
{
    // Replacing the record drops only the global reference; a call already running holds its own.
    g_pAsioWrapper = std::shared_ptr<CAsioWrapperImpl>(std::move(wrapper));
}

void AsioHostSetCallbacks(ASIOCallbacks* callbacks)
{
    g_callbacks = callbacks;
}

// Goes past Dispatch because initialisation belongs to the list, not to the driver. The lock is
// held throughout InitCurrent, so other calls that need the current driver wait for it to finish.
ASIOError AsioHostInit(ASIODriverInfo* info)
{
    const std::shared_ptr<CAsioWrapperImpl> wrapper = g_pAsioWrapper;
    if (!wrapper)
        return ASE_InvalidMode;
    if (wrapper->bRendererMode == 1)
        return CallEntry(*wrapper, wrapper->Init, info);
    std::lock_guard lock(g_driverListMutex);
    if (!g_driverList)
        return ASE_NotPresent;
    return g_driverList->InitCurrent(info);
}

// In driver mode the driver leaves the list but the list itself stays, ready for another
// AsioHostOpenDevice. The result is ASE_OK even when there was no driver to release.
ASIOError AsioHostExit()
{
    const std::shared_ptr<CAsioWrapperImpl> wrapper = g_pAsioWrapper;
    if (!wrapper)
        return ASE_InvalidMode;
    if (wrapper->bRendererMode == 1)
        return CallEntry(*wrapper, wrapper->Exit);
    std::unique_ptr<platform::asio::IAsioDriver> driver;
    {
        std::lock_guard lock(g_driverListMutex);
        if (g_driverList)
            driver = g_driverList->TakeCurrent();
    }
    // Released outside the lock: its thread may still be calling back.
    driver.reset();
    return ASE_OK;
}

ASIOError AsioHostStart()
{
    return Dispatch([](auto& w) { return CallEntry(w, w.Start); }, [](auto& d) { return d.start(); }, Nothing);
}

ASIOError AsioHostStop()
{
    return Dispatch([](auto& w) { return CallEntry(w, w.Stop); }, [](auto& d) { return d.stop(); }, Nothing);
}

ASIOError AsioHostGetChannels(int32_t* inputs, int32_t* outputs)
{
    return Dispatch([&](auto& w) { return CallEntry(w, w.GetChannels, inputs, outputs); },
                    [&](auto& d) { return d.getChannels(inputs, outputs); },
                    [&] {
                        if (inputs)
                            *inputs = 0;
                        if (outputs)
                            *outputs = 0;
                    });
}

ASIOError AsioHostGetLatencies(int32_t* input, int32_t* output)
{
    return Dispatch([&](auto& w) { return CallEntry(w, w.GetLatencies, input, output); },
                    [&](auto& d) { return d.getLatencies(input, output); },
                    [&] {
                        if (input)
                            *input = 0;
                        if (output)
                            *output = 0;
                    });
}

ASIOError AsioHostGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity)
{
    return Dispatch(
        [&](auto& w) { return CallEntry(w, w.GetBufferSize, minSize, maxSize, preferred, granularity); },
        [&](auto& d) { return d.getBufferSize(minSize, maxSize, preferred, granularity); },
        [&] {
            // Each pointer is tested by itself, so a caller may pass null for sizes it does not
            // want.
            for (int32_t* p : {minSize, maxSize, preferred, granularity})
                if (p)
                    *p = 0;
        });
}

ASIOError AsioHostCanSampleRate(ASIOSampleRate rate)
{
    return Dispatch([&](auto& w) { return CallEntry(w, w.CanSampleRate, rate); },
                    [&](auto& d) { return d.canSampleRate(rate); }, Nothing);
}

ASIOError AsioHostSetSampleRate(ASIOSampleRate rate)
{
    return Dispatch([&](auto& w) { return CallEntry(w, w.SetSampleRate, rate); },
                    [&](auto& d) { return d.setSampleRate(rate); }, Nothing);
}

ASIOError AsioHostGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp)
{
    return Dispatch([&](auto& w) { return CallEntry(w, w.GetSamplePosition, position, stamp); },
                    [&](auto& d) { return d.getSamplePosition(position, stamp); }, Nothing);
}

ASIOError AsioHostGetChannelInfo(ASIOChannelInfo* info)
{
    return Dispatch([&](auto& w) { return CallEntry(w, w.GetChannelInfo, info); },
                    [&](auto& d) { return d.getChannelInfo(info); },
                    [&] {
                        if (info) {
                            info->channelGroup = -1;
                            info->type = 0;
                            std::strcpy(info->name, "None");
                        }
                    });
}

ASIOError AsioHostCreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize)
{
    // The callbacks are read at this moment, so AsioHostSetCallbacks has to come first; a later
    // change does not reach buffers already created.
    return Dispatch([&](auto& w) { return CallEntry(w, w.CreateBuffers, infos, count, bufferSize, g_callbacks); },
                    [&](auto& d) { return d.createBuffers(infos, count, bufferSize, g_callbacks); },
                    [&] {
                        // Clears both halves of each double buffer, so no stale address is left to
                        // write to. Null infos or a count of 0 or less touches nothing.
                        for (int32_t i = 0; infos != nullptr && i < count; ++i)
                            infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
                    });
}

ASIOError AsioHostDisposeBuffers()
{
    return Dispatch([](auto& w) { return CallEntry(w, w.DisposeBuffers); },
                    [](auto& d) { return d.disposeBuffers(); }, Nothing);
}

ASIOError AsioHostFuture(int32_t selector, void* opt)
{
    return Dispatch([&](auto& w) { return CallEntry(w, w.Future, selector, opt); },
                    [&](auto& d) { return d.future(selector, opt); }, Nothing);
}

ASIOError AsioHostOutputReady()
{
    return Dispatch([](auto& w) { return CallEntry(w, w.OutputReady); },
                    [](auto& d) { return d.outputReady(); }, Nothing);
}

// Tries the name as an ASIO driver first and as a renderer device second. The mode changes only on
// success, so a failed open leaves the earlier mode in place.
bool AsioHostOpenDevice(const std::u16string& name)
{
    const std::shared_ptr<CAsioWrapperImpl> wrapper = g_pAsioWrapper;
    if (!wrapper)
        return false;
    {
        std::lock_guard lock(g_driverListMutex);
        if (!g_driverList) {
            g_driverList = std::make_unique<platform::asio::AsioDriverList>();
            g_driverListAlive = true;
        }
        // An empty name skips the drivers and goes on to the renderer as an empty string.
        if (!name.empty() && g_driverList->LoadDriver(platform::Utf16ToUtf8(name))) {
            wrapper->bRendererMode = 0;
            return true;
        }
    }
    // Runs after the lock is released, and needs LoadRendererExports to have filled the entry;
    // otherwise the open fails.
    if (wrapper->hModule && wrapper->SelectWASAPIDevice != nullptr &&
        wrapper->SelectWASAPIDevice(name.c_str()) != 0) {
        wrapper->bRendererMode = 1;
        return true;
    }
    return false;
}

int AsioHostEnumerateRendererDevices(DeviceNameList** list)
{
    const std::shared_ptr<CAsioWrapperImpl> wrapper = g_pAsioWrapper;
    if (!wrapper || !wrapper->hModule)
        return 0;
    // Asks the module directly instead of using the record's entry, so it works before
    // LoadRendererExports has run. The result is 1 or 0 for success, not a number of devices.
    const auto enumerate = wrapper->hModule->Function<RendererEnumerateFn>("EnumrateWASAPIDeviceName");
    return enumerate != nullptr && enumerate(list) != 0 ? 1 : 0;
}

void AsioHostDestroyDriverList()
{
    std::unique_ptr<platform::asio::AsioDriverList> list;
    {
        std::lock_guard lock(g_driverListMutex);
        // Cleared before the list is moved out, so the flag already reads false while the driver
        // is being released.
        g_driverListAlive = false;
        list = std::move(g_driverList);
    }
    // The list releases its driver (and joins its thread) outside the lock.
}

bool AsioHostDriverListExists()
{
    return g_driverListAlive.load();
}

// Creates the list when there is none, so merely counting makes AsioHostDriverListExists true.
int AsioHostDriverCount()
{
    std::lock_guard lock(g_driverListMutex);
    if (!g_driverList) {
        g_driverList = std::make_unique<platform::asio::AsioDriverList>();
        g_driverListAlive = true;
    }
    return g_driverList->Count();
}

std::u16string AsioHostDriverName(int index)
{
    std::lock_guard lock(g_driverListMutex);
    // Unlike the count, this does not create the list: before AsioHostDriverCount or
    // AsioHostOpenDevice has made one, every index gives an empty name.
    if (!g_driverList)
        return {};
    char name[256] = {};
    if (!g_driverList->GetName(index, name, sizeof name))
        return {};
    return platform::Utf8ToUtf16(name);
}
