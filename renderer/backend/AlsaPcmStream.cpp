#include "renderer/backend/AlsaPcmStream.h"

#include <utility>

namespace dravel {

AlsaPcmStream::AlsaPcmStream(std::unique_ptr<platform::alsa::IPcm> pcm, const std::string& device,
                             uint32_t bufferFrames)
    : m_pcm(std::move(pcm)), m_log(device), m_bufferFrames(bufferFrames)
{
}

int64_t AlsaPcmStream::Avail()
{
    // No log here: a drain waits for exactly this answer once the device
    // has played its last frame. An underrun shows in the next write.
    return m_pcm->Avail();
}

int64_t AlsaPcmStream::Write(const uint8_t* data, uint32_t frames)
{
    const int64_t written = m_pcm->Write(data, frames);
    m_log.ErrorSeen(written);
    return written;
}

int AlsaPcmStream::Start()
{
    return m_pcm->Start();
}

int AlsaPcmStream::Prepare()
{
    const int status = m_pcm->Prepare();
    if (status >= 0)
        m_log.Recovered();
    return status;
}

int AlsaPcmStream::Stop()
{
    return m_pcm->Drop();
}

}  // namespace dravel
