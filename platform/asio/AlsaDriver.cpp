#include "platform/asio/AlsaDriver.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/asio/AlsaHandles.h"
#include "platform/asio/AsioBufferSizes.h"

namespace platform::asio {
namespace {

// The driver whose buffer switch runs on this thread, if any.
thread_local const AlsaDriver* t_callbackDriver = nullptr;

constexpr int kOpenMode =
    SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;
// The ALSA buffer holds about this many halves: a lead-in of all but one of
// them gives the first buffer switch time, and the rest is room against
// underruns.
constexpr uint32_t kBufferHalves = 4;
constexpr ASIOSampleRate kPreferredPcmRate = 44100.0;
constexpr ASIOSampleRate kPreferredDsdRate = 2822400.0;  // DSD64
constexpr int kPollLimitMs = 1000;

snd_pcm_format_t ToAlsa(AlsaSampleFormat format)
{
    return static_cast<snd_pcm_format_t>(AlsaFormatValue(format));
}

std::string AlsaErrorText(const std::string& what, int error)
{
    return what + ": " + snd_strerror(error);
}

// Copies UTF-8 text into size bytes with its terminator, cut short at a
// character boundary if need be.
void CopyText(const std::string& text, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return;
    std::size_t length = std::min(text.size(), size - 1);
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

uint64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

void AlsaDriver::PcmCloser::operator()(snd_pcm_t* pcm) const
{
    snd_pcm_close(pcm);
}

AlsaDriver::AlsaDriver(std::string pcmName, std::string listedName)
    : m_pcmName(std::move(pcmName)), m_listedName(std::move(listedName))
{
}

AlsaDriver::~AlsaDriver()
{
    {
        std::lock_guard lock(m_control);
        StopThread();
    }
    // Unlocked: the host may stop the driver while it handles the message.
    if (m_lossNotifier.joinable()) {
        if (m_lossNotifier.get_id() == std::this_thread::get_id())
            m_lossNotifier.detach();  // released from inside the message: it touches nothing of ours after it
        else
            m_lossNotifier.join();
    }
    std::lock_guard lock(m_control);
    FreeBuffers();
    m_pcm.reset();
}

std::optional<AlsaSampleFormat> AlsaDriver::PcmFormat() const
{
    const auto lock = ControlLock();
    return m_pcmFormat;
}

std::optional<AlsaSampleFormat> AlsaDriver::DsdFormat() const
{
    const auto lock = ControlLock();
    return m_dsdFormat;
}

std::unique_lock<std::mutex> AlsaDriver::ControlLock() const
{
    // The thread that ends and joins the driver's thread holds the lock
    // meanwhile; a buffer switch must not wait for it.
    if (OnCallbackThread())
        return {};
    return std::unique_lock(m_control);
}

bool AlsaDriver::OnCallbackThread() const
{
    return t_callbackDriver == this;
}

bool AlsaDriver::ThreadExists() const
{
    return OnCallbackThread() || m_thread.joinable();
}

void AlsaDriver::ReapEndedThread()
{
    if (!OnCallbackThread() && m_thread.joinable() && (m_stopRequested || m_threadEnded))
        StopThread();
}

void AlsaDriver::StopThread()
{
    if (!m_thread.joinable())
        return;
    m_stopRequested = true;
    m_wake.Signal();
    m_thread.join();
    if (m_pcm)
        snd_pcm_drop(m_pcm.get());
    std::lock_guard lock(m_positionMutex);
    m_positionValid = false;
}

void AlsaDriver::FreeBuffers()
{
    m_buffers.clear();
    m_interleaver.reset();
    m_sources[0].clear();
    m_sources[1].clear();
    m_leadIn.clear();
    m_bufferSize = 0;
    m_alsaBufferFrames = 0;
    m_callbacks = {};
    m_useTimeInfo = false;
    if (m_pcm) {
        snd_pcm_drop(m_pcm.get());
        snd_pcm_hw_free(m_pcm.get());
    }
}

void AlsaDriver::SetError(std::string text)
{
    std::lock_guard lock(m_errorMutex);
    m_error = std::move(text);
}

std::optional<AlsaSampleFormat> AlsaDriver::FormatFor(bool dsd) const
{
    return dsd ? m_dsdFormat : m_pcmFormat;
}

AlsaSampleFormat AlsaDriver::CurrentFormat() const
{
    // A mode is chosen only when the device offers it; S32_LE stands in for
    // PCM on a device of DSD alone.
    return FormatFor(m_dsdMode).value_or(AlsaSampleFormat::S32LE);
}

uint32_t AlsaDriver::SamplesPerFrame() const
{
    return m_dsdMode && m_dsdFormat ? 8 * WordBytes(*m_dsdFormat) : 1;
}

std::optional<unsigned> AlsaDriver::AlsaRateFor(ASIOSampleRate rate, bool dsd) const
{
    if (!std::isfinite(rate) || rate < 1.0 || rate > 4294967295.0 || rate != std::floor(rate))
        return std::nullopt;
    auto alsaRate = static_cast<uint64_t>(rate);
    if (dsd) {
        if (!m_dsdFormat)
            return std::nullopt;
        const uint32_t bitsPerFrame = 8 * WordBytes(*m_dsdFormat);
        if (alsaRate % bitsPerFrame != 0)
            return std::nullopt;
        alsaRate /= bitsPerFrame;
    }
    return static_cast<unsigned>(alsaRate);
}

bool AlsaDriver::TestRate(ASIOSampleRate rate, bool dsd) const
{
    const auto format = FormatFor(dsd);
    if (!format)
        return false;
    const auto alsaRate = AlsaRateFor(rate, dsd);
    const alsa::HwParams hw = alsa::MakeHwParams();
    snd_pcm_t* pcm = m_pcm.get();
    return alsaRate && hw && snd_pcm_hw_params_any(pcm, hw.get()) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
           snd_pcm_hw_params_set_format(pcm, hw.get(), ToAlsa(*format)) == 0 &&
           snd_pcm_hw_params_test_rate(pcm, hw.get(), *alsaRate, 0) == 0;
}

ASIOSampleRate AlsaDriver::DefaultRate(bool dsd) const
{
    const ASIOSampleRate preferred = dsd ? kPreferredDsdRate : kPreferredPcmRate;
    const auto format = FormatFor(dsd);
    if (!format || TestRate(preferred, dsd))
        return preferred;
    // The device's rate nearest the preferred one.
    const uint32_t perFrame = dsd ? 8 * WordBytes(*m_dsdFormat) : 1;
    unsigned rate = static_cast<unsigned>(preferred / perFrame);
    const alsa::HwParams hw = alsa::MakeHwParams();
    snd_pcm_t* pcm = m_pcm.get();
    if (hw && snd_pcm_hw_params_any(pcm, hw.get()) >= 0 &&
        snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
        snd_pcm_hw_params_set_format(pcm, hw.get(), ToAlsa(*format)) == 0 &&
        snd_pcm_hw_params_set_rate_near(pcm, hw.get(), &rate, nullptr) == 0)
        return static_cast<ASIOSampleRate>(rate) * perFrame;
    return preferred;
}

bool AlsaDriver::ConfigurePcm(uint32_t neededChannels, unsigned alsaRate)
{
    snd_pcm_t* pcm = m_pcm.get();
    snd_pcm_drop(pcm);
    snd_pcm_hw_free(pcm);

    const alsa::HwParams hw = alsa::MakeHwParams();
    const alsa::SwParams sw = alsa::MakeSwParams();
    if (!hw || !sw) {
        SetError("Out of memory.");
        return false;
    }
    const auto fail = [this](const char* what, int error) {
        SetError(AlsaErrorText(std::string(what) + " (" + m_pcmName + ")", error));
        return false;
    };
    const AlsaSampleFormat format = CurrentFormat();
    int error = snd_pcm_hw_params_any(pcm, hw.get());
    if (error < 0)
        return fail("Cannot read the device's parameters", error);
    if ((error = snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return fail("Interleaved access refused", error);
    if ((error = snd_pcm_hw_params_set_format(pcm, hw.get(), ToAlsa(format))) < 0)
        return fail(FormatName(format), error);
    // The fewest channels the device takes that hold every buffer (a device
    // may take 2 or 8 channels but not 3); the rest play silence.
    unsigned channels = neededChannels;
    if ((error = snd_pcm_hw_params_set_channels_min(pcm, hw.get(), &channels)) < 0 ||
        (error = snd_pcm_hw_params_set_channels_first(pcm, hw.get(), &channels)) < 0)
        return fail("Channel count refused", error);
    if ((error = snd_pcm_hw_params_set_rate(pcm, hw.get(), alsaRate, 0)) < 0)
        return fail("Rate refused", error);
    const AlsaInterleaver interleaver(format, channels, static_cast<uint32_t>(m_bufferSize));
    const uint32_t halfFrames = interleaver.HalfFrames();
    // Period and buffer are wishes: the half need not match the period.
    snd_pcm_uframes_t period = halfFrames;
    snd_pcm_hw_params_set_period_size_near(pcm, hw.get(), &period, nullptr);
    snd_pcm_uframes_t buffer = snd_pcm_uframes_t{halfFrames} * kBufferHalves;
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw.get(), &buffer);
    if ((error = snd_pcm_hw_params(pcm, hw.get())) < 0)
        return fail("Cannot set the device up", error);
    buffer = 0;
    snd_pcm_hw_params_get_buffer_size(hw.get(), &buffer);

    // Start with the first frames written (the lead-in); wake the writer
    // when a whole half fits.
    if ((error = snd_pcm_sw_params_current(pcm, sw.get())) < 0 ||
        (error = snd_pcm_sw_params_set_start_threshold(pcm, sw.get(), 1)) < 0 ||
        (error = snd_pcm_sw_params_set_avail_min(pcm, sw.get(), std::min<snd_pcm_uframes_t>(halfFrames, buffer))) < 0 ||
        (error = snd_pcm_sw_params(pcm, sw.get())) < 0)
        return fail("Cannot set the device's start and wake-up", error);
    if ((error = snd_pcm_prepare(pcm)) < 0)
        return fail("Cannot prepare the device", error);

    // The lead-in fills the buffer but for one half.
    const std::size_t leadInFrames = buffer > halfFrames ? buffer - halfFrames : 0;
    try {
        m_leadIn.assign(leadInFrames * interleaver.FrameBytes(), SilenceByte(format));
        for (int half = 0; half < 2; ++half) {
            m_sources[half].assign(channels, nullptr);
            for (const ChannelBuffers& b : m_buffers)
                m_sources[half][static_cast<std::size_t>(b.channel)] = b.halves[half].data();
        }
    } catch (const std::bad_alloc&) {
        SetError("Out of memory.");
        return false;
    }
    m_interleaver = interleaver;
    m_alsaBufferFrames = static_cast<uint32_t>(buffer);
    return true;
}

int AlsaDriver::WriteLeadIn()
{
    // After prepare the buffer is empty, so the lead-in fits at once.
    const std::size_t frameBytes = m_interleaver->FrameBytes();
    std::size_t left = m_leadIn.size() / frameBytes;
    const uint8_t* data = m_leadIn.data();
    while (left > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(m_pcm.get(), data, left);
        if (written < 0)
            return written == -EAGAIN ? 0 : static_cast<int>(written);
        if (written == 0)
            break;
        data += static_cast<std::size_t>(written) * frameBytes;
        left -= static_cast<std::size_t>(written);
        m_framesWritten += static_cast<uint64_t>(written);
    }
    return 0;
}

ASIOBool AlsaDriver::init(void*)
{
    const auto lock = ControlLock();
    if (m_pcm)
        return ASIOTrue;

    snd_pcm_t* opened = nullptr;
    int error = snd_pcm_open(&opened, m_pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, kOpenMode);
    if (error < 0) {
        SetError(AlsaErrorText("Cannot open " + m_pcmName, error));
        return ASIOFalse;
    }
    m_pcm.reset(opened);
    snd_pcm_t* pcm = m_pcm.get();

    const alsa::HwParams hw = alsa::MakeHwParams();
    if (!hw || (error = snd_pcm_hw_params_any(pcm, hw.get())) < 0 ||
        (error = snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
        SetError(AlsaErrorText("Cannot read the parameters of " + m_pcmName, error));
        m_pcm.reset();
        return ASIOFalse;
    }
    // The first format of each preference list that the device takes.
    const auto firstOffered = [&](const auto& preference) -> std::optional<AlsaSampleFormat> {
        for (const AlsaSampleFormat format : preference) {
            if (snd_pcm_hw_params_test_format(pcm, hw.get(), ToAlsa(format)) == 0)
                return format;
        }
        return std::nullopt;
    };
    m_pcmFormat = firstOffered(kPcmFormatPreference);
    m_dsdFormat = firstOffered(kDsdFormatPreference);
    unsigned channelsMin = 0;
    unsigned channelsMax = 0;
    snd_pcm_hw_params_get_channels_min(hw.get(), &channelsMin);
    snd_pcm_hw_params_get_channels_max(hw.get(), &channelsMax);
    if ((!m_pcmFormat && !m_dsdFormat) || channelsMax == 0) {
        SetError(m_pcmName + " plays neither S32_LE, S24_3LE, S16_LE nor native DSD.");
        m_pcm.reset();
        return ASIOFalse;
    }
    m_channelsMin = channelsMin;
    m_outputs = static_cast<int32_t>(std::min<unsigned>(channelsMax, kMaxOutputs));
    m_dsdMode = false;
    m_rate = DefaultRate(false);
    SetError("");
    return ASIOTrue;
}

void AlsaDriver::getDriverName(char* name)
{
    CopyText(m_listedName, name, sizeof ASIODriverInfo::name);
}

int32_t AlsaDriver::getDriverVersion()
{
    return 1;
}

void AlsaDriver::getErrorMessage(char* string)
{
    std::lock_guard lock(m_errorMutex);
    CopyText(m_error, string, sizeof ASIODriverInfo::errorMessage);
}

ASIOError AlsaDriver::start()
{
    if (OnCallbackThread())
        return ASE_InvalidMode;
    std::lock_guard lock(m_control);
    if (!m_pcm)
        return ASE_NotPresent;
    ReapEndedThread();
    if (m_deviceLost)
        return ASE_HWMalfunction;
    if (m_buffers.empty()) {
        SetError("Start without buffers.");
        return ASE_InvalidMode;
    }
    if (m_thread.joinable())
        return ASE_OK;  // running

    m_framesWritten = 0;
    int error = snd_pcm_prepare(m_pcm.get());
    if (error >= 0)
        error = WriteLeadIn();
    if (error < 0) {
        SetError(AlsaErrorText("Cannot start " + m_pcmName, error));
        snd_pcm_drop(m_pcm.get());
        return ASE_HWMalfunction;
    }
    {
        std::lock_guard position(m_positionMutex);
        m_positionValid = true;
        m_position = 0;
        m_positionTimeNs = MonotonicNs();
    }
    m_stopRequested = false;
    m_threadEnded = false;
    m_wake.Clear();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        SetError(std::string("Cannot start the output thread: ") + e.what());
        snd_pcm_drop(m_pcm.get());
        std::lock_guard position(m_positionMutex);
        m_positionValid = false;
        return ASE_HWMalfunction;
    }
    return ASE_OK;
}

ASIOError AlsaDriver::stop()
{
    if (OnCallbackThread()) {
        // Joining here would wait for ourselves: the thread ends after this
        // switch and is joined by the next operation.
        m_stopRequested = true;
        m_wake.Signal();
        return ASE_OK;
    }
    std::lock_guard lock(m_control);
    if (!m_pcm)
        return ASE_NotPresent;
    StopThread();
    return ASE_OK;
}

ASIOError AlsaDriver::getChannels(int32_t* numInputChannels, int32_t* numOutputChannels)
{
    if (numInputChannels == nullptr || numOutputChannels == nullptr)
        return ASE_InvalidParameter;
    const auto lock = ControlLock();
    if (!m_pcm)
        return ASE_NotPresent;
    *numInputChannels = 0;
    *numOutputChannels = m_outputs;
    return ASE_OK;
}

ASIOError AlsaDriver::getLatencies(int32_t* inputLatency, int32_t* outputLatency)
{
    if (inputLatency == nullptr || outputLatency == nullptr)
        return ASE_InvalidParameter;
    const auto lock = ControlLock();
    if (!m_pcm)
        return ASE_NotPresent;
    *inputLatency = 0;
    const uint64_t samples = m_alsaBufferFrames != 0
                                 ? uint64_t{m_alsaBufferFrames} * SamplesPerFrame()
                                 : uint64_t{static_cast<uint32_t>(ChooseBufferSizes(m_rate).preferredSize)} * kBufferHalves;
    *outputLatency = static_cast<int32_t>(std::min<uint64_t>(samples, INT32_MAX));
    return ASE_OK;
}

ASIOError AlsaDriver::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity)
{
    if (minSize == nullptr || maxSize == nullptr || preferredSize == nullptr || granularity == nullptr)
        return ASE_InvalidParameter;
    const auto lock = ControlLock();
    if (!m_pcm)
        return ASE_NotPresent;
    const AsioBufferSizes sizes = ChooseBufferSizes(m_rate);
    *minSize = sizes.minSize;
    *maxSize = sizes.maxSize;
    *preferredSize = sizes.preferredSize;
    *granularity = sizes.granularity;
    return ASE_OK;
}

ASIOError AlsaDriver::canSampleRate(ASIOSampleRate sampleRate)
{
    const auto lock = ControlLock();
    if (!m_pcm)
        return ASE_NotPresent;
    ReapEndedThread();
    if (ThreadExists() && !OnCallbackThread())
        return sampleRate == m_rate ? ASE_OK : ASE_InvalidMode;
    return TestRate(sampleRate, m_dsdMode) ? ASE_OK : ASE_NoClock;
}

ASIOError AlsaDriver::getSampleRate(ASIOSampleRate* sampleRate)
{
    if (sampleRate == nullptr)
        return ASE_InvalidParameter;
    const auto lock = ControlLock();
    if (!m_pcm)
        return ASE_NotPresent;
    *sampleRate = m_rate;
    return ASE_OK;
}

ASIOError AlsaDriver::setSampleRate(ASIOSampleRate sampleRate)
{
    if (OnCallbackThread())
        return sampleRate == m_rate ? ASE_OK : ASE_InvalidMode;
    std::lock_guard lock(m_control);
    if (!m_pcm)
        return ASE_NotPresent;
    ReapEndedThread();
    if (m_thread.joinable())
        return sampleRate == m_rate ? ASE_OK : ASE_InvalidMode;
    if (!TestRate(sampleRate, m_dsdMode))
        return ASE_NoClock;
    if (!m_buffers.empty() && sampleRate != m_rate) {
        // The buffers stay; the device is set up again for the new rate.
        const ASIOSampleRate previous = m_rate;
        m_rate = sampleRate;
        if (!ConfigurePcm(m_interleaver->Channels(), *AlsaRateFor(sampleRate, m_dsdMode))) {
            m_rate = previous;
            return ASE_HWMalfunction;
        }
    }
    m_rate = sampleRate;
    return ASE_OK;
}

ASIOError AlsaDriver::getClockSources(ASIOClockSource* clocks, int32_t* numSources)
{
    if (clocks == nullptr || numSources == nullptr || *numSources < 1)
        return ASE_InvalidParameter;
    clocks[0] = ASIOClockSource{};
    clocks[0].index = 0;
    clocks[0].associatedChannel = -1;
    clocks[0].associatedGroup = -1;
    clocks[0].isCurrentSource = ASIOTrue;
    CopyText("Internal", clocks[0].name, sizeof clocks[0].name);
    *numSources = 1;
    return ASE_OK;
}

ASIOError AlsaDriver::setClockSource(int32_t reference)
{
    return reference == 0 ? ASE_OK : ASE_InvalidParameter;
}

ASIOError AlsaDriver::getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp)
{
    if (samplePosition == nullptr || timeStamp == nullptr)
        return ASE_InvalidParameter;
    std::lock_guard lock(m_positionMutex);
    if (!m_positionValid)
        return ASE_SPNotAdvancing;
    samplePosition->hi = static_cast<uint32_t>(m_position >> 32);
    samplePosition->lo = static_cast<uint32_t>(m_position);
    timeStamp->hi = static_cast<uint32_t>(m_positionTimeNs >> 32);
    timeStamp->lo = static_cast<uint32_t>(m_positionTimeNs);
    return ASE_OK;
}

ASIOError AlsaDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (info == nullptr)
        return ASE_InvalidParameter;
    const auto lock = ControlLock();
    if (!m_pcm)
        return ASE_NotPresent;
    if (info->isInput != ASIOFalse || info->channel < 0 || info->channel >= m_outputs)
        return ASE_InvalidParameter;
    const bool active = std::any_of(m_buffers.begin(), m_buffers.end(),
                                    [&](const ChannelBuffers& b) { return b.channel == info->channel; });
    info->isActive = active ? ASIOTrue : ASIOFalse;
    info->channelGroup = 0;
    info->type = AlsaInterleaver::HostSampleType(CurrentFormat());
    std::snprintf(info->name, sizeof info->name, "Output %d", static_cast<int>(info->channel) + 1);
    return ASE_OK;
}

ASIOError AlsaDriver::createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                    ASIOCallbacks* callbacks)
{
    if (OnCallbackThread())
        return ASE_InvalidMode;
    if (bufferInfos == nullptr || numChannels <= 0 || callbacks == nullptr ||
        (callbacks->bufferSwitch == nullptr && callbacks->bufferSwitchTimeInfo == nullptr))
        return ASE_InvalidParameter;
    // Asked before taking the lock: the host may call back into the driver.
    const bool hostTakesTimeInfo = callbacks->bufferSwitchTimeInfo != nullptr && callbacks->asioMessage != nullptr &&
                                   callbacks->asioMessage(kAsioSelectorSupported, kAsioSupportsTimeInfo, nullptr, nullptr) == 1 &&
                                   callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1;

    std::lock_guard lock(m_control);
    if (!m_pcm)
        return ASE_NotPresent;
    ReapEndedThread();
    if (!m_buffers.empty()) {
        SetError("The buffers exist already.");
        return ASE_InvalidMode;
    }
    if (!m_dsdMode && !m_pcmFormat) {
        SetError(m_pcmName + " plays neither S32_LE, S24_3LE nor S16_LE.");
        return ASE_InvalidMode;
    }

    std::vector<bool> used(static_cast<std::size_t>(m_outputs), false);
    int32_t highest = -1;
    for (int32_t i = 0; i < numChannels; ++i) {
        const ASIOBufferInfo& info = bufferInfos[i];
        if (info.isInput != ASIOFalse || info.channelNum < 0 || info.channelNum >= m_outputs ||
            used[static_cast<std::size_t>(info.channelNum)]) {
            SetError("No such output channel, or a channel asked for twice.");
            return ASE_InvalidParameter;
        }
        used[static_cast<std::size_t>(info.channelNum)] = true;
        highest = std::max(highest, info.channelNum);
    }
    const AlsaSampleFormat format = CurrentFormat();
    if (!IsOfferedBufferSize(ChooseBufferSizes(m_rate), bufferSize) ||
        !AlsaInterleaver::IsValidHalf(format, static_cast<uint32_t>(bufferSize))) {
        SetError("Buffer size not offered.");
        return ASE_InvalidParameter;
    }
    const auto alsaRate = AlsaRateFor(m_rate, m_dsdMode);
    if (!alsaRate)
        return ASE_NoClock;
    try {
        const std::size_t bytes = AlsaInterleaver::ChannelHalfBytes(format, static_cast<uint32_t>(bufferSize));
        const uint8_t silence = SilenceByte(format);
        m_buffers.reserve(static_cast<std::size_t>(numChannels));
        for (int32_t i = 0; i < numChannels; ++i) {
            m_buffers.push_back({bufferInfos[i].channelNum,
                                 {std::vector<uint8_t>(bytes, silence), std::vector<uint8_t>(bytes, silence)}});
        }
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        SetError("Out of memory.");
        return ASE_NoMemory;
    }
    m_bufferSize = bufferSize;
    if (!ConfigurePcm(std::max(static_cast<uint32_t>(highest + 1), m_channelsMin), *alsaRate)) {
        FreeBuffers();
        return ASE_HWMalfunction;
    }

    m_callbacks = *callbacks;
    m_useTimeInfo = hostTakesTimeInfo || callbacks->bufferSwitch == nullptr;
    for (int32_t i = 0; i < numChannels; ++i) {
        for (int half = 0; half < 2; ++half)
            bufferInfos[i].buffers[half] = m_buffers[static_cast<std::size_t>(i)].halves[half].data();
    }
    return ASE_OK;
}

