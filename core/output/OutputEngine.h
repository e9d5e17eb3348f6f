#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <mutex>
#include <span>
#include <string>

#include "core/output/ChannelQueues.h"
#include "core/output/Feeder.h"
#include "core/output/OutputEngineHost.h"
#include "core/output/OutputLimits.h"
#include "platform/asio/AsioTypes.h"
#include "platform/memory/PageBlock.h"
#include "platform/threads/Event.h"
#include "platform/threads/MainWindowPoster.h"
#include "platform/threads/TimerService.h"

// The open device as the engine set it up.
struct AsioDeviceInfo {
    ASIODriverInfo driverInfo{};
    int32_t inputChannels = 0;
    int32_t outputChannels = 0;
    int32_t minSize = 0;
    int32_t maxSize = 0;
    int32_t preferredSize = 0;
    int32_t granularity = 0;
    std::atomic<double> sampleRate{0.0};
    bool postOutput = false;
    int32_t inputLatency = 0;
    int32_t outputLatency = 0;
    int32_t inputBuffers = 0;
    int32_t outputBuffers = 0;
    std::array<ASIOBufferInfo, kMaxChannels> bufferInfos{};
    std::array<ASIOChannelInfo, kMaxChannels> channelInfos{};
};

// One of the two streams the engine holds: the one playing and the one
// queued to follow without a gap.
struct StreamSlot {
    int nChannels = 2;
    int nBlockAlign = 4;
    double dRate = 0.0;  // device rate: 32 x the announced rate for native DSD
    int bIsDSD = 0;
    std::atomic<int> bStreamable{0};
    std::atomic<int> bFlushRequest{0};
};

// Where the buffer switch stands in one channel of one stream slot.
struct ChannelPlayState {
    platform::PageBlock block;  // the channel buffer being copied from
    uint32_t nBlockPos = 0;
    uint32_t nBlockLeft = 0;
    std::atomic<uint64_t> nFedBytes{0};  // bytes the feeder queued for this channel of the stream
    bool bValid = false;                 // the slot holds a described stream for this channel
};

// What opening the device for the set-up rate and mode came to.
enum class OpenResult { Opened, FormatRefused, Unusable };

// What reopening the device came to, and whether output that ran or was
// paused on it ended: then no track end comes from that output.
struct ReopenResult {
    OpenResult open;
    bool outputEnded;
};

// What starting output came to. A failure is reported to the listener and
// output stays stopped: a refused format fails the stream; an unusable
// device or a driver that does not start ends the playback.
enum class StartResult { Started, FormatRefused, DeviceUnusable, DriverRefused };

// What pausing or resuming output came to. Ended: the driver did not start
// again (reported), output has ended and the playback with it; when output
// had ended already, WM_APP_STOP is on its way and the answer is Paused.
enum class PauseResult { Paused, Playing, Ended };

// The output engine: sets the device up for the stream about to play, fills
// the driver's half-buffers from per-channel queues on every buffer switch,
// continues into the queued stream without a gap, and reports positions and
// stream ends. One exists at a time; it lives on the play thread, which
// makes every call but the driver's callbacks. A call answers what it came
// to; the engine posts to the play thread only what happens later: track
// ends, and WM_APP_STOP when output ends by itself (a removed device, a
// driver gone quiet, a feeder out of memory), which it also reports once,
// with the reason, to the error display.
class CAsioOutputEngine {
public:
    static constexpr uint32_t kChannelBufferBytes = 40960;

    CAsioOutputEngine(IOutputEngineHost& host, platform::IMainWindowPoster* mainWindow, std::u16string deviceName);
    ~CAsioOutputEngine();
    CAsioOutputEngine(const CAsioOutputEngine&) = delete;
    CAsioOutputEngine& operator=(const CAsioOutputEngine&) = delete;

    // Opens the device again for native DSD (1), PCM (0) or the current mode
    // (-1) at the set-up rate. Output that runs or is paused is stopped first.
    ReopenResult ReopenDevice(int mode, const std::u16string& deviceName);
    void SetStreamFormat(int channels, int blockAlign, double rate, int isDSD, int streamable, int next);
    // Starts output of the current slot's stream announced at rate frames a
    // second; with noStart set, output is set up and the feeder runs, but the
    // driver starts only at the next PauseResume.
    StartResult StartPlayback(int noStart, double rate);
    void StopPlayback(bool keepSlot);
    PauseResult PauseResume();
    bool IsNativeDsd(int isDSD) const;
    void SetPlaybackPosition(int seconds);

