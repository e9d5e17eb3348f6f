#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/threads/MessageQueue.h"

namespace dravel {

struct CDriverState;

// The renderer's own thread in place of a hidden window: messages posted to
// it (never sent) are handled there, one at a time, under the driver lock.
// Started when first needed, joined when the library unloads.
class CDispatcher {
public:
    static constexpr uint32_t WM_RENDERER_STOP = 0x80C8;
    static constexpr uint32_t WM_RENDERER_EXIT = 0x80C9;
    static constexpr uint32_t WM_RENDERER_DEVICE_REMOVED = 0x80CA;

    explicit CDispatcher(CDriverState& state);
    ~CDispatcher();  // joins the thread
    CDispatcher(const CDispatcher&) = delete;
    CDispatcher& operator=(const CDispatcher&) = delete;

    // Posts a message about the stream of a generation; false once shut down.
    bool Post(uint32_t message, uint64_t generation);
    // Ends the thread after the messages already posted; joins it.
    void Shutdown();
    // Returns once what the host is being told (a removed device) has been
    // told: at once when nothing is, or on the dispatcher's own thread (the
    // host acting from inside the message). Called without the driver lock,
    // after the host's callbacks were let go of: the host may then go away.
    void WaitUntilHostTold();

private:
    void Run();
    void Handle(uint32_t message, uint64_t generation);

    CDriverState& m_state;
    platform::MessageQueue m_queue;
    std::mutex m_startLock;
    std::thread m_thread;
    bool m_shutDown = false;
    // A message being told to the host, set under the driver lock when its
    // callback is taken.
    std::mutex m_tellLock;
    std::condition_variable m_told;
    bool m_telling = false;
    std::thread::id m_teller;
};

}  // namespace dravel