ASIOError AlsaDriver::disposeBuffers()
{
    if (OnCallbackThread())
        return ASE_InvalidMode;
    std::lock_guard lock(m_control);
    if (!m_pcm)
        return ASE_NotPresent;
    if (m_buffers.empty())
        return ASE_InvalidMode;
    StopThread();
    FreeBuffers();
    return ASE_OK;
}

ASIOError AlsaDriver::controlPanel()
{
    return ASE_NotPresent;
}

ASIOError AlsaDriver::future(int32_t selector, void* opt)
{
    switch (selector) {
    case kAsioCanDoIoFormat:
    case kAsioSetIoFormat: {
        if (opt == nullptr)
            return ASE_InvalidParameter;
        const ASIOIoFormatType type = static_cast<const ASIOIoFormat*>(opt)->FormatType;
        if (selector == kAsioSetIoFormat && OnCallbackThread())
            return ASE_InvalidMode;
        const auto lock = ControlLock();
        if (!m_pcm)
            return ASE_NotPresent;
        const bool offered = (type == kASIOPCMFormat && m_pcmFormat) || (type == kASIODSDFormat && m_dsdFormat);
        if (!offered)
            return ASE_NotPresent;
        if (selector == kAsioCanDoIoFormat)
            return ASE_SUCCESS;
        ReapEndedThread();
        const bool dsd = type == kASIODSDFormat;
        if (dsd != m_dsdMode) {
            if (!m_buffers.empty() || m_thread.joinable())
                return ASE_InvalidMode;
            m_dsdMode = dsd;
            m_rate = DefaultRate(dsd);
        }
        return ASE_SUCCESS;
    }
    case kAsioGetIoFormat: {
        if (opt == nullptr)
            return ASE_InvalidParameter;
        const auto lock = ControlLock();
        if (!m_pcm)
            return ASE_NotPresent;
        static_cast<ASIOIoFormat*>(opt)->FormatType = m_dsdMode ? kASIODSDFormat : kASIOPCMFormat;
        return ASE_SUCCESS;
    }
    case kAsioCanTimeInfo:
        return ASE_SUCCESS;
    default:
        return ASE_NotPresent;
    }
}

