#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/asio/AsioTypes.h"
#include "platform/asio/RendererExports.h"
#include "platform/threads/Event.h"
#include "renderer/backend/PcmBackend.h"
#include "renderer/queue/PcmBlockQueue.h"

namespace dravel {

class CDispatcher;

// Where the render thread's stream failed of itself, and the stream's
// (negative) error code: what the host is told when it ends.
enum class RenderStep : int32_t { None, Open, Start, Write };
struct RenderFailure {
    RenderStep step = RenderStep::None;
    int32_t error = 0;
};

// The one driver record of the library. Every export and every dispatcher
// action runs under lock (recursive: a host may call an export from inside a
// callback that an export made on the same thread). The two threads never take it: what they read is
// fixed while they run (set up before they start, changed only after they
// were joined), and what they share with the exports is atomic, an event or
// the block queue with its own lock. OutputReady and GetSamplePosition, which
// the host calls from inside its buffer switch on the buffer-switch thread,
// take no lock either, so Stop may join that thread under the lock.
struct CDriverState {
    std::recursive_mutex lock;

    int32_t channelCount = 2;
    int32_t sampleRate = 44100;
    int32_t bufferSize = 0;  // frames per half: 50 ms
    int32_t halfIndex = 0;   // the half last taken back from the host
    std::atomic<int32_t> initialised{0};
    std::atomic<ASIOCallbacks*> callbacks{nullptr};  // the host's, not owned
    std::atomic<uint64_t> timeStampNanos{0};
    std::atomic<double> samplePosition{0.0};

    // Half buffers: per half, one buffer per channel (empty for a channel the
    // host made none for).
    std::vector<std::vector<uint8_t>> halves[2];

    std::string device;  // the endpoint opened by Init; empty when none
    PcmFormat format{};  // negotiated by Init

    // Endpoints as last enumerated: names handed out through nameList, ids
    // at the same positions.
    std::vector<std::u16string> endpointNames;
    std::vector<const char16_t*> endpointNamePointers;
    DeviceNameList nameList{};
    std::vector<std::u16string> endpointIds;

    std::atomic<uint32_t> endpointBufferFrames{0};

    // The render thread and its stop request; the buffer-switch thread and
    // its stop request.
    std::thread renderThread;
    std::atomic<int32_t> renderRunning{0};
    platform::Event renderStop{platform::EventReset::Auto};
    // Set once the render thread has opened its device or failed to.
    platform::Event renderSettled{platform::EventReset::Manual};
    // Set once the stream no longer plays for a reason of its own (it could
    // not be opened or started, a write failed, the device went away), before
    // anyone is told: it has no position from then on. Why, where the stream
    // said, is set before it. Both cleared when a stream starts.
    std::atomic<bool> renderEnded{false};
    std::atomic<RenderFailure> renderFailure{RenderFailure{}};
    std::thread bufferSwitchThread;
    std::atomic<int32_t> bufferSwitchRunning{0};
    // Whether the thread, asked to end, leaves the queue as it is (a pause).
    std::atomic<bool> bufferSwitchKeepsQueue{false};
    platform::Event bufferSwitchStop{platform::EventReset::Auto};

    // Set by OutputReady (auto reset).
    platform::Event outputReady{platform::EventReset::Auto};

    CPcmBlockQueue queue;

    // Whether the words the host sends carry DSD over PCM (DoP): the silence
    // the library writes of its own is then DoP idle. Set by the host at any
    // time, also from inside a buffer switch.
    std::atomic<bool> dopStream{false};
    // Output paused (the switches ended, the queue kept for the resume);
    // written under the lock.
    bool paused = false;
    // While set the render thread takes nothing from the queue and plays
    // silence once the device has played what it holds.
    std::atomic<bool> outputHeld{false};
    // What the device holds asked to be thrown away (a stop): the render
    // thread serves each request and counts it done (every request, once it
    // has ended).
    std::atomic<uint64_t> renderFlushAsked{0};
    std::atomic<uint64_t> renderFlushDone{0};
    platform::Event renderFlushed{platform::EventReset::Auto};

    // Which stream a device event concerns: raised each time a stream opens.
    std::atomic<uint64_t> streamGeneration{0};

    std::shared_ptr<IPcmBackend> backend;
    CDispatcher* dispatcher = nullptr;  // the hidden window's stand-in
};

// The library's driver record.
CDriverState& Driver();

// Channel count 2, rate 44100, no buffers, no device, no callbacks, format
// zeroed. The endpoint lists, the queue and the backend stay.
void ResetDriverState(CDriverState& state);

}  // namespace dravel
