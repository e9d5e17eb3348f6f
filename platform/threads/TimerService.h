#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// Identifies a periodic timer; 0 is no timer.
using TimerId = uint32_t;
inline constexpr TimerId kNoTimer = 0;

// Periodic timers in place of the system's multimedia timers. Every callback
// of one service runs on the service's one timer thread, started with the
// first timer and joined when the service goes.
//
// Killing: once KillTimer returns, that timer's callback is not running and
// will not run again. KillTimer called from inside a callback (on the timer
// thread) never waits; a timer that kills itself that way runs no more once
// its callback returns.
//
// A callback that is late (the thread was busy) runs as soon as it can; ticks
// missed by more than a whole period are dropped rather than run in a burst.
class TimerService {
public:
    using Callback = std::function<void(TimerId)>;

    TimerService() = default;
    ~TimerService();  // drops every timer and joins the timer thread
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // Arms a timer whose callback first runs one period from now. kNoTimer
    // when the period is below 1 ms or the callback is empty.
    TimerId SetPeriodicTimer(std::chrono::milliseconds period, Callback callback);
    // False when no armed timer has that id (0, unknown, already killed).
    // Either way it returns only when that timer's callback is not running,
    // unless called from the timer thread.
    bool KillTimer(TimerId id);

    // Timers armed now.
    std::size_t Count() const;

private:
    struct Timer {
        std::chrono::milliseconds period;
        std::shared_ptr<Callback> callback;
        std::chrono::steady_clock::time_point due;
    };

    void Run();
    TimerId NextId();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;   // timers changed, or the service is ending
    std::condition_variable m_finished;  // a callback returned
    std::map<TimerId, Timer> m_timers;
    TimerId m_lastId = kNoTimer;
    TimerId m_running = kNoTimer;  // the timer whose callback runs now
    bool m_quit = false;
    std::thread m_thread;
};

// The process's timer service (made on first use, joined at exit).
TimerService& DefaultTimerService();

// Shorthands for the process's service.
TimerId SetPeriodicTimer(std::chrono::milliseconds period, std::function<void(TimerId)> callback);
bool KillTimer(TimerId id);

}  // namespace platform
