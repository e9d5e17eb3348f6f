#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/asio/AsioDriver.h"
#include "platform/asio/AsioDriverList.h"
#include "tests/support/GenerousWait.h"

namespace testsupport {

// How the capture driver calls the host's buffer switch once started.
enum class CaptureMode {
    Step,         // only when the test calls Step(n), on the test's thread
    Lockstep,     // on the driver's thread, each switch once the gate holds
    FreeRunning,  // on the driver's thread, one switch every freeRunPeriod
};

struct CaptureDriverConfig {
    std::string name = "Capture driver";  // getDriverName (cut to 31 bytes)
    int32_t inputChannels = 0;
    int32_t outputChannels = 2;
    // Sample type of each output channel in PCM mode and in DSD mode; a
    // channel beyond the list has the default.
    std::vector<ASIOSampleType> pcmTypes{};  // default ASIOSTInt32LSB
    std::vector<ASIOSampleType> dsdTypes{};  // default ASIOSTDSDInt8MSB1
    // The I/O-format selectors: understood at all; DSD offered; and whether
    // kAsioSetIoFormat is ignored (answered ASE_SUCCESS, the mode unchanged).
    bool understandsIoFormat = true;
    bool offersDsd = true;
    bool ignoresSetIoFormat = false;
    int32_t preferredSize = 512;  // also the minimum and maximum (granularity 0)
    std::vector<ASIOSampleRate> rates{};  // accepted rates; empty: any rate above 0
    ASIOSampleRate initialRate = 44100.0;
    // Failures: init answers ASIOFalse; the others answer their code when it
    // is not ASE_OK (canSampleRate for every rate).
    bool initFails = false;
    ASIOError startError = ASE_OK;
    ASIOError createBuffersError = ASE_OK;
    ASIOError canSampleRateError = ASE_OK;
    bool outputReadyOk = true;  // else outputReady answers ASE_NotPresent
    CaptureMode mode = CaptureMode::Step;
    // Keep every half in memory (Halves, Captured); off for long runs.
    bool keepHalves = true;
    // Called after every switch, under the driver's lock, with the half just
    // filled of every output buffer in buffer order; it must not call back.
    std::function<void(const std::vector<std::span<const uint8_t>>& halves)> onSwitch{};
    std::chrono::microseconds freeRunPeriod{1000};
    // Lockstep: how often a closed gate is looked at again without a poke.
    std::chrono::microseconds gatePollPeriod{1000};
};

// One call the host made on the driver.
struct CaptureCall {
    // The operation, as in IAsioDriver; also "make" and "release" when the
    // kit made or let go of its driver object.
    std::string name;
    std::string args;  // its arguments as text, e.g. "2822400" or "0x23111961,1"
    bool operator==(const CaptureCall&) const = default;
};

// A driver for engine tests that plays into memory. The test keeps it through
// a shared pointer and installs it in the host kit with MakeEntry; the kit's
// driver object forwards every call here, and its release stops the driver
// and frees the buffers (calls, captured halves and the stream stay).
//
// It records every call in order and, after each buffer switch returns, the
// half just filled of every created output buffer (by channel number) and
// appends it to that channel's captured stream. Halves alternate 0, 1, 0, ...
// from each start. When the host answers asioMessage(kAsioSupportsTimeInfo)
// with 1 at createBuffers, switches go through bufferSwitchTimeInfo.
//
// Only one kit driver object may use it at a time; a second one aborts the
// program with a message on stderr.
class CaptureDriver : public platform::asio::IAsioDriver {
public:
    using Gate = std::function<bool()>;

    explicit CaptureDriver(CaptureDriverConfig config = {});
    ~CaptureDriver() override;
    CaptureDriver(const CaptureDriver&) = delete;
    CaptureDriver& operator=(const CaptureDriver&) = delete;

    // The kit entry of a driver named name that plays into driver.
    static platform::asio::AsioDriverEntry MakeEntry(const std::string& name, std::shared_ptr<CaptureDriver> driver);

    // Changes the configuration (mode changes apply at the next start).
    void Configure(const std::function<void(CaptureDriverConfig&)>& change);
    CaptureDriverConfig Config() const;

