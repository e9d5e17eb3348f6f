#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/common/WaveFormatEx.h"

namespace cdda {

// One CD-DA sector: 1/75 second of 16-bit stereo audio at 44,100 Hz.
inline constexpr uint32_t kSectorBytes = 2352;
// Read blocks hold one second; each drive request at most 15 sectors.
inline constexpr uint32_t kSectorsPerBlock = 75;
inline constexpr uint32_t kSectorsPerRequest = 15;
// READ TOC answer: a 4-byte header and up to 100 descriptors (99 tracks and
// the lead-out).
inline constexpr size_t kTocBytes = 804;
inline constexpr uint32_t kMaxTracks = 99;
// Read speed the drive is held at, kB/s.
inline constexpr uint16_t kReadSpeedKBps = 1200;
// The same speed as a multiple of single speed (the kernel's unit, 177 kB/s
// each) for the fallback request: 7 x 177 = 1239 kB/s, the nearest.
inline constexpr int kReadSpeedFactor = 7;
// Sectors that cannot be read between the end of the audio session and the
// first track of a following data session (enhanced CD): the session's
// lead-out (6750), the next session's lead-in (4500) and its first track's
// pregap (150), 152 seconds in all. This is the standard layout.
inline constexpr uint32_t kSessionGapSectors = 11400;

inline constexpr WAVEFORMATEX CdAudioFormat()
{
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}

}  // namespace cdda
