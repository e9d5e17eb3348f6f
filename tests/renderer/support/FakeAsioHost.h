#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/asio/AsioTypes.h"
#include "renderer/driver/DriverState.h"

namespace streamtest {

// A host on the driver's callbacks: each bufferSwitch records the call and
// what GetSamplePosition would answer, fills every channel buffer of the half
// with 32-bit words SampleWord(switch number, channel, frame) and, when it
// answers, sets the OutputReady event as the OutputReady export does. Each
// asioMessage is recorded with the text it carried and whether the
// buffer-switch thread was running when it came, and answered 1. One host at
// a time.
class FakeAsioHost {
public:
    struct Switch {
        int32_t half;
        double position;
        uint64_t stampNanos;
        std::thread::id thread;
    };

    explicit FakeAsioHost(dravel::CDriverState& state);
    ~FakeAsioHost();

    static uint32_t SampleWord(uint32_t switchNumber, uint32_t channel, uint32_t frame)
    {
        return (switchNumber << 16) | (channel << 12) | frame;
    }

    // A DoP word as the host writes it in DoP mode: the marker on top, the
    // switch number and the frame (low bytes) as the DSD bytes, byte 0 zero.
    static uint32_t DopWord(uint8_t marker, uint32_t switchNumber, uint32_t frame)
    {
        return (uint32_t{marker} << 24) | ((switchNumber & 0xFF) << 16) | ((frame & 0xFF) << 8);
    }

    ASIOCallbacks* Callbacks() { return &m_callbacks; }
    // From now on every channel gets DopWord words whose markers go on
    // alternating, channel by channel, across switches and primes.
    void SetDopWords(bool dop);
    // Fills both halves, half 0 first, as a host does before it starts the
    // driver: DoP idle words with the markers going on (DoP mode), or zeros.
    void Prime();
    void SetAnswers(bool answers);
    // bufferSwitch number n (1-based) waits inside until Release.
    void HoldInsideSwitch(size_t n);
    // The next asioMessage waits inside, recorded, until the next Release.
    void HoldInsideMessage();
    void Release();
    bool IsInsideSwitch() const;
    bool IsInsideMessage() const;
    // The asioMessage calls that have returned (or are about to).
    size_t MessagesAnswered() const;
    // Called inside every asioMessage, after it is recorded and outside the
    // host's lock: the host acts on the message through the exports.
    void OnMessage(std::function<void(int32_t selector)> act);

    struct Message {
        int32_t selector;
        bool switchesRunning;
        std::string text;  // empty when it carried none
    };

    std::vector<Switch> Switches() const;
    std::vector<Message> Messages() const;
    std::vector<int32_t> MessageSelectors() const;

private:
    static void BufferSwitch(int32_t half, ASIOBool directProcess);
    static int32_t AsioMessage(int32_t selector, int32_t value, void* message, double* opt);
    void OnBufferSwitch(int32_t half);
    // The next marker of a channel, its phase moving on.
    uint8_t NextMarker(uint32_t channel);

    static FakeAsioHost* s_current;
    dravel::CDriverState& m_state;
    ASIOCallbacks m_callbacks{};
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    std::vector<Switch> m_switches;
    std::vector<Message> m_messages;
    bool m_answers = true;
    bool m_dop = false;
    std::vector<uint64_t> m_dopPhase;
    size_t m_holdAt = 0;
    bool m_inside = false;
    bool m_holdMessage = false;
    bool m_insideMessage = false;
    size_t m_answered = 0;
    bool m_release = false;
    std::function<void(int32_t)> m_act;
};

}  // namespace streamtest