ASIOError AlsaDriver::outputReady()
{
    const auto lock = ControlLock();
    return m_pcm ? ASE_OK : ASE_NotPresent;
}

void AlsaDriver::Run()
{
    t_callbackDriver = this;
    const uint32_t halfFrames = m_interleaver->HalfFrames();
    std::vector<uint8_t> interleaved(m_interleaver->HalfBytes());
    // The PCM's descriptors (none for a device without them), then the wake-up.
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(snd_pcm_poll_descriptors_count(m_pcm.get()), 0)));
    const int filled = fds.empty() ? 0 : snd_pcm_poll_descriptors(m_pcm.get(), fds.data(), static_cast<unsigned>(fds.size()));
    fds.resize(static_cast<std::size_t>(std::max(filled, 0)));
    fds.push_back(pollfd{m_wake.Fd(), POLLIN, 0});
    int index = 0;
    while (!m_stopRequested) {
        UpdatePosition();
        if (m_useTimeInfo) {
            ASIOTime time{};
            time.timeInfo.speed = 1.0;
            time.timeInfo.sampleRate = m_rate;
            ASIOSamples position{};
            if (getSamplePosition(&position, &time.timeInfo.systemTime) == ASE_OK) {
                time.timeInfo.samplePosition = position;
                time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
            }
            time.timeInfo.flags |= kSampleRateValid;
            m_callbacks.bufferSwitchTimeInfo(&time, index, ASIOTrue);
        } else {
            m_callbacks.bufferSwitch(index, ASIOTrue);
        }
        if (m_stopRequested)
            break;
        m_interleaver->Interleave(m_sources[index], interleaved.data());
        if (WriteHalf(interleaved.data(), halfFrames, fds) != WriteEnd::Done)
            break;
        index = 1 - index;
    }
    t_callbackDriver = nullptr;
    m_threadEnded = true;
}

