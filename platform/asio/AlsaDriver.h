#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/alsa/AlsaSampleFormat.h"
#include "platform/alsa/Pcm.h"
#include "platform/alsa/PcmOpener.h"
#include "platform/alsa/PcmWriteLoop.h"
#include "platform/alsa/StopSignal.h"
#include "platform/asio/AlsaInterleaver.h"
#include "platform/asio/AsioDriver.h"

namespace platform::asio {

// The driver behind every listed device: plays through one ALSA PCM, opened
// by its exact name with no automatic conversion of rate, channels or format
// (bit-perfect or refused; a hw device is exclusive by nature). The PCM comes
// from an opener: ALSA's (platform/alsa), or a fake in tests.
//
// Formats: PCM in the first of kPcmFormatPreference (AlsaFormatPreference.h)
// the device offers, with
// channels of the same width: S32_LE with ASIOSTInt32LSB, S24_3LE with
// ASIOSTInt24LSB (3 bytes a sample in the halves), S16_LE with ASIOSTInt16LSB
// (2 bytes); the channel type tells the host what it may send (DSD over PCM
// needs 24 bits or more, so not on a 16-bit device). Native DSD, chosen with
// future(kAsioSetIoFormat) and kASIODSDFormat, in the first of
// kDsdFormatPreference the device offers, with ASIOSTDSDInt8MSB1 channels. In
// DSD mode rates are DSD bit rates and buffer sizes count DSD bits; the ALSA
// rate is the bit rate / (8 x the word's bytes). Rates are tested in the
// mode's format.
//
// Threads: init opens the PCM; createBuffers sets it up; start prepares it
// and starts the driver's own thread, which calls the host's buffer switch
// for each half in turn (bufferSwitchTimeInfo when the host said at
// createBuffers that it supports time info), interleaves the half and writes
// it (the first after a silent lead-in), waiting in poll() for room
// (alsa::PcmWriteLoop). An underrun is
// recovered with a new lead-in of silence. When the device is gone (-ENODEV,
// or any write error that cannot be recovered) the thread ends and the host
// is sent
// asioMessage(kSelectorDeviceRemoved) once, with ALSA's text of the error as
// its message, from a thread of its own so that a host which stops the
// driver in response never waits for itself; start then fails. The sample
// position is valid only while the thread runs: a host can tell a driver
// held up in a write (a device that takes data slowly, such as a pipe to a
// slow reader) from one whose thread has ended.
//
// stop() from another thread ends and joins the driver's thread; from inside
// a buffer switch it only asks the thread to end after that switch (it is
// joined by the next operation). Inside a buffer switch the queries,
// getSamplePosition and outputReady may be called; operations that change
// the set-up answer ASE_InvalidMode there. While the thread runs, rates other
// than the current one can be neither tested nor set (ASE_InvalidMode).
//
// While the host says (future(kSelectorSetDopStream)) that its words carry
// DoP, the driver's own silence (the lead-ins) is DoP idle whose markers
// lead into the stream's.
//
// future(kSelectorPauseOutput) from another thread ends the thread like
// stop() but keeps what the device has not played: the PCM is paused where
// the device can pause; elsewhere it is stopped and the frames it had not
// played when it stopped (snd_pcm_delay, read in one step with the drop) are
// kept, with what the thread had not written, to be written first (after a
// lead-in) by the next start(). stop() and every new set-up throw that away.
//
// The destructor stops the thread, frees the buffers and closes the PCM. It
// must not run inside a buffer switch (the driver's thread cannot join
// itself); inside the device-removed message it may.
class AlsaDriver final : public IAsioDriver {
public:
    // Most output channels reported (devices may accept far more).
    static constexpr int32_t kMaxOutputs = 32;

    // opener: null for ALSA's.
    AlsaDriver(std::string pcmName, std::string listedName, std::shared_ptr<alsa::IPcmOpener> opener = nullptr);
    ~AlsaDriver() override;
    AlsaDriver(const AlsaDriver&) = delete;
    AlsaDriver& operator=(const AlsaDriver&) = delete;

    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    int32_t getDriverVersion() override;
    void getErrorMessage(char* string) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) override;
    ASIOError getLatencies(int32_t* inputLatency, int32_t* outputLatency) override;
    ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getSampleRate(ASIOSampleRate* sampleRate) override;
    ASIOError setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, int32_t* numSources) override;
    ASIOError setClockSource(int32_t reference) override;
    ASIOError getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(int32_t selector, void* opt) override;
    ASIOError outputReady() override;

    const std::string& PcmName() const { return m_pcmName; }
    // The PCM and DSD formats chosen at init; none when the device offers
    // none of the kind.
    std::optional<alsa::AlsaSampleFormat> PcmFormat() const;
    std::optional<alsa::AlsaSampleFormat> DsdFormat() const;

