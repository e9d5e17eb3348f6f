/*
 * Keeps a PCM device fed from the block queue and fills with silence what the queue cannot supply.
 * Begin prefills the device and starts it; each Fill then writes what an earlier short write left
 * in m_frames before it pops new bytes, so frames keep their order. m_lastFrame, updated after
 * each accepted write, lets a DoP stream go on with its alternating markers across silence, queued
 * frames and restarts. A recoverable error restarts the device and keeps the pending frames, Flush
 * drops them, and other errors end the stream.
 */
#include "renderer/stream/RenderStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/alsa/PcmErrorCodes.h"
#include "platform/dsd/DsdPacking.h"
#include "renderer/stream/FormatSilence.h"
#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

constexpr uint32_t kSilenceFrames = 4096;
constexpr auto kDrainPoll = std::chrono::milliseconds(5);

using platform::alsa::IsDeviceGone;
using platform::alsa::IsRecoverable;

bool IsDopMarker(uint8_t byte)
{
    return byte == platform::dsd::kDopMarkerA || byte == platform::dsd::kDopMarkerB;
}

}  // namespace

// m_frames has room for one frame more than m_bufferFrames: the idle frame Fill may put before the
// queued ones. The cap keeps that whole size within 32 bits; at 8 bytes per frame it is 4294967295
// / 8 - 1 = 536870910 frames.
CRenderStream::CRenderStream(IPcmStream& stream, CPcmBlockQueue& queue, const PcmFormat& format,
                             const std::atomic<bool>& dop)
    : m_stream(stream),
      m_queue(queue),
      m_dop(dop),
      m_silenceWords(SilenceOf(format)),
      m_channels(format.channels),
      m_bytesPerFrame(format.BytesPerFrame()),
      // A request to the queue is counted in 32 bits.
      m_bufferFrames(std::min(stream.BufferFrames(), UINT32_MAX / std::max(m_bytesPerFrame, 1u) - 1)),
      m_frames((size_t{m_bufferFrames} + 1) * m_bytesPerFrame),
      m_silence(size_t{std::min(m_bufferFrames, kSilenceFrames)} * m_bytesPerFrame, 0),
      m_lastFrame(m_bytesPerFrame, 0),
      m_leadFrame(m_bytesPerFrame, 0)
{
}

CRenderStream::Outcome CRenderStream::Begin()
{
    const int status = Restart();
    if (status >= 0)
        return Outcome::Playing;
    TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Start", status);
    return Ended(status);
}

// The silence goes in between Prepare and Start, so the device has something to play at once. The
// first negative status skips the remaining steps and is returned. Pending frames are not touched.
int CRenderStream::Restart()
{
    int status = m_stream.Prepare();
    if (status >= 0)
        status = PrefillSilence();
    if (status >= 0)
        status = m_stream.Start();
    return status;
}

int CRenderStream::PrefillSilence()
{
    const int64_t avail = m_stream.Avail();
    if (avail < 0)
        return static_cast<int>(avail);
    const uint32_t silenceFrames = static_cast<uint32_t>(m_silence.size() / m_bytesPerFrame);
    auto left = static_cast<uint32_t>(std::min<int64_t>(avail, m_bufferFrames));
    while (left > 0) {
        const uint32_t frames = std::min(left, silenceFrames);
        // Made anew for each piece, because the write before it moved m_lastFrame and with it the
        // marker to go on from. With 10000 frames free and a silence buffer of 4096, full writes
        // take 4096, 4096 and 1808.
        MakeSilence(m_silence.data(), frames);
        const int64_t written = m_stream.Write(m_silence.data(), frames);
        if (written < 0)
            return static_cast<int>(written);
        // A device that takes nothing ends the prefill without an error; otherwise this loop would
        // spin.
        if (written == 0)
            break;
        const auto taken = static_cast<uint32_t>(std::min<int64_t>(written, frames));
        std::memcpy(m_lastFrame.data(), m_silence.data() + size_t{taken - 1} * m_bytesPerFrame, m_bytesPerFrame);
        m_haveLastFrame = true;
        m_lastWasSilence = true;
        left -= std::min(taken, left);
    }
    return 0;
}

