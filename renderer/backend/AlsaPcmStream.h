#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/alsa/Pcm.h"
#include "platform/alsa/PcmEventLog.h"
#include "renderer/backend/PcmBackend.h"

namespace dravel {

// A playback PCM of the ALSA layer set up for one stream (see
// AlsaPcmBackend). The start threshold is beyond the buffer, so only Start
// starts it. Non-blocking: a write finds at most what Avail reported. An
// underrun, and the recovery of an error by the Prepare that follows it, go
// to the core log. Closed when the object goes.
class AlsaPcmStream final : public IPcmStream {
public:
    AlsaPcmStream(std::unique_ptr<platform::alsa::IPcm> pcm, const std::string& device, uint32_t bufferFrames);

    uint32_t BufferFrames() const override { return m_bufferFrames; }
    int64_t Avail() override;
    int64_t Write(const uint8_t* data, uint32_t frames) override;
    int Start() override;
    int Prepare() override;
    int Stop() override;

private:
    std::unique_ptr<platform::alsa::IPcm> m_pcm;
    platform::alsa::PcmEventLog m_log;
    uint32_t m_bufferFrames;
};

}  // namespace dravel
