#include "core/play/PlaylistEntries.h"

#include <memory>

#include "core/cdda/MusicDataCDDA.h"
#include "core/play/SourceForFile.h"
#include "core/source/MusicDataStatus.h"
#include "platform/text/TextConvert.h"

std::u16string DisplayNameOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::vector<TrackInfo> PlaylistEntriesFor(const std::u16string& path, int32_t* status)
{
    std::unique_ptr<CMusicData> source =
        IsCdDrivePath(path) ? std::make_unique<CMusicDataCDDA>() : CreateSourceForFile(path);
    std::vector<TrackInfo> entries;
    const int32_t opened = source->Init(path);
    if (status != nullptr)
        *status = opened;
    if (opened != MUSICDATA_OK)
        return entries;
    const std::u16string displayName = DisplayNameOf(path);
    int32_t count = 0;
    source->GetTrackCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        TrackInfo track;
        if (source->GetTrackInfo(i, &track) != MUSICDATA_OK)
            continue;
        TrackInfo entry;
        entry.strPath = track.strPath.empty() ? path : track.strPath;
        entry.strDisplayName = track.strDisplayName.empty() ? displayName : track.strDisplayName;
        CopyTrackDescription(track, entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

FileListing ListFile(const std::u16string& path)
{
    FileListing listing;
    listing.entries = PlaylistEntriesFor(path);
    if (listing.entries.empty() && IsPlayableName(path))
        listing.failure = DiagnoseListingFailure(path);
    return listing;
}

std::vector<TrackInfo> PlaylistEntriesFor(const std::filesystem::path& file, int32_t* status)
{
    return PlaylistEntriesFor(platform::Utf8ToUtf16(std::filesystem::absolute(file).string()), status);
}
