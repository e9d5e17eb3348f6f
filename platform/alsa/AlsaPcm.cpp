/*
 * Drives one ALSA playback device: opens it, probes what it takes, configures it and writes
 * interleaved frames to it. Probing and setup share one path, in which AnyInterleaved,
 * AnyWithFormat and Restrict narrow a parameter record step by step; the probes stop at the
 * record, while SetUp installs it and then the software parameters. SetUp also stores the access
 * mode by which Write picks its call, so it must succeed before the first Write. ALSA's negative
 * error codes are passed on, in the setup steps together with the step that failed.
 */
#include "platform/alsa/AlsaPcm.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform::alsa {
namespace {

// Nonblocking mode keeps the open from waiting on a busy device and makes a write to a full buffer
// return -EAGAIN. The NO_AUTO flags turn off alsa-lib's automatic conversions, which would
// otherwise make the tests accept formats, rates or channel counts the device does not take.
constexpr int kOpenMode =
    SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;
// Poll events that mean room, or an error a write will show.
constexpr unsigned short kRoomOrError = POLLOUT | POLLERR | POLLHUP | POLLNVAL;

snd_pcm_format_t ToAlsa(AlsaSampleFormat format)
{
    return static_cast<snd_pcm_format_t>(AlsaFormatValue(format));
}

// Whether a device that reports sbits significant bits for 32-bit words
// (negative or 0: it does not say) plays them with the bits wanted.
bool SignificantBitsMatch(int sbits, int wanted)
{
    // Silence passes for 32 bits only: a device answering -1 matches a wish for 32 but not one for
    // 24.
    if (wanted == 32)
        return sbits <= 0 || sbits == 32;
    return sbits == wanted;
}

// Asks for a length through the setter of its unit; answers 0 or the error
// of a refused wish.
template <typename AskMicros, typename AskFrames>
int AskLength(PcmLength length, AskMicros askMicros, AskFrames askFrames)
{
    // A length of 0 is no wish and leaves the choice to the device.
    if (length.value == 0)
        return 0;
    if (length.unit == PcmLength::Unit::Micros) {
        // The setter writes the length it chose into this local copy, which is dropped; SetUp
        // reads the final sizes from the record instead.
        unsigned micros = length.value;
        return std::min(askMicros(&micros), 0);
    }
    snd_pcm_uframes_t frames = length.value;
    return std::min(askFrames(&frames), 0);
}

}  // namespace

std::unique_ptr<AlsaPcm> AlsaPcm::Open(const std::string& name, int* error)
{
    snd_pcm_t* opened = nullptr;
    const int status = snd_pcm_open(&opened, name.c_str(), SND_PCM_STREAM_PLAYBACK, kOpenMode);
    if (error != nullptr)
        *error = std::min(status, 0);
    if (status < 0)
        return nullptr;
    // The raw handle gets its owner before the allocation, so it is closed even if that throws.
    return std::make_unique<AlsaPcm>(PcmHandle(opened));
}

AlsaPcm::AlsaPcm(PcmHandle pcm) : m_pcm(std::move(pcm))
{
}

PcmError AlsaPcm::AnyInterleaved(snd_pcm_hw_params_t* hw, bool* mapped)
{
    snd_pcm_t* pcm = m_pcm.get();
    // Resets the record to everything the device offers, so earlier restrictions in it are lost.
    // This has to come first.
    int error = snd_pcm_hw_params_any(pcm, hw);
    if (error < 0)
        return PcmError::At(PcmStep::Parameters, error);
    *mapped = false;
    // Plain read/write access is preferred. A refused access leaves the record as it was, so the
    // mapped kind can still be tried on it.
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        if ((error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_MMAP_INTERLEAVED)) < 0)
            return PcmError::At(PcmStep::Access, error);
        *mapped = true;
    }
    return {};
}

PcmError AlsaPcm::AnyWithFormat(snd_pcm_hw_params_t* hw, AlsaSampleFormat format, bool* mapped)
{
    // A PcmError tests true when it holds a failure.
    if (PcmError error = AnyInterleaved(hw, mapped))
        return error;
    if (const int error = snd_pcm_hw_params_set_format(m_pcm.get(), hw, ToAlsa(format)); error < 0)
        return PcmError::At(PcmStep::Format, error, format);
    return {};
}

