#pragma once

#include <cstdint>

namespace platform {

// The stages audio passes through on its way to the device, each on threads
// of its own: what a benchmark reports CPU time for.
enum class CpuStage {
    SourceRead,    // loader threads: decoding, file reads, the plug-in host's copy
    Feeder,        // the feeder thread: loader blocks split into channel buffers
    BufferSwitch,  // the host's buffer switch, on the driver's thread
    DeviceWrite,   // the rest of the driver's thread: interleaving and writing
};
inline constexpr int kCpuStageCount = 4;

// The CPU time the calling thread has used so far, in nanoseconds.
int64_t ThreadCpuNs();

// Adds CPU time to a stage; any thread.
void AddStageCpu(CpuStage stage, int64_t ns);

// The CPU time counted for a stage since the program began, in nanoseconds.
int64_t StageCpuNs(CpuStage stage);

// The stage's name for a report: "read", "feed", "switch", "device".
const char* StageName(CpuStage stage);

// Whether the driver's thread counts the buffer switch apart from its own
// work, which takes two readings of the thread's clock every half; off
// unless a benchmark asks for it (the switch then counts as device work).
void SetStageCpuDetail(bool on);
bool StageCpuDetail();

// Counts the CPU time the calling thread uses from construction to
// destruction into a stage. Lives on one thread.
class StageCpuScope {
public:
    explicit StageCpuScope(CpuStage stage) : m_stage(stage), m_start(ThreadCpuNs()) {}
    ~StageCpuScope() { AddStageCpu(m_stage, ThreadCpuNs() - m_start); }
    StageCpuScope(const StageCpuScope&) = delete;
    StageCpuScope& operator=(const StageCpuScope&) = delete;

private:
    CpuStage m_stage;
    int64_t m_start;
};

}  // namespace platform
