#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "renderer/backend/PcmBackend.h"
#include "renderer/queue/PcmBlockQueue.h"

namespace dravel {

// The render thread's side of an open device stream: keeps the device buffer
// topped up from the block queue, with zero bytes for whatever the queue
// cannot supply, and gets the stream going again after an underrun.
//
// Errors of the device: -EPIPE (underrun) and -ESTRPIPE (suspended) are
// recovered by preparing the stream again, filling its buffer with silence
// and starting it. -ENODEV, and -EBADFD (what ALSA answers for a stream
// whose device was disconnected while it ran, since nothing else takes
// this stream out of the prepared or running state), mean the device is
// gone. Anything else is a failure of the stream.
class CRenderStream {
public:
    enum class Outcome { Playing, DeviceLost, Failed };

    CRenderStream(IPcmStream& stream, CPcmBlockQueue& queue, uint32_t bytesPerFrame);

    // Prepares the stream, fills the whole buffer with silence, starts it.
    Outcome Begin();
    // One poll: writes as many frames as the buffer has room for, from the
    // queue and then zero bytes. Frames taken from the queue that the device
    // did not take are written first next time.
    Outcome Fill();
    // Lets what the buffer holds play out (at most limit), then stops.
    void Drain(std::chrono::milliseconds limit);

    uint64_t Underruns() const { return m_underruns; }

private:
    int Restart();
    int PrefillSilence();
    Outcome AfterError(int64_t error);

    IPcmStream& m_stream;
    CPcmBlockQueue& m_queue;
    const uint32_t m_bytesPerFrame;
    const uint32_t m_bufferFrames;
    std::vector<uint8_t> m_frames;   // one buffer's worth, filled from the queue
    std::vector<uint8_t> m_silence;  // zero bytes, written in pieces
    uint32_t m_pendingOffset = 0;    // frames of m_frames not yet taken by the device
    uint32_t m_pendingFrames = 0;
    uint64_t m_underruns = 0;
};

}  // namespace dravel
