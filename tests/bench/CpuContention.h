#pragma once

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace benchtest {

// While it lives, the calling thread, and every thread and child process it
// starts, may run only on the first two CPUs it could run on before, and
// each of those CPUs also runs a busy loop of its own: a player started
// meanwhile gets its CPUs only in turns, and its threads wake in orders
// that an idle machine seldom shows.
class CpuContention {
public:
    CpuContention();
    ~CpuContention();
    CpuContention(const CpuContention&) = delete;
    CpuContention& operator=(const CpuContention&) = delete;

private:
    cpu_set_t m_before{};
    bool m_pinned = false;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_busy;
};

}  // namespace benchtest
