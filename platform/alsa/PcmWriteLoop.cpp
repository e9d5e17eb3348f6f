/*
 * Feeds interleaved frames to a PCM until they are taken, a stop is raised or an error remains.
 * Write sends the frames in m_kept first and then the caller's block, both through WriteRun, which
 * waits for room, mends recoverable errors and puts silence in front where needed. Every frame the
 * PCM takes is also copied into the ring m_recent, from which KeepUnplayed can move the newest
 * ones back into m_kept. So frames cut off by a stop, or dropped unplayed, go out again with the
 * next Write.
 */
#include "platform/alsa/PcmWriteLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/alsa/PcmErrorCodes.h"

namespace platform::alsa {
namespace {

// A wait for room wakes at least this often to look again.
constexpr int kPollLimitMs = 1000;

}  // namespace

// The two buffers are sized from m_frameBytes, so it must be declared before them: members are
// initialised in declaration order. For S32LE stereo a frame is 8 bytes, and a lead-in of 480
// frames takes 3840.
PcmWriteLoop::PcmWriteLoop(IPcm& pcm, const StopSignal& stop, std::string device, PcmSilence silence,
                           std::size_t leadInFrames, std::size_t rememberedFrames)
    : m_pcm(pcm),
      m_stop(stop),
      m_log(std::move(device)),
      m_silence(silence),
      m_frameBytes(silence.FrameBytes()),
      m_leadIn(leadInFrames * m_frameBytes),
      m_recent(rememberedFrames * m_frameBytes)
{
}

// next is the frame that will follow the silence; DoP markers are chosen to lead into it. The
// silence is remembered and counted like other frames, so KeepUnplayed may bring it back too.
int PcmWriteLoop::WriteLeadIn(const uint8_t* next)
{
    std::size_t left = m_frameBytes != 0 ? m_leadIn.size() / m_frameBytes : 0;
    m_silence.Fill(m_leadIn.data(), left, next, m_dop);
    const uint8_t* data = m_leadIn.data();
    while (left > 0) {
        const int64_t written = m_pcm.Write(data, static_cast<uint32_t>(left));
        if (written < 0)
            return static_cast<int>(written);
        // No waiting here: with the buffer full, the rest of the lead-in is left out and the
        // caller goes on with its data.
        if (written == 0)
            break;
        const auto taken = std::min(static_cast<std::size_t>(written), left);
        Remember(data, taken);
        data += taken * m_frameBytes;
        left -= taken;
        m_framesWritten += taken;
    }
    return 0;
}

// Takes charge of the whole block when stopped: what was not written is copied into m_kept, so the
// caller must not pass it again. After a failure the block is not kept.
PcmWriteLoop::End PcmWriteLoop::Write(const uint8_t* data, uint32_t frames)
{
    // What was kept goes first; a stop meanwhile keeps the block behind it.
    while (m_frameBytes != 0 && m_keptDone < m_kept.size() / m_frameBytes) {
        const std::size_t left = m_kept.size() / m_frameBytes - m_keptDone;
        uint32_t taken = 0;
        const End end = WriteRun(m_kept.data() + m_keptDone * m_frameBytes,
                                 static_cast<uint32_t>(std::min<std::size_t>(left, UINT32_MAX)), &taken);
        m_keptDone += taken;
        if (end == End::Stopped)
            Keep(data, frames);
        if (end != End::Done)
            return end;
    }
    m_kept.clear();
    m_keptDone = 0;
    uint32_t taken = 0;
    const End end = WriteRun(data, frames, &taken);
    if (end == End::Stopped)
        Keep(data + std::size_t{taken} * m_frameBytes, frames - taken);
    return end;
}

// *taken counts only frames of data, not lead-in silence, and is valid for every outcome, so that
// the callers know where the rest begins.
PcmWriteLoop::End PcmWriteLoop::WriteRun(const uint8_t* data, uint32_t frames, uint32_t* taken)
{
    uint32_t left = frames;
    *taken = 0;
    while (left > 0) {
        if (m_stop.Raised())
            return End::Stopped;
        if (m_leadInArmed) {
            if (const int error = WriteLeadIn(data); error < 0) {
                m_error = error;
                return End::Failed;
            }
            // Disarmed only after success; a lead-in that failed stays armed for the next run.
            m_leadInArmed = false;
            continue;
        }
        const int64_t written = m_pcm.Write(data, left);
        if (written > 0) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(written, left));
            Remember(data, n);
            data += std::size_t{n} * m_frameBytes;
            left -= n;
            *taken += n;
            m_framesWritten += n;
            continue;
        }
        if (written == 0) {
            if (!WaitForRoom())
                return End::Stopped;
            continue;
        }
        if (written == -EINTR)
            continue;
        m_log.ErrorSeen(written);
        int error = static_cast<int>(written);
        // An underrun or a suspension is mended in place and the loop resumes at the same data;
        // other errors end the run with the code in m_error.
        if (IsRecoverable(error)) {
            // A new lead-in of silence before the rest of the block.
            error = m_pcm.Recover(error);
            if (error >= 0) {
                m_log.Recovered();
                error = WriteLeadIn(data);
            }
            if (error >= 0)
                continue;
        }
        m_error = error;
        return End::Failed;
    }
    return End::Done;
}

