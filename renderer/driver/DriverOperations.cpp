#include "renderer/driver/DriverOperations.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/text/TextConvert.h"
#include "renderer/driver/DriverState.h"
#include "renderer/endpoints/EndpointList.h"
#include "renderer/settings/RendererSettings.h"
#include "renderer/stream/BufferSwitchThread.h"
#include "renderer/stream/ExclusiveFormat.h"
#include "renderer/stream/RenderThread.h"
#include "renderer/trace/Trace.h"

namespace dravel {

namespace {

constexpr char kDriverName[] = "Dravel";
constexpr std::u16string_view kNamePrefix = u"WASAPI: ";
// A rate beyond this is nothing a device plays.
constexpr double kHighestRate = 1536000.0;
// How long CreateBuffers waits for the stream to open (or fail to).
constexpr auto kOpenWait = std::chrono::milliseconds(1000);

const char* const kChannelNames[] = {
    "Front left",   "Front right",          "Front center",          "Low frequency",
    "Back left",    "Back right",           "Front left of center",  "Front right of center",
    "Back center",  "Side left",            "Side right",
};

void CopyName(char* destination, size_t room, const char* text)
{
    std::strncpy(destination, text, room - 1);
    destination[room - 1] = '\0';
}

bool PlausibleRate(ASIOSampleRate rate)
{
    return std::isfinite(rate) && rate >= 1.0 && rate <= kHighestRate;
}

void Fail(const char* point, int64_t status)
{
    TracePoint(TraceLevel::Error, TraceUnit::Driver, point, status);
}

}  // namespace

ASIOError InitDriver(CDriverState& state, ASIODriverInfo* info)
{
    if (info != nullptr) {
        info->asioVersion = 2;
        info->driverVersion = 1;
        CopyName(info->name, sizeof info->name, kDriverName);
    }
    if (state.initialised.load() != 0) {
        TracePoint(TraceLevel::Warning, TraceUnit::Driver, "Init: already initialised");
        return ASE_OK;
    }
    if (!state.backend) {
        Fail("Init: no device access", ASE_NoMemory);
        return ASE_NoMemory;
    }
    const std::u16string id = ReadDeviceIdSetting();
    if (id.empty()) {
        Fail("Init: no endpoint chosen", ASE_NotPresent);
        return ASE_NotPresent;
    }
    // Only a listed endpoint is opened: a stale or edited id never reaches
    // a card that is gone, another card or a converting layer.
    if (!IsVendorUsbEndpoint(id)) {
        Fail("Init: endpoint not present", ASE_NotPresent);
        return ASE_NotPresent;
    }
    state.device = platform::Utf16ToUtf8(id);
    if (const auto rate = ReadDwordSetting(SettingIndex::SampleRate))
        state.sampleRate = *rate == 0 ? 44100 : static_cast<int32_t>(std::min<uint32_t>(*rate, INT32_MAX));
    if (const auto channels = ReadDwordSetting(SettingIndex::Channels))
        state.channelCount = *channels == 0 ? 2 : static_cast<int32_t>(std::min<uint32_t>(*channels, INT32_MAX));

    PcmFormat format;
    bool found = NegotiateExclusiveFormat(*state.backend, state.device, state.channelCount, state.sampleRate, &format);
    // A rate stored for another device must not lock this one out: Init is
    // the only way to a SetSampleRate, so it opens at a common rate then.
    for (const int32_t common : {44100, 48000}) {
        if (found)
            break;
        if (common != state.sampleRate &&
            NegotiateExclusiveFormat(*state.backend, state.device, state.channelCount, common, &format)) {
            TracePoint(TraceLevel::Warning, TraceUnit::Driver, "Init: stored rate not taken", state.sampleRate);
            state.sampleRate = common;
            found = true;
        }
    }
    if (!found) {
        Fail("Init: no exclusive format", ASE_NotPresent);
        return ASE_NotPresent;
    }
    state.format = format;
    state.outputReady.Reset();
    state.queue.Reset();
    state.bufferSize = static_cast<int32_t>(int64_t{state.sampleRate} * 50 / 1000);
    state.initialised = 1;
    return ASE_OK;
}

void TeardownDriver(CDriverState& state)
{
    // Both threads are joined whatever the state says: one asked to end
    // from inside the host's own callback is still to be joined.
    StopBufferSwitchThread(state);
    DisposeBuffers(state);
    StopRenderThread(state);
    state.device.clear();
    state.outputReady.Reset();
    ResetDriverState(state);
}

ASIOError StartDriver(CDriverState& state)
{
    if (state.initialised.load() == 0 || state.callbacks.load() == nullptr) {
        Fail("Start: not ready", ASE_NotPresent);
        return ASE_NotPresent;
    }
    if (state.bufferSwitchThread.joinable())
        TracePoint(TraceLevel::Warning, TraceUnit::Driver, "Start: already started");
    // A resume plays on with what the pause kept.
    const bool resuming = state.paused;
    state.paused = false;
    state.outputHeld = false;
    StartBufferSwitchThread(state, resuming);
    return ASE_OK;
}

ASIOError StopDriver(CDriverState& state)
{
    if (state.initialised.load() == 0)
        return ASE_NotPresent;
    const bool played = state.bufferSwitchThread.joinable() || state.paused;
    if (!played)
        TracePoint(TraceLevel::Warning, TraceUnit::Driver, "Stop: nothing to stop");
    StopBufferSwitchThread(state);
    // Nothing of what was on its way may play after the next start: the
    // queue goes (also what a pause kept), and so does what the device holds.
    state.queue.Clear();
    state.paused = false;
    state.outputHeld = false;
    if (played)
        FlushRenderThread(state);
    return ASE_OK;
}

ASIOError PauseOutput(CDriverState& state)
{
    if (state.initialised.load() == 0 || state.callbacks.load() == nullptr)
        return ASE_NotPresent;
    // From inside the host's own buffer switch the thread cannot be joined.
    if (state.bufferSwitchThread.joinable() && state.bufferSwitchThread.get_id() == std::this_thread::get_id())
        return ASE_InvalidMode;
    if (!state.bufferSwitchThread.joinable() || state.bufferSwitchRunning.load() == 0)
        return state.paused ? ASE_SUCCESS : ASE_InvalidMode;
    // The device plays out what it holds, then silence; the queue waits.
    state.outputHeld = true;
    StopBufferSwitchThread(state, true);
    state.paused = true;
    return ASE_SUCCESS;
}

ASIOError CanSampleRate(CDriverState& state, ASIOSampleRate rate)
{
    if (state.initialised.load() == 0)
        return ASE_NotPresent;
    if (!PlausibleRate(rate) || !state.backend)
        return ASE_NoClock;
    // The rate negotiated for: known without opening the device, which our
    // own stream may hold.
    if (static_cast<int32_t>(rate) == state.sampleRate && state.format.rate != 0)
        return ASE_OK;
    PcmFormat scratch;
    return NegotiateExclusiveFormat(*state.backend, state.device, state.channelCount, static_cast<int32_t>(rate),
                                    &scratch)
               ? ASE_OK
               : ASE_NoClock;
}

ASIOError SetSampleRate(CDriverState& state, ASIOSampleRate rate)
{
    if (state.initialised.load() == 0)
        return ASE_NotPresent;
    if (rate == static_cast<double>(state.sampleRate)) {
        TracePoint(TraceLevel::Warning, TraceUnit::Driver, "SetSampleRate: unchanged", state.sampleRate);
        return ASE_OK;
    }
    const ASIOError can = CanSampleRate(state, rate);
    if (can != ASE_OK)
        return can;
    // The new rate lives in the settings, from which Init takes it: a rate
    // that could not be stored would leave the old one in force.
    if (!WriteDwordSetting(SettingIndex::SampleRate, static_cast<uint32_t>(rate))) {
        Fail("SetSampleRate: not stored", ASE_HWMalfunction);
        return ASE_HWMalfunction;
    }
    if (ASIOCallbacks* host = state.callbacks.load()) {
        // The host tears the driver down and sets it up again at the new rate.
        if (host->asioMessage != nullptr)
            host->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        return ASE_OK;
    }
    TeardownDriver(state);
    return InitDriver(state, nullptr);
}

ASIOError CreateBuffers(CDriverState& state, ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                        ASIOCallbacks* callbacks)
{
    if (state.initialised.load() == 0)
        return ASE_NotPresent;
    if (callbacks == nullptr || count < 0 || count > state.channelCount || (count > 0 && infos == nullptr))
        return ASE_InvalidParameter;
    if (bufferSize != state.bufferSize)
        return ASE_InvalidMode;
    for (int32_t i = 0; i < count; ++i)
        if (infos[i].isInput != 0 || infos[i].channelNum < 0 || infos[i].channelNum >= state.channelCount)
            return ASE_InvalidMode;

    DisposeBuffers(state);
    state.callbacks = callbacks;
    const size_t bytes = static_cast<size_t>(bufferSize) * (state.format.containerBits / 8);
    for (auto& half : state.halves)
        half.assign(static_cast<size_t>(state.channelCount), {});
    for (int32_t i = 0; i < count; ++i) {
        const auto ch = static_cast<size_t>(infos[i].channelNum);
        // A channel named twice keeps the one pair it got first.
        for (auto& half : state.halves)
            if (half[ch].empty())
                half[ch].assign(bytes, 0);
        infos[i].buffers[0] = state.halves[0][ch].data();
        infos[i].buffers[1] = state.halves[1][ch].data();
    }
    state.queue.Clear();
    state.paused = false;
    state.outputHeld = false;
    StartRenderThread(state);
    // The host asks for the latencies next, which count the device's buffer
    // as the stream has opened it.
    state.renderSettled.WaitFor(kOpenWait);
    return ASE_OK;
}

ASIOError DisposeBuffers(CDriverState& state)
{
    if (state.initialised.load() == 0)
        return ASE_NotPresent;
    if (state.callbacks.load() == nullptr) {
        TracePoint(TraceLevel::Warning, TraceUnit::Driver, "DisposeBuffers: nothing to dispose");
        return ASE_OK;
    }
    StopBufferSwitchThread(state);
    StopRenderThread(state);
    state.paused = false;
    state.outputHeld = false;
    state.callbacks = nullptr;
    state.halves[0].clear();
    state.halves[1].clear();
    return ASE_OK;
}

ASIOError GetChannelInfo(CDriverState& state, ASIOChannelInfo* info)
{
    if (info == nullptr)
        return ASE_InvalidParameter;
    if (state.initialised.load() == 0)
        return ASE_NotPresent;
    if (info->channel < 0 || info->channel >= state.channelCount || info->isInput != 0)
        return ASE_InvalidParameter;
    info->type = GetAsioSampleType(state.format);
    info->isActive = state.halves[0].empty() ? ASIOFalse : ASIOTrue;
    info->channelGroup = 0;
    const auto ch = static_cast<size_t>(info->channel);
    CopyName(info->name, sizeof info->name, ch < std::size(kChannelNames) ? kChannelNames[ch] : "Unknown");
    return ASE_OK;
}

int EnumerateDeviceNames(CDriverState& state, DeviceNameList** out)
{
    EnumerateRenderEndpoints(state);
    if (out != nullptr)
        *out = &state.nameList;
    return state.endpointNames.empty() ? 0 : 1;
}

int SelectDevice(CDriverState& state, const char16_t* name)
{
    if (name == nullptr || name[0] == u'\0') {
        Fail("SelectWASAPIDevice: no name", 0);
        return 0;
    }
    TeardownDriver(state);
    EnumerateRenderEndpoints(state);
    std::u16string_view wanted = name;
    if (wanted.starts_with(kNamePrefix))
        wanted.remove_prefix(kNamePrefix.size());
    TracePoint(TraceLevel::Stream, TraceUnit::Driver, "SelectWASAPIDevice: wanted", std::u16string(wanted).c_str());
    for (size_t i = 0; i < state.endpointNames.size(); ++i) {
        if (!state.endpointNames[i].starts_with(wanted))
            continue;
        // Init opens what is stored: a choice that could not be stored is
        // no choice.
        if (!WriteDeviceIdSetting(state.endpointIds[i])) {
            Fail("SelectWASAPIDevice: not stored", 0);
            return 0;
        }
        return 1;
    }
    return 0;
}

}  // namespace dravel
