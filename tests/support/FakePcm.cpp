/*
 * Simulates an ALSA playback device in memory, for tests that script its faults and check what
 * reached it. FakePcm forwards to the FakePcmDevice it shares, which keeps its state under m_lock;
 * methods named Locked expect the caller to hold it. Write appends to m_written, whose last m_held
 * bytes are still in the buffer, and playing shrinks that tail, from the pacer thread, by owed
 * frames or through Play. m_room follows the free space, so a writer can poll for it. Waiting
 * tests are woken through m_changed.
 */
#include "tests/support/FakePcm.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "tests/support/GenerousWait.h"

namespace testsupport {

using platform::alsa::AlsaSampleFormat;
using platform::alsa::PcmError;
using platform::alsa::PcmLength;
using platform::alsa::PcmRequest;
using platform::alsa::PcmSetup;
using platform::alsa::PcmStep;

namespace {

// Any unit other than frames is taken as microseconds, rounded down: 10000 at 44100 Hz gives 441
// frames. The 64-bit product matters, since 100000 times 44100 exceeds 32 bits.
uint32_t LengthInFrames(PcmLength length, unsigned rate)
{
    if (length.unit == PcmLength::Unit::Frames)
        return length.value;
    return static_cast<uint32_t>(uint64_t{length.value} * rate / 1000000);
}

// A PCM on the shared device.
class FakePcm final : public platform::alsa::IPcm {
public:
    explicit FakePcm(std::shared_ptr<FakePcmDevice> device) : m_device(std::move(device)) {}
    ~FakePcm() override { m_device->Close(); }

    int QueryCapabilities(platform::alsa::PcmCapabilities* out) override { return m_device->QueryCapabilities(out); }
    bool TestRate(AlsaSampleFormat format, unsigned) override { return m_device->TestRate(format); }
    std::optional<unsigned> NearestRate(AlsaSampleFormat format, unsigned rate) override
    {
        // With the format on offer, the asked rate comes back unchanged, as TestRate looks only at
        // the format.
        return m_device->TestRate(format) ? std::optional(rate) : std::nullopt;
    }
    int TestRequest(const PcmRequest& request) override { return m_device->TestRequest(request); }
    PcmError SetUp(const PcmRequest& request, PcmSetup* out) override { return m_device->SetUp(request, out); }
    void Release() override { m_device->Release(); }
    int Prepare() override { return m_device->Prepare(); }
    int Start() override { return m_device->Start(); }
    int Drop() override { return m_device->Drop(); }
    int Pause(bool pause) override { return m_device->Pause(pause); }
    int64_t Avail() override { return m_device->Avail(); }
    int Delay(int64_t* frames) override { return m_device->Delay(frames); }
    int DelayThenDrop(int64_t* unplayed) override { return m_device->DelayThenDrop(unplayed); }
    int64_t Write(const uint8_t* data, uint32_t frames) override { return m_device->Write(data, frames); }
    int Recover(int error) override { return m_device->Recover(error); }
    // Room shows as readable, hence POLLIN although the stream is written to.
    std::vector<pollfd> PollDescriptors() override { return {pollfd{m_device->RoomFd(), POLLIN, 0}}; }
    bool HasRoomOrError(std::span<pollfd> fds) override
    {
        return !fds.empty() && (fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0;
    }

private:
    std::shared_ptr<FakePcmDevice> m_device;
};

}  // namespace

FakePcmDevice::FakePcmDevice() : m_formats(platform::alsa::kAlsaSampleFormats.begin(), platform::alsa::kAlsaSampleFormats.end())
{
    m_room.Signal();
}

// Joins after the lock is released, because Pace needs m_lock to wake and see m_quit; joining
// under the lock would deadlock.
FakePcmDevice::~FakePcmDevice()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_pacer.joinable())
        m_pacer.join();
}

// Starts the thread at most once; a pace of 0 later leaves it idling. At 48 frames a tick the
// device plays about 48000 frames a second.
void FakePcmDevice::PlayAtPace(uint32_t framesPerTick)
{
    std::lock_guard lock(m_lock);
    m_pace = framesPerTick;
    m_playAtOnce = false;
    if (m_pace != 0 && !m_pacer.joinable())
        m_pacer = std::thread([this] { Pace(); });
}

void FakePcmDevice::HoldPace(bool hold)
{
    std::lock_guard lock(m_lock);
    m_paceHeld = hold;
}

void FakePcmDevice::PlayOnAfterDelay(uint32_t frames)
{
    std::lock_guard lock(m_lock);
    m_playOnAfterDelay = frames;
}

