#pragma once

#include <cstdint>
#include <string>

namespace platform::alsa {

// The core log's lines about one PCM's stream (see platform/log/CoreLog.h):
// "<device>: underrun" when a write or a query finds the buffer run dry, and
// "<device>: write error recovered: <ALSA's words>" once the stream is
// mended after an error.
class PcmEventLog {
public:
    explicit PcmEventLog(std::string device) : m_device(std::move(device)) {}

    // A write or a query answered error (negative); remembered until the
    // stream is mended.
    void ErrorSeen(int64_t error);
    // The stream is mended: the error remembered, if any, was recovered.
    void Recovered();

private:
    std::string m_device;
    int m_pending = 0;
};

}  // namespace platform::alsa
