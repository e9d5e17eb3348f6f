// The library's exports: plain C functions with the names of the ASIO driver
// operations, and two of our own for listing and choosing the endpoint.
// Each runs under the driver lock, except OutputReady and GetSamplePosition,
// which the host calls from inside its buffer switch. Those that let go of
// the host's callbacks return only once a message the dispatcher was telling
// the host has been told (see ExportScope).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/asio/AsioTypes.h"
#include "platform/asio/RendererExports.h"
#include "renderer/backend/AlsaPcmBackend.h"
#include "renderer/dispatch/Dispatcher.h"
#include "renderer/driver/DriverOperations.h"
#include "renderer/driver/DriverState.h"
#include "renderer/trace/Trace.h"

#define DRAVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace dravel {
namespace {

// Sets the library up when it is loaded and takes it down when it is
// unloaded: the dispatcher's thread is joined and every stream ended before
// the driver record goes.
class LibraryLifetime {
public:
    LibraryLifetime() : m_state(DriverAfterTracing()), m_dispatcher(m_state)
    {
        std::lock_guard lock(m_state.lock);
        ResetDriverState(m_state);
        m_state.backend = std::make_shared<AlsaPcmBackend>();
        m_state.dispatcher = &m_dispatcher;
    }
    ~LibraryLifetime()
    {
        m_dispatcher.Shutdown();
        std::lock_guard lock(m_state.lock);
        TeardownDriver(m_state);
        m_state.dispatcher = nullptr;
    }

private:
    // The trace output and the driver record are made before this object
    // is complete, so they are destroyed after it.
    static CDriverState& DriverAfterTracing()
    {
        StartTracing();
        return Driver();
    }

    CDriverState& m_state;
    CDispatcher m_dispatcher;
};

const LibraryLifetime g_lifetime;

// After an export that let go of the host's callbacks, without the driver
// lock: a message the dispatcher is telling the host has been told when the
// export returns, so that the host may go away.
void WaitUntilHostTold()
{
    CDispatcher* dispatcher = nullptr;
    {
        std::lock_guard lock(Driver().lock);
        dispatcher = Driver().dispatcher;
    }
    if (dispatcher != nullptr)
        dispatcher->WaitUntilHostTold();
}

// Exports this thread is inside (a host may call one from a callback that
// another made), and whether one of them let go of the host's callbacks.
thread_local int t_exportDepth = 0;
thread_local bool t_hostLetGo = false;

// Entry and exit of an export, traced; the driver lock held throughout. The
// outermost export of a thread that let go of the host's callbacks returns,
// once the lock is released, only when a message the dispatcher is telling
// the host has been told: an inner one cannot wait for it, as the lock it
// still holds may be what the host's handler waits for.
class ExportScope {
public:
    explicit ExportScope(const char* name) : m_name(name), m_lock(Driver().lock)
    {
        ++t_exportDepth;
        TracePoint(TraceLevel::Info, TraceUnit::Driver, m_name);
    }
    ~ExportScope()
    {
        TracePoint(TraceLevel::Info, TraceUnit::Driver, m_name, m_result);
        m_lock.unlock();
        if (--t_exportDepth == 0 && std::exchange(t_hostLetGo, false))
            WaitUntilHostTold();
    }
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

    ASIOError Result(ASIOError result)
    {
        m_result = result;
        return result;
    }
    // The export lets go of the host's callbacks (or may).
    void LetGoOfHost() { t_hostLetGo = true; }

private:
    const char* m_name;
    std::unique_lock<std::recursive_mutex> m_lock;
    ASIOError m_result = ASE_OK;
};

bool Ready(const CDriverState& state)
{
    return state.initialised.load() != 0;
}

bool ReadyWithBuffers(const CDriverState& state)
{
    return Ready(state) && state.callbacks.load() != nullptr;
}

}  // namespace
}  // namespace dravel

using namespace dravel;

