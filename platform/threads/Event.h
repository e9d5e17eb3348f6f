#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "platform/threads/WakeSignal.h"

namespace platform {

enum class EventReset {
    Manual,  // stays set until Reset; releases every waiter
    Auto,    // each Set releases one waiter; the released wait clears it
};

// An event: a flag that threads wait for.
//
// Auto reset: a Set while threads are blocked in Wait/WaitFor releases one of
// them (a second Set releases a second, even if the first has not run yet);
// a Set with nobody blocked leaves the event set until one wait takes it.
// Setting an event that is already set does nothing more.
//
// A message queue can wait for "a message or this event" (see
// MessageQueue::WaitForMessageOrEvent); such a wait takes a set auto-reset
// event like any other wait does.
class Event {
public:
    explicit Event(EventReset reset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();

    // Waits until the event is set (auto reset: until this wait is released).
    void Wait();
    // As Wait, at most limit (kWaitForever: no limit); false on timeout.
    bool WaitFor(std::chrono::milliseconds limit);

    // Whether the event is set now; never clears it.
    bool IsSet() const;

    EventReset ResetMode() const { return m_reset; }

    // How many threads are blocked waiting for this event right now (for
    // tests that must know a waiter is asleep before they act).
    std::size_t WaitingThreads() const;

private:
    friend class MessageQueue;

    bool WaitUntil(const std::optional<std::chrono::steady_clock::time_point>& deadline);
    // Takes the event if it is set: true, and an auto-reset event is cleared.
    bool TryTake();
    void Attach(WakeSignal& signal);
    void Detach(WakeSignal& signal);

    const EventReset m_reset;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set;
    std::size_t m_waiters = 0;   // threads blocked in WaitUntil
    std::size_t m_releases = 0;  // auto reset: Sets handed to blocked waiters, not yet taken
    WakeSignalList m_signals;    // waits that combine this event with a queue
};

}  // namespace platform
