#include "core/output/OutputEngine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/source/AudioErrorText.h"
#include "platform/log/CoreLog.h"
#include "platform/text/TextConvert.h"
#include "plugins/common/PlayerPluginIF.h"

std::atomic<CAsioOutputEngine*> g_pEngine{nullptr};
std::atomic<int> g_nLateDataWaitMs{-1};
std::atomic<int> g_nStalledOutputLimitMs{10000};

namespace {

// How long ReplaceQueuedStream waits at most for the feeder.
constexpr std::chrono::seconds kFlushServeLimit{1};

}  // namespace

// The engine's driver callbacks: plain functions that find the engine.
struct EngineCallbacks {
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool)
    {
        if (CAsioOutputEngine* engine = g_pEngine.load())
            engine->BufferSwitch(index);
        return time;
    }
    static void BufferSwitch(int32_t index, ASIOBool processNow)
    {
        ASIOTime time{};
        if (AsioHostGetSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
            time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
        BufferSwitchTimeInfo(&time, index, processNow);
    }
    static void SampleRateDidChange(ASIOSampleRate) {}
    static int32_t AsioMessage(int32_t selector, int32_t value, void* message, double*)
    {
        CAsioOutputEngine* engine = g_pEngine.load();
        return engine != nullptr ? engine->AsioMessage(selector, value, message) : 0;
    }
};

CAsioOutputEngine::CAsioOutputEngine(IOutputEngineHost& host, platform::IMainWindowPoster* mainWindow,
                                     std::u16string deviceName)
    : m_host(host), m_mainWindow(mainWindow), m_deviceName(std::move(deviceName))
{
    g_pEngine = this;
    m_callbacks.bufferSwitch = &EngineCallbacks::BufferSwitch;
    m_callbacks.sampleRateDidChange = &EngineCallbacks::SampleRateDidChange;
    m_callbacks.asioMessage = &EngineCallbacks::AsioMessage;
    m_callbacks.bufferSwitchTimeInfo = &EngineCallbacks::BufferSwitchTimeInfo;
    AsioHostSetCallbacks(&m_callbacks);

    if (AsioHostOpenDevice(m_deviceName) && AsioHostInit(&m_device.driverInfo) == ASE_OK) {
        if (!QueryDriverCaps() || CreateDriverBuffers() != ASE_OK)
            AsioHostExit();
    }
}

CAsioOutputEngine::~CAsioOutputEngine()
{
    // Threads first: the feeder, the timer and the driver's own thread end
    // before anything they use goes away, and no lock is held meanwhile.
    StopPlayback(false);
    m_buffersReady = false;
    AsioHostDisposeBuffers();
    AsioHostExit();
    AsioHostDestroyDriverList();
    AsioHostSetCallbacks(nullptr);
    CAsioOutputEngine* self = this;
    g_pEngine.compare_exchange_strong(self, nullptr);
}

bool CAsioOutputEngine::IsNativeDsd(int isDSD) const
{
    return g_nDecodeMode.load() == DECODE_MODE_NATIVE && isDSD == 1;
}

bool CAsioOutputEngine::QueryDriverCaps()
{
    if (AsioHostGetChannels(&m_device.inputChannels, &m_device.outputChannels) != ASE_OK)
        return false;
    if (AsioHostGetBufferSize(&m_device.minSize, &m_device.maxSize, &m_device.preferredSize,
                              &m_device.granularity) != ASE_OK)
        return false;
    m_device.postOutput = AsioHostOutputReady() == ASE_OK;
    return true;
}

ASIOError CAsioOutputEngine::SetDriverIoFormat(int mode)
{
    ASIOIoFormat format{};
    format.FormatType = mode == 1 ? kASIODSDFormat : kASIOPCMFormat;
    if (AsioHostFuture(kAsioCanDoIoFormat, &format) != ASE_SUCCESS)
        return ASE_NotPresent;
    return AsioHostFuture(kAsioSetIoFormat, &format);
}

