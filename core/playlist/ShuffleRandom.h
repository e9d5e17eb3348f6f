#pragma once

#include <cstdint>

// The play order's random numbers: a linear congruential generator whose
// sequence for a given seed is fixed, so that a shuffle can be reproduced.
// Each value advances state := state * 214013 + 2531011 (mod 2^32) and is
// bits 16..30 of the new state.
class ShuffleRandom {
public:
    static constexpr int kMaxValue = 32767;

    explicit ShuffleRandom(uint32_t seed) : m_state(seed) {}

    // The next value, 0 .. kMaxValue.
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7fffu);
    }

private:
    uint32_t m_state;
};
