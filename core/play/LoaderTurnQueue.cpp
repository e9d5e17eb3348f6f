/*
 * Hands out rising place numbers and lets a thread sleep until its number is at the front or its
 * stop is raised. A place goes through Join, WaitForTurn and Leave; the next one gets the turn
 * only when Leave removes the one before it.
 */
#include "core/play/LoaderTurnQueue.h"

#include <algorithm>

LoaderTurnQueue::Place LoaderTurnQueue::Join()
{
    std::lock_guard lock(m_mutex);
    const Place place = m_nextPlace++;
    m_line.push_back(place);
    return place;
}

bool LoaderTurnQueue::WaitForTurn(Place place, const std::atomic<bool>& stop, const std::function<void()>& onWait)
{
    std::unique_lock lock(m_mutex);
    const auto decided = [&] { return AtFront(place) || stop.load(); };
    if (!decided() && onWait) {
        lock.unlock();
        onWait();
        lock.lock();
    }
    // The condition is tested before sleeping, so a turn that came while onWait ran unlocked is
    // not missed.
    m_changed.wait(lock, decided);
    // A stop wins over the turn. Either way the place stays in line until Leave.
    return !stop.load() && AtFront(place);
}

void LoaderTurnQueue::Leave(Place place)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_line.begin(), m_line.end(), place);
        if (it == m_line.end())
            return;
        m_line.erase(it);
    }
    m_changed.notify_all();
}

void LoaderTurnQueue::WakeWaiters()
{
    // Taken once, so that a waiter that saw the stop still low is already
    // waiting and is woken.
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

bool LoaderTurnQueue::HasTurn(Place place) const
{
    std::lock_guard lock(m_mutex);
    return AtFront(place);
}
