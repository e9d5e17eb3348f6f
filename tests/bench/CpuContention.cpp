/*
 * Confines the calling thread to at most two CPUs and loads them with spinning threads;
 * destruction joins those before restoring the saved CPU set.
 */
#include "tests/bench/CpuContention.h"

namespace benchtest {

CpuContention::CpuContention()
{
    CPU_ZERO(&m_before);
    if (::sched_getaffinity(0, sizeof m_before, &m_before) != 0)
        return;
    cpu_set_t shared;
    CPU_ZERO(&shared);
    int cpus = 0;
    // Allowed CPUs 3, 5 and 7 give 3 and 5.
    for (int c = 0; c < CPU_SETSIZE && cpus < 2; ++c) {
        if (CPU_ISSET(c, &m_before)) {
            CPU_SET(c, &shared);
            ++cpus;
        }
    }
    // The calling thread only: threads and children started from it inherit
    // its CPUs.
    m_pinned = cpus > 0 && ::sched_setaffinity(0, sizeof shared, &shared) == 0;
    if (!m_pinned)
        return;
    for (int i = 0; i < cpus; ++i)
        m_busy.emplace_back([this] {
            while (!m_stop.load(std::memory_order_relaxed)) {
            }
        });
}

CpuContention::~CpuContention()
{
    m_stop = true;
    for (std::thread& t : m_busy)
        t.join();
    // 0 means the calling thread, so destruction belongs on the constructing thread.
    if (m_pinned)
        ::sched_setaffinity(0, sizeof m_before, &m_before);
}

}  // namespace benchtest
