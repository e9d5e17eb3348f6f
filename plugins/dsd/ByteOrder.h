/*
 * Builds unsigned integers byte by byte, so host byte order and pointer alignment don't matter;
 * the caller must supply 2, 4 or 8 readable bytes.
 */
#pragma once

#include <cstdint>

namespace morrow {

inline uint32_t LoadLE32(const uint8_t* p)
{
    // Widening first keeps a top byte of 0x80 or more out of a signed int's sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline uint64_t LoadLE64(const uint8_t* p)
{
    return uint64_t{LoadLE32(p)} | (uint64_t{LoadLE32(p + 4)} << 32);
}

inline uint16_t LoadBE16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t LoadBE32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline uint64_t LoadBE64(const uint8_t* p)
{
    return (uint64_t{LoadBE32(p)} << 32) | uint64_t{LoadBE32(p + 4)};
}

}  // namespace morrow
