#pragma once

#include <memory>
#include <string>

#include "platform/alsa/AlsaHandles.h"
#include "platform/alsa/Pcm.h"

namespace platform::alsa {

// An ALSA playback PCM, opened by exactly the name given (never a converting
// layer such as plughw or default; the automatic conversions of plug layers
// are off as well, should the name lead to one), not blocking. Frames are
// written interleaved, by read-write access or, on a device that offers only
// memory-mapped access, through ALSA's mapped write. Closed when the object
// goes.
class AlsaPcm final : public IPcm {
public:
    // Null with *error set when the PCM cannot be opened.
    static std::unique_ptr<AlsaPcm> Open(const std::string& name, int* error);

    explicit AlsaPcm(PcmHandle pcm);

    int QueryCapabilities(PcmCapabilities* out) override;
    bool TestRate(AlsaSampleFormat format, unsigned rate) override;
    std::optional<unsigned> NearestRate(AlsaSampleFormat format, unsigned rate) override;
    int TestRequest(const PcmRequest& request) override;

    PcmError SetUp(const PcmRequest& request, PcmSetup* out) override;
    void Release() override;

    int Prepare() override;
    int Start() override;
    int Drop() override;
    int Pause(bool pause) override;
    int64_t Avail() override;
    int Delay(int64_t* frames) override;
    int DelayThenDrop(int64_t* unplayed) override;
    int64_t Write(const uint8_t* data, uint32_t frames) override;
    int Recover(int error) override;

    std::vector<pollfd> PollDescriptors() override;
    bool HasRoomOrError(std::span<pollfd> fds) override;

private:
    // The whole configuration space with interleaved access; *mapped tells
    // whether only memory-mapped access is offered.
    PcmError AnyInterleaved(snd_pcm_hw_params_t* hw, bool* mapped);
    // The same narrowed to the format.
    PcmError AnyWithFormat(snd_pcm_hw_params_t* hw, AlsaSampleFormat format, bool* mapped);
    // Narrows the space to the request's format, significant bits, channels
    // and rate; *channels: the count taken.
    PcmError Restrict(snd_pcm_hw_params_t* hw, const PcmRequest& request, bool* mapped, unsigned* channels);
    PcmError SetUpSoftware(const PcmRequest& request, const PcmSetup& setup);

    PcmHandle m_pcm;
    bool m_mappedAccess = false;
};

}  // namespace platform::alsa
