/*
 * Sums thread CPU time into one process-wide atomic counter per stage. A caller measures with
 * ThreadCpuNs and adds the difference through AddStageCpu, as StageCpuScope does.
 */
#include "platform/threads/StageCpu.h"

#include <time.h>

#include <array>
#include <atomic>

namespace platform {

namespace {

// Indexed by the CpuStage value, so kCpuStageCount must cover every enumerator.
std::array<std::atomic<int64_t>, kCpuStageCount> g_stageNs{};
std::atomic<bool> g_detail{false};

}  // namespace

int64_t ThreadCpuNs()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    // For example, 2 s and 5 ns give 2000000005.
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void AddStageCpu(CpuStage stage, int64_t ns)
{
    // Relaxed order is enough: each total stands alone and publishes no other data.
    g_stageNs[static_cast<int>(stage)].fetch_add(ns, std::memory_order_relaxed);
}

int64_t StageCpuNs(CpuStage stage)
{
    return g_stageNs[static_cast<int>(stage)].load(std::memory_order_relaxed);
}

void SetStageCpuDetail(bool on)
{
    g_detail.store(on, std::memory_order_relaxed);
}

bool StageCpuDetail()
{
    return g_detail.load(std::memory_order_relaxed);
}

const char* StageName(CpuStage stage)
{
    switch (stage) {
    case CpuStage::SourceRead:
        return "read";
    case CpuStage::Feeder:
        return "feed";
    case CpuStage::BufferSwitch:
        return "switch";
    case CpuStage::DeviceWrite:
        return "device";
    }
    return "?";
}

}  // namespace platform