DRAVEL_EXPORT void getDriverName(char* name)
{
    if (name != nullptr)
        std::strcpy(name, "Dravel");
}

DRAVEL_EXPORT int32_t getDriverVersion()
{
    return 1;
}

DRAVEL_EXPORT void getErrorMessage(char* text)
{
    if (text != nullptr)
        text[0] = '\0';
}

DRAVEL_EXPORT ASIOError Init(ASIODriverInfo* info)
{
    ExportScope scope("Init");
    return scope.Result(InitDriver(Driver(), info));
}

DRAVEL_EXPORT ASIOError Exit()
{
    ExportScope scope("Exit");
    scope.LetGoOfHost();
    TeardownDriver(Driver());
    return ASE_OK;
}

DRAVEL_EXPORT ASIOError Start()
{
    ExportScope scope("Start");
    return scope.Result(StartDriver(Driver()));
}

DRAVEL_EXPORT ASIOError Stop()
{
    ExportScope scope("Stop");
    return scope.Result(StopDriver(Driver()));
}

DRAVEL_EXPORT ASIOError GetChannels(int32_t* inputs, int32_t* outputs)
{
    ExportScope scope("GetChannels");
    CDriverState& state = Driver();
    if (!Ready(state))
        return scope.Result(ASE_NotPresent);
    if (inputs != nullptr)
        *inputs = 0;
    if (outputs != nullptr)
        *outputs = state.channelCount;
    return ASE_OK;
}

DRAVEL_EXPORT ASIOError GetLatencies(int32_t* input, int32_t* output)
{
    ExportScope scope("GetLatencies");
    CDriverState& state = Driver();
    if (!ReadyWithBuffers(state))
        return scope.Result(ASE_NotPresent);
    if (input != nullptr)
        *input = state.bufferSize;
    // What the host's last half passes through before it is heard: the
    // block queue and the device buffer (200 ms until the stream has told
    // its length). A host that stops output any sooner cuts its end.
    if (output != nullptr) {
        const int64_t device = state.endpointBufferFrames.load() != 0 ? state.endpointBufferFrames.load()
                                                                       : int64_t{state.bufferSize} * 4;
        *output = static_cast<int32_t>(
            std::min<int64_t>(int64_t{state.bufferSize} * CPcmBlockQueue::kCapacity + device, INT32_MAX));
    }
    return ASE_OK;
}

DRAVEL_EXPORT ASIOError GetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity)
{
    ExportScope scope("GetBufferSize");
    CDriverState& state = Driver();
    if (!Ready(state))
        return scope.Result(ASE_NotPresent);
    for (int32_t* size : {minSize, maxSize, preferred})
        if (size != nullptr)
            *size = state.bufferSize;
    if (granularity != nullptr)
        *granularity = 0;
    return ASE_OK;
}

DRAVEL_EXPORT ASIOError CanSampleRate(ASIOSampleRate rate)
{
    ExportScope scope("CanSampleRate");
    return scope.Result(dravel::CanSampleRate(Driver(), rate));
}

DRAVEL_EXPORT ASIOError GetSampleRate(ASIOSampleRate* rate)
{
    ExportScope scope("GetSampleRate");
    if (rate == nullptr)
        return scope.Result(ASE_InvalidParameter);
    CDriverState& state = Driver();
    if (!Ready(state))
        return scope.Result(ASE_NotPresent);
    *rate = state.sampleRate;
    return ASE_OK;
}

DRAVEL_EXPORT ASIOError SetSampleRate(ASIOSampleRate rate)
{
    ExportScope scope("SetSampleRate");
    return scope.Result(dravel::SetSampleRate(Driver(), rate));
}

DRAVEL_EXPORT ASIOError GetClockSources(ASIOClockSource* clocks, int32_t* count)
{
    ExportScope scope("GetClockSources");
    if (clocks != nullptr && count != nullptr && *count >= 1) {
        clocks[0].index = 0;
        clocks[0].associatedChannel = -1;
        clocks[0].associatedGroup = -1;
        clocks[0].isCurrentSource = ASIOTrue;
        std::strcpy(clocks[0].name, "Internal clock");
        *count = 1;
    }
    return ASE_OK;
}

