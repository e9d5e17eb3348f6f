#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/alsa/Pcm.h"
#include "platform/alsa/PcmEventLog.h"
#include "platform/alsa/StopSignal.h"

namespace platform::alsa {

// Writes blocks of interleaved frames to a set-up PCM from one thread,
// waiting in poll() for room.
//
// A lead-in of silence goes first (WriteLeadIn, after the stream was
// prepared) and again after every underrun or suspension, which is logged,
// recovered (IPcm::Recover) and followed by the rest of the block. An
// interrupted write is tried again. Any other error, and an error the
// recovery cannot mend, ends writing: the device is gone (-ENODEV, -EBADFD)
// or useless. A raised stop ends a block unwritten, also from inside the
// wait for room.
class PcmWriteLoop {
public:
    enum class End { Done, Stopped, Failed };

    // frameBytes: bytes of one frame; leadIn: whole frames of silence. The
    // PCM and the stop signal outlive the loop.
    PcmWriteLoop(IPcm& pcm, const StopSignal& stop, std::string device, std::size_t frameBytes,
                 std::vector<uint8_t> leadIn);

    // Writes the lead-in without waiting (after a prepare it fits): 0 or a
    // negative error.
    int WriteLeadIn();
    // Writes the whole block unless stopped or failed.
    End Write(const uint8_t* data, uint32_t frames);

    // The error that ended the last Write with Failed.
    int Error() const { return m_error; }
    // Frames written (lead-ins included) since the loop was made or counted
    // anew.
    uint64_t FramesWritten() const { return m_framesWritten; }
    void ResetCount() { m_framesWritten = 0; }

private:
    // False when stopped.
    bool WaitForRoom();

    IPcm& m_pcm;
    const StopSignal& m_stop;
    PcmEventLog m_log;
    const std::size_t m_frameBytes;
    const std::vector<uint8_t> m_leadIn;
    // The PCM's descriptors, then the stop signal's; read at the first wait.
    std::vector<pollfd> m_fds;
    uint64_t m_framesWritten = 0;
    int m_error = 0;
};

}  // namespace platform::alsa