AlsaDriver::WriteEnd AlsaDriver::WriteHalf(const uint8_t* data, uint32_t frames, std::vector<pollfd>& fds)
{
    snd_pcm_t* pcm = m_pcm.get();
    const std::size_t frameBytes = m_interleaver->FrameBytes();
    snd_pcm_uframes_t left = frames;
    while (left > 0) {
        if (m_stopRequested)
            return WriteEnd::Stopped;
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, left);
        if (written > 0) {
            data += static_cast<std::size_t>(written) * frameBytes;
            left -= static_cast<snd_pcm_uframes_t>(written);
            m_framesWritten += static_cast<uint64_t>(written);
            continue;
        }
        if (written == 0 || written == -EAGAIN) {
            if (!WaitForRoom(fds))
                return WriteEnd::Stopped;
            continue;
        }
        int error = static_cast<int>(written);
        if (error != -ENODEV) {
            // Underrun (-EPIPE), suspend (-ESTRPIPE), interruption: recover,
            // then a new lead-in of silence before the rest of the half.
            error = snd_pcm_recover(pcm, error, 1);
            if (error >= 0)
                error = WriteLeadIn();
        }
        if (error < 0) {
            ReportDeviceLost(error);
            return WriteEnd::DeviceLost;
        }
    }
    return WriteEnd::Done;
}