void CRenderStream::MakeSilence(uint8_t* out, uint32_t frames, const uint8_t* previous)
{
    const bool dop = m_dop.load();
    if (previous == nullptr && m_haveLastFrame)
        previous = m_lastFrame.data();
    if (!dop || previous == nullptr || m_channels == 0) {
        m_silenceWords.Fill(out, frames, nullptr, dop);
        return;
    }
    // The silence leads into a frame of its own: with an odd count one with
    // the previous frame's markers, with an even count one with the other
    // markers. Its first words then take the markers after the previous ones.
    const uint32_t word = m_bytesPerFrame / m_channels;
    std::memcpy(m_leadFrame.data(), previous, m_bytesPerFrame);
    // Example: after a frame with marker A, three frames run B, A, B and lead into A, while two
    // run B, A and lead into B. Both begin with B, as the alternation needs.
    if (frames % 2 == 0) {
        for (uint32_t c = 0; c < m_channels; ++c) {
            uint8_t& marker = m_leadFrame[size_t{c} * word + word - 1];
            marker = marker == platform::dsd::kDopMarkerB ? platform::dsd::kDopMarkerA : platform::dsd::kDopMarkerB;
        }
    }
    m_silenceWords.Fill(out, frames, m_leadFrame.data(), true);
}

// True when writing frame next would put the same DoP marker twice in a row. Only the first
// channel is compared, by the top byte of its little-endian word (byte 3 of a 32-bit word). A top
// byte that is no marker gives false.
bool CRenderStream::RepeatsLastMarkers(const uint8_t* frame) const
{
    if (!m_dop.load() || !m_haveLastFrame || m_channels == 0)
        return false;
    const uint32_t top = m_bytesPerFrame / m_channels - 1;
    return IsDopMarker(frame[top]) && frame[top] == m_lastFrame[top];
}

int64_t CRenderStream::WritePending(uint32_t frames)
{
    const int64_t written = m_stream.Write(m_frames.data() + size_t{m_pendingOffset} * m_bytesPerFrame, frames);
    if (written <= 0)
        return written;
    const auto taken = static_cast<uint32_t>(std::min<int64_t>(written, frames));
    const uint32_t last = m_pendingOffset + taken - 1;
    std::memcpy(m_lastFrame.data(), m_frames.data() + size_t{last} * m_bytesPerFrame, m_bytesPerFrame);
    m_haveLastFrame = true;
    // Judged by the last frame the device took, not by the whole request. With queued frames 1 to
    // 100 and silence after them, a write that stops at frame 50 leaves this false.
    m_lastWasSilence = last < m_queuedBegin || last >= m_queuedEnd;
    m_pendingOffset += taken;
    m_pendingFrames -= taken;
    return written;
}

// Called after a restart, whose prefilled silence may end on the very marker the pending frames
// begin with. One idle frame then goes into the slot before them, which is free because its frame
// was already written or never needed.
void CRenderStream::LeadIntoPending()
{
    if (m_pendingFrames == 0 || m_pendingOffset == 0)
        return;
    uint8_t* first = m_frames.data() + size_t{m_pendingOffset} * m_bytesPerFrame;
    if (!RepeatsLastMarkers(first))
        return;
    --m_pendingOffset;
    ++m_pendingFrames;
    MakeSilence(first - m_bytesPerFrame, 1);
    // The slot may have held a queued frame; moving the start past it makes the idle frame count
    // as silence.
    m_queuedBegin = std::max(m_queuedBegin, m_pendingOffset + 1);
}

