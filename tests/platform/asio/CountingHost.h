#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/asio/AsioDriver.h"
#include "tests/support/MessageRecorder.h"  // kGenerousWait

namespace asiotest {

// A small ASIO host for driver tests: fills every half with a counter that
// runs on across halves, so the stream a driver delivers can be checked
// sample by sample. One host at a time (the callbacks are plain functions).
//
// Channel c's n-th sample (from 0): for the PCM types the low
// AsioSampleBytes(type) bytes of Sample(c, n, type), little-endian; for DSD
// channels the stream's n-th byte is Byte(c, n).
class CountingHost {
public:
    explicit CountingHost(bool takesTimeInfo = true) : m_takesTimeInfo(takesTimeInfo)
    {
        s_current = this;
        m_callbacks = {&BufferSwitch, &SampleRateDidChange, &Message, &BufferSwitchTimeInfo};
    }
    ~CountingHost() { s_current = nullptr; }
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;

    static uint32_t Word(int32_t channel, uint64_t n)
    {
        return (static_cast<uint32_t>(channel + 1) << 24) | static_cast<uint32_t>((n + 1) & 0xFFFFFF);
    }
    static uint8_t Byte(int32_t channel, uint64_t n) { return static_cast<uint8_t>(n + 1 + 0x40 * channel); }
    // Word(c, n) for 32-bit samples. Narrower ones count in steps of 8 with
    // the channel in the low three bits, so that every byte of a sample moves
    // and channels differ in the low byte.
    static uint32_t Sample(int32_t channel, uint64_t n, ASIOSampleType type)
    {
        if (type == ASIOSTInt32LSB)
            return Word(channel, n);
        return static_cast<uint32_t>((n + 1) * 8 + static_cast<uint64_t>(channel & 7));
    }

    ASIOCallbacks* Callbacks() { return &m_callbacks; }

    // Creates buffers for output channels 0..count-1 of the given types and
    // remembers them.
    ASIOError CreateBuffers(platform::asio::IAsioDriver& driver, int32_t count, int32_t size)
    {
        std::vector<ASIOBufferInfo> infos(static_cast<std::size_t>(count));
        std::vector<ASIOSampleType> types;
        for (int32_t c = 0; c < count; ++c) {
            infos[static_cast<std::size_t>(c)] = ASIOBufferInfo{ASIOFalse, c, {nullptr, nullptr}};
            ASIOChannelInfo info{};
            info.channel = c;
            info.isInput = ASIOFalse;
            driver.getChannelInfo(&info);
            types.push_back(info.type);
        }
        const ASIOError result = driver.createBuffers(infos.data(), count, size, &m_callbacks);
        std::lock_guard lock(m_mutex);
        m_infos = infos;
        m_types = types;
        m_size = size;
        return result;
    }

    // Halves after the first fillSwitches get silence (zero words, DSD
    // bytes 0x69).
    void SetFillLimit(uint64_t fillSwitches)
    {
        std::lock_guard lock(m_mutex);
        m_fillLimit = fillSwitches;
    }
    // Runs inside every switch after the half is filled, with the switch's
    // number from 1.
    void SetOnSwitch(std::function<void(uint64_t)> onSwitch)
    {
        std::lock_guard lock(m_mutex);
        m_onSwitch = std::move(onSwitch);
    }

    uint64_t Switches() const
    {
        std::lock_guard lock(m_mutex);
        return m_switches;
    }
    bool WaitForSwitches(uint64_t n) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, testsupport::kGenerousWait, [&] { return m_switches >= n; });
    }
    std::vector<int32_t> Indices() const
    {
        std::lock_guard lock(m_mutex);
        return m_indices;
    }
    // Sample positions passed with the time info (none for plain switches).
    std::vector<uint64_t> Positions() const
    {
        std::lock_guard lock(m_mutex);
        return m_positions;
    }
    int DeviceRemovedMessages() const
    {
        std::lock_guard lock(m_mutex);
        return m_removed;
    }
    // The text the last device-removed message carried ("" for none).
    std::string DeviceRemovedText() const
    {
        std::lock_guard lock(m_mutex);
        return m_removedText;
    }
    bool WaitForDeviceRemoved() const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, testsupport::kGenerousWait, [&] { return m_removed > 0; });
    }

    // The bytes channel c of type t delivers over samples [0, samples).
    static std::vector<uint8_t> Expected(int32_t channel, ASIOSampleType type, uint64_t samples)
    {
        std::vector<uint8_t> bytes;
        if (const uint32_t width = AsioSampleBytes(type); width != 0) {
            for (uint64_t n = 0; n < samples; ++n) {
                const uint32_t w = Sample(channel, n, type);
                for (uint32_t k = 0; k < width; ++k)
                    bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
            }
        } else {
            for (uint64_t n = 0; n < samples / 8; ++n)
                bytes.push_back(Byte(channel, n));
        }
        return bytes;
    }

