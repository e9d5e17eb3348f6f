#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/alsa/PcmSilence.h"
#include "renderer/backend/PcmBackend.h"
#include "renderer/queue/PcmBlockQueue.h"

namespace dravel {

// The render thread's side of an open device stream: keeps the device buffer
// topped up from the block queue, with silence for whatever the queue cannot
// supply, and gets the stream going again after an underrun.
//
// The silence it writes of its own is the format's zero, or, while dop says
// the stream carries DSD over PCM, DoP idle words whose markers go on
// alternating from the last frame written; when queued frames follow such
// silence and their markers would repeat the last ones, one idle frame goes
// before them. A DoP DAC so never meets a word without its marker.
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

    // dop outlives the object.
    CRenderStream(IPcmStream& stream, CPcmBlockQueue& queue, const PcmFormat& format, const std::atomic<bool>& dop);

    // Prepares the stream, fills the whole buffer with silence, starts it.
    Outcome Begin();
    // One poll: writes as many frames as the buffer has room for, from the
    // queue (nothing from it while held) and then silence. Frames taken from
    // the queue that the device did not take are written first next time.
    Outcome Fill(bool held = false);
    // Throws away what the device holds and what is waiting to be written,
    // then starts again as Begin does.
    Outcome Flush();
    // Lets what the buffer holds play out (at most limit), then stops.
    void Drain(std::chrono::milliseconds limit);

    uint64_t Underruns() const { return m_underruns; }
    // The (negative) error code that ended the stream: what the last call
    // that answered Failed or DeviceLost failed with.
    int Error() const { return m_error; }

private:
    int Restart();
    int PrefillSilence();
    Outcome AfterError(int64_t error);
    // Notes the error that ends the stream; answers the outcome it means.
    Outcome Ended(int64_t error);
    // Fills frames of silence that go on from previous (null: the last frame
    // written).
    void MakeSilence(uint8_t* out, uint32_t frames, const uint8_t* previous = nullptr);
    // After a restart: an idle frame before what is still to be written,
    // when its markers would repeat those of the silence before it.
    void LeadIntoPending();
    // Whether the DoP markers of frame repeat those of the last frame written.
    bool RepeatsLastMarkers(const uint8_t* frame) const;
    // Writes frames of m_frames from m_pendingOffset; notes the last one taken.
    int64_t WritePending(uint32_t frames);

    IPcmStream& m_stream;
    CPcmBlockQueue& m_queue;
    const std::atomic<bool>& m_dop;
    const platform::alsa::PcmSilence m_silenceWords;
    const uint32_t m_channels;
    const uint32_t m_bytesPerFrame;
    const uint32_t m_bufferFrames;
    // One buffer's worth and one frame, filled from the queue (after a frame
    // kept free for an idle frame before it) and silence.
    std::vector<uint8_t> m_frames;
    std::vector<uint8_t> m_silence;  // silence, written in pieces
    uint32_t m_pendingOffset = 0;    // frames of m_frames not yet taken by the device
    uint32_t m_pendingFrames = 0;
    // Which frames of m_frames came from the queue.
    uint32_t m_queuedBegin = 0;
    uint32_t m_queuedEnd = 0;
    // The last frame written, and whether it was silence of our own.
    std::vector<uint8_t> m_lastFrame;
    std::vector<uint8_t> m_leadFrame;  // scratch of MakeSilence
    bool m_haveLastFrame = false;
    bool m_lastWasSilence = true;
    uint64_t m_underruns = 0;
    int m_error = 0;
};

}  // namespace dravel
