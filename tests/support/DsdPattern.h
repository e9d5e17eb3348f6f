#pragma once

#include <cstdint>

namespace testsupport {

// A byte pattern for DSD fixtures that tells channel and position apart: the
// byte of a channel at a byte index of its stream, as the file stores it.
inline uint8_t DsdPatternByte(uint32_t channel, uint64_t index)
{
    const uint64_t v = index * 131 + channel * 67 + (index >> 8) * 29 + (index >> 16) * 13;
    return static_cast<uint8_t>(v ^ (v >> 8));
}

inline uint8_t ReverseBits(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            r |= static_cast<uint8_t>(0x80u >> i);
    return r;
}

}  // namespace testsupport