private:
    static void BufferSwitch(int32_t index, ASIOBool) { s_current->Switch(index, nullptr); }
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool)
    {
        s_current->Switch(index, time);
        return nullptr;
    }
    static void SampleRateDidChange(ASIOSampleRate) {}
    static int32_t Message(int32_t selector, int32_t value, void* message, double*)
    {
        CountingHost& host = *s_current;
        switch (selector) {
        case kAsioSelectorSupported:
            return (value == kAsioSupportsTimeInfo || value == kAsioEngineVersion) ? 1 : 0;
        case kAsioEngineVersion:
            return 2;
        case kAsioSupportsTimeInfo:
            return host.m_takesTimeInfo ? 1 : 0;
        case kSelectorDeviceRemoved: {
            std::lock_guard lock(host.m_mutex);
            ++host.m_removed;
            host.m_removedText = message != nullptr ? static_cast<const char*>(message) : "";
            host.m_changed.notify_all();
            return 1;
        }
        default:
            return 0;
        }
    }

    void Switch(int32_t index, const ASIOTime* time)
    {
        std::function<void(uint64_t)> onSwitch;
        uint64_t number = 0;
        {
            std::lock_guard lock(m_mutex);
            if (time != nullptr) {
                EXPECT_TRUE(m_takesTimeInfo) << "time info sent to a host that does not take it";
                m_positions.push_back(AsioToUInt64(time->timeInfo.samplePosition.hi, time->timeInfo.samplePosition.lo));
            }
            m_indices.push_back(index);
            Fill(index, m_switches >= m_fillLimit);
            number = ++m_switches;
            onSwitch = m_onSwitch;
        }
        if (onSwitch)
            onSwitch(number);
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    void Fill(int32_t index, bool silent)
    {
        for (std::size_t i = 0; i < m_infos.size(); ++i) {
            auto* half = static_cast<uint8_t*>(m_infos[i].buffers[index]);
            const int32_t channel = m_infos[i].channelNum;
            if (half == nullptr)
                continue;
            const uint32_t width = AsioSampleBytes(m_types[i]);
            if (silent) {
                std::memset(half, width != 0 ? 0x00 : 0x69,
                            width != 0 ? std::size_t{width} * static_cast<std::size_t>(m_size) : static_cast<std::size_t>(m_size / 8));
                continue;
            }
            if (width != 0) {
                for (int32_t s = 0; s < m_size; ++s) {
                    const uint32_t w = Sample(channel, m_samples + static_cast<uint64_t>(s), m_types[i]);
                    for (uint32_t k = 0; k < width; ++k)
                        half[std::size_t{width} * static_cast<std::size_t>(s) + k] = static_cast<uint8_t>(w >> (8 * k));
                }
            } else {
                for (int32_t b = 0; b < m_size / 8; ++b)
                    half[b] = Byte(channel, m_samples / 8 + static_cast<uint64_t>(b));
            }
        }
        if (!silent)
            m_samples += static_cast<uint64_t>(m_size);
    }

    static inline CountingHost* s_current = nullptr;

    const bool m_takesTimeInfo;
    ASIOCallbacks m_callbacks{};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ASIOBufferInfo> m_infos;
    std::vector<ASIOSampleType> m_types;
    int32_t m_size = 0;
    uint64_t m_samples = 0;  // per channel, filled so far
    uint64_t m_fillLimit = UINT64_MAX;
    uint64_t m_switches = 0;
    std::vector<int32_t> m_indices;
    std::vector<uint64_t> m_positions;
    int m_removed = 0;
    std::string m_removedText;
    std::function<void(uint64_t)> m_onSwitch;
};

}  // namespace asiotest
