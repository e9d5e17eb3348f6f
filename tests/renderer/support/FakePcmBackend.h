#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "renderer/backend/PcmBackend.h"

namespace streamtest {

// Polls a condition until it holds or the (generous) limit passes.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// The device behind a fake stream: a buffer that plays only when the test
// says so (or, when asked, a little at every Avail), a record of everything
// written and of every operation, and errors on demand.
class FakeEndpoint {
public:
    explicit FakeEndpoint(uint32_t bufferFrames) : m_bufferFrames(bufferFrames) {}

    // --- the test's side
    // Plays (removes) up to frames of what the buffer holds.
    void Play(uint32_t frames);
    // Each later Avail of a started stream first plays this many frames.
    void PlayAtEveryAvail(uint32_t frames);
    // The next Avail answers error once.
    void FailNextAvail(int error);
    // Start answers error.
    void FailStart(int error);
    // The device is gone: every later call answers -ENODEV.
    void Remove();
    // A write takes at most this many frames.
    void LimitWrites(uint32_t frames);
    // Every later write answers error (writes that fail for good).
    void FailWrites(int error);

    std::vector<uint8_t> Written() const;  // every byte written, in order
    std::vector<uint8_t> Played() const;   // every byte played, in order
    // "open", "prepare", "write <n>" (a failed one: "write <error>"), "start", "stop", "close"
    std::vector<std::string> Operations() const;
    bool HasOperation(const std::string& operation, size_t times = 1) const;
    uint64_t AvailCalls() const;
    uint64_t CallsWhileGone() const;
    uint32_t HeldFrames() const;
    uint32_t HeldFramesAtStop() const;
    uint32_t BufferFrames() const { return m_bufferFrames; }

    // --- the stream's side
    void Opened(uint32_t bytesPerFrame);
    int64_t Avail();
    int64_t Write(const uint8_t* data, uint32_t frames);
    int Start();
    int Prepare();
    int Stop();
    void Close();

private:
    uint32_t HeldLocked() const { return static_cast<uint32_t>(m_held.size() / m_bytesPerFrame); }
    bool GoneLocked();
    void PlayLocked(uint32_t frames);

    const uint32_t m_bufferFrames;
    mutable std::mutex m_lock;
    uint32_t m_bytesPerFrame = 1;
    std::vector<uint8_t> m_held;
    std::vector<uint8_t> m_written;
    std::vector<uint8_t> m_played;
    std::vector<std::string> m_operations;
    bool m_started = false;
    bool m_gone = false;
    uint64_t m_callsWhileGone = 0;
    uint64_t m_availCalls = 0;
    int m_availError = 0;
    int m_startError = 0;
    int m_writeError = 0;
    uint32_t m_playAtAvail = 0;
    uint32_t m_writeLimit = UINT32_MAX;
    uint32_t m_heldAtStop = UINT32_MAX;
};

// A backend whose one device takes the formats of a table; Open hands out a
// stream on the shared FakeEndpoint.
class FakePcmBackend final : public dravel::IPcmBackend {
public:
    explicit FakePcmBackend(std::vector<dravel::PcmFormat> supported = {}, uint32_t bufferFrames = 16);

    int IsFormatSupported(const std::string& device, const dravel::PcmFormat& format) override;
    std::unique_ptr<dravel::IPcmStream> Open(const std::string& device, const dravel::PcmFormat& format,
                                             uint32_t bufferMicros, uint32_t periodMicros, int* error) override;

    // Every answer of IsFormatSupported and Open is this error (e.g. -EBUSY).
    void FailWith(int error);

    struct OpenRequest {
        std::string device;
        dravel::PcmFormat format;
        uint32_t bufferMicros;
        uint32_t periodMicros;
    };
    std::vector<dravel::PcmFormat> Asked() const;
    std::vector<OpenRequest> Opens() const;
    FakeEndpoint& Endpoint() { return *m_endpoint; }

private:
    mutable std::mutex m_lock;
    std::vector<dravel::PcmFormat> m_supported;
    std::vector<dravel::PcmFormat> m_asked;
    std::vector<OpenRequest> m_opens;
    int m_error = 0;
    std::shared_ptr<FakeEndpoint> m_endpoint;
};

}  // namespace streamtest