PcmError AlsaPcm::Restrict(snd_pcm_hw_params_t* hw, const PcmRequest& request, bool* mapped, unsigned* channels)
{
    if (request.channels == 0 || request.rate == 0)
        return PcmError::At(request.channels == 0 ? PcmStep::Channels : PcmStep::Rate, -EINVAL);
    if (PcmError error = AnyWithFormat(hw, request.format, mapped))
        return error;
    snd_pcm_t* pcm = m_pcm.get();
    // Asked only after the format is set, because the significant bits depend on it. A request of
    // 0 skips the check.
    if (request.significantBits != 0 &&
        !SignificantBitsMatch(snd_pcm_hw_params_get_sbits(hw), request.significantBits))
        return PcmError::At(PcmStep::SignificantBits, -EINVAL, request.format);
    // Exactly the count, or the fewest from it up that the device takes (a
    // device may take 2 or 8 channels but not 3).
    *channels = request.channels;
    int error = 0;
    // With more channels allowed, the minimum cuts off the smaller counts and the first of the
    // rest is taken, with the result written to *channels. A request for 3 on a device with 2 or 8
    // gives 8.
    if (!request.moreChannelsAllowed)
        error = snd_pcm_hw_params_set_channels(pcm, hw, request.channels);
    else if ((error = snd_pcm_hw_params_set_channels_min(pcm, hw, channels)) >= 0)
        error = snd_pcm_hw_params_set_channels_first(pcm, hw, channels);
    if (error < 0)
        return PcmError::At(PcmStep::Channels, error);
    // Resampling is ruled out before the rate is set, and direction 0 demands exactly that rate,
    // so a rate the hardware lacks fails here.
    if ((error = snd_pcm_hw_params_set_rate_resample(pcm, hw, 0)) < 0 ||
        (error = snd_pcm_hw_params_set_rate(pcm, hw, request.rate, 0)) < 0)
        return PcmError::At(PcmStep::Rate, error);
    return {};
}

int AlsaPcm::QueryCapabilities(PcmCapabilities* out)
{
    const HwParams hw = MakeHwParams();
    if (!hw)
        return -ENOMEM;
    bool mapped = false;
    if (const PcmError error = AnyInterleaved(hw.get(), &mapped))
        return error.code;
    PcmCapabilities offered;
    for (const AlsaSampleFormat format : kAlsaSampleFormats) {
        // Testing does not narrow the record, so each format is judged against the same full
        // offer.
        if (snd_pcm_hw_params_test_format(m_pcm.get(), hw.get(), ToAlsa(format)) == 0)
            offered.formats.push_back(format);
    }
    // These limits span all formats together; a single format may allow fewer channels.
    snd_pcm_hw_params_get_channels_min(hw.get(), &offered.channelsMin);
    snd_pcm_hw_params_get_channels_max(hw.get(), &offered.channelsMax);
    *out = std::move(offered);
    return 0;
}

bool AlsaPcm::TestRate(AlsaSampleFormat format, unsigned rate)
{
    const HwParams hw = MakeHwParams();
    bool mapped = false;
    // The null test comes first and keeps an empty record from ALSA. Lack of memory and a refused
    // format both read as false.
    return hw && !AnyWithFormat(hw.get(), format, &mapped) &&
           snd_pcm_hw_params_test_rate(m_pcm.get(), hw.get(), rate, 0) == 0;
}

std::optional<unsigned> AlsaPcm::NearestRate(AlsaSampleFormat format, unsigned rate)
{
    const HwParams hw = MakeHwParams();
    bool mapped = false;
    // The setter replaces rate with the one it chose, which is the value returned below.
    if (!hw || AnyWithFormat(hw.get(), format, &mapped) ||
        snd_pcm_hw_params_set_rate_near(m_pcm.get(), hw.get(), &rate, nullptr) != 0)
        return std::nullopt;
    return rate;
}