CAsioOutputEngine::ChannelKind CAsioOutputEngine::KindOf(ASIOSampleType type)
{
    switch (type) {
    case ASIOSTInt32LSB:
        return ChannelKind::Words;
    case ASIOSTInt24LSB:
        return ChannelKind::Words24;
    case ASIOSTInt16LSB:
        return ChannelKind::Words16;
    case ASIOSTDSDInt8MSB1:
        return ChannelKind::DsdMsb;
    case ASIOSTDSDInt8LSB1:
        return ChannelKind::DsdLsb;
    case ASIOSTInt16MSB:
    case ASIOSTInt24MSB:
    case ASIOSTInt32MSB:
    case ASIOSTFloat32MSB:
    case ASIOSTInt32MSB16:
    case ASIOSTInt32MSB18:
    case ASIOSTInt32MSB20:
    case ASIOSTInt32MSB24:
    case ASIOSTFloat32LSB:
    case ASIOSTInt32LSB16:
    case ASIOSTInt32LSB18:
    case ASIOSTInt32LSB20:
    case ASIOSTInt32LSB24:
    case ASIOSTFloat64MSB:
    case ASIOSTFloat64LSB:
        return ChannelKind::Zeros;
    default:
        return ChannelKind::Untouched;
    }
}

uint32_t CAsioOutputEngine::HalfBytes(ASIOSampleType type, int32_t samples)
{
    const uint32_t n = samples > 0 ? static_cast<uint32_t>(samples) : 0;
    if (type == ASIOSTDSDInt8LSB1 || type == ASIOSTDSDInt8MSB1)
        return n / 8;
    return AsioSampleBytes(type) * n;
}

ASIOError CAsioOutputEngine::CreateDriverBuffers()
{
    m_buffersReady = false;
    m_device.inputBuffers = 0;
    m_device.outputBuffers = std::min<int32_t>(std::max<int32_t>(m_device.outputChannels, 0), kMaxChannels);
    for (int32_t i = 0; i < m_device.outputBuffers; ++i)
        m_device.bufferInfos[i] = ASIOBufferInfo{ASIOFalse, i, {nullptr, nullptr}};
    ASIOError status = AsioHostGetBufferSize(&m_device.minSize, &m_device.maxSize, &m_device.preferredSize,
                                             &m_device.granularity);
    if (status != ASE_OK)
        return status;
    status = AsioHostCreateBuffers(m_device.bufferInfos.data(), m_device.inputBuffers + m_device.outputBuffers,
                                   m_device.preferredSize);
    if (status != ASE_OK)
        return status;
    for (int32_t i = 0; i < m_device.outputBuffers; ++i) {
        ASIOChannelInfo& info = m_device.channelInfos[i];
        info = ASIOChannelInfo{};
        info.channel = m_device.bufferInfos[i].channelNum;
        info.isInput = m_device.bufferInfos[i].isInput;
        status = AsioHostGetChannelInfo(&info);
        if (status != ASE_OK)
            return status;
        const uint32_t bytes = HalfBytes(info.type, m_device.preferredSize);
        for (void* half : m_device.bufferInfos[i].buffers)
            if (half != nullptr && bytes > 0)
                std::memset(half, 0, bytes);
    }
    status = AsioHostGetLatencies(&m_device.inputLatency, &m_device.outputLatency);
    if (status == ASE_OK)
        m_buffersReady = true;
    return status;
}

// Which created outputs receive the stream: 32-bit words in PCM mode, DSD
// bytes in native DSD mode. Every other output plays silence and is not fed.
bool CAsioOutputEngine::Fed(int channel) const
{
    return channel >= 0 && channel < kMaxChannels && m_fed[channel];
}

