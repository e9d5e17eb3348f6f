/*
 * Asks for a middle SCHED_FIFO priority and, when refused, tries once more within the process's
 * soft limit, ignoring that second result.
 */
#include "renderer/stream/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace dravel {

void RaiseToRealtimePriority()
{
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    if (lowest < 0 || highest < lowest)
        return;
    sched_param param{};
    // Linux's range of 1 to 99 gives 1 + 98 / 2 = 50.
    param.sched_priority = lowest + (highest - lowest) / 2;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return;
    // Without the privilege, an unprivileged process may still use the
    // priorities up to its RLIMIT_RTPRIO.
    rlimit limit{};
    // Without a limit, a lower priority would not help; a limit below the lowest leaves none to
    // ask for.
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur < static_cast<rlim_t>(lowest))
        return;
    param.sched_priority = std::min(param.sched_priority, static_cast<int>(limit.rlim_cur));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace dravel
