#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "tests/support/MessageRecorder.h"

namespace threadtest {

using testsupport::kGenerousWait;

// For states that nothing signals, such as "the other thread is now asleep in
// its wait": looks again and again, giving the processor away in between,
// until pred holds or the generous limit passes.
template <typename Pred>
bool Eventually(Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A thread that is always joined. Before joining on the way out of a scope
// it runs unblock (close a queue, set an event), so a failed check cannot
// leave the test waiting forever for a thread that waits forever.
class TestThread {
public:
    template <typename Body>
    explicit TestThread(Body body, std::function<void()> unblock = {})
        : m_unblock(std::move(unblock)), m_thread(std::move(body))
    {
    }
    ~TestThread()
    {
        if (m_thread.joinable()) {
            if (m_unblock)
                m_unblock();
            m_thread.join();
        }
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    void Join() { m_thread.join(); }

private:
    std::function<void()> m_unblock;
    std::thread m_thread;
};

}  // namespace threadtest
