#pragma once

#include <cstdint>

namespace skin_gen {

// A linear congruential generator: the same seed gives the same sequence on
// every run and every machine, which keeps the generated images identical.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_state(seed) {}

    uint32_t Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state;
    }

    // A value in [-1, 1), from the upper bits (the low bits of an LCG are weak).
    double NextSigned()
    {
        return static_cast<double>(Next() >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t m_state;
};

}  // namespace skin_gen
