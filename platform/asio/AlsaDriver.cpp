#include "platform/asio/AlsaDriver.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/alsa/AlsaPcmOpener.h"
#include "platform/alsa/PcmError.h"
#include "platform/alsa/PcmErrorCodes.h"
#include "platform/asio/AlsaFormatPreference.h"
#include "platform/asio/AsioBufferSizes.h"
#include "platform/threads/StageCpu.h"

namespace platform::asio {
namespace {

using alsa::AlsaErrorText;
using alsa::AlsaSampleFormat;

// The driver whose buffer switch runs on this thread, if any.
thread_local const AlsaDriver* t_callbackDriver = nullptr;

// The ALSA buffer holds about this many halves: a lead-in of one half of
// silence gives the first buffer switch time (the preferred half lasts 40 ms
// or more), and the rest is room against underruns.
constexpr uint32_t kBufferHalves = 4;
constexpr ASIOSampleRate kPreferredPcmRate = 44100.0;
constexpr ASIOSampleRate kPreferredDsdRate = 2822400.0;  // DSD64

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

AlsaDriver::AlsaDriver(std::string pcmName, std::string listedName, std::shared_ptr<alsa::IPcmOpener> opener)
    : m_pcmName(std::move(pcmName)),
      m_listedName(std::move(listedName)),
      m_opener(opener ? std::move(opener) : std::make_shared<alsa::AlsaPcmOpener>())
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
    if (!OnCallbackThread() && m_thread.joinable() && (m_stop.Raised() || m_threadEnded))
        StopThread();
}

void AlsaDriver::StopThread()
{
    if (m_thread.joinable()) {
        m_stop.Raise();
        m_thread.join();
    } else if (!m_paused) {
        return;
    }
    // What a pause kept goes as well.
    if (m_pcm)
        m_pcm->Drop();
    ForgetPause();
    std::lock_guard lock(m_positionMutex);
    m_positionValid = false;
}

void AlsaDriver::ForgetPause()
{
    m_paused = false;
    m_pcmPaused = false;
    if (m_writer)
        m_writer->Forget();
}

ASIOError AlsaDriver::PauseOutput()
{
    if (OnCallbackThread())
        return ASE_InvalidMode;
    std::lock_guard lock(m_control);
    if (!m_pcm)
        return ASE_NotPresent;
    ReapEndedThread();
    if (!m_thread.joinable())
        return m_paused ? ASE_SUCCESS : ASE_InvalidMode;
    // The thread ends; what it had not written of its half stays with the
    // writer.
    m_stop.Raise();
    m_thread.join();
    if (m_pcm->Pause(true) == 0) {
        // Should the device lose its pause (a suspend), what it held is
        // written again at the resume, as when it cannot pause. Read once
        // halted: it plays nothing more.
        int64_t delay = 0;
        m_pausedDelay = m_pcm->Delay(&delay) == 0 && delay > 0 ? static_cast<uint64_t>(delay) : 0;
        m_pcmPaused = true;
    } else {
        // The device cannot hold what it has not played: it is stopped, and
        // what it had not played then is kept and written again, first, at
        // the resume. The delay is read in the same step as the drop: the
        // device plays on until it stops, and what it played after a delay
        // read earlier would be kept and played twice.
        int64_t unplayed = 0;
        m_pcm->DelayThenDrop(&unplayed);
        m_writer->KeepUnplayed(static_cast<uint64_t>(std::max<int64_t>(unplayed, 0)));
    }
    m_paused = true;
    std::lock_guard position(m_positionMutex);
    m_positionValid = false;
    return ASE_SUCCESS;
}

void AlsaDriver::FreeBuffers()
{
    ForgetPause();
    m_buffers.clear();
    m_interleaver.reset();
    m_sources[0].clear();
    m_sources[1].clear();
    m_writer.reset();
    m_bufferSize = 0;
    m_alsaBufferFrames = 0;
    m_callbacks = {};
    m_useTimeInfo = false;
    if (m_pcm)
        m_pcm->Release();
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
    return alsaRate && m_pcm->TestRate(*format, *alsaRate);
}

ASIOSampleRate AlsaDriver::DefaultRate(bool dsd) const
{
    const ASIOSampleRate preferred = dsd ? kPreferredDsdRate : kPreferredPcmRate;
    const auto format = FormatFor(dsd);
    if (!format || TestRate(preferred, dsd))
        return preferred;
    // The device's rate nearest the preferred one.
    const uint32_t perFrame = dsd ? 8 * WordBytes(*m_dsdFormat) : 1;
    if (const auto nearest = m_pcm->NearestRate(*format, static_cast<unsigned>(preferred / perFrame)))
        return static_cast<ASIOSampleRate>(*nearest) * perFrame;
    return preferred;
}

bool AlsaDriver::ConfigurePcm(uint32_t neededChannels, unsigned alsaRate)
{
    const AlsaSampleFormat format = CurrentFormat();
    const uint32_t halfFrames = AlsaInterleaver(format, neededChannels, static_cast<uint32_t>(m_bufferSize)).HalfFrames();
    alsa::PcmRequest request;
    request.format = format;
    request.channels = neededChannels;
    request.moreChannelsAllowed = true;  // the rest play silence
    request.rate = alsaRate;
    // Period and buffer are wishes: the half need not match the period.
    request.period = alsa::PcmLength::Frames(halfFrames);
    request.buffer = alsa::PcmLength::Frames(halfFrames * kBufferHalves);
    // Start with the first frames written (the lead-in); wake the writer
    // when a whole half fits.
    request.start = alsa::PcmStart::FirstWrite;
    request.wakeFrames = halfFrames;
    alsa::PcmSetup setup;
    alsa::PcmError error = m_pcm->SetUp(request, &setup);
    if (!error) {
        if (const int prepared = m_pcm->Prepare(); prepared < 0)
            error = alsa::PcmError::At(alsa::PcmStep::Prepare, prepared);
    }
    if (error) {
        SetError(error.Text(m_pcmName));
        return false;
    }

    const AlsaInterleaver interleaver(format, setup.channels, static_cast<uint32_t>(m_bufferSize));
    // One half of lead-in, leaving at least a half of the buffer free.
    const std::size_t leadInFrames =
        setup.bufferFrames > halfFrames ? std::min<std::size_t>(halfFrames, setup.bufferFrames - halfFrames) : 0;
    // The PCM is set up anew: nothing of a pause is left.
    ForgetPause();
    try {
        for (int half = 0; half < 2; ++half) {
            m_sources[half].assign(setup.channels, nullptr);
            for (const ChannelBuffers& b : m_buffers)
                m_sources[half][static_cast<std::size_t>(b.channel)] = b.halves[half].data();
        }
        // It remembers more than the device can hold unplayed.
        m_writer.emplace(*m_pcm, m_stop, m_pcmName, alsa::PcmSilence(format, setup.channels), leadInFrames,
                         std::size_t{setup.bufferFrames} * 2);
        m_writer->SetDop(m_dopStream);
    } catch (const std::bad_alloc&) {
        SetError("Out of memory.");
        return false;
    }
    m_interleaver = interleaver;
    m_alsaBufferFrames = setup.bufferFrames;
    return true;
}

ASIOBool AlsaDriver::init(void*)
{
    const auto lock = ControlLock();
    if (m_pcm)
        return ASIOTrue;

    int error = 0;
    std::unique_ptr<alsa::IPcm> pcm = m_opener->Open(m_pcmName, &error);
    if (!pcm) {
        SetError(AlsaErrorText("Cannot open " + m_pcmName, error));
        return ASIOFalse;
    }
    alsa::PcmCapabilities offered;
    if ((error = pcm->QueryCapabilities(&offered)) < 0) {
        SetError(AlsaErrorText("Cannot read the parameters of " + m_pcmName, error));
        return ASIOFalse;
    }
    const auto pcmFormat = FirstOffered(kPcmFormatPreference, offered);
    const auto dsdFormat = FirstOffered(kDsdFormatPreference, offered);
    if ((!pcmFormat && !dsdFormat) || offered.channelsMax == 0) {
        SetError(m_pcmName + " plays neither S32_LE, S24_3LE, S16_LE nor native DSD.");
        return ASIOFalse;
    }
    m_pcm = std::move(pcm);
    m_pcmFormat = pcmFormat;
    m_dsdFormat = dsdFormat;
    m_channelsMin = offered.channelsMin;
    m_outputs = static_cast<int32_t>(std::min<unsigned>(offered.channelsMax, kMaxOutputs));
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

    // After a pause the device plays on from where it halted, or what it
    // had not played is written again first; the count of frames goes on.
    const bool resuming = m_paused;
    const bool halted = m_pcmPaused && m_pcm->Pause(false) == 0;
    if (m_pcmPaused && !halted) {
        // The device lost its pause but plays nothing (a resume refused
        // leaves the stream as it was): what it held is what it held when
        // it halted.
        m_writer->KeepUnplayed(m_pausedDelay);
        m_pcm->Drop();
    }
    m_paused = false;
    m_pcmPaused = false;
    int error = 0;
    if (!halted) {
        if (!resuming)
            m_writer->ResetCount();
        if (error = m_pcm->Prepare(); error >= 0)
            m_writer->LeadInNext();  // written before the first half
    }
    if (error < 0) {
        SetError(AlsaErrorText("Cannot start " + m_pcmName, error));
        m_pcm->Drop();
        m_writer->Forget();
        return ASE_HWMalfunction;
    }
    {
        std::lock_guard position(m_positionMutex);
        m_positionValid = true;
        if (!resuming)
            m_position = 0;
        m_positionTimeNs = MonotonicNs();
    }
    m_stop.Clear();
    m_threadEnded = false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        SetError(std::string("Cannot start the output thread: ") + e.what());
        m_pcm->Drop();
        m_writer->Forget();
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
        m_stop.Raise();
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
    case kSelectorSetDopStream: {
        if (opt == nullptr)
            return ASE_InvalidParameter;
        m_dopStream = *static_cast<const ASIOBool*>(opt) != ASIOFalse;
        // Heeded at once, also by the writer at work: the call may come
        // from inside a buffer switch.
        const auto lock = ControlLock();
        if (m_writer)
            m_writer->SetDop(m_dopStream);
        return ASE_SUCCESS;
    }
    case kSelectorPauseOutput:
        return PauseOutput();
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
    int index = 0;
    // The host's part of this thread's time is counted apart from the
    // driver's when a benchmark asks.
    const int64_t threadStart = ThreadCpuNs();
    const bool countHost = StageCpuDetail();
    int64_t hostNs = 0;
    int64_t hostStart = 0;
    while (!m_stop.Raised()) {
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
            if (countHost)
                hostStart = ThreadCpuNs();
            m_callbacks.bufferSwitchTimeInfo(&time, index, ASIOTrue);
        } else {
            if (countHost)
                hostStart = ThreadCpuNs();
            m_callbacks.bufferSwitch(index, ASIOTrue);
        }
        if (countHost)
            hostNs += ThreadCpuNs() - hostStart;
        // After a stop the writer keeps the half unwritten, for a pause.
        m_interleaver->Interleave(m_sources[index], interleaved.data());
        const alsa::PcmWriteLoop::End end = m_writer->Write(interleaved.data(), halfFrames);
        if (end == alsa::PcmWriteLoop::End::Failed)
            ReportDeviceLost(m_writer->Error());
        if (end != alsa::PcmWriteLoop::End::Done)
            break;
        index = 1 - index;
    }
    AddStageCpu(CpuStage::BufferSwitch, hostNs);
    AddStageCpu(CpuStage::DeviceWrite, ThreadCpuNs() - threadStart - hostNs);
    t_callbackDriver = nullptr;
    {
        // No thread, no clock.
        std::lock_guard lock(m_positionMutex);
        m_positionValid = false;
    }
    m_threadEnded = true;
}

void AlsaDriver::UpdatePosition()
{
    int64_t delay = 0;
    uint64_t played = m_writer->FramesWritten();
    if (m_pcm->Delay(&delay) == 0 && delay > 0)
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
    // ALSA's words for what ended the writing go with the message: the
    // host tells the listener why playback stopped.
    std::string text = AlsaErrorText(
        alsa::IsDeviceGone(error) ? m_pcmName + " is gone" : "Cannot write to " + m_pcmName, error);
    SetError(text);
    {
        std::lock_guard lock(m_positionMutex);
        m_positionValid = false;
    }
    const auto message = m_callbacks.asioMessage;
    if (message == nullptr)
        return;
    const auto tell = [message](std::string why) { message(kSelectorDeviceRemoved, 0, why.data(), nullptr); };
    try {
        m_lossNotifier = std::thread(tell, text);
    } catch (const std::system_error&) {
        tell(std::move(text));
    }
}

}  // namespace platform::asio
