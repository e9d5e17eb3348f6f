#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/output/LoaderBlock.h"
#include "core/source/MusicData.h"

// Makes the source for a play-list entry's source type and path; null for a
// type no source serves.
using SourceFactory = std::function<std::unique_ptr<CMusicData>(int32_t sourceType, const std::u16string& path)>;

// The sources of the player: audio CD, WAVE, MP3, and decoder plug-ins.
std::unique_ptr<CMusicData> CreateMusicDataSource(int32_t sourceType, const std::u16string& path);

// One open source of the play thread behind its own lock: every call on the
// source holds it, so that the play thread and the slot's loader may call
// at the same time.
class MusicDataSlot {
public:
    // The play-list entry the slot was opened for: its path and range. Set
    // by the play thread before a loader reads the slot.
    struct OpenedFor {
        std::u16string path;
        int32_t start = 0;
        int32_t end = 0;
    };

    // What a read gave: its status, and the block it delivered (owned), if any.
    struct ReadResult {
        int32_t status;
        LoaderBlock block;
    };

    // Opens an entry into the slot: a new source of the type, Init on the
    // path and the format taken. A source whose Init failed stays until the
    // slot is opened again or freed.
    int32_t Open(const std::u16string& path, int32_t sourceType, const SourceFactory& factory);
    int32_t SetRange(uint32_t start, uint32_t end);
    // The format taken when the slot was opened.
    WAVEFORMATEX Format() const { return m_wfx; }
    // The source's DSD flag; 0 when it gives none.
    int32_t DsdFlag();
    // The source's streamable flag; 0 when the call fails.
    int Streamable();
    // The bytes of audio of the source's track; 0 when not known.
    uint64_t DataSize();
    // The next block of audio (MUSICDATA_ERR_SEQUENCE without a source). Every
    // source allocates its blocks from the page allocator.
    ReadResult Read();

    const OpenedFor& Entry() const { return m_entry; }
    void SetEntry(OpenedFor entry) { m_entry = std::move(entry); }
    // Whether a play-list entry stands for what the slot was opened for.
    bool IsOpenFor(const TrackInfo& info) const
    {
        return info.strPath == m_entry.path && info.nStart == m_entry.start && info.nEnd == m_entry.end;
    }

private:
    std::mutex m_lock;
    std::unique_ptr<CMusicData> m_source;
    WAVEFORMATEX m_wfx{};
    OpenedFor m_entry;
};