    // The play thread replaces the stream queued in slot: called after it
    // stopped that slot's loader and threw its blocks away, and before it
    // starts the replacement's loader. What was queued of the old stream is
    // thrown away before this returns, and nothing follows the playing
    // stream from that slot until SetStreamFormat describes the replacement.
    // False, and nothing done, when the slot already plays (the engine went
    // on into it).
    bool ReplaceQueuedStream(int slot);
    // The play thread has handled the track end that carried crossing
    // number n: it has queued what follows, or decided that nothing does. A
    // buffer switch that went on into a stream shorter than its half waits
    // for that before it lets the stream end without a follower.
    void FollowerDecided(intptr_t n);
    // Loader data arrived: the feeder goes on at once.
    void NotifyLoaderData() { m_feeder.Wake(); }

    void SetDeviceName(std::u16string name)
    {
        std::lock_guard lock(m_deviceNameMutex);
        m_deviceName = std::move(name);
    }
    int CurrentSlot() const { return m_currentSlot.load(); }
    // Loader blocks and end markers the feeder has taken and queued all of.
    uint64_t FeederHandled() const { return m_feeder.Handled(); }
    // Buffers queued for the fed outputs of a slot (the largest count).
    size_t QueuedBuffers(int slot) const
    {
        size_t largest = 0;
        for (int ch = 0; ch < kMaxChannels; ++ch)
            largest = std::max(largest, m_queues.Size(slot, ch));
        return largest;
    }
    bool IsRunning() const { return m_running.load(); }
    const AsioDeviceInfo& DeviceInfo() const { return m_device; }
    double DeviceRate() const { return m_deviceRate.load(); }
    int64_t PlayedSamples() const { return m_playedSamples.load(); }
    // Position-timer ticks since the last buffer switch.
    int TicksWithoutSwitch() const { return m_timerTicks.load(); }
    // A stream ended with nothing to follow and its last half is still on
    // its way through the device: the track end comes after a few switches.
    bool EndPending() const { return m_endSwitchesLeft.load() > 0; }

    // Silence of a slot's stream over the first bytes of a buffer.
    void FillSilence(uint32_t bytes, int slot, uint8_t* buffer) const;

private:
    friend struct EngineCallbacks;
    friend class Feeder;

    // Words are 32-bit outputs; Words24 and Words16 take the upper 3 or 2
    // bytes of each word.
    enum class ChannelKind { Zeros, Untouched, Words, Words24, Words16, DsdMsb, DsdLsb };

    // Set-up.
    OpenResult OpenDevice(int mode, const std::u16string& deviceName);  // ReopenDevice without the stop
    // Whether the driver told its channels and buffer sizes.
    bool QueryDriverCaps();
    ASIOError SetDriverIoFormat(int mode);
    ASIOError CreateDriverBuffers();
    void PrimeOutputBuffers();
    ASIOError StartDriver();
    void ReportError(const std::u16string& text) { m_host.ReportError(text); }
    // Output that runs or is paused ended by itself: reported with why, and
    // one WM_APP_STOP to the play thread. Only the first of several reasons
    // for one output counts.
    void EndOutput(const std::u16string& why);
    // A line in the core log for a stream the device cannot play as it is.
    void LogRefusedFormat(const char* why, int native, double rate) const;
    static ChannelKind KindOf(ASIOSampleType type);
    static uint32_t HalfBytes(ASIOSampleType type, int32_t samples);
    bool Fed(int channel) const;
    bool StreamChannelsFit();

    // Driver callbacks.
    void BufferSwitch(int32_t index);
    int32_t AsioMessage(int32_t selector, int32_t value, const void* message);
    // A fed output of a buffer switch: its half, channel and kind.
    struct FedOutput {
        uint8_t* half;
        int channel;
        ChannelKind kind;
    };
    // What a slot's stream holds ready for every fed output alike: units
    // (32-bit words, or DSD bytes in native mode), and whether its end comes
    // after them.
    struct SlotContent {
        uint64_t units = 0;
        bool ended = false;
    };
    bool CanContinueWith(int slot) const;
    bool SlotValid(int slot, const FedOutput& reference) const { return m_channels[slot][reference.channel].bValid; }
    // Counts no further than needed units (and whether the end follows them).
    SlotContent Ready(int slot, std::span<const FedOutput> fed, uint64_t needed) const;
    // Fills the fed outputs' halves: the playing stream, then each stream
    // that follows it within the half, waiting (unlocked) for data on its
    // way until the deadline; silence only where nothing is there in time.
    void FillFedOutputs(std::unique_lock<std::mutex>& lock, std::span<const FedOutput> fed, uint32_t samples,
                        std::chrono::steady_clock::time_point deadline);
    // Waits, with the stream lock released, until ready() holds, output
    // stops or the deadline passes; whether ready() holds.
    template <class Predicate>
    bool WaitInSwitch(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                      Predicate ready);
    void TakeUnits(uint8_t* out, uint32_t units, int slot, const FedOutput& o);
    void PopEndMarker(int slot, int channel);
    void CopyOut(uint8_t* dst, uint8_t* src, uint32_t units, int channel, ChannelKind kind, int slot);
    void SilenceOut(uint8_t* dst, uint32_t units, int channel, ChannelKind kind, int slot);
    static uint32_t OutUnitBytes(ChannelKind kind);
    static uint32_t QueueUnitBytes(ChannelKind kind);
    static bool IsWordKind(ChannelKind kind)
    {
        return kind == ChannelKind::Words || kind == ChannelKind::Words24 || kind == ChannelKind::Words16;
    }
    // Whether every fed output can carry a slot's samples exactly.
    bool StreamFitsOutputs(int slot) const;