bool AlsaDriver::WaitForRoom(std::vector<pollfd>& fds)
{
    const std::size_t pcmFds = fds.size() - 1;
    while (!m_stopRequested) {
        for (pollfd& fd : fds)
            fd.revents = 0;
        // A device without descriptors is looked at again every millisecond.
        const int ready = poll(fds.data(), fds.size(), pcmFds > 0 ? kPollLimitMs : 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (fds[pcmFds].revents != 0)
            break;  // woken: stop
        if (ready <= 0 || pcmFds == 0)
            return true;  // a poll failure or a long silence: writing shows what is wrong
        unsigned short revents = 0;
        if (snd_pcm_poll_descriptors_revents(m_pcm.get(), fds.data(), static_cast<unsigned>(pcmFds), &revents) < 0 ||
            (revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0)
            return true;
    }
    return !m_stopRequested;
}

void AlsaDriver::UpdatePosition()
{
    snd_pcm_sframes_t delay = 0;
    uint64_t played = m_framesWritten;
    if (snd_pcm_delay(m_pcm.get(), &delay) == 0 && delay > 0)
        played = static_cast<uint64_t>(delay) >= played ? 0 : played - static_cast<uint64_t>(delay);
    std::lock_guard lock(m_positionMutex);
    m_position = played * SamplesPerFrame();
    m_positionTimeNs = MonotonicNs();
    m_positionValid = true;
}

void AlsaDriver::ReportDeviceLost(int error)
{
    if (m_deviceLost.exchange(true))
        return;
    SetError(AlsaErrorText(m_pcmName + " is gone", error));
    {
        std::lock_guard lock(m_positionMutex);
        m_positionValid = false;
    }
    const auto message = m_callbacks.asioMessage;
    if (message == nullptr)
        return;
    try {
        m_lossNotifier = std::thread([message] { message(kSelectorDeviceRemoved, 0, nullptr, nullptr); });
    } catch (const std::system_error&) {
        message(kSelectorDeviceRemoved, 0, nullptr, nullptr);
    }
}

}  // namespace platform::asio
