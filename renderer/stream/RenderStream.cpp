#include "renderer/stream/RenderStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/alsa/PcmErrorCodes.h"
#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

constexpr uint32_t kSilenceFrames = 4096;
constexpr auto kDrainPoll = std::chrono::milliseconds(5);

using platform::alsa::IsDeviceGone;
using platform::alsa::IsRecoverable;

}  // namespace

CRenderStream::CRenderStream(IPcmStream& stream, CPcmBlockQueue& queue, uint32_t bytesPerFrame)
    : m_stream(stream),
      m_queue(queue),
      m_bytesPerFrame(bytesPerFrame),
      // A request to the queue is counted in 32 bits.
      m_bufferFrames(std::min(stream.BufferFrames(), UINT32_MAX / std::max(bytesPerFrame, 1u))),
      m_frames(size_t{m_bufferFrames} * bytesPerFrame),
      m_silence(size_t{std::min(m_bufferFrames, kSilenceFrames)} * bytesPerFrame, 0)
{
}

CRenderStream::Outcome CRenderStream::Begin()
{
    const int status = Restart();
    if (status >= 0)
        return Outcome::Playing;
    TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Start", status);
    return IsDeviceGone(status) ? Outcome::DeviceLost : Outcome::Failed;
}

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
        const int64_t written = m_stream.Write(m_silence.data(), std::min(left, silenceFrames));
        if (written < 0)
            return static_cast<int>(written);
        if (written == 0)
            break;
        left -= static_cast<uint32_t>(std::min<int64_t>(written, left));
    }
    return 0;
}

CRenderStream::Outcome CRenderStream::Fill()
{
    const int64_t avail = m_stream.Avail();
    if (avail < 0)
        return AfterError(avail);
    auto free = static_cast<uint32_t>(std::min<int64_t>(avail, m_bufferFrames));

    if (m_pendingFrames > 0) {
        const int64_t written =
            m_stream.Write(m_frames.data() + size_t{m_pendingOffset} * m_bytesPerFrame, std::min(free, m_pendingFrames));
        if (written < 0)
            return AfterError(written);
        const auto taken = static_cast<uint32_t>(std::min<int64_t>(written, m_pendingFrames));
        m_pendingOffset += taken;
        m_pendingFrames -= taken;
        free -= std::min(free, taken);
        if (m_pendingFrames > 0)
            return Outcome::Playing;
    }
    if (free == 0)
        return Outcome::Playing;

    const uint32_t wanted = free * m_bytesPerFrame;
    const uint32_t got = m_queue.Pop(wanted, m_frames.data());
    if (got < wanted) {
        std::memset(m_frames.data() + got, 0, wanted - got);
        if (TraceEnabled(TraceLevel::Stream))
            TracePoint(TraceLevel::Stream, TraceUnit::Queue, "RenderStream.QueueShort", got);
    }
    m_pendingOffset = 0;
    m_pendingFrames = free;
    const int64_t written = m_stream.Write(m_frames.data(), free);
    if (written < 0)
        return AfterError(written);
    const auto taken = static_cast<uint32_t>(std::min<int64_t>(written, free));
    m_pendingOffset = taken;
    m_pendingFrames -= taken;
    return Outcome::Playing;
}

CRenderStream::Outcome CRenderStream::AfterError(int64_t error)
{
    if (IsRecoverable(error)) {
        ++m_underruns;
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Underrun", error);
        const int status = Restart();
        if (status >= 0)
            return Outcome::Playing;
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Restart", status);
        error = status;
    }
    if (IsDeviceGone(error)) {
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.DeviceGone", error);
        return Outcome::DeviceLost;
    }
    TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Failed", error);
    return Outcome::Failed;
}

void CRenderStream::Drain(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int64_t avail = m_stream.Avail();
        // Empty, or run dry (an underrun once everything played).
        if (avail < 0 || avail >= m_bufferFrames)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kDrainPoll, deadline - now));
    }
    const int status = m_stream.Stop();
    if (status < 0)
        TracePoint(TraceLevel::Error, TraceUnit::Driver, "RenderStream.Stop", status);
}

}  // namespace dravel
