/*
 * Simulates a PCM device in memory. The backend's Open hands out a stream that forwards each call
 * to one shared endpoint, where Write appends to the held and the written bytes, playing moves
 * held bytes to the played ones, and Avail reports the room left. Test and render thread use the
 * endpoint at the same time, so its changing state is guarded by a mutex, and the helpers named
 * Locked expect it to be held. All streams of a backend share that endpoint, so its record runs on
 * across a reopen.
 */
#include "tests/renderer/support/FakePcmBackend.h"

#include <algorithm>
#include <cerrno>

namespace streamtest {

// The condition is tested before the clock, so it is tried at least once even with a limit of
// zero. It runs on the caller's thread, about once a millisecond.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- FakeEndpoint

void FakeEndpoint::Play(uint32_t frames)
{
    std::lock_guard lock(m_lock);
    PlayLocked(frames);
}

void FakeEndpoint::PlayLocked(uint32_t frames)
{
    // Asking for more than is held just empties the buffer. With 16 frames of 8 bytes held,
    // Play(8) moves 64 of the 128 bytes. Running empty raises no underrun; a test asks for that
    // with FailNextAvail.
    const size_t bytes = std::min<size_t>(m_held.size(), size_t{frames} * m_bytesPerFrame);
    m_played.insert(m_played.end(), m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(bytes));
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(bytes));
}

void FakeEndpoint::PlayAtEveryAvail(uint32_t frames)
{
    std::lock_guard lock(m_lock);
    m_playAtAvail = frames;
}

void FakeEndpoint::FailNextAvail(int error)
{
    std::lock_guard lock(m_lock);
    m_availError = error;
}

void FakeEndpoint::FailStart(int error)
{
    std::lock_guard lock(m_lock);
    m_startError = error;
}

void FakeEndpoint::Remove()
{
    std::lock_guard lock(m_lock);
    m_gone = true;
}

void FakeEndpoint::LimitWrites(uint32_t frames)
{
    std::lock_guard lock(m_lock);
    m_writeLimit = frames;
}

void FakeEndpoint::FailWrites(int error)
{
    std::lock_guard lock(m_lock);
    m_writeError = error;
}

std::vector<uint8_t> FakeEndpoint::Written() const
{
    std::lock_guard lock(m_lock);
    return m_written;
}

std::vector<uint8_t> FakeEndpoint::Played() const
{
    std::lock_guard lock(m_lock);
    return m_played;
}

std::vector<std::string> FakeEndpoint::Operations() const
{
    std::lock_guard lock(m_lock);
    return m_operations;
}

bool FakeEndpoint::HasOperation(const std::string& operation, size_t times) const
{
    std::lock_guard lock(m_lock);
    // The count is a minimum, so a wait for it still succeeds if more entries arrive between
    // polls.
    return static_cast<size_t>(std::count(m_operations.begin(), m_operations.end(), operation)) >= times;
}

uint64_t FakeEndpoint::AvailCalls() const
{
    std::lock_guard lock(m_lock);
    return m_availCalls;
}

uint64_t FakeEndpoint::CallsWhileGone() const
{
    std::lock_guard lock(m_lock);
    return m_callsWhileGone;
}

uint32_t FakeEndpoint::HeldFrames() const
{
    std::lock_guard lock(m_lock);
    return HeldLocked();
}

uint32_t FakeEndpoint::HeldFramesAtStop() const
{
    std::lock_guard lock(m_lock);
    return m_heldAtStop;
}

void FakeEndpoint::Opened(uint32_t bytesPerFrame)
{
    std::lock_guard lock(m_lock);
    // Kept at 1 or more because HeldLocked divides by it.
    m_bytesPerFrame = std::max(bytesPerFrame, 1u);
    m_operations.push_back("open");
}

// Counts as well as tests, so each stream call must ask just once.
bool FakeEndpoint::GoneLocked()
{
    if (m_gone)
        ++m_callsWhileGone;
    return m_gone;
}

int64_t FakeEndpoint::Avail()
{
    std::lock_guard lock(m_lock);
    ++m_availCalls;
    if (GoneLocked())
        return -ENODEV;
    // A removed device has already answered above, so an error set here stays pending in that
    // case. Otherwise it is cleared as it is returned, and the next Avail works again.
    if (m_availError != 0) {
        const int error = m_availError;
        m_availError = 0;
        m_operations.push_back("avail " + std::to_string(error));
        return error;
    }
    // Plays before the room is computed: with 16 held and 4 to play, the answer is 4. Before Start
    // nothing plays, so a prefill stays whole.
    if (m_started && m_playAtAvail > 0)
        PlayLocked(m_playAtAvail);
    return m_bufferFrames - HeldLocked();
}