    // Step mode: performs up to n buffer switches on the calling thread;
    // how many it performed (none unless started, with buffers, and present).
    int Step(int n = 1);
    // Lockstep mode: the next switch happens once gate() holds. The gate is
    // looked at on the driver's thread, without the driver's lock, after
    // every call, on Poke and otherwise every millisecond (the device's
    // clock). No gate: closed.
    void SetGate(Gate gate);
    void Poke();

    // The device goes away: no more switches, start fails and init refuses
    // until Reconnect. The host is sent asioMessage(kSelectorDeviceRemoved)
    // on the calling thread, with why as its message (none when empty); its
    // answer (0 without callbacks).
    int32_t RemoveDevice(std::string why = {});
    void Reconnect();

    // What happened.
    std::vector<CaptureCall> Calls() const;
    std::vector<std::string> CallNames() const;
    // The names without those listed (to leave out getSamplePosition and
    // outputReady, which the host calls on every switch).
    std::vector<std::string> CallNamesWithout(std::initializer_list<std::string_view> left_out) const;
    std::size_t CountCalls(std::string_view name) const;
    void ClearCalls();
    uint64_t Switches() const;  // since construction
    // The halves captured for an output channel, in switch order, and their
    // concatenation.
    std::vector<std::vector<uint8_t>> Halves(int32_t channel) const;
    std::vector<uint8_t> Captured(int32_t channel) const;
    void ClearCaptured();
    bool Running() const;
    bool BuffersCreated() const;
    ASIOIoFormatType IoFormat() const;
    ASIOSampleRate SampleRate() const;
    int32_t DriversMade() const;  // kit driver objects made so far

    // Waits, at most limit, until at least n switches happened in all / the
    // predicate holds (checked without the driver's lock after every call
    // and switch, on Poke and every few milliseconds).
    bool WaitForSwitches(uint64_t n, std::chrono::milliseconds limit = kGenerousWait) const;
    bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit = kGenerousWait) const;

    // IAsioDriver (also reachable through the kit's driver object).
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

private:
    class KitDriver;
    struct Buffer {
        bool isInput;
        int32_t channel;
        ASIOSampleType type;
        std::vector<uint8_t> halves[2];
    };

    void Attach();
    void Release();
    void Record(std::string name, std::string args = {});
    ASIOSampleType TypeOf(int32_t channel, bool input) const;  // locked
    bool OnSwitchThread() const;
    void StopSwitchThread(std::unique_lock<std::mutex>& lock);
    bool SwitchOnce();  // one buffer switch; false when it could not
    void RunThread(CaptureMode mode);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;  // calls, switches, pokes, stop
    uint64_t m_changes = 0;
    CaptureDriverConfig m_config;

    // Recorded.
    std::vector<CaptureCall> m_calls;
    uint64_t m_switches = 0;
    std::vector<std::vector<std::vector<uint8_t>>> m_halves;  // [channel][switch]
    int32_t m_driversMade = 0;
    bool m_attached = false;

    // The driver's state for the current kit driver object.
    bool m_initialised = false;
    bool m_removed = false;
    bool m_dsdMode = false;
    ASIOSampleRate m_rate = 0.0;
    std::vector<Buffer> m_buffers;
    int32_t m_bufferSize = 0;
    ASIOCallbacks m_callbacks{};
    bool m_timeInfo = false;
    bool m_running = false;
    int m_nextHalf = 0;
    uint64_t m_runSwitches = 0;  // since start, for the sample position
    bool m_stepping = false;     // a Step runs a switch now

    Gate m_gate;
    std::thread m_thread;
    bool m_threadStop = false;
};

// Installs drivers in the host kit (AsioDriverList::SetExtraDrivers) for the
// life of the object.
class ExtraDriversScope {
public:
    explicit ExtraDriversScope(std::vector<platform::asio::AsioDriverEntry> entries);
    ~ExtraDriversScope();
    ExtraDriversScope(const ExtraDriversScope&) = delete;
    ExtraDriversScope& operator=(const ExtraDriversScope&) = delete;
};

}  // namespace testsupport
