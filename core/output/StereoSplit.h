#pragma once

#include <cstdint>

// Stereo frames split into the two channels' 32-bit words (little-endian),
// each sample left-aligned in its word with the low bytes zero: the feeder's
// common case, done a vector at a time where the machine has vectors. The
// outputs may not overlap the input or each other; no alignment is needed.

// 32-bit samples: the words as they are.
void SplitStereo32(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames);
// 24-bit samples: s << 8.
void SplitStereo24(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames);
// 16-bit samples: s << 16.
void SplitStereo16(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames);
// 8-bit samples, unsigned with 128 as zero: (s - 128) << 24.
void SplitStereo8(uint8_t* left, uint8_t* right, const uint8_t* in, uint32_t frames);