CRenderStream::Outcome CRenderStream::Fill(bool held)
{
    const int64_t avail = m_stream.Avail();
    if (avail < 0)
        return AfterError(avail);
    auto free = static_cast<uint32_t>(std::min<int64_t>(avail, m_bufferFrames));

    if (m_pendingFrames > 0) {
        const uint32_t pending = m_pendingFrames;
        const int64_t written = WritePending(std::min(free, pending));
        if (written < 0)
            return AfterError(written);
        free -= std::min(free, pending - m_pendingFrames);
        // The device took less than was left over, so new frames must wait or they would overtake
        // the old ones.
        if (m_pendingFrames > 0)
            return Outcome::Playing;
    }
    if (free == 0)
        return Outcome::Playing;

    // Frame 0 is kept for an idle frame before the queued ones.
    uint8_t* const queued = m_frames.data() + m_bytesPerFrame;
    uint32_t got = 0;
    // While held, the queue keeps its blocks and the whole request becomes silence.
    if (!held) {
        const uint32_t wanted = free * m_bytesPerFrame;
        const uint32_t bytes = m_queue.Pop(wanted, queued);
        // Rounded up to whole frames: 1003 bytes at 8 per frame make 126 frames, the last one
        // ending in 5 zero bytes.
        got = (bytes + m_bytesPerFrame - 1) / m_bytesPerFrame;
        // A block that ends inside a frame: the rest of it is zero bytes.
        std::memset(queued + bytes, 0, size_t{got} * m_bytesPerFrame - bytes);
        if (got < free && TraceEnabled(TraceLevel::Stream))
            TracePoint(TraceLevel::Stream, TraceUnit::Queue, "RenderStream.QueueShort", bytes);
    }
    uint32_t first = 1;
    // Done only after silence, so that no idle frame is put between two queued frames.
    if (got > 0 && m_lastWasSilence && RepeatsLastMarkers(queued)) {
        MakeSilence(m_frames.data(), 1);
        first = 0;
    }
    // The silence goes on from the last queued frame; when none was popped, null makes MakeSilence
    // go on from the last frame written.
    if (got < free)
        MakeSilence(queued + size_t{got} * m_bytesPerFrame, free - got,
                    got > 0 ? queued + size_t{got - 1} * m_bytesPerFrame : (first == 0 ? m_frames.data() : nullptr));
    m_queuedBegin = 1;
    m_queuedEnd = 1 + got;
    m_pendingOffset = first;
    // With 256 frames free this is 256, or 257 with the idle frame in front. Only 256 are offered
    // now, and the one left over goes out first in the next Fill.
    m_pendingFrames = free + 1 - first;
    const int64_t written = WritePending(free);
    if (written < 0)
        return AfterError(written);
    return Outcome::Playing;
}

CRenderStream::Outcome CRenderStream::Flush()
{
    // Cleared before the restart, so old frames do not follow the new silence. Blocks still in the
    // queue stay there.
    m_pendingFrames = 0;
    int status = m_stream.Stop();
    if (status >= 0)
        status = Restart();
    if (status >= 0)
        return Outcome::Playing;
    TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Flush", status);
    return Ended(status);
}

CRenderStream::Outcome CRenderStream::AfterError(int64_t error)
{
    if (IsRecoverable(error)) {
        ++m_underruns;
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Underrun", error);
        const int status = Restart();
        if (status >= 0) {
            LeadIntoPending();
            return Outcome::Playing;
        }
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Restart", status);
        // The failed restart's status replaces the underrun, so the outcome and m_error tell why
        // the stream could not go on.
        error = status;
    }
    TracePoint(TraceLevel::Error, TraceUnit::Driver,
               IsDeviceGone(error) ? "RenderStream.DeviceGone" : "RenderStream.Failed", error);
    return Ended(error);
}

CRenderStream::Outcome CRenderStream::Ended(int64_t error)
{
    m_error = static_cast<int>(error);
    return IsDeviceGone(error) ? Outcome::DeviceLost : Outcome::Failed;
}

void CRenderStream::Drain(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Avail counts free frames, so a value of the whole buffer means that everything written
        // has been played.
        const int64_t avail = m_stream.Avail();
        // Empty, or run dry (an underrun once everything played).
        if (avail < 0 || avail >= m_bufferFrames)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // The last sleep is cut to the time left: a limit of 12 ms gives sleeps of about 5, 5 and
        // 2 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kDrainPoll, deadline - now));
    }
    // Reached after a timeout as well; a failure is traced but does not change m_error.
    const int status = m_stream.Stop();
    if (status < 0)
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Stop", status);
}

}  // namespace dravel
