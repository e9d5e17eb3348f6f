#pragma once

#include <array>
#include <cstdint>

namespace morrow {

// Byte tables for packing DSD bytes: one reverses the bit order of a byte
// (earliest bit in bit 0 becomes earliest bit in bit 7), the other keeps it.
inline constexpr std::array<uint8_t, 256> kBitReverse = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned b = v;
        b = ((b & 0x55) << 1) | ((b >> 1) & 0x55);
        b = ((b & 0x33) << 2) | ((b >> 2) & 0x33);
        b = ((b & 0x0F) << 4) | ((b >> 4) & 0x0F);
        t[v] = static_cast<uint8_t>(b);
    }
    return t;
}();

inline constexpr std::array<uint8_t, 256> kBitKeep = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = static_cast<uint8_t>(v);
    return t;
}();

}  // namespace morrow
