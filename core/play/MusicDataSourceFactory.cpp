/*
 * Maps a source type to a newly made source, which the caller still has to open with Init.
 */
#include "core/cdda/MusicDataCDDA.h"
#include "core/mp3/MusicDataMP3.h"
#include "core/play/MusicDataSlot.h"
#include "core/plugin/MusicDataPlugin.h"
#include "core/wave/MusicDataWave.h"

std::unique_ptr<CMusicData> CreateMusicDataSource(int32_t sourceType, const std::u16string& path)
{
    switch (sourceType) {
    case SOURCE_CDDA:
        return std::make_unique<CMusicDataCDDA>();
    case SOURCE_WAVE:
        return std::make_unique<CMusicDataWave>();
    case SOURCE_MP3:
        return std::make_unique<CMusicDataMP3>();
    case SOURCE_PLUGIN:
        // The plug-in source alone is given the path when it is made, ahead of Init.
        return std::make_unique<CMusicDataPlugin>(path);
    default:
        return nullptr;
    }
}