void FakePcmDevice::CanPause(bool can)
{
    std::lock_guard lock(m_lock);
    m_canPause = can;
}

// Sleeps with a predicate on m_quit alone, so the notifications of other calls do not cut a tick
// short. The lock is released while it waits.
void FakePcmDevice::Pace()
{
    std::unique_lock lock(m_lock);
    while (!m_quit) {
        // The device's clock: a tick a millisecond, whatever the writer does.
        m_changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_quit; });
        if (m_quit || m_pace == 0 || m_paceHeld || !m_running || m_paused || m_gone)
            continue;
        PlayLocked(m_pace);
    }
}

// With 1000 bytes written, 400 held and 4-byte frames, playing 25 frames copies bytes 600 to 699
// to m_played and leaves 300 held. A shorter tail plays only what is there.
void FakePcmDevice::PlayLocked(uint32_t frames)
{
    const std::size_t bytes = std::min(m_held, std::size_t{frames} * m_frameBytes);
    const auto first = m_written.end() - static_cast<std::ptrdiff_t>(m_held);
    m_played.insert(m_played.end(), first, first + static_cast<std::ptrdiff_t>(bytes));
    m_held -= bytes;
    UpdateRoomLocked();
    m_changed.notify_all();
}

void FakePcmDevice::PlayOwedLocked()
{
    // Taken by exchange, so a debt is settled once, and is dropped if the stream is stopped,
    // paused or gone.
    const uint32_t owed = std::exchange(m_owed, 0);
    if (owed != 0 && m_running && !m_paused && !m_gone)
        PlayLocked(owed);
}

std::vector<uint8_t> FakePcmDevice::Played() const
{
    std::lock_guard lock(m_lock);
    return m_played;
}

bool FakePcmDevice::WaitForPlayed(std::size_t bytes) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, kGenerousWait, [&] { return m_played.size() >= bytes; });
}

// Held bytes are discarded without reaching m_played. m_bufferFrames stays, so after Prepare or
// Drop the buffer can be written to again without SetUp.
void FakePcmDevice::HaltLocked()
{
    m_held = 0;
    m_running = false;
    m_paused = false;
    m_suspended = false;
}

void FakePcmDevice::Offer(std::vector<AlsaSampleFormat> formats, unsigned channelsMin, unsigned channelsMax)
{
    std::lock_guard lock(m_lock);
    m_formats = std::move(formats);
    m_channelsMin = channelsMin;
    m_channelsMax = channelsMax;
}

void FakePcmDevice::SetBufferFrames(uint32_t frames)
{
    std::lock_guard lock(m_lock);
    m_bufferOverride = frames;
}

void FakePcmDevice::PlayAtOnce(bool atOnce)
{
    std::lock_guard lock(m_lock);
    m_playAtOnce = atOnce;
    // Writes no longer count as held from here, so an old m_held would point at the wrong tail of
    // m_written.
    if (atOnce)
        m_held = 0;
    UpdateRoomLocked();
}

// Frees room by hand without adding to m_played, so WaitForPlayed does not count these frames.
void FakePcmDevice::Play(uint32_t frames)
{
    std::lock_guard lock(m_lock);
    m_held -= std::min(m_held, std::size_t{frames} * m_frameBytes);
    UpdateRoomLocked();
}

// The error is handed back as it is, and the opener tests for values below 0, so pass a negative
// code; 0 ends the failure.
void FakePcmDevice::FailOpen(int error)
{
    std::lock_guard lock(m_lock);
    m_openError = error;
}

void FakePcmDevice::FailQuery(int error)
{
    std::lock_guard lock(m_lock);
    m_queryError = error;
}

void FakePcmDevice::FailSetUp(PcmStep step, int error)
{
    std::lock_guard lock(m_lock);
    m_setUpStep = step;
    m_setUpError = error;
}

void FakePcmDevice::FailPrepare(int error)
{
    std::lock_guard lock(m_lock);
    m_prepareError = error;
}

// The number counts Write calls on the device, failed and empty ones included; SetUp does not
// start it again.
void FakePcmDevice::FailWrite(uint64_t number, int error)
{
    std::lock_guard lock(m_lock);
    m_writeErrors[number] = error;
}

void FakePcmDevice::FailRecover(int error)
{
    std::lock_guard lock(m_lock);
    m_recoverError = error;
}

// Signals room so that a poll waiting on a full buffer wakes; a following Avail or Write then
// reports -ENODEV.
void FakePcmDevice::Remove()
{
    std::lock_guard lock(m_lock);
    m_gone = true;
    UpdateRoomLocked();
}

