#pragma once

#include <atomic>

#include "platform/alsa/WakeFd.h"

namespace platform::alsa {

// A request to stop, raised by any thread, that also wakes a writer asleep
// in poll() on Fd().
class StopSignal {
public:
    StopSignal() = default;  // throws std::system_error when no descriptor can be had
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Raise();
    bool Raised() const { return m_raised.load(); }
    // Takes the request back, before a new run.
    void Clear();
    int Fd() const { return m_wake.Fd(); }

private:
    std::atomic<bool> m_raised{false};
    WakeFd m_wake;
};

}  // namespace platform::alsa
