#pragma once

#include <cstddef>
#include <cstdint>

namespace mp3 {

// The trimming of near-silence at the edges of decoded MP3 audio, which the
// encoder's delay and padding (and the silent Xing/Info frame) add around the
// music. The block is taken as 4-byte units of two signed 16-bit little-endian
// samples; a unit is silent when the magnitudes of both lie below
// kSilenceLevel. At least one unit is always kept.
//
// The level is 32 of 32768, about -60 dBFS: exact digital silence and the
// low-level noise that the decoded encoder delay and padding hold fall below
// it, while anything a listener could hear lies above it.
inline constexpr int kSilenceLevel = 32;

// Bytes of silent units at the start that the leading trim drops.
size_t LeadingSilenceBytes(const uint8_t* block, size_t size);

// Bytes of silent units at the end that the trailing trim drops.
size_t TrailingSilenceBytes(const uint8_t* block, size_t size);

}  // namespace mp3