std::vector<uint8_t> FakePcmDevice::Written() const
{
    std::lock_guard lock(m_lock);
    return m_written;
}

std::vector<std::string> FakePcmDevice::Operations() const
{
    std::lock_guard lock(m_lock);
    return m_operations;
}

bool FakePcmDevice::HasOperation(const std::string& operation) const
{
    std::lock_guard lock(m_lock);
    return std::find(m_operations.begin(), m_operations.end(), operation) != m_operations.end();
}

std::vector<PcmRequest> FakePcmDevice::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

// Compares the whole text, such as "write 512", and one recorded before the wait counts at once.
bool FakePcmDevice::WaitForOperation(const std::string& operation) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, kGenerousWait, [&] {
        return std::find(m_operations.begin(), m_operations.end(), operation) != m_operations.end();
    });
}

void FakePcmDevice::RecordLocked(std::string operation)
{
    m_operations.push_back(std::move(operation));
    m_changed.notify_all();
}

// Has to follow a change of m_held, m_bufferFrames or m_gone, or a poller sleeps on despite room,
// or spins on a full buffer.
void FakePcmDevice::UpdateRoomLocked()
{
    if (m_gone || m_bufferFrames == 0 || HeldLocked() < m_bufferFrames)
        m_room.Signal();
    else
        m_room.Clear();
}

int FakePcmDevice::Open(const std::string& name)
{
    std::lock_guard lock(m_lock);
    if (m_gone)
        return -ENODEV;
    if (m_openError != 0)
        return m_openError;
    RecordLocked("open " + name);
    return 0;
}

int FakePcmDevice::QueryCapabilities(platform::alsa::PcmCapabilities* out)
{
    std::lock_guard lock(m_lock);
    if (m_gone)
        return -ENODEV;
    if (m_queryError != 0)
        return m_queryError;
    out->formats.clear();
    for (const AlsaSampleFormat format : platform::alsa::kAlsaSampleFormats) {
        if (std::find(m_formats.begin(), m_formats.end(), format) != m_formats.end())
            out->formats.push_back(format);
    }
    out->channelsMin = m_channelsMin;
    out->channelsMax = m_channelsMax;
    return 0;
}

bool FakePcmDevice::TestRate(AlsaSampleFormat format)
{
    std::lock_guard lock(m_lock);
    return !m_gone && std::find(m_formats.begin(), m_formats.end(), format) != m_formats.end();
}

int FakePcmDevice::CheckLocked(const PcmRequest& request) const
{
    if (m_gone)
        return -ENODEV;
    // With a minimum of 4 channels, a request for 2 passes only if moreChannelsAllowed is set, and
    // SetUp then gives 4.
    if (std::find(m_formats.begin(), m_formats.end(), request.format) == m_formats.end() || request.rate == 0 ||
        request.channels == 0 || request.channels > m_channelsMax ||
        (request.channels < m_channelsMin && !request.moreChannelsAllowed))
        return -EINVAL;
    return 0;
}

int FakePcmDevice::TestRequest(const PcmRequest& request)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back(request);
    return CheckLocked(request);
}

PcmError FakePcmDevice::SetUp(const PcmRequest& request, PcmSetup* out)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back(request);
    m_bufferFrames = 0;
    HaltLocked();
    // Comes before the check, so a set failure wins even over a removed device.
    if (m_setUpStep != PcmStep::None)
        return PcmError::At(m_setUpStep, m_setUpError, request.format);
    if (const int error = CheckLocked(request); error < 0)
        return PcmError::At(PcmStep::Hardware, error, request.format);
    PcmSetup setup;
    setup.channels = std::max(request.channels, m_channelsMin);
    setup.bufferFrames = m_bufferOverride != 0 ? m_bufferOverride : LengthInFrames(request.buffer, request.rate);
    setup.periodFrames = LengthInFrames(request.period, request.rate);
    m_bufferFrames = setup.bufferFrames;
    // Uses the granted channels, not the requested ones, since Write converts frames to bytes with
    // it: 4 channels of 4-byte words make 16 bytes.
    m_frameBytes = std::size_t{setup.channels} * WordBytes(request.format);
    UpdateRoomLocked();
    RecordLocked("setup");
    *out = setup;
    return {};
}

void FakePcmDevice::Release()
{
    std::lock_guard lock(m_lock);
    // Played first, because HaltLocked would discard the owed frames before they reach m_played.
    PlayOwedLocked();
    m_bufferFrames = 0;
    HaltLocked();
    UpdateRoomLocked();
    RecordLocked("release");
}

