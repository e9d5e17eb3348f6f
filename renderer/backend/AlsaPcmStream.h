#pragma once

#include <cstdint>

#include "platform/asio/AlsaHandles.h"
#include "renderer/backend/PcmBackend.h"

namespace dravel {

// An ALSA playback PCM set up for one stream (see AlsaPcmBackend): frames
// are written interleaved, by read-write access or, on a device that offers
// only memory-mapped access, through ALSA's mapped write. The start
// threshold is beyond the buffer, so only Start starts it. Non-blocking: a
// write finds at most what Avail reported. Closed when the object goes.
class AlsaPcmStream final : public IPcmStream {
public:
    AlsaPcmStream(platform::asio::alsa::PcmHandle pcm, uint32_t bufferFrames, bool mappedAccess);

    uint32_t BufferFrames() const override { return m_bufferFrames; }
    int64_t Avail() override;
    int64_t Write(const uint8_t* data, uint32_t frames) override;
    int Start() override;
    int Prepare() override;
    int Stop() override;

private:
    platform::asio::alsa::PcmHandle m_pcm;
    uint32_t m_bufferFrames;
    bool m_mappedAccess;
};

}  // namespace dravel
