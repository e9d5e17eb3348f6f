#pragma once

#include <poll.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/alsa/Pcm.h"
#include "platform/alsa/PcmEventLog.h"
#include "platform/alsa/PcmSilence.h"
#include "platform/alsa/StopSignal.h"

namespace platform::alsa {

// Writes blocks of interleaved frames to a set-up PCM from one thread,
// waiting in poll() for room.
//
// A lead-in of silence (PcmSilence) goes before the first frames written
// after the stream was prepared (LeadInNext), and again after every
// underrun or suspension, which is logged and recovered (IPcm::Recover); it
// leads into the frame written after it. An interrupted write is tried
// again. Any other error, and an error the recovery cannot mend, ends
// writing: the device is gone (-ENODEV, -EBADFD) or useless. A raised stop
// ends a block unwritten, also from inside the wait for room; what it left
// unwritten is kept and written first by the next Write, until Forget.
//
// For a pause on a device that cannot pause, the loop remembers the last
// frames it wrote: KeepUnplayed keeps those the device had not played when
// it was stopped, to be written first (after the lead-in of the prepared
// stream) when output resumes, so that nothing is lost or played twice.
class PcmWriteLoop {
public:
    enum class End { Done, Stopped, Failed };

    // silence: of the set-up's format and channels; leadInFrames: whole
    // frames of it; rememberedFrames: how many of the last frames written
    // are remembered (at least the device's buffer). The PCM and the stop
    // signal outlive the loop.
    PcmWriteLoop(IPcm& pcm, const StopSignal& stop, std::string device, PcmSilence silence, std::size_t leadInFrames,
                 std::size_t rememberedFrames);

    // The stream was prepared: a lead-in goes before the next frame written.
    void LeadInNext() { m_leadInArmed = true; }
    // Whether the frames written from now on carry DoP: the lead-ins are
    // then DoP idle words. May be called from any thread.
    void SetDop(bool dop) { m_dop = dop; }
    // Writes what was kept, then the whole block, unless stopped or failed.
    End Write(const uint8_t* data, uint32_t frames);
    // The device was stopped with frames of what was written not yet played
    // (no more than were written, nor than are remembered): those go before
    // whatever is kept, and no longer count as written.
    void KeepUnplayed(uint64_t frames);
    // Throws away whatever is kept.
    void Forget();

    // The error that ended the last Write with Failed.
    int Error() const { return m_error; }
    // Frames written (lead-ins included) since the loop was made or counted
    // anew, less those kept unplayed.
    uint64_t FramesWritten() const { return m_framesWritten; }
    void ResetCount() { m_framesWritten = 0; }

private:
    // Writes frames from data unless stopped or failed; *taken: how many.
    End WriteRun(const uint8_t* data, uint32_t frames, uint32_t* taken);
    // Writes the lead-in without waiting (after a prepare it fits), leading
    // into next: 0 or a negative error.
    int WriteLeadIn(const uint8_t* next);
    // False when stopped.
    bool WaitForRoom();
    void Remember(const uint8_t* data, std::size_t frames);
    void Keep(const uint8_t* data, std::size_t frames);

    IPcm& m_pcm;
    const StopSignal& m_stop;
    PcmEventLog m_log;
    const PcmSilence m_silence;
    const std::size_t m_frameBytes;
    std::vector<uint8_t> m_leadIn;
    bool m_leadInArmed = false;
    std::atomic<bool> m_dop{false};
    // The PCM's descriptors, then the stop signal's; read at the first wait.
    std::vector<pollfd> m_fds;
    uint64_t m_framesWritten = 0;
    int m_error = 0;
    // The last frames written, in a ring: m_recentEnd is the frame after
    // the newest, m_recentFrames how many it holds.
    std::vector<uint8_t> m_recent;
    std::size_t m_recentEnd = 0;
    std::size_t m_recentFrames = 0;
    // Frames kept to be written first; those before m_keptDone are written.
    std::vector<uint8_t> m_kept;
    std::size_t m_keptDone = 0;
};

}  // namespace platform::alsa