bool CAsioOutputEngine::StreamChannelsFit()
{
    const int native = m_deviceDsdMode.load() == 1 ? 1 : 0;
    int last = -1;
    bool fits = true;
    std::array<bool, kMaxChannels> fed{};
    for (int32_t i = 0; i < m_device.outputBuffers; ++i) {
        const ChannelKind kind = KindOf(m_device.channelInfos[i].type);
        const bool audio = native ? (kind == ChannelKind::DsdMsb || kind == ChannelKind::DsdLsb)
                                  : IsWordKind(kind);
        fed[i] = audio;
        if (audio)
            last = i;
        else if (i < m_slots[m_currentSlot.load()].nChannels)
            fits = false;
    }
    m_fed = fed;
    m_lastFed = last;
    return fits && last >= 0 && StreamFitsOutputs(m_currentSlot.load());
}

ReopenResult CAsioOutputEngine::ReopenDevice(int mode, const std::u16string& deviceName)
{
    // Output that runs or is paused is stopped before the device goes away
    // under it: no track end will come from it.
    const bool outputEnded = m_running || m_feeder.Running();
    if (outputEnded)
        StopPlayback(true);
    return {OpenDevice(mode, deviceName), outputEnded};
}

OpenResult CAsioOutputEngine::OpenDevice(int mode, const std::u16string& deviceName)
{
    m_buffersReady = false;
    AsioHostDisposeBuffers();
    AsioHostExit();
    auto fail = [this](OpenResult result) {
        AsioHostExit();
        m_deviceRate = 0.0;
        return result;
    };
    if (!AsioHostOpenDevice(deviceName) || AsioHostInit(&m_device.driverInfo) != ASE_OK) {
        m_deviceRate = 0.0;
        return OpenResult::Unusable;
    }
    if (!QueryDriverCaps())
        return fail(OpenResult::Unusable);
    if (m_device.inputChannels == 0 && m_device.outputChannels == 0)
        return fail(OpenResult::Unusable);
    if (mode == -1)
        mode = m_deviceDsdMode.load();
    SetDriverIoFormat(mode);
    m_deviceDsdMode = mode;
    const double rate = m_device.sampleRate.load();
    if (AsioHostCanSampleRate(rate) != ASE_OK)
        return fail(OpenResult::FormatRefused);
    AsioHostSetSampleRate(rate);
    AsioHostSetCallbacks(&m_callbacks);
    if (CreateDriverBuffers() != ASE_OK)
        return fail(OpenResult::Unusable);
    return OpenResult::Opened;
}

void CAsioOutputEngine::SetStreamFormat(int channels, int blockAlign, double rate, int isDSD, int streamable,
                                       int next)
{
    std::lock_guard lock(m_streamMutex);
    const int slot = next == 0 ? m_currentSlot.load() : 1 - m_currentSlot.load();
    StreamSlot& s = m_slots[slot];
    s.bIsDSD = isDSD;
    s.bStreamable = streamable;
    s.dRate = IsNativeDsd(isDSD) ? rate * 32 : rate;
    s.nBlockAlign = blockAlign;
    s.nChannels = channels;
    for (ChannelPlayState& c : m_channels[slot]) {
        c.nBlockPos = 0;
        c.nBlockLeft = 0;
        c.nFedBytes = 0;
        c.bValid = true;
    }
    m_switchWake.Set();
}