DRAVEL_EXPORT ASIOError SetClockSource(int32_t index)
{
    ExportScope scope("SetClockSource");
    return scope.Result(index == 0 ? ASE_OK : ASE_NotPresent);
}

DRAVEL_EXPORT ASIOError GetSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp)
{
    // No lock: called from inside the host's buffer switch.
    CDriverState& state = Driver();
    if (!ReadyWithBuffers(state))
        return ASE_NotPresent;
    // A stream that ended of itself (it could not open or start, a write
    // failed, the device went away) has no position: the host learns that
    // the driver has stopped, not that its device only holds it up. Paused,
    // the stream plays on (silence) and the position stays where the last
    // switch left it.
    if (state.renderEnded.load())
        return ASE_SPNotAdvancing;
    if (stamp != nullptr) {
        const uint64_t nanos = state.timeStampNanos.load();
        stamp->hi = static_cast<uint32_t>(nanos >> 32);
        stamp->lo = static_cast<uint32_t>(nanos);
    }
    if (position != nullptr) {
        const double x = state.samplePosition.load();
        constexpr double kTwoTo32 = 4294967296.0;
        if (x >= kTwoTo32) {
            const double hi = std::floor(x / kTwoTo32);
            position->hi = static_cast<uint32_t>(hi);
            position->lo = static_cast<uint32_t>(x - hi * kTwoTo32);
        } else {
            position->hi = 0;
            position->lo = x > 0 ? static_cast<uint32_t>(x) : 0;
        }
    }
    return ASE_OK;
}

DRAVEL_EXPORT ASIOError GetChannelInfo(ASIOChannelInfo* info)
{
    ExportScope scope("GetChannelInfo");
    return scope.Result(dravel::GetChannelInfo(Driver(), info));
}

DRAVEL_EXPORT ASIOError CreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                                      ASIOCallbacks* callbacks)
{
    ExportScope scope("CreateBuffers");
    return scope.Result(dravel::CreateBuffers(Driver(), infos, count, bufferSize, callbacks));
}

DRAVEL_EXPORT ASIOError DisposeBuffers()
{
    ExportScope scope("DisposeBuffers");
    scope.LetGoOfHost();
    return scope.Result(dravel::DisposeBuffers(Driver()));
}

DRAVEL_EXPORT ASIOError ControlPanel()
{
    return ASE_NotPresent;
}

DRAVEL_EXPORT ASIOError Future(int32_t selector, void* opt)
{
    switch (selector) {
    case kSelectorSetDopStream: {
        // No lock: the host may say so from inside its buffer switch, and
        // Stop joins that thread under the lock.
        if (opt == nullptr)
            return ASE_InvalidParameter;
        Driver().dopStream.store(*static_cast<const ASIOBool*>(opt) != ASIOFalse);
        return ASE_SUCCESS;
    }
    case kSelectorPauseOutput: {
        ExportScope scope("Future(PauseOutput)");
        return scope.Result(PauseOutput(Driver()));
    }
    default:
        return ASE_NotPresent;  // no DSD formats, nothing else
    }
}

DRAVEL_EXPORT ASIOError OutputReady()
{
    // No lock: called from inside the host's buffer switch; also before Init.
    Driver().outputReady.Set();
    return ASE_OK;
}

DRAVEL_EXPORT int EnumrateWASAPIDeviceName(DeviceNameList** out)
{
    ExportScope scope("EnumrateWASAPIDeviceName");
    return EnumerateDeviceNames(Driver(), out);
}

DRAVEL_EXPORT int SelectWASAPIDevice(const char16_t* name)
{
    ExportScope scope("SelectWASAPIDevice");
    scope.LetGoOfHost();  // the driver is torn down
    return SelectDevice(Driver(), name);
}
