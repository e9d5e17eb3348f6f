#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// A wait with this limit never ends by itself.
inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

// When a wait of limit, starting now, ends; none for kWaitForever and for
// limits too long to represent. A negative limit ends at once.
std::optional<std::chrono::steady_clock::time_point> DeadlineAfter(std::chrono::milliseconds limit);

// The small primitive behind waits on several things at once (a message
// queue and an event). The waiting thread owns one WakeSignal and attaches it
// to every object it waits on; each of those notifies it, under its own lock,
// whenever its state changes in a way a waiter may care about (a message
// posted, the event set, the queue closed). Notify only counts and wakes;
// the waiter then looks at the objects themselves.
//
// Waiting without a lost wake-up: read Count(), then look at the objects,
// then WaitPast(the count read). A change after the count was read has
// already moved the count on, so WaitPast returns at once.
//
// The signal's mutex is always the last lock taken (objects notify while
// holding their own lock), so it cannot take part in a deadlock.
class WakeSignal {
public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    uint64_t Count() const;
    void Notify();

    // Waits until the count differs from seen; false when the deadline (none:
    // no limit) passes first.
    bool WaitPast(uint64_t seen, const std::optional<std::chrono::steady_clock::time_point>& deadline);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_count = 0;
};

// The signals attached to one object. Not locked itself: the owning object
// guards it with its own mutex, and a waiter detaches its signal before the
// signal goes away.
class WakeSignalList {
public:
    void Add(WakeSignal& signal) { m_signals.push_back(&signal); }
    void Remove(WakeSignal& signal);
    void NotifyAll() const;
    std::size_t Size() const { return m_signals.size(); }

private:
    std::vector<WakeSignal*> m_signals;
};

}  // namespace platform