bool CAsioOutputEngine::ReplaceQueuedStream(int slot)
{
    if (slot != 0 && slot != 1)
        return false;
    {
        // Under the stream lock, so that no buffer switch is half-way into
        // the slot: either it already plays (refused) or none goes on into
        // it until the replacement is described.
        std::lock_guard lock(m_streamMutex);
        if (slot == m_currentSlot.load())
            return false;
        m_slots[slot].bStreamable = 0;
        m_slots[slot].bFlushRequest = 1;
    }
    m_feeder.Wake();
    // Until the feeder has served the request, whatever it takes of the slot
    // is the old stream's; so the replacement's loader may start only after
    // that. The feeder serves within a block's work; the limit only keeps a
    // feeder that cannot get there from holding the play thread. (Without a
    // feeder, the next one serves it first.)
    const auto deadline = std::chrono::steady_clock::now() + kFlushServeLimit;
    for (auto now = std::chrono::steady_clock::now();
         m_slots[slot].bFlushRequest.load() != 0 && m_feeder.Running() && now < deadline;
         now = std::chrono::steady_clock::now())
        m_feeder.WaitForFlushServed(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    return true;
}

void CAsioOutputEngine::LogRefusedFormat(const char* why, int native, double rate) const
{
    if (!platform::log::CoreLogEnabled())
        return;
    char line[160];
    std::snprintf(line, sizeof line, "format refused: %s / %.0f Hz: %s", native != 0 ? "DSD" : "PCM", rate, why);
    platform::log::CoreLog("engine", platform::Utf16ToUtf8(m_deviceName) + ": " + line);
}

StartResult CAsioOutputEngine::StartPlayback(int noStart, double rate)
{
    if (m_running || m_feeder.Running())
        StopPlayback(false);
    m_stopped = false;
    int native;
    bool dop;
    {
        std::lock_guard lock(m_streamMutex);
        native = IsNativeDsd(m_slots[m_currentSlot].bIsDSD) ? 1 : 0;
        dop = IsDopSlot(m_currentSlot);
    }
    if (native)
        rate *= 32;

    if (rate != m_deviceRate.load() || native != m_deviceDsdMode.load()) {
        m_device.sampleRate = rate;
        const OpenResult opened = OpenDevice(native, m_deviceName);
        if (opened == OpenResult::FormatRefused) {
            LogRefusedFormat("the device refused the rate or mode", native, rate);
            ReportError(GetUnsupportedFormatText(m_deviceName, native, rate));
            m_deviceRate = 0.0;
            return StartResult::FormatRefused;
        }
        if (opened != OpenResult::Opened) {
            ReportError(GetDeviceUnavailableText(m_deviceName));
            m_deviceRate = 0.0;
            return StartResult::DeviceUnusable;
        }
        m_deviceRate = rate;
    }
    // The stream's channels must reach outputs of the mode's sample type; a
    // driver that ignored the DSD format selector would otherwise play the
    // DSD bytes as PCM noise.
    if (!m_buffersReady || !StreamChannelsFit()) {
        LogRefusedFormat("the stream does not fit the device's outputs", native, rate);
        ReportError(GetUnsupportedFormatText(m_deviceName, native, rate));
        m_deviceRate = 0.0;
        return StartResult::FormatRefused;
    }

    TellDriverDop(dop);
    m_switchAbort = false;
    m_outputActive = true;
    m_feeder.Start();
    PrimeOutputBuffers();

    if (noStart == 0) {
        m_feeder.WaitForFirstData(std::chrono::milliseconds(100));
        if (StartDriver() != ASE_OK) {
            // Reported by StartDriver: output stops.
            StopPlayback(false);
            m_deviceRate = 0.0;
            return StartResult::DriverRefused;
        }
    }
    m_running = true;
    m_timerTicks = 0;
    ArmTimer();
    return StartResult::Started;
}

ASIOError CAsioOutputEngine::StartDriver()
{
    const ASIOError status = AsioHostStart();
    if (status != ASE_OK) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(status));
        std::u16string text = u"Failed to start ASIO playback.  (0x";
        text.append(hex, hex + 8);
        text += u")";
        ReportError(text);
    }
    return status;
}

