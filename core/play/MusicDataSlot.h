#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/source/MusicData.h"

// Makes the source for a play-list entry's source type and path; null for a
// type no source serves.
using SourceFactory = std::function<std::unique_ptr<CMusicData>(int32_t sourceType, const std::u16string& path)>;

// The sources of the player: audio CD, WAVE, MP3, and decoder plug-ins.
std::unique_ptr<CMusicData> CreateMusicDataSource(int32_t sourceType, const std::u16string& path);

// One open source behind its own lock: every call on the source is made
// while holding it.
struct MusicDataSlot {
    std::mutex lock;
    std::unique_ptr<CMusicData> source;
    WAVEFORMATEX wfx{};
    // The play-list entry it was opened for: its path and range.
    std::u16string path;
    int32_t start = 0;
    int32_t end = 0;
};

// Opens an entry into the slot: a new source of the type, Init on the path
// and the format taken. A source whose Init failed stays until the slot is
// opened again or freed.
int32_t OpenMusicDataSlot(const std::u16string& path, MusicDataSlot& slot, int32_t sourceType,
                          const SourceFactory& factory);
int32_t SetSlotRange(MusicDataSlot& slot, uint32_t start, uint32_t end);
WAVEFORMATEX GetSlotFormat(const MusicDataSlot& slot);
int32_t GetSlotIsDSD(MusicDataSlot& slot, int32_t* dsd);
// The source's streamable flag; 0 when the call fails.
int GetSlotIsStreamable(MusicDataSlot& slot);
