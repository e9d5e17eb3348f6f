#include "renderer/backend/AlsaPcmBackend.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <optional>

#include "platform/asio/AlsaHandles.h"
#include "renderer/backend/AlsaPcmStream.h"
#include "renderer/trace/Trace.h"

namespace dravel {
namespace {

namespace alsa = platform::asio::alsa;

// The device's own PCM, never a conversion: the automatic conversions of
// plug layers are off as well, should the name lead to one.
constexpr int kOpenMode =
    SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;

struct AlsaLayout {
    snd_pcm_format_t format;
    // Significant bits the device must report for a 32-bit word; 0 when the
    // container's width is meant.
    int significantBits;
};

std::optional<AlsaLayout> LayoutOf(const PcmFormat& format)
{
    if (format.containerBits == 32 && format.validBits == 32)
        return AlsaLayout{SND_PCM_FORMAT_S32_LE, 32};
    if (format.containerBits == 32 && format.validBits == 24)
        return AlsaLayout{SND_PCM_FORMAT_S32_LE, 24};
    if (format.containerBits == 24 && format.validBits == 24)
        return AlsaLayout{SND_PCM_FORMAT_S24_3LE, 0};
    if (format.containerBits == 16 && format.validBits == 16)
        return AlsaLayout{SND_PCM_FORMAT_S16_LE, 0};
    return std::nullopt;
}

// Whether a device that reports sbits significant bits for 32-bit words
// (negative or 0: it does not say) plays them with the bits wanted.
bool SignificantBitsMatch(int sbits, int wanted)
{
    if (wanted == 32)
        return sbits <= 0 || sbits == 32;
    return sbits == wanted;
}

int Traced(std::string_view point, int status)
{
    TracePoint(TraceLevel::Error, TraceUnit::Driver, point, status);
    return status;
}

alsa::PcmHandle OpenPcm(const std::string& device, int* error)
{
    snd_pcm_t* opened = nullptr;
    *error = snd_pcm_open(&opened, device.c_str(), SND_PCM_STREAM_PLAYBACK, kOpenMode);
    if (*error < 0)
        return nullptr;
    return alsa::PcmHandle(opened);
}

// Narrows the device's configuration space to the format: access, sample
// format and width, channels, rate. 0 or a negated errno; *mapped tells
// whether only memory-mapped access is offered.
int RestrictToFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const PcmFormat& format, bool* mapped)
{
    const std::optional<AlsaLayout> layout = LayoutOf(format);
    if (!layout || format.channels == 0 || format.rate == 0)
        return -EINVAL;
    int error = snd_pcm_hw_params_any(pcm, hw);
    if (error < 0)
        return error;
    *mapped = false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        if ((error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_MMAP_INTERLEAVED)) < 0)
            return error;
        *mapped = true;
    }
    if ((error = snd_pcm_hw_params_set_format(pcm, hw, layout->format)) < 0)
        return error;
    if (layout->significantBits != 0 &&
        !SignificantBitsMatch(snd_pcm_hw_params_get_sbits(hw), layout->significantBits))
        return -EINVAL;
    if ((error = snd_pcm_hw_params_set_channels(pcm, hw, format.channels)) < 0)
        return error;
    if ((error = snd_pcm_hw_params_set_rate_resample(pcm, hw, 0)) < 0)
        return error;
    return snd_pcm_hw_params_set_rate(pcm, hw, format.rate, 0);
}

}  // namespace

int AlsaPcmBackend::IsFormatSupported(const std::string& device, const PcmFormat& format)
{
    if (!LayoutOf(format))
        return -EINVAL;
    int error = 0;
    const alsa::PcmHandle pcm = OpenPcm(device, &error);
    if (!pcm)
        return Traced("AlsaPcmBackend.IsFormatSupported.Open", error);
    const alsa::HwParams hw = alsa::MakeHwParams();
    if (!hw)
        return -ENOMEM;
    bool mapped = false;
    return RestrictToFormat(pcm.get(), hw.get(), format, &mapped);
}

std::unique_ptr<IPcmStream> AlsaPcmBackend::Open(const std::string& device, const PcmFormat& format,
                                                  uint32_t bufferMicros, uint32_t periodMicros, int* error)
{
    int status = 0;
    const auto fail = [&](std::string_view point, int code) -> std::unique_ptr<IPcmStream> {
        status = Traced(point, code < 0 ? code : -EINVAL);
        if (error != nullptr)
            *error = status;
        return nullptr;
    };

    alsa::PcmHandle pcm = OpenPcm(device, &status);
    if (!pcm)
        return fail("AlsaPcmBackend.Open", status);
    const alsa::HwParams hw = alsa::MakeHwParams();
    const alsa::SwParams sw = alsa::MakeSwParams();
    if (!hw || !sw)
        return fail("AlsaPcmBackend.Open.NoMemory", -ENOMEM);
    bool mapped = false;
    if ((status = RestrictToFormat(pcm.get(), hw.get(), format, &mapped)) < 0)
        return fail("AlsaPcmBackend.Open.Format", status);

    // Buffer and period lengths are wishes: the device's nearest are taken.
    unsigned bufferTime = bufferMicros;
    if ((status = snd_pcm_hw_params_set_buffer_time_near(pcm.get(), hw.get(), &bufferTime, nullptr)) < 0)
        Traced("AlsaPcmBackend.Open.BufferTime", status);
    unsigned periodTime = periodMicros;
    if ((status = snd_pcm_hw_params_set_period_time_near(pcm.get(), hw.get(), &periodTime, nullptr)) < 0)
        Traced("AlsaPcmBackend.Open.PeriodTime", status);
    if ((status = snd_pcm_hw_params(pcm.get(), hw.get())) < 0)
        return fail("AlsaPcmBackend.Open.HwParams", status);
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if ((status = snd_pcm_hw_params_get_buffer_size(hw.get(), &bufferFrames)) < 0 || bufferFrames == 0 ||
        bufferFrames > UINT32_MAX)
        return fail("AlsaPcmBackend.Open.BufferSize", status);
    snd_pcm_hw_params_get_period_size(hw.get(), &periodFrames, nullptr);

    // The stream starts when told, never by itself on a write; an underrun
    // stops it (the default stop threshold: the buffer's length).
    snd_pcm_uframes_t boundary = 0;
    if ((status = snd_pcm_sw_params_current(pcm.get(), sw.get())) < 0 ||
        (status = snd_pcm_sw_params_get_boundary(sw.get(), &boundary)) < 0 ||
        (status = snd_pcm_sw_params_set_start_threshold(pcm.get(), sw.get(), boundary)) < 0 ||
        (status = snd_pcm_sw_params_set_stop_threshold(pcm.get(), sw.get(), bufferFrames)) < 0 ||
        (status = snd_pcm_sw_params_set_avail_min(pcm.get(), sw.get(), periodFrames > 0 ? periodFrames : 1)) < 0 ||
        (status = snd_pcm_sw_params(pcm.get(), sw.get())) < 0)
        return fail("AlsaPcmBackend.Open.SwParams", status);

    if (error != nullptr)
        *error = 0;
    return std::make_unique<AlsaPcmStream>(std::move(pcm), static_cast<uint32_t>(bufferFrames), mapped);
}

}  // namespace dravel
