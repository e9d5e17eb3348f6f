#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// The line of the play thread's loaders for the turn to read: one loader
// reads at a time, and the turn passes in the order in which the play
// thread placed them in line, never in the order their threads happen to
// wake. The play thread places the playing entry's loader before the one it
// reads ahead, so the playing entry is always read first: a loader read
// ahead that took the turn first would fill its queue and wait for room
// while holding it, and the playing entry would never be read.
class LoaderTurnQueue {
public:
    using Place = uint64_t;

    // Places a loader at the back of the line (on the play thread, before
    // the loader's thread starts).
    Place Join();
    // Waits until the place is at the front of the line, or *stop is
    // raised. onWait, when given, is called once, without the lock, when the
    // turn is not there yet. True when the turn came.
    bool WaitForTurn(Place place, const std::atomic<bool>& stop, const std::function<void()>& onWait = {});
    // Leaves the line: at the end of the turn, or without it after a stop.
    void Leave(Place place);
    // Ends every wait for the turn: a waiter is to look at its stop, which
    // the caller raised before.
    void WakeWaiters();

    // Whether the place is at the front of the line.
    bool HasTurn(Place place) const;

private:
    bool AtFront(Place place) const { return !m_line.empty() && m_line.front() == place; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Place> m_line;
    Place m_nextPlace = 1;
};
