#include "renderer/dispatch/Dispatcher.h"

#include <string>

#include "renderer/driver/DriverOperations.h"
#include "renderer/driver/DriverState.h"
#include "renderer/stream/RenderThread.h"
#include "renderer/trace/Trace.h"

namespace dravel {

namespace {

// The host's selector for "the device is gone".
constexpr int32_t kSelectorDeviceRemoved = 16;

// The message carries the stream's generation in two halves, so that it fits
// any width of the message's parameters.
uintptr_t LowHalf(uint64_t v)
{
    return static_cast<uintptr_t>(v & 0xFFFFFFFFu);
}
intptr_t HighHalf(uint64_t v)
{
    return static_cast<intptr_t>(v >> 32);
}

}  // namespace

CDispatcher::CDispatcher(CDriverState& state) : m_state(state) {}

CDispatcher::~CDispatcher()
{
    Shutdown();
}

bool CDispatcher::Post(uint32_t message, uint64_t generation)
{
    std::lock_guard lock(m_startLock);
    if (m_shutDown)
        return false;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    return m_queue.Post(message, LowHalf(generation), HighHalf(generation));
}

void CDispatcher::Shutdown()
{
    std::thread thread;
    {
        std::lock_guard lock(m_startLock);
        if (m_shutDown)
            return;
        m_shutDown = true;
        m_queue.PostQuit(0);
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

void CDispatcher::WaitUntilHostTold()
{
    std::unique_lock lock(m_tellLock);
    if (m_teller == std::this_thread::get_id())
        return;
    m_told.wait(lock, [this] { return !m_telling; });
}

void CDispatcher::Run()
{
    {
        std::lock_guard lock(m_tellLock);
        m_teller = std::this_thread::get_id();
    }
    platform::Message m;
    while (m_queue.Get(m)) {
        const uint64_t generation = static_cast<uint64_t>(m.wParam) | (static_cast<uint64_t>(m.lParam) << 32);
        Handle(m.message, generation);
    }
}

void CDispatcher::Handle(uint32_t message, uint64_t generation)
{
    int32_t (*tellHost)(int32_t, int32_t, void*, double*) = nullptr;
    // Why the stream ended, where it said: the host quotes it.
    std::string why;
    {
        std::lock_guard lock(m_state.lock);
        // A message about a stream that has since been closed or replaced
        // concerns nothing that runs now.
        if (generation != m_state.streamGeneration.load() || m_state.renderRunning.load() == 0) {
            TracePoint(TraceLevel::Warning, TraceUnit::Driver, "Dispatcher: stale message", message);
            return;
        }
        switch (message) {
        case WM_RENDERER_STOP:
            StopDriver(m_state);
            return;
        case WM_RENDERER_EXIT:
            TeardownDriver(m_state);
            return;
        case WM_RENDERER_DEVICE_REMOVED:
            if (const ASIOCallbacks* host = m_state.callbacks.load())
                tellHost = host->asioMessage;
            if (tellHost == nullptr)
                return;
            why = RenderFailureText(m_state);
            {
                // Before the lock goes: an export that lets go of the
                // callbacks after this waits until the host has been told.
                std::lock_guard telling(m_tellLock);
                m_telling = true;
            }
            break;
        default:
            return;
        }
    }
    // Told outside the lock: the host ends playback through the exports, from
    // its own threads, and may hold its own locks while it calls them.
    tellHost(kSelectorDeviceRemoved, 0, why.empty() ? nullptr : why.data(), nullptr);
    {
        std::lock_guard telling(m_tellLock);
        m_telling = false;
    }
    m_told.notify_all();
}

}  // namespace dravel
