#include "renderer/stream/RenderThread.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/alsa/PcmError.h"
#include "renderer/dispatch/SessionNotifications.h"
#include "renderer/driver/DriverState.h"
#include "renderer/stream/RealtimePriority.h"
#include "renderer/stream/RenderStream.h"
#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

constexpr uint32_t kBufferMicros = 200000;
constexpr uint32_t kPeriodMicros = 50000;
constexpr auto kPollInterval = std::chrono::milliseconds(25);
// The buffer's 200 ms and a margin.
constexpr auto kDrainLimit = std::chrono::milliseconds(250);
// How long a stop waits for the device to be emptied.
constexpr auto kFlushLimit = std::chrono::milliseconds(1000);

void Trace(TraceLevel level, std::string_view point, std::optional<int64_t> value = {})
{
    TracePoint(level, TraceUnit::Driver, point, value);
}

// The stream no longer plays, for a reason of its own: from now on it has no
// position. When it said why (a failure, not a removal), the host is told.
void StreamEnded(CDriverState& state, CSessionNotifications& notifications, RenderFailure failure)
{
    if (failure.step != RenderStep::None)
        state.renderFailure.store(failure);
    state.renderEnded.store(true);
    if (failure.step != RenderStep::None)
        notifications.OnStreamFailed();
}

// Counts the flush requests up to asked as served.
void FlushDone(CDriverState& state, uint64_t asked)
{
    state.renderFlushDone.store(asked);
    state.renderFlushed.Set();
}

void RunStream(CDriverState& state, uint64_t generation)
{
    const PcmFormat format = state.format;
    const std::shared_ptr<IPcmBackend> backend = state.backend;
    if (!backend || state.device.empty() || format.BytesPerFrame() == 0) {
        Trace(TraceLevel::Error, "RenderThread.NoDevice");
        return;
    }
    CSessionNotifications notifications(state.dispatcher, generation);
    int error = 0;
    const std::unique_ptr<IPcmStream> stream =
        backend->Open(state.device, format, kBufferMicros, kPeriodMicros, &error);
    if (!stream) {
        Trace(TraceLevel::Error, "RenderThread.Open", error);
        StreamEnded(state, notifications, {RenderStep::Open, error});
        return;
    }
    state.endpointBufferFrames.store(stream->BufferFrames());
    state.renderSettled.Set();
    if (stream->BufferFrames() == 0) {
        Trace(TraceLevel::Error, "RenderThread.BufferSize", 0);
        return;
    }
    RaiseToRealtimePriority();

    CRenderStream render(*stream, state.queue, format, state.dopStream);
    // A fresh stream holds nothing old: what was asked so far is done.
    const uint64_t askedBefore = state.renderFlushAsked.load();
    CRenderStream::Outcome outcome = render.Begin();
    FlushDone(state, askedBefore);
    RenderStep step = RenderStep::Start;
    if (outcome == CRenderStream::Outcome::Playing && TraceEnabled(TraceLevel::Stream))
        Trace(TraceLevel::Stream, "RenderThread.Started", stream->BufferFrames());
    while (outcome == CRenderStream::Outcome::Playing && state.renderRunning.load()) {
        const uint64_t asked = state.renderFlushAsked.load();
        if (asked != state.renderFlushDone.load()) {
            outcome = render.Flush();
            step = RenderStep::Start;
            FlushDone(state, asked);
            continue;
        }
        if (state.renderStop.WaitFor(kPollInterval))
            continue;  // stop or flush requested, or a stale request: the flags decide
        outcome = render.Fill(state.outputHeld.load());
        step = RenderStep::Write;
    }

    switch (outcome) {
    case CRenderStream::Outcome::Playing:
        render.Drain(kDrainLimit);
        break;
    case CRenderStream::Outcome::DeviceLost:
        StreamEnded(state, notifications, {});
        notifications.OnSessionDisconnected(DisconnectReason::DeviceRemoval);
        // Nothing plays: a flush has nothing to throw away.
        for (FlushDone(state, state.renderFlushAsked.load()); state.renderRunning.load();
             FlushDone(state, state.renderFlushAsked.load()))
            state.renderStop.Wait();
        break;
    case CRenderStream::Outcome::Failed:
        StreamEnded(state, notifications, {step, render.Error()});
        break;
    }
}

void RenderThreadProc(CDriverState& state, uint64_t generation)
{
    Trace(TraceLevel::Info, "RenderThread.Begin");
    try {
        RunStream(state, generation);
    } catch (const std::exception&) {
        Trace(TraceLevel::Error, "RenderThread.Exception");
    } catch (...) {
        Trace(TraceLevel::Error, "RenderThread.Exception");
    }
    state.renderSettled.Set();  // also when it never came to opening
    // A thread that ends before it was asked to (it had nothing to open, its
    // buffer had no length, it failed) leaves no stream that plays.
    if (state.renderRunning.load())
        state.renderEnded.store(true);
    // An ended thread holds nothing: every request, also a later one, is done.
    FlushDone(state, UINT64_MAX);
    Trace(TraceLevel::Info, "RenderThread.End");
}

}  // namespace

void StartRenderThread(CDriverState& state)
{
    if (state.renderThread.joinable()) {
        Trace(TraceLevel::Warning, "StartRenderThread.Running");
        return;
    }
    state.renderStop.Reset();
    state.renderSettled.Reset();
    state.renderFlushAsked.store(0);
    state.renderFlushDone.store(0);
    state.renderFlushed.Reset();
    state.renderEnded.store(false);
    state.renderFailure.store(RenderFailure{});
    state.renderRunning.store(1);
    // A new stream from here on, under the driver lock: what is still on its
    // way about the one before concerns nothing that runs, even while this
    // one is opening or after it failed to open.
    const uint64_t generation = ++state.streamGeneration;
    try {
        state.renderThread = std::thread(RenderThreadProc, std::ref(state), generation);
    } catch (const std::system_error& e) {
        state.renderRunning.store(0);
        state.renderSettled.Set();
        Trace(TraceLevel::Error, "StartRenderThread", e.code().value());
    }
}

void FlushRenderThread(CDriverState& state)
{
    if (!state.renderThread.joinable() || state.renderThread.get_id() == std::this_thread::get_id())
        return;
    const uint64_t asked = state.renderFlushAsked.fetch_add(1) + 1;
    state.renderStop.Set();  // wakes the thread; the running flag stays set
    const auto deadline = std::chrono::steady_clock::now() + kFlushLimit;
    while (state.renderFlushDone.load() < asked) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            Trace(TraceLevel::Error, "FlushRenderThread.Timeout");
            return;
        }
        state.renderFlushed.WaitFor(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
}

std::string RenderFailureText(const CDriverState& state)
{
    const RenderFailure failure = state.renderFailure.load();
    switch (failure.step) {
    case RenderStep::Open:
        return platform::alsa::AlsaErrorText("Cannot open " + state.device, failure.error);
    case RenderStep::Start:
        return platform::alsa::AlsaErrorText("Cannot start " + state.device, failure.error);
    case RenderStep::Write:
        return platform::alsa::AlsaErrorText("Cannot write to " + state.device, failure.error);
    case RenderStep::None:
        break;
    }
    return {};
}

void StopRenderThread(CDriverState& state)
{
    state.renderRunning.store(0);
    state.renderStop.Set();
    if (!state.renderThread.joinable())
        return;
    if (state.renderThread.get_id() == std::this_thread::get_id()) {
        Trace(TraceLevel::Error, "StopRenderThread.OwnThread");
        return;
    }
    state.renderThread.join();
}

}  // namespace dravel
