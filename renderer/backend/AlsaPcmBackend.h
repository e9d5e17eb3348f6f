#pragma once

#include <memory>

#include "platform/alsa/PcmOpener.h"
#include "renderer/backend/PcmBackend.h"

namespace dravel {

// The playback devices of the system through the ALSA layer
// (platform/alsa). A device is opened by exactly the name given (never a
// converting layer such as plughw or default), for playback, without
// blocking (a device in use answers -EBUSY at once), in exactly the format
// asked for: S32_LE for 32-bit words (with the significant bits the device
// reports telling 32 from 24), S24_3LE for 24-bit samples, S16_LE for 16-bit
// ones; exactly the channel count, exactly the rate with ALSA's resampling
// off.
class AlsaPcmBackend final : public IPcmBackend {
public:
    // opener: null for ALSA's; tests give a fake.
    explicit AlsaPcmBackend(std::shared_ptr<platform::alsa::IPcmOpener> opener = nullptr);

    int IsFormatSupported(const std::string& device, const PcmFormat& format) override;
    std::unique_ptr<IPcmStream> Open(const std::string& device, const PcmFormat& format, uint32_t bufferMicros,
                                     uint32_t periodMicros, int* error) override;

private:
    std::shared_ptr<platform::alsa::IPcmOpener> m_opener;
};

}  // namespace dravel