int FakePcmDevice::Prepare()
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    if (m_gone)
        return -ENODEV;
    if (m_prepareError != 0)
        return m_prepareError;
    HaltLocked();
    UpdateRoomLocked();
    RecordLocked("prepare");
    return 0;
}

// Only records the call: the stream counts as running from the first Write that takes a frame.
int FakePcmDevice::Start()
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    if (m_gone)
        return -ENODEV;
    RecordLocked("start");
    return 0;
}

int FakePcmDevice::Drop()
{
    std::lock_guard lock(m_lock);
    return DropLocked();
}

int FakePcmDevice::DropLocked()
{
    PlayOwedLocked();
    if (m_gone)
        return -ENODEV;
    HaltLocked();
    UpdateRoomLocked();
    RecordLocked("drop");
    return 0;
}

void FakePcmDevice::Suspend()
{
    std::lock_guard lock(m_lock);
    // Marks only a paused stream; resuming it then fails with -ESTRPIPE until HaltLocked clears
    // the mark.
    m_suspended = m_paused;
}

int FakePcmDevice::Pause(bool pause)
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    if (m_gone)
        return -ENODEV;
    if (!m_canPause)
        return -ENOSYS;
    // Pausing needs a running, unpaused stream and resuming a paused one; other states give
    // -EBADFD.
    if (pause ? !m_running || m_paused : !m_paused)
        return -EBADFD;
    if (!pause && m_suspended)
        return -ESTRPIPE;
    m_paused = pause;
    RecordLocked(pause ? "pause" : "resume");
    return 0;
}

int64_t FakePcmDevice::Avail()
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    if (m_gone)
        return -ENODEV;
    // The min keeps the unsigned difference from wrapping. Of 1024 frames with 300 held, 724 are
    // free.
    return m_bufferFrames - std::min(HeldLocked(), m_bufferFrames);
}

int FakePcmDevice::Delay(int64_t* frames)
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    if (m_gone)
        return -ENODEV;
    *frames = HeldLocked();
    // With 500 frames held and m_playOnAfterDelay at 100, this call reports 500, and the next one
    // that settles the debt plays 100 first, leaving 400.
    if (m_running && !m_paused)
        m_owed = m_playOnAfterDelay;
    return 0;
}

int FakePcmDevice::DelayThenDrop(int64_t* unplayed)
{
    // Both under the lock: the device plays nothing between the two.
    std::lock_guard lock(m_lock);
    // Settled before measuring, so unplayed leaves those frames out; DropLocked then finds no
    // debt.
    PlayOwedLocked();
    *unplayed = m_gone ? 0 : HeldLocked();
    return DropLocked();
}

int64_t FakePcmDevice::Write(const uint8_t* data, uint32_t frames)
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    ++m_writes;
    if (m_gone)
        return -ENODEV;
    if (const auto failure = m_writeErrors.find(m_writes); failure != m_writeErrors.end()) {
        RecordLocked("write " + std::to_string(failure->second));
        return failure->second;
    }
    // Writes can be short: with a buffer of 1024 frames, 1000 held and 100 offered, 24 are taken
    // and returned. A full buffer returns 0, not an error.
    const uint32_t room = m_bufferFrames - std::min(HeldLocked(), m_bufferFrames);
    const uint32_t taken = std::min(frames, room);
    const std::size_t bytes = std::size_t{taken} * m_frameBytes;
    m_written.insert(m_written.end(), data, data + bytes);
    if (!m_playAtOnce)
        m_held += bytes;
    if (taken > 0)
        m_running = true;
    UpdateRoomLocked();
    RecordLocked("write " + std::to_string(taken));
    return taken;
}

int FakePcmDevice::Recover(int error)
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    RecordLocked("recover " + std::to_string(error));
    if (m_gone)
        return -ENODEV;
    if (m_recoverError != 0)
        return m_recoverError;
    HaltLocked();
    UpdateRoomLocked();
    return 0;
}

// Runs from ~FakePcm and leaves the recorded data, so a test can read it after the PCM is gone.
void FakePcmDevice::Close()
{
    std::lock_guard lock(m_lock);
    PlayOwedLocked();
    RecordLocked("close");
}

std::unique_ptr<platform::alsa::IPcm> FakePcmOpener::Open(const std::string& name, int* error)
{
    *error = m_device->Open(name);
    if (*error < 0)
        return nullptr;
    return std::make_unique<FakePcm>(m_device);
}

}  // namespace testsupport
