/*
 * Blocks threads on a flag guarded by one mutex. A Set either hands a counted release to a thread
 * blocked in WaitUntil or raises the flag, which also notifies the attached signals of combined
 * waits. Those waits don't sleep here: they attach a signal, try TryTake, and sleep on the signal.
 */
#include "platform/threads/Event.h"

namespace platform {

Event::Event(EventReset reset, bool initiallySet) : m_reset(reset), m_set(initiallySet)
{
}

void Event::Set()
{
    std::lock_guard lock(m_mutex);
    // With two blocked waiters, two Sets raise m_releases to 1 and 2; a third finds 2 < 2 false
    // and raises the flag instead.
    if (m_reset == EventReset::Auto && m_releases < m_waiters) {
        // Hand this Set to one blocked waiter; whichever wakes first takes it.
        ++m_releases;
        m_changed.notify_one();
        return;
    }
    if (m_set)
        return;
    m_set = true;
    m_changed.notify_all();
    m_signals.NotifyAll();
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    // Releases already handed to blocked waiters stay valid; only the flag is withdrawn.
    m_set = false;
}

void Event::Wait()
{
    WaitUntil(std::nullopt);
}

bool Event::WaitFor(std::chrono::milliseconds limit)
{
    return WaitUntil(DeadlineAfter(limit));
}

bool Event::WaitUntil(const std::optional<std::chrono::steady_clock::time_point>& deadline)
{
    std::unique_lock lock(m_mutex);
    if (m_reset == EventReset::Manual) {
        if (m_set)
            return true;
        ++m_waiters;
        const auto ready = [&] { return m_set; };
        const bool released = deadline ? m_changed.wait_until(lock, *deadline, ready)
                                       : (m_changed.wait(lock, ready), true);
        --m_waiters;
        return released;
    }

    // Auto reset. A free Set (nobody was blocked) is taken at once.
    if (m_set) {
        m_set = false;
        return true;
    }
    ++m_waiters;
    const auto ready = [&] { return m_releases > 0 || m_set; };
    const bool released = deadline ? m_changed.wait_until(lock, *deadline, ready)
                                   : (m_changed.wait(lock, ready), true);
    --m_waiters;
    // A timed-out waiter leaves only with no release pending, so m_releases never exceeds
    // m_waiters.
    if (!released)
        return false;
    // A handed release is used up before the flag, which then stays set for another wait.
    if (m_releases > 0)
        --m_releases;
    else
        m_set = false;
    return true;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

std::size_t Event::WaitingThreads() const
{
    std::lock_guard lock(m_mutex);
    return m_waiters + m_signals.Size();
}

bool Event::TryTake()
{
    std::lock_guard lock(m_mutex);
    if (!m_set)
        return false;
    if (m_reset == EventReset::Auto)
        m_set = false;
    return true;
}

void Event::Attach(WakeSignal& signal)
{
    std::lock_guard lock(m_mutex);
    m_signals.Add(signal);
}

void Event::Detach(WakeSignal& signal)
{
    std::lock_guard lock(m_mutex);
    m_signals.Remove(signal);
}

}  // namespace platform
