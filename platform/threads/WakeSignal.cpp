/*
 * Turns time limits into deadlines and lets one thread sleep until a counter moves. Objects reach
 * the counter through their WakeSignalList, whose NotifyAll bumps each attached signal.
 */
#include "platform/threads/WakeSignal.h"

#include <algorithm>

namespace platform {

std::optional<std::chrono::steady_clock::time_point> DeadlineAfter(std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    // A deadline of now still lets a wait test its condition once.
    if (limit <= std::chrono::milliseconds::zero())
        return now;
    // Whole milliseconds that still fit between now and the clock's end.
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    // Adding a limit this large, such as kWaitForever, would overflow the clock's range.
    if (limit >= room)
        return std::nullopt;
    return now + limit;
}

uint64_t WakeSignal::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void WakeSignal::Notify()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_changed.notify_all();
}

bool WakeSignal::WaitPast(uint64_t seen, const std::optional<std::chrono::steady_clock::time_point>& deadline)
{
    std::unique_lock lock(m_mutex);
    const auto moved = [&] { return m_count != seen; };
    if (!deadline) {
        m_changed.wait(lock, moved);
        return true;
    }
    // The count is tested once more at the deadline, so a last-moment change still gives true.
    return m_changed.wait_until(lock, *deadline, moved);
}

void WakeSignalList::Remove(WakeSignal& signal)
{
    const auto it = std::find(m_signals.begin(), m_signals.end(), &signal);
    // Removing a signal that isn't attached does nothing.
    if (it != m_signals.end())
        m_signals.erase(it);
}

void WakeSignalList::NotifyAll() const
{
    for (WakeSignal* signal : m_signals)
        signal->Notify();
}

}  // namespace platform
