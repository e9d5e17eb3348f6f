#pragma once

#include <cstdint>

#include "platform/bytes/ByteOrder.h"

// The 32-bit word of one little-endian sample of SampleBytes bytes: narrower
// samples left-aligned, low bytes zero. 8-bit samples are unsigned, 128
// being zero: (s - 128) << 24, whose top byte is s ^ 0x80.
template <uint32_t SampleBytes>
inline uint32_t SampleWord(const uint8_t* in)
{
    if constexpr (SampleBytes == 4)
        return platform::LoadLE32(in);
    else if constexpr (SampleBytes == 3)
        return platform::LoadLE24(in) << 8;
    else if constexpr (SampleBytes == 2)
        return uint32_t{platform::LoadLE16(in)} << 16;
    else
        return uint32_t{static_cast<uint8_t>(in[0] ^ 0x80u)} << 24;
}
