#include "PlaylistEntries.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "MusicDataCDDA.h"
#include "MusicDataCue.h"
#include "MusicDataMP3.h"
#include "MusicDataPlugin.h"
#include "MusicDataStatus.h"
#include "MusicDataWave.h"
#include "text/TextConvert.h"

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::vector<TrackInfo> PlaylistEntriesFor(const std::filesystem::path& file, int32_t* status)
{
    const std::filesystem::path path = std::filesystem::absolute(file);
    const std::u16string wide = platform::Utf8ToUtf16(path.string());
    const std::string ext = Lower(path.extension().string());
    std::vector<TrackInfo> entries;
    auto add = [&](CMusicData& source, int32_t type, bool ownPaths) {
        const int32_t opened = source.Init(wide);
        if (status != nullptr)
            *status = opened;
        if (opened != MUSICDATA_OK)
            return;
        int32_t count = 0;
        source.GetTrackCount(&count);
        for (int32_t i = 0; i < count; ++i) {
            TrackInfo t;
            t.strPath = wide;
            t.strDisplayName = platform::Utf8ToUtf16(path.filename().string());
            if (source.GetTrackInfo(i, &t) != MUSICDATA_OK)
                continue;
            if (!ownPaths)
                t.nSourceType = type;
            entries.push_back(t);
        }
    };
    if (ext == ".cue") {
        CMusicDataCue cue;
        add(cue, 0, true);
    } else if (ext == ".wav") {
        CMusicDataWave wave;
        add(wave, SOURCE_WAVE, false);
    } else if (ext == ".mp3") {
        CMusicDataMP3 mp3;
        add(mp3, SOURCE_MP3, false);
    } else if (path.string().rfind("/dev/sr", 0) == 0) {
        CMusicDataCDDA cd;
        add(cd, SOURCE_CDDA, true);
    } else {
        CMusicDataPlugin plugin(wide);
        add(plugin, SOURCE_PLUGIN, false);
    }
    return entries;
}