int AlsaPcm::TestRequest(const PcmRequest& request)
{
    const HwParams hw = MakeHwParams();
    if (!hw)
        return -ENOMEM;
    bool mapped = false;
    unsigned channels = 0;
    // Takes the same path as SetUp but installs nothing, so the device's configuration stays as it
    // is.
    return Restrict(hw.get(), request, &mapped, &channels).code;
}

PcmError AlsaPcm::SetUp(const PcmRequest& request, PcmSetup* out)
{
    // Frees an earlier configuration first, so it is gone even when a later step fails.
    Release();
    const HwParams hw = MakeHwParams();
    if (!hw)
        return PcmError::At(PcmStep::Memory, -ENOMEM);
    snd_pcm_t* pcm = m_pcm.get();
    bool mapped = false;
    PcmSetup setup;
    if (PcmError error = Restrict(hw.get(), request, &mapped, &setup.channels))
        return error;
    // A refused length does not fail the setup: its error goes into the result and the device
    // chooses. The period is asked for first, so the buffer is fitted to the period already fixed.
    setup.periodWishError = AskLength(
        request.period, [&](unsigned* micros) { return snd_pcm_hw_params_set_period_time_near(pcm, hw.get(), micros, nullptr); },
        [&](snd_pcm_uframes_t* frames) { return snd_pcm_hw_params_set_period_size_near(pcm, hw.get(), frames, nullptr); });
    setup.bufferWishError = AskLength(
        request.buffer, [&](unsigned* micros) { return snd_pcm_hw_params_set_buffer_time_near(pcm, hw.get(), micros, nullptr); },
        [&](snd_pcm_uframes_t* frames) { return snd_pcm_hw_params_set_buffer_size_near(pcm, hw.get(), frames); });
    // Picks one configuration out of what is left and installs it. The sizes are read afterwards
    // because only then are they single values.
    if (const int error = snd_pcm_hw_params(pcm, hw.get()); error < 0)
        return PcmError::At(PcmStep::Hardware, error);
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (const int error = snd_pcm_hw_params_get_buffer_size(hw.get(), &bufferFrames);
        error < 0 || bufferFrames == 0 || bufferFrames > UINT32_MAX)
        return PcmError::At(PcmStep::BufferSize, error < 0 ? error : -EINVAL);
    snd_pcm_hw_params_get_period_size(hw.get(), &periodFrames, nullptr);
    setup.bufferFrames = static_cast<uint32_t>(bufferFrames);
    setup.periodFrames = static_cast<uint32_t>(std::min<snd_pcm_uframes_t>(periodFrames, UINT32_MAX));
    if (PcmError error = SetUpSoftware(request, setup))
        return error;
    // Stored only once every step has succeeded.
    m_mappedAccess = mapped;
    if (out != nullptr)
        *out = setup;
    return {};
}

// Sets when the stream starts, stops and reports room. The wake level is held between 1 and the
// buffer's length, since a level above the buffer could never be reached: a wish for 4096 frames
// with a buffer of 2048 gives 2048.
PcmError AlsaPcm::SetUpSoftware(const PcmRequest& request, const PcmSetup& setup)
{
    const SwParams sw = MakeSwParams();
    if (!sw)
        return PcmError::At(PcmStep::Memory, -ENOMEM);
    snd_pcm_t* pcm = m_pcm.get();
    // An underrun stops the stream (the stop threshold: the buffer's length).
    const snd_pcm_uframes_t wake = request.wakeFrames != 0 ? std::min(request.wakeFrames, setup.bufferFrames)
                                                           : std::max(setup.periodFrames, 1u);
    // A threshold of 1 starts the stream with the first frame written. For an explicit start it
    // becomes the boundary, which the queued frames cannot reach, so writing alone does not start
    // it.
    snd_pcm_uframes_t start = 1;
    int error = snd_pcm_sw_params_current(pcm, sw.get());
    if (error >= 0 && request.start == PcmStart::Explicit)
        error = snd_pcm_sw_params_get_boundary(sw.get(), &start);
    if (error < 0 || (error = snd_pcm_sw_params_set_start_threshold(pcm, sw.get(), start)) < 0 ||
        (error = snd_pcm_sw_params_set_stop_threshold(pcm, sw.get(), setup.bufferFrames)) < 0 ||
        (error = snd_pcm_sw_params_set_avail_min(pcm, sw.get(), wake)) < 0 ||
        (error = snd_pcm_sw_params(pcm, sw.get())) < 0)
        return PcmError::At(PcmStep::Software, error);
    return {};
}

