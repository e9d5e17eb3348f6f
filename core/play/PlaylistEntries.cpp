/*
 * Turns a path into play-list entries by opening a source for it and asking that source about each
 * track. The listing functions share EntriesFrom for this. ListFile also keeps the source until it
 * knows whether there are entries, because a refused cue sheet has to be asked which audio file it
 * failed on.
 */
#include "core/play/PlaylistEntries.h"

#include <memory>

#include "core/cdda/MusicDataCDDA.h"
#include "core/cue/MusicDataCue.h"
#include "core/play/SourceForFile.h"
#include "core/source/MusicDataStatus.h"
#include "platform/text/TextConvert.h"

std::u16string DisplayNameOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    // "/a/b.wav" gives "b.wav"; a path that ends in a slash gives an empty name.
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

namespace {

std::unique_ptr<CMusicData> SourceForPath(const std::u16string& path)
{
    if (IsCdDrivePath(path))
        return std::make_unique<CMusicDataCDDA>();
    return CreateSourceForFile(path);
}

std::vector<TrackInfo> EntriesFrom(CMusicData& source, const std::u16string& path, int32_t* status)
{
    std::vector<TrackInfo> entries;
    const int32_t opened = source.Init(path);
    // The status is handed over before the early return, so the caller gets it for a failed open
    // too.
    if (status != nullptr)
        *status = opened;
    if (opened != MUSICDATA_OK)
        return entries;
    const std::u16string displayName = DisplayNameOf(path);
    // If the source leaves the count alone, it stays 0 and nothing is listed.
    int32_t count = 0;
    source.GetTrackCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        TrackInfo track;
        // A track the source cannot describe is left out and the rest are still listed: if the
        // second of three fails, two entries result.
        if (source.GetTrackInfo(i, &track) != MUSICDATA_OK)
            continue;
        TrackInfo entry;
        entry.strPath = track.strPath.empty() ? path : track.strPath;
        entry.strDisplayName = track.strDisplayName.empty() ? displayName : track.strDisplayName;
        CopyTrackDescription(track, entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

std::vector<TrackInfo> PlaylistEntriesFor(const std::u16string& path, int32_t* status)
{
    const std::unique_ptr<CMusicData> source = SourceForPath(path);
    return EntriesFrom(*source, path, status);
}

FileListing ListFile(const std::u16string& path)
{
    FileListing listing;
    const std::unique_ptr<CMusicData> source = SourceForPath(path);
    listing.entries = EntriesFrom(*source, path, &listing.status);
    // One entry is enough for success: no failure is reported even if other tracks were left out.
    if (!listing.entries.empty())
        return listing;
    // A sheet that opened but was refused over its audio file is told by that file.
    if (const auto* sheet = dynamic_cast<const CMusicDataCue*>(source.get());
        sheet != nullptr && !sheet->UnreadableFile().empty()) {
        listing.failure = DiagnoseNamedFileFailure(sheet->UnreadableFile());
        return listing;
    }
    // Names of other types go unsaid, and are not opened to find out why;
    // a folder is told whatever its name.
    if (IsPlayableName(path))
        listing.failure = DiagnoseListingFailure(path);
    else if (IsFolder(path))
        listing.failure = ListingFailure{ListingFailure::Kind::Folder};
    return listing;
}

std::vector<TrackInfo> PlaylistEntriesFor(const std::filesystem::path& file, int32_t* status)
{
    // Made absolute so that the stored path still holds after the current folder changes. The
    // path's narrow string is taken as UTF-8.
    return PlaylistEntriesFor(platform::Utf8ToUtf16(std::filesystem::absolute(file).string()), status);
}
