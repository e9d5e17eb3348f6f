#pragma once

#include <cstdint>
#include <string>

#include "plugins/common/WaveFormatEx.h"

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

// Copies what a source describes of a track: everything but the path and
// display name, which are the caller's, and the failure mark, which a
// source never touches.
inline void CopyTrackDescription(const TrackInfo& from, TrackInfo& to)
{
    to.nSourceType = from.nSourceType;
    to.strFormatName = from.strFormatName;
    to.nDataSize = from.nDataSize;
    to.strTitle = from.strTitle;
    to.strArtist = from.strArtist;
    to.wfx = from.wfx;
    to.nLength = from.nLength;
    to.nStart = from.nStart;
    to.nEnd = from.nEnd;
}