PauseResult CAsioOutputEngine::PauseResume()
{
    if (m_running) {
        KillTimer();
        m_switchAbort = true;
        m_switchWake.Set();
        // Paused so, the device plays on at the resume from the first frame
        // it had not played; a driver that cannot is stopped.
        if (AsioHostFuture(kSelectorPauseOutput, nullptr) == ASE_SUCCESS)
            m_driverPaused = true;
        else
            AsioHostStop();
        m_running = false;
        return PauseResult::Paused;
    }
    m_driverPaused = false;
    m_switchAbort = false;
    if (StartDriver() != ASE_OK) {
        // Reported by StartDriver: output stays stopped and ends, as after a
        // failed start, unless it has ended already (a stop is on its way).
        m_deviceRate = 0.0;
        return m_outputActive.exchange(false) ? PauseResult::Ended : PauseResult::Paused;
    }
    m_timerTicks = 0;
    ArmTimer();
    m_running = true;
    return PauseResult::Playing;
}

void CAsioOutputEngine::EndOutput(const std::u16string& why)
{
    if (!m_outputActive.exchange(false))
        return;
    m_stopped = true;
    ReportError(why);
    m_host.PostToPlayThread(WM_APP_STOP, 0, 0);
}

void CAsioOutputEngine::StopPlayback(bool keepSlot)
{
    m_outputActive = false;
    // A buffer switch waiting for data lets go first: stopping the driver
    // waits for it.
    m_switchAbort = true;
    m_switchWake.Set();
    // A paused driver is stopped too: what it kept must not play again.
    if (m_driverPaused.exchange(false) || m_running)
        AsioHostStop();
    KillTimer();
    m_feeder.Stop();
    // The queues go below; a replacement not yet served goes with them.
    for (StreamSlot& slot : m_slots)
        slot.bFlushRequest = 0;

    std::lock_guard lock(m_streamMutex);
    m_queues.Clear(0);
    m_queues.Clear(1);
    m_stopped = true;
    m_running = false;
    for (auto& slot : m_channels) {
        for (ChannelPlayState& c : slot) {
            c.block.reset();
            c.nBlockPos = 0;
            c.nBlockLeft = 0;
        }
    }
    m_playedSamples = 0;
    m_endSwitchesLeft = -1;
    m_crossingsDecided = m_crossingsPosted;
    m_awaitingFollower = false;
    if (!keepSlot)
        m_currentSlot = 0;
    // A stream whose queued data is gone is no longer described: nothing
    // follows from a slot until the play thread describes it again.
    for (int slot = 0; slot < kStreamSlots; ++slot)
        if (!keepSlot || slot != m_currentSlot.load())
            WithdrawStream(slot);
}

// The switches after the one that took a stream's last data until the
// device has played it: the half in flight and the device's own latency.
int CAsioOutputEngine::EndDrainSwitches() const
{
    const int64_t half = std::max<int32_t>(m_device.preferredSize, 1);
    const int64_t latency = std::max<int32_t>(m_device.outputLatency, 0);
    return static_cast<int>(std::min<int64_t>((latency + half - 1) / half + 1, 64));
}

void CAsioOutputEngine::WithdrawStream(int slot)
{
    m_slots[slot].dRate = 0.0;
    m_slots[slot].bStreamable = 0;
    for (ChannelPlayState& c : m_channels[slot])
        c.bValid = false;
}

void CAsioOutputEngine::PrimeOutputBuffers()
{
    if (!m_buffersReady)
        return;
    std::lock_guard lock(m_streamMutex);
    const int slot = m_currentSlot;
    for (int32_t i = 0; i < m_device.outputBuffers; ++i) {
        const ASIOBufferInfo& b = m_device.bufferInfos[i];
        if (b.channelNum >= kMaxChannels || b.isInput)
            continue;
        const ChannelKind kind = KindOf(m_device.channelInfos[i].type);
        const uint32_t bytes = HalfBytes(m_device.channelInfos[i].type, m_device.preferredSize);
        for (void* half : b.buffers) {
            if (half == nullptr || kind == ChannelKind::Untouched)
                continue;
            if (kind == ChannelKind::Zeros || !Fed(b.channelNum))
                std::memset(half, 0, bytes);
            else
                SilenceOut(static_cast<uint8_t*>(half), bytes / OutUnitBytes(kind), b.channelNum, kind, slot);
        }
    }
}