int64_t FakeEndpoint::Write(const uint8_t* data, uint32_t frames)
{
    std::lock_guard lock(m_lock);
    if (GoneLocked())
        return -ENODEV;
    // Unlike the Avail error this one is not cleared, and no byte is stored.
    if (m_writeError != 0) {
        m_operations.push_back("write " + std::to_string(m_writeError));
        return m_writeError;
    }
    // The smallest of request, room and limit wins: 8 asked with room for 8 and a limit of 5 takes
    // 5, then the remaining 3 fit. A full buffer takes 0, which is not an error. The cap also
    // keeps the subtraction from going below zero.
    const uint32_t taken = std::min({frames, m_bufferFrames - HeldLocked(), m_writeLimit});
    const size_t bytes = size_t{taken} * m_bytesPerFrame;
    m_held.insert(m_held.end(), data, data + bytes);
    m_written.insert(m_written.end(), data, data + bytes);
    m_operations.push_back("write " + std::to_string(taken));
    return taken;
}

int FakeEndpoint::Start()
{
    std::lock_guard lock(m_lock);
    if (GoneLocked())
        return -ENODEV;
    // A refused start leaves no entry, so "start" in the record means that the stream really runs.
    if (m_startError != 0)
        return m_startError;
    m_started = true;
    m_operations.push_back("start");
    return 0;
}

int FakeEndpoint::Prepare()
{
    std::lock_guard lock(m_lock);
    if (GoneLocked())
        return -ENODEV;
    // Dropped frames remain in m_written but never reach m_played.
    m_held.clear();
    m_started = false;
    m_operations.push_back("prepare");
    return 0;
}

int FakeEndpoint::Stop()
{
    std::lock_guard lock(m_lock);
    if (GoneLocked())
        return -ENODEV;
    // Must be read before the buffer is cleared, or it would be 0 whatever was left unplayed.
    m_heldAtStop = HeldLocked();
    m_held.clear();
    m_started = false;
    m_operations.push_back("stop");
    return 0;
}

void FakeEndpoint::Close()
{
    // Does not ask whether the device is gone, so closing after a removal is recorded and not
    // counted as a call on a missing device.
    std::lock_guard lock(m_lock);
    m_operations.push_back("close");
}

// ---- FakePcmBackend

namespace {

// Closing is the destructor's work, so "close" appears when the owner lets the stream go. Sharing
// ownership of the endpoint keeps it valid even if the test has replaced the backend meanwhile.
class FakePcmStream final : public dravel::IPcmStream {
public:
    explicit FakePcmStream(std::shared_ptr<FakeEndpoint> endpoint) : m_endpoint(std::move(endpoint)) {}
    ~FakePcmStream() override { m_endpoint->Close(); }

    uint32_t BufferFrames() const override { return m_endpoint->BufferFrames(); }
    int64_t Avail() override { return m_endpoint->Avail(); }
    int64_t Write(const uint8_t* data, uint32_t frames) override { return m_endpoint->Write(data, frames); }
    int Start() override { return m_endpoint->Start(); }
    int Prepare() override { return m_endpoint->Prepare(); }
    int Stop() override { return m_endpoint->Stop(); }

private:
    std::shared_ptr<FakeEndpoint> m_endpoint;
};

}  // namespace

FakePcmBackend::FakePcmBackend(std::vector<dravel::PcmFormat> supported, uint32_t bufferFrames)
    : m_supported(std::move(supported)), m_endpoint(std::make_shared<FakeEndpoint>(bufferFrames))
{
}

int FakePcmBackend::IsFormatSupported(const std::string&, const dravel::PcmFormat& format)
{
    std::lock_guard lock(m_lock);
    m_asked.push_back(format);
    if (m_error != 0)
        return m_error;
    // With an empty table each format gets -EINVAL.
    return std::find(m_supported.begin(), m_supported.end(), format) != m_supported.end() ? 0 : -EINVAL;
}

std::unique_ptr<dravel::IPcmStream> FakePcmBackend::Open(const std::string& device, const dravel::PcmFormat& format,
                                                         uint32_t bufferMicros, uint32_t periodMicros, int* error)
{
    std::lock_guard lock(m_lock);
    // Recorded before the error check, so refused opens are listed too, while the endpoint sees
    // only those that succeed.
    m_opens.push_back({device, format, bufferMicros, periodMicros});
    if (m_error != 0) {
        *error = m_error;
        return nullptr;
    }
    m_endpoint->Opened(format.BytesPerFrame());
    *error = 0;
    return std::make_unique<FakePcmStream>(m_endpoint);
}

void FakePcmBackend::FailWith(int error)
{
    std::lock_guard lock(m_lock);
    // Stays in force until changed; 0 makes the backend work again.
    m_error = error;
}

std::vector<dravel::PcmFormat> FakePcmBackend::Asked() const
{
    std::lock_guard lock(m_lock);
    return m_asked;
}

std::vector<FakePcmBackend::OpenRequest> FakePcmBackend::Opens() const
{
    std::lock_guard lock(m_lock);
    return m_opens;
}

}  // namespace streamtest
