/*
 * Opens a file or CD drive path as a music source and turns its tracks into playlist entries.
 */
#include "PlaylistEntries.h"

#include <memory>
#include <string>

#include "MusicDataCDDA.h"
#include "MusicDataStatus.h"
#include "SourceForFile.h"
#include "text/TextConvert.h"

std::vector<TrackInfo> PlaylistEntriesFor(const std::filesystem::path& file, int32_t* status)
{
    const std::filesystem::path path = std::filesystem::absolute(file);
    const std::u16string wide = platform::Utf8ToUtf16(path.string());
    std::unique_ptr<CMusicData> source =
        IsCdDrivePath(wide) ? std::make_unique<CMusicDataCDDA>() : CreateSourceForFile(wide);
    std::vector<TrackInfo> entries;
    const int32_t opened = source->Init(wide);
    // Stored before the early return, so a caller can tell a failed open from a source that gave
    // no entries.
    if (status != nullptr)
        *status = opened;
    if (opened != MUSICDATA_OK)
        return entries;
    int32_t count = 0;
    source->GetTrackCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        // Path and display name are filled in before the source sees the entry. A track whose info
        // fails is skipped, so an entry's position may differ from its track index.
        TrackInfo t;
        t.strPath = wide;
        t.strDisplayName = platform::Utf8ToUtf16(path.filename().string());
        if (source->GetTrackInfo(i, &t) != MUSICDATA_OK)
            continue;
        entries.push_back(t);
    }
    return entries;
}
