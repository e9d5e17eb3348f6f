#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// A value that one thread writes and others read, under its own lock.
template <typename T>
class GuardedValue {
public:
    T Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void Set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

// The core's copies of the settings it plays by. The view writes them on the
// interface thread; the play thread, the engine and the sources read them.
extern GuardedValue<std::u16string> g_strDeviceName;
extern std::atomic<int32_t> g_nDecodeMode;  // DECODE_MODE_DOP or DECODE_MODE_NATIVE
extern std::atomic<int32_t> g_nRamMode;     // 0 stream, 1 whole tracks in memory
extern std::atomic<int32_t> g_bMp3Gapless;  // 0 or 1