// Copies frames into the ring, where m_recentEnd is the frame index the next one goes to and
// m_recentFrames is how many are valid.
void PcmWriteLoop::Remember(const uint8_t* data, std::size_t frames)
{
    const std::size_t capacity = m_frameBytes != 0 ? m_recent.size() / m_frameBytes : 0;
    if (capacity == 0 || frames == 0)
        return;
    // Only the newest frames fit, and they fill the ring exactly, so the oldest is at index 0
    // again.
    if (frames >= capacity) {
        std::memcpy(m_recent.data(), data + (frames - capacity) * m_frameBytes, capacity * m_frameBytes);
        m_recentEnd = 0;
        m_recentFrames = capacity;
        return;
    }
    // Split at the ring's end: with capacity 8, m_recentEnd 6 and 5 frames, 2 go to indexes 6 and
    // 7, 3 to 0 to 2, and m_recentEnd becomes 3.
    const std::size_t first = std::min(frames, capacity - m_recentEnd);
    std::memcpy(m_recent.data() + m_recentEnd * m_frameBytes, data, first * m_frameBytes);
    std::memcpy(m_recent.data(), data + first * m_frameBytes, (frames - first) * m_frameBytes);
    m_recentEnd = (m_recentEnd + frames) % capacity;
    m_recentFrames = std::min(capacity, m_recentFrames + frames);
}

void PcmWriteLoop::Keep(const uint8_t* data, std::size_t frames)
{
    // The part already written is cut off first, so that m_kept holds just the unwritten frames,
    // in stream order, before the new ones join.
    m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(m_keptDone * m_frameBytes));
    m_keptDone = 0;
    m_kept.insert(m_kept.end(), data, data + frames * m_frameBytes);
}

void PcmWriteLoop::KeepUnplayed(uint64_t frames)
{
    const std::size_t capacity = m_frameBytes != 0 ? m_recent.size() / m_frameBytes : 0;
    // Bounded by the ring's valid frames and by the written count, so neither subtraction below
    // can wrap.
    const auto n = static_cast<std::size_t>(std::min<uint64_t>({frames, m_recentFrames, m_framesWritten}));
    if (n == 0)
        return;
    // The n newest frames, oldest first, then what a stop left unwritten.
    const std::size_t start = (m_recentEnd + capacity - n) % capacity;
    // With capacity 8, m_recentEnd 2 and n 5, start is 5: frames 5 to 7 are copied first, then 0
    // and 1.
    const std::size_t first = std::min(n, capacity - start);
    std::vector<uint8_t> kept;
    kept.reserve(n * m_frameBytes + m_kept.size() - m_keptDone * m_frameBytes);
    kept.insert(kept.end(), m_recent.begin() + static_cast<std::ptrdiff_t>(start * m_frameBytes),
                m_recent.begin() + static_cast<std::ptrdiff_t>((start + first) * m_frameBytes));
    kept.insert(kept.end(), m_recent.begin(), m_recent.begin() + static_cast<std::ptrdiff_t>((n - first) * m_frameBytes));
    kept.insert(kept.end(), m_kept.begin() + static_cast<std::ptrdiff_t>(m_keptDone * m_frameBytes), m_kept.end());
    m_kept = std::move(kept);
    m_keptDone = 0;
    // The frames leave the ring and the count, since writing them again will remember and count
    // them anew.
    m_recentEnd = start;
    m_recentFrames -= n;
    m_framesWritten -= n;
}

// Drops kept and remembered frames alike, leaving nothing for KeepUnplayed to bring back;
// m_framesWritten stays as it is.
void PcmWriteLoop::Forget()
{
    m_kept.clear();
    m_keptDone = 0;
    m_recentEnd = 0;
    m_recentFrames = 0;
}

// True means try a write again, not that room is certain; false means a stop was raised.
bool PcmWriteLoop::WaitForRoom()
{
    if (m_fds.empty()) {
        m_fds = m_pcm.PollDescriptors();
        // The stop's descriptor goes last, so that the PCM's own form the leading span handed to
        // HasRoomOrError.
        m_fds.push_back(pollfd{m_stop.Fd(), POLLIN, 0});
    }
    const std::size_t pcmFds = m_fds.size() - 1;
    while (!m_stop.Raised()) {
        for (pollfd& fd : m_fds)
            fd.revents = 0;
        // A device without descriptors is looked at again every millisecond.
        const int ready = poll(m_fds.data(), m_fds.size(), pcmFds > 0 ? kPollLimitMs : 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (m_fds[pcmFds].revents != 0)
            break;  // woken: stop
        if (ready <= 0 || pcmFds == 0)
            return true;  // a poll failure or a long silence: writing shows what is wrong
        if (m_pcm.HasRoomOrError(std::span(m_fds.data(), pcmFds)))
            return true;
    }
    return !m_stop.Raised();
}

}  // namespace platform::alsa
