#pragma once

#include <cstdint>
#include <string>

#include "WaveFormatEx.h"

// Source types of play-list entries.
inline constexpr int32_t SOURCE_CDDA = 1;
inline constexpr int32_t SOURCE_WAVE = 2;
inline constexpr int32_t SOURCE_MP3 = 3;
inline constexpr int32_t SOURCE_PLUGIN = 4;

// One track: what a source reports of it, a play-list entry and a line of a
// play-list file. Lengths count 1/75 second; starts and ends count the
// source's own unit (sample frames for the end of plug-in entries).
struct TrackInfo {
    std::u16string strPath;
    std::u16string strDisplayName;
    int32_t nSourceType = 0;
    std::u16string strFormatName;
    uint32_t nDataSize = 0;
    std::u16string strTitle;
    std::u16string strArtist;
    WAVEFORMATEX wfx{};
    uint32_t nLength = 0;
    int32_t nStart = 0;
    int32_t nEnd = 0;
    int32_t bFailed = 0;
};