    // Streams.
    // Forgets a slot's description (under m_streamMutex).
    void WithdrawStream(int slot);
    int EndDrainSwitches() const;
    bool IsDopSlot(int slot) const;
    // Tells the driver whether the words it gets carry DoP, so that its own
    // silence keeps the DAC in DSD mode.
    static void TellDriverDop(bool dop);

    // Position timer.
    void PositionTimer(platform::TimerId id);
    // After a second without a buffer switch: whether the driver still runs
    // and only its device holds it up (it takes data slowly or not for a
    // while), so that output may go on.
    bool OutputHeldUp(int ticks);
    void ArmTimer();
    void KillTimer();
    void PostPosition(bool force);

    IOutputEngineHost& m_host;
    platform::IMainWindowPoster* m_mainWindow;
    // Written on the play thread only; read elsewhere (the timer, a
    // driver's message) through DeviceName.
    std::u16string m_deviceName;
    mutable std::mutex m_deviceNameMutex;
    std::u16string DeviceName() const
    {
        std::lock_guard lock(m_deviceNameMutex);
        return m_deviceName;
    }

    std::mutex m_streamMutex;
    ChannelQueues m_queues;
    ASIOCallbacks m_callbacks{};

    AsioDeviceInfo m_device;
    std::atomic<double> m_deviceRate{-1.0};
    std::atomic<int> m_deviceDsdMode{-1};
    std::atomic<bool> m_buffersReady{false};
    std::array<bool, kMaxChannels> m_fed{};
    int m_lastFed = -1;

    std::array<StreamSlot, kStreamSlots> m_slots;
    std::atomic<int> m_currentSlot{0};
    std::array<std::array<ChannelPlayState, kMaxChannels>, kStreamSlots> m_channels;
    std::array<uint8_t, kMaxChannels> m_dopPhase{};

    std::atomic<bool> m_running{false};
    // The driver paused output keeping what the device had not played: the
    // next start plays it, unless a stop throws it away.
    std::atomic<bool> m_driverPaused{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_timerTicks{0};
    std::atomic<int64_t> m_playedSamples{0};
    std::atomic<int> m_endSwitchesLeft{-1};
    // Track ends that went on into the queued stream, and how many of them
    // the play thread has handled (under m_streamMutex).
    intptr_t m_crossingsPosted = 0;
    intptr_t m_crossingsDecided = 0;
    // A stream ended with the play thread's decision on what follows it
    // still on its way: the next switch looks again (under m_streamMutex).
    bool m_awaitingFollower = false;
    // Set while output is being stopped: a buffer switch waits no more.
    std::atomic<bool> m_switchAbort{false};
    platform::Event m_switchWake{platform::EventReset::Auto};
    // Output was started and not stopped since, running or paused: a
    // removed device or a silent driver ends it with one WM_APP_STOP.
    std::atomic<bool> m_outputActive{false};
    std::atomic<platform::TimerId> m_timerId{0};
    // Ticks in a row, after a second without a switch, on which the driver
    // said it does not run (timer thread only).
    int m_ticksDriverIdle = 0;
    std::mutex m_positionMutex;
    int m_lastHours = 0, m_lastMinutes = 0, m_lastSeconds = 0;

    // Last: its thread ends before anything it uses goes away.
    Feeder m_feeder{*this};
};

// How long a buffer switch may wait for data on its way (the next block of
// a stream, the stream that follows): a negative value means half of a
// half-buffer's duration, what a device playing in real time allows. A
// capture that waits for the engine anyway may allow more.
extern std::atomic<int> g_nLateDataWaitMs;

// How long output may go without a buffer switch while the driver still
// runs, held up by its device (a pipe's slow reader that starts late or
// pauses), before playback ends as with a device that stopped responding. A
// negative value: no limit.
extern std::atomic<int> g_nStalledOutputLimitMs;

// The engine the driver's callbacks reach (one at a time).
extern std::atomic<CAsioOutputEngine*> g_pEngine;
