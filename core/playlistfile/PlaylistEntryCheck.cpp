#include "core/playlistfile/PlaylistEntryCheck.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "core/globals/CoreSettings.h"
#include "core/play/MusicDataSlot.h"
#include "core/plugin/MusicDataPlugin.h"
#include "core/source/MusicDataStatus.h"
#include "plugins/common/PlayerPluginIF.h"

namespace {

// The frames of a DSD file's stream in the decode mode other than the
// current one; none when the stream is no DSD or does not open so.
std::optional<int32_t> FramesInTheOtherDecodeMode(CMusicData& source, const std::u16string& path)
{
    int32_t dsd = 0;
    if (source.IsDSD(&dsd) != MUSICDATA_OK || dsd != 1)
        return std::nullopt;
    const int32_t other = g_nDecodeMode.load() == DECODE_MODE_NATIVE ? DECODE_MODE_DOP : DECODE_MODE_NATIVE;
    CMusicDataPlugin inOtherMode(path, other);
    TrackInfo stream;
    if (inOtherMode.Init(path) != MUSICDATA_OK || inOtherMode.GetTrackInfo(0, &stream) != MUSICDATA_OK)
        return std::nullopt;
    return stream.nEnd;
}

// A plug-in entry starts (in 1/75 second) within the stream and ends (in
// frames) no later than the stream does in the decode mode it was counted in.
bool PluginEntryFits(const TrackInfo& entry, const TrackInfo& stream, CMusicData& source)
{
    if (entry.nStart < 0 || static_cast<uint32_t>(entry.nStart) > stream.nLength || entry.nEnd < 0)
        return false;
    if (entry.nEnd <= stream.nEnd)
        return true;
    const std::optional<int32_t> otherEnd = FramesInTheOtherDecodeMode(source, entry.strPath);
    return otherEnd && entry.nEnd <= *otherEnd;
}

}  // namespace

std::optional<ListingFailure> CompletePlaylistEntry(TrackInfo& entry)
{
    std::unique_ptr<CMusicData> source = CreateMusicDataSource(entry.nSourceType, entry.strPath);
    if (!source)
        return ListingFailure{ListingFailure::Kind::NotReadable};
    if (source->Init(entry.strPath) != MUSICDATA_OK)
        return DiagnoseListingFailure(entry.strPath);
    int32_t count = 0;
    if (source->GetTrackCount(&count) != MUSICDATA_OK || count <= 0)
        return ListingFailure{ListingFailure::Kind::NotReadable};
    int64_t first = INT64_MAX;
    int64_t last = INT64_MIN;
    TrackInfo stream;
    for (int32_t t = 0; t < count; ++t) {
        TrackInfo track;
        if (source->GetTrackInfo(t, &track) != MUSICDATA_OK)
            return ListingFailure{ListingFailure::Kind::NotReadable};
        if (t == 0)
            stream = track;
        first = std::min<int64_t>(first, track.nStart);
        last = std::max<int64_t>(last, track.nEnd);
    }
    if (entry.nSourceType == SOURCE_PLUGIN) {
        if (!PluginEntryFits(entry, stream, *source))
            return ListingFailure{ListingFailure::Kind::OutsideRange};
        // The plug-in source reads its stream to its end whatever the entry
        // says; the entry says so in the current mode's frames.
        entry.nEnd = stream.nEnd;
    } else if (entry.nStart < first || entry.nStart > entry.nEnd || entry.nEnd > last) {
        return ListingFailure{ListingFailure::Kind::OutsideRange};
    }
    entry.strFormatName = stream.strFormatName;
    entry.wfx = stream.wfx;
    return std::nullopt;
}