private:
    std::unique_lock<std::mutex> ControlLock() const;
    bool OnCallbackThread() const;
    bool ThreadExists() const;
    void ReapEndedThread();
    // Ends the thread and drops what the device holds, also what a pause
    // kept.
    void StopThread();
    void ForgetPause();
    ASIOError PauseOutput();
    void FreeBuffers();
    void SetError(std::string text);

    std::optional<alsa::AlsaSampleFormat> FormatFor(bool dsd) const;
    alsa::AlsaSampleFormat CurrentFormat() const;
    uint32_t SamplesPerFrame() const;  // ASIO samples per ALSA frame
    std::optional<unsigned> AlsaRateFor(ASIOSampleRate rate, bool dsd) const;
    bool TestRate(ASIOSampleRate rate, bool dsd) const;
    ASIOSampleRate DefaultRate(bool dsd) const;
    // Sets the PCM up for the buffers (m_buffers, m_bufferSize) at the current
    // format and that ALSA rate, with at least neededChannels channels; makes
    // the interleaver, the sources and the writer with its lead-in.
    bool ConfigurePcm(uint32_t neededChannels, unsigned alsaRate);

    void Run();
    void UpdatePosition();
    void ReportDeviceLost(int error);

    const std::string m_pcmName;
    const std::string m_listedName;
    const std::shared_ptr<alsa::IPcmOpener> m_opener;

    // Guards the set-up; never taken by the driver's thread, nor by
    // operations called on it.
    mutable std::mutex m_control;

    std::unique_ptr<alsa::IPcm> m_pcm;

    // What the device offers (set by init).
    std::optional<alsa::AlsaSampleFormat> m_pcmFormat;
    std::optional<alsa::AlsaSampleFormat> m_dsdFormat;
    uint32_t m_channelsMin = 0;
    int32_t m_outputs = 0;

    // Set-up: fixed while the driver's thread exists.
    bool m_dsdMode = false;
    ASIOSampleRate m_rate = 0.0;
    struct ChannelBuffers {
        int32_t channel;
        std::vector<uint8_t> halves[2];
    };
    std::vector<ChannelBuffers> m_buffers;  // empty: no buffers created
    int32_t m_bufferSize = 0;
    ASIOCallbacks m_callbacks{};
    bool m_useTimeInfo = false;
    std::optional<AlsaInterleaver> m_interleaver;
    std::vector<const uint8_t*> m_sources[2];  // per ALSA channel and half; null: silence
    uint32_t m_alsaBufferFrames = 0;
    // Writes the halves, and the silent lead-in before the first half and
    // after an underrun; counts the frames written; keeps what a pause left
    // unplayed. Used by the thread, and between its runs by the operations
    // that start and pause it.
    std::optional<alsa::PcmWriteLoop> m_writer;
    // The host's words carry DoP: the writer's silence is DoP idle.
    std::atomic<bool> m_dopStream{false};

    // Output paused (the thread ended, the set-up kept): the PCM halted
    // with what it holds (m_pcmPaused), or stopped with what it had not
    // played kept by the writer. The next start plays on.
    bool m_paused = false;
    bool m_pcmPaused = false;
    uint64_t m_pausedDelay = 0;  // frames the halted PCM had not played

    // The driver's thread.
    std::thread m_thread;
    alsa::StopSignal m_stop;
    std::atomic<bool> m_threadEnded{false};

    // Device loss.
    std::atomic<bool> m_deviceLost{false};
    std::thread m_lossNotifier;

    // Position at the last buffer switch.
    mutable std::mutex m_positionMutex;
    bool m_positionValid = false;
    uint64_t m_position = 0;       // ASIO samples
    uint64_t m_positionTimeNs = 0;  // CLOCK_MONOTONIC

    mutable std::mutex m_errorMutex;
    std::string m_error;
};

}  // namespace platform::asio
