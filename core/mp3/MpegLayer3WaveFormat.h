#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/common/WaveFormatEx.h"

// The 30-byte record that describes an MPEG audio stream to a decoder: the
// 18-byte format record followed by the MPEG fields. Little-endian, no
// padding.
#pragma pack(push, 1)
struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    uint16_t wID;
    uint32_t fdwFlags;
    uint16_t nBlockSize;
    uint16_t nFramesPerBlock;
    uint16_t nCodecDelay;
};
#pragma pack(pop)

static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);
static_assert(offsetof(MPEGLAYER3WAVEFORMAT, wfx) == 0);
static_assert(offsetof(MPEGLAYER3WAVEFORMAT, wID) == 18);
static_assert(offsetof(MPEGLAYER3WAVEFORMAT, fdwFlags) == 20);
static_assert(offsetof(MPEGLAYER3WAVEFORMAT, nBlockSize) == 24);
static_assert(offsetof(MPEGLAYER3WAVEFORMAT, nFramesPerBlock) == 26);
static_assert(offsetof(MPEGLAYER3WAVEFORMAT, nCodecDelay) == 28);

inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x55;
// Bytes of the record after its 18-byte head (its cbSize).
inline constexpr uint16_t MPEGLAYER3_WFX_EXTRA_BYTES = 12;
inline constexpr uint16_t MPEGLAYER3_ID_MPEG = 1;
inline constexpr uint32_t MPEGLAYER3_FLAG_PADDING_ON = 1;
inline constexpr uint32_t MPEGLAYER3_FLAG_PADDING_OFF = 2;
