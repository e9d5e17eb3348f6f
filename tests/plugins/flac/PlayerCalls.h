#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/common/PlayerPluginIF.h"

namespace flactest {

// What the player learns when it opens a file, in its order of calls:
// FreeData, SetDecodeMode, OpenFile, GetTags, GetFileType, GetWaveFormat,
// GetTotalSamples, GetTotalBytes.
struct OpenResult {
    int32_t status = 0;  // OpenFile's status when not 0, else GetTotalBytes's
    int32_t tagsStatus = 0;
    std::string title;
    std::string artist;
    int32_t titleEncoding = -1;
    int32_t artistEncoding = -1;
    std::u16string fileType;
    WAVEFORMATEX format{};
    int32_t totalSamples = -1;
    int32_t totalBytes = -1;
};

OpenResult PlayerOpen(CPlayerPluginIF& plugin, const std::filesystem::path& path);

// The blocks the player reads from a start frame to the end: GetSampleUnit,
// SetReadRange of at most 10240 frames, ReadData, then the copy and FreeData,
// advancing by the frames delivered. Stops at the first failure or at a
// block of no frames.
struct ReadResult {
    int32_t status = 0;          // the failing ReadData's status, or 0
    int32_t freeStatus = 0;      // the first FreeData status that was not 0
    std::vector<uint8_t> pcm;    // every delivered byte in order
    std::vector<int64_t> frames; // frames of each block
};

ReadResult PlayerReadAll(CPlayerPluginIF& plugin, int32_t first, int32_t total, uint32_t blockAlign);

}  // namespace flactest
