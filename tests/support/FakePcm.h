#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/alsa/PcmOpener.h"
#include "platform/alsa/WakeFd.h"

namespace testsupport {

// The device behind fake PCMs of the ALSA layer: what it offers, a buffer
// that plays everything at once (like ALSA's null device) or only when the
// test says so, a record of every frame taken and of every operation, and
// errors on demand. Thread-safe: the test drives it while a writer writes.
class FakePcmDevice {
public:
    using AlsaSampleFormat = platform::alsa::AlsaSampleFormat;
    using PcmRequest = platform::alsa::PcmRequest;
    using PcmStep = platform::alsa::PcmStep;

    FakePcmDevice();
    ~FakePcmDevice();
    FakePcmDevice(const FakePcmDevice&) = delete;
    FakePcmDevice& operator=(const FakePcmDevice&) = delete;

    // --- What it offers: every format and 1 to 32 channels at any rate
    // until told otherwise.
    void Offer(std::vector<AlsaSampleFormat> formats, unsigned channelsMin = 1, unsigned channelsMax = 32);
    // The buffer every set-up gets (0, the first: the buffer wish).
    void SetBufferFrames(uint32_t frames);
    // Whether frames play as soon as they are written (the first) or only
    // through Play.
    void PlayAtOnce(bool atOnce);
    // Plays up to frames of what the buffer holds.
    void Play(uint32_t frames);
    // Plays at a pace of its own, like a DAC's clock: framesPerTick frames
    // every millisecond while the stream runs (from the first frame written
    // after a prepare until a drop, not while paused); 0: no pace.
    void PlayAtPace(uint32_t framesPerTick);
    // Holds the pace's clock still, or lets it go on: a test looks at the
    // device between two calls of a driver that a real device would play
    // through (a few microseconds).
    void HoldPace(bool hold);
    // After it answers a delay while the stream runs, plays on by frames of
    // what it holds before it handles the next call into it, as a real
    // device plays on through whatever its caller does between two calls
    // (not held by HoldPace); 0 (the first): it does not.
    void PlayOnAfterDelay(uint32_t frames);
    // Whether Pause works (it halts the stream with what it holds); without,
    // Pause answers -ENOSYS.
    void CanPause(bool can);
    // A suspend of the system while the stream is paused: the stream keeps
    // what it holds until a drop or prepare, but resuming it from its pause
    // answers -ESTRPIPE.
    void Suspend();

    // --- Errors on demand.
    void FailOpen(int error);
    void FailQuery(int error);
    void FailSetUp(PcmStep step, int error);
    void FailPrepare(int error);
    // The write of that number (from 1 since the device was made) answers
    // error instead.
    void FailWrite(uint64_t number, int error);
    void FailRecover(int error);
    // The device is gone: every later call answers -ENODEV, and a writer
    // waiting for room wakes.
    void Remove();

    // --- What happened.
    // Every byte written, in order.
    std::vector<uint8_t> Written() const;
    // Every byte played at pace or played on after a delay, in order (what
    // a drop threw away is not).
    std::vector<uint8_t> Played() const;
    // Waits (generously) until at least bytes were played at pace.
    bool WaitForPlayed(std::size_t bytes) const;
    // "open <name>", "setup", "prepare", "start", "drop", "pause",
    // "resume", "release", "write <frames taken>", "recover <error>",
    // "close".
    std::vector<std::string> Operations() const;
    bool HasOperation(const std::string& operation) const;
    // Every request tested or set up, in order.
    std::vector<PcmRequest> Requests() const;
    // Waits (generously) until the operation has happened.
    bool WaitForOperation(const std::string& operation) const;

    // --- The fake PCM's side.
    int Open(const std::string& name);
    int QueryCapabilities(platform::alsa::PcmCapabilities* out);
    bool TestRate(AlsaSampleFormat format);
    int TestRequest(const PcmRequest& request);
    platform::alsa::PcmError SetUp(const PcmRequest& request, platform::alsa::PcmSetup* out);
    void Release();
    int Prepare();
    int Start();
    int Drop();
    int Pause(bool pause);
    int64_t Avail();
    int Delay(int64_t* frames);
    int DelayThenDrop(int64_t* unplayed);
    int64_t Write(const uint8_t* data, uint32_t frames);
    int Recover(int error);
    int RoomFd() const { return m_room.Fd(); }
    void Close();

private:
    uint32_t HeldLocked() const { return static_cast<uint32_t>(m_held / m_frameBytes); }
    int CheckLocked(const PcmRequest& request) const;
    void RecordLocked(std::string operation);
    void UpdateRoomLocked();
    // The stream no longer runs (a drop, a prepare, a new set-up).
    void HaltLocked();
    // Plays what is owed, then throws away what the buffer holds: a drop.
    int DropLocked();
    // Plays up to frames of what the buffer holds into the record of play.
    void PlayLocked(uint32_t frames);
    // Plays what is owed since the last delay, if the stream still runs:
    // first thing in every call into the device.
    void PlayOwedLocked();
    void Pace();

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<AlsaSampleFormat> m_formats;
    unsigned m_channelsMin = 1;
    unsigned m_channelsMax = 32;
    uint32_t m_bufferOverride = 0;
    bool m_playAtOnce = true;

    int m_openError = 0;
    int m_queryError = 0;
    PcmStep m_setUpStep = PcmStep::None;
    int m_setUpError = 0;
    int m_prepareError = 0;
    int m_recoverError = 0;
    std::map<uint64_t, int> m_writeErrors;
    bool m_gone = false;

    uint32_t m_bufferFrames = 0;  // of the set-up; 0: none
    std::size_t m_frameBytes = 1;
    std::size_t m_held = 0;       // bytes in the buffer
    uint64_t m_writes = 0;
    std::vector<uint8_t> m_written;
    std::vector<std::string> m_operations;
    std::vector<PcmRequest> m_requests;
    platform::alsa::WakeFd m_room;  // readable while the buffer has room

    uint32_t m_pace = 0;  // frames a tick; 0: none
    bool m_paceHeld = false;
    uint32_t m_playOnAfterDelay = 0;
    uint32_t m_owed = 0;  // frames to play on before the next call
    bool m_canPause = false;
    bool m_running = false;  // started by a write, not dropped
    bool m_paused = false;
    bool m_suspended = false;
    bool m_quit = false;
    std::vector<uint8_t> m_played;
    std::thread m_pacer;
};

// Opens fake PCMs on one FakePcmDevice, whatever the name.
class FakePcmOpener final : public platform::alsa::IPcmOpener {
public:
    explicit FakePcmOpener(std::shared_ptr<FakePcmDevice> device) : m_device(std::move(device)) {}

    std::unique_ptr<platform::alsa::IPcm> Open(const std::string& name, int* error) override;

private:
    std::shared_ptr<FakePcmDevice> m_device;
};

}  // namespace testsupport
