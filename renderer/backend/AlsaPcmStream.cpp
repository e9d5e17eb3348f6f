#include "renderer/backend/AlsaPcmStream.h"

#include <cerrno>
#include <utility>

namespace dravel {

AlsaPcmStream::AlsaPcmStream(platform::asio::alsa::PcmHandle pcm, uint32_t bufferFrames, bool mappedAccess)
    : m_pcm(std::move(pcm)), m_bufferFrames(bufferFrames), m_mappedAccess(mappedAccess)
{
}

int64_t AlsaPcmStream::Avail()
{
    return snd_pcm_avail_update(m_pcm.get());
}

int64_t AlsaPcmStream::Write(const uint8_t* data, uint32_t frames)
{
    if (frames == 0)
        return 0;
    const snd_pcm_sframes_t written = m_mappedAccess ? snd_pcm_mmap_writei(m_pcm.get(), data, frames)
                                                     : snd_pcm_writei(m_pcm.get(), data, frames);
    // No room after all: nothing was taken.
    return written == -EAGAIN ? 0 : written;
}

int AlsaPcmStream::Start()
{
    return snd_pcm_start(m_pcm.get());
}

int AlsaPcmStream::Prepare()
{
    return snd_pcm_prepare(m_pcm.get());
}

int AlsaPcmStream::Stop()
{
    return snd_pcm_drop(m_pcm.get());
}

}  // namespace dravel
