#include "platform/threads/TimerService.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace platform {

TimerService::~TimerService()
{
    std::map<TimerId, Timer> dropped;  // callbacks are destroyed outside the lock
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        dropped.swap(m_timers);
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

TimerId TimerService::SetPeriodicTimer(std::chrono::milliseconds period, Callback callback)
{
    if (period < std::chrono::milliseconds(1) || !callback)
        return kNoTimer;
    std::lock_guard lock(m_mutex);
    if (m_quit)
        return kNoTimer;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return kNoTimer;
        }
    }
    const TimerId id = NextId();
    m_timers.emplace(id, Timer{period, std::make_shared<Callback>(std::move(callback)),
                               std::chrono::steady_clock::now() + period});
    m_changed.notify_all();
    return id;
}

bool TimerService::KillTimer(TimerId id)
{
    if (id == kNoTimer)
        return false;
    decltype(m_timers)::node_type killed;  // destroyed after the lock is released
    std::unique_lock lock(m_mutex);
    killed = m_timers.extract(id);
    const bool armed = !killed.empty();
    if (armed)
        m_changed.notify_all();
    // From the timer thread the running callback is the caller itself (or
    // another timer's): waiting would never end.
    if (std::this_thread::get_id() != m_thread.get_id())
        m_finished.wait(lock, [&] { return m_running != id; });
    return armed;
}

std::size_t TimerService::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

TimerId TimerService::NextId()
{
    // Ids are not reused while armed or while a killed timer's callback
    // still runs, so a late KillTimer cannot hit a newer timer.
    do {
        ++m_lastId;
    } while (m_lastId == kNoTimer || m_lastId == m_running || m_timers.count(m_lastId) != 0);
    return m_lastId;
}

void TimerService::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_timers.empty()) {
            m_changed.wait(lock);
            continue;
        }
        const auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                           [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        const auto now = std::chrono::steady_clock::now();
        if (next->second.due > now) {
            const auto due = next->second.due;  // the timer may go while we wait
            m_changed.wait_until(lock, due);
            continue;
        }

        const TimerId id = next->first;
        Timer& timer = next->second;
        timer.due += timer.period;
        if (timer.due <= now)  // more than a whole period late: drop the missed ticks
            timer.due = now + timer.period;
        std::shared_ptr<Callback> callback = timer.callback;

        m_running = id;
        lock.unlock();
        (*callback)(id);
        callback.reset();  // a killed timer's callback is destroyed here, unlocked
        lock.lock();
        m_running = kNoTimer;
        m_finished.notify_all();
    }
}

TimerService& DefaultTimerService()
{
    static TimerService service;
    return service;
}

TimerId SetPeriodicTimer(std::chrono::milliseconds period, std::function<void(TimerId)> callback)
{
    return DefaultTimerService().SetPeriodicTimer(period, std::move(callback));
}

bool KillTimer(TimerId id)
{
    return DefaultTimerService().KillTimer(id);
}

}  // namespace platform
