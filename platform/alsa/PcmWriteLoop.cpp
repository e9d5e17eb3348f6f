#include "platform/alsa/PcmWriteLoop.h"

#include <algorithm>
#include <cerrno>

#include "platform/alsa/PcmErrorCodes.h"

namespace platform::alsa {
namespace {

// A wait for room wakes at least this often to look again.
constexpr int kPollLimitMs = 1000;

}  // namespace

PcmWriteLoop::PcmWriteLoop(IPcm& pcm, const StopSignal& stop, std::string device, std::size_t frameBytes,
                           std::vector<uint8_t> leadIn)
    : m_pcm(pcm), m_stop(stop), m_log(std::move(device)), m_frameBytes(frameBytes), m_leadIn(std::move(leadIn))
{
}

int PcmWriteLoop::WriteLeadIn()
{
    const uint8_t* data = m_leadIn.data();
    std::size_t left = m_frameBytes != 0 ? m_leadIn.size() / m_frameBytes : 0;
    while (left > 0) {
        const int64_t written = m_pcm.Write(data, static_cast<uint32_t>(left));
        if (written < 0)
            return static_cast<int>(written);
        if (written == 0)
            break;
        data += static_cast<std::size_t>(written) * m_frameBytes;
        left -= static_cast<std::size_t>(written);
        m_framesWritten += static_cast<uint64_t>(written);
    }
    return 0;
}

PcmWriteLoop::End PcmWriteLoop::Write(const uint8_t* data, uint32_t frames)
{
    uint32_t left = frames;
    while (left > 0) {
        if (m_stop.Raised())
            return End::Stopped;
        const int64_t written = m_pcm.Write(data, left);
        if (written > 0) {
            const auto taken = static_cast<uint32_t>(std::min<int64_t>(written, left));
            data += std::size_t{taken} * m_frameBytes;
            left -= taken;
            m_framesWritten += taken;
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
        if (IsRecoverable(error)) {
            // A new lead-in of silence before the rest of the block.
            error = m_pcm.Recover(error);
            if (error >= 0) {
                m_log.Recovered();
                error = WriteLeadIn();
            }
            if (error >= 0)
                continue;
        }
        m_error = error;
        return End::Failed;
    }
    return End::Done;
}

bool PcmWriteLoop::WaitForRoom()
{
    if (m_fds.empty()) {
        m_fds = m_pcm.PollDescriptors();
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