void AlsaPcm::Release()
{
    // Both results are ignored: with nothing configured, the drop fails and there is nothing to
    // stop.
    snd_pcm_drop(m_pcm.get());
    snd_pcm_hw_free(m_pcm.get());
}

int AlsaPcm::Prepare()
{
    return snd_pcm_prepare(m_pcm.get());
}

int AlsaPcm::Start()
{
    return snd_pcm_start(m_pcm.get());
}

int AlsaPcm::Drop()
{
    return snd_pcm_drop(m_pcm.get());
}

int AlsaPcm::Pause(bool pause)
{
    return snd_pcm_pause(m_pcm.get(), pause ? 1 : 0);
}

int64_t AlsaPcm::Avail()
{
    // Negative on failure, such as -EPIPE after an underrun, so test the sign before using it as a
    // count.
    return snd_pcm_avail_update(m_pcm.get());
}

int AlsaPcm::Delay(int64_t* frames)
{
    snd_pcm_sframes_t delay = 0;
    const int error = snd_pcm_delay(m_pcm.get(), &delay);
    if (error == 0 && frames != nullptr)
        *frames = delay;
    return error;
}

int AlsaPcm::DelayThenDrop(int64_t* unplayed)
{
    // Back to back: the device plays on only while the drop reaches it.
    snd_pcm_sframes_t delay = 0;
    // The delay must be read before the drop, which discards the queued frames. A failed or
    // negative delay counts as 0, and the result returned is that of the drop alone.
    if (snd_pcm_delay(m_pcm.get(), &delay) < 0 || delay < 0)
        delay = 0;
    const int error = snd_pcm_drop(m_pcm.get());
    if (unplayed != nullptr)
        *unplayed = delay;
    return error;
}

int64_t AlsaPcm::Write(const uint8_t* data, uint32_t frames)
{
    if (frames == 0)
        return 0;
    // The call must fit the access mode installed by SetUp. It may take fewer frames than offered,
    // so the caller goes on from the count returned.
    const snd_pcm_sframes_t written = m_mappedAccess ? snd_pcm_mmap_writei(m_pcm.get(), data, frames)
                                                     : snd_pcm_writei(m_pcm.get(), data, frames);
    // No room after all: nothing was taken.
    return written == -EAGAIN ? 0 : written;
}

int AlsaPcm::Recover(int error)
{
    // Handles underrun, suspend and interruption, and returns other errors unchanged. After an
    // underrun the stream is prepared again but not yet running. The 1 keeps alsa-lib from
    // printing messages.
    return snd_pcm_recover(m_pcm.get(), error, 1);
}

std::vector<pollfd> AlsaPcm::PollDescriptors()
{
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(snd_pcm_poll_descriptors_count(m_pcm.get()), 0)));
    const int filled =
        fds.empty() ? 0 : snd_pcm_poll_descriptors(m_pcm.get(), fds.data(), static_cast<unsigned>(fds.size()));
    // Cut to the entries really filled: a leftover zeroed entry would name descriptor 0.
    fds.resize(static_cast<std::size_t>(std::max(filled, 0)));
    return fds;
}

bool AlsaPcm::HasRoomOrError(std::span<pollfd> fds)
{
    unsigned short revents = 0;
    // ALSA has to translate the raw events, since a plugin may poll a descriptor whose events mean
    // something else. A failed translation also answers true, so that the caller goes on to a
    // write.
    return snd_pcm_poll_descriptors_revents(m_pcm.get(), fds.data(), static_cast<unsigned>(fds.size()), &revents) < 0 ||
           (revents & kRoomOrError) != 0;
}

}  // namespace platform::alsa
