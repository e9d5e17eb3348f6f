#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cue/CueTrackList.h"
#include "core/source/MusicData.h"

// The source of a cue sheet (".cue"), which divides WAVE and MP3 files into
// tracks. It only parses: Init reads the sheet and describes each track as a
// TrackInfo of source type SOURCE_WAVE or SOURCE_MP3 whose path is the audio
// file and whose nStart and nEnd select the track's range in it (1/75 s).
// Each referenced file is opened with a WAVE or MP3 source to learn its
// format and length, once per Init however many FILE lines name it: a FILE
// line whose resolved path an earlier one named takes that file's
// description. The sheet itself is never read for audio.
//
// The sheet's text: see DecodeCueText. Keywords are compared without regard
// to case; only the first three tokens of a line are examined.
//
//   REM ..., empty lines, unknown keywords   ignored
//   PERFORMER text     the track's artist; before the first TRACK, every
//                      track's artist unless it has its own
//   TITLE text         the track's title (else "Track nn"); before the first
//                      TRACK ignored
//   FILE name WAVE     the audio file of the tracks after it; ".wav" or
//                      ".mp3" decides its type. A bare name lies in the
//                      sheet's folder, a relative path is taken from there,
//                      an absolute path as it stands
//   TRACK nn AUDIO     sets up track nn (1 to 100) in the current file
//   INDEX 00|01 time   the track's pre-gap start and its start
//
// Refused as broken (MUSICDATA_ERR_BROKEN): a keyword line with the wrong
// tokens, a FILE its source refuses, a TRACK before any FILE, an INDEX other
// than 00 or 01 inside a track, and times that are out of order or past the
// end of their file. The track count is the highest track number set up;
// numbers in between that no TRACK line named are reported as empty records.
class CMusicDataCue : public CMusicData {
public:
    // Makes the source that describes a referenced file of a source type
    // (SOURCE_WAVE or SOURCE_MP3); null when none serves it.
    using ProbeFactory = std::function<std::unique_ptr<CMusicData>(int32_t sourceType)>;

    // Files are described by the WAVE and MP3 sources.
    CMusicDataCue();
    explicit CMusicDataCue(ProbeFactory probeFactory);
    ~CMusicDataCue() override;

    const MusicDataTypeInfo* GetTypeInfo() override;
    int32_t Init(const std::u16string& path) override;
    int32_t GetTrackCount(int32_t* count) override;
    int32_t GetTrackInfo(int32_t index, TrackInfo* out) override;
    // A sheet is never read for audio: these do nothing.
    int32_t SetRange(uint32_t start, uint32_t end) override;
    int32_t Read(uint8_t** data, uint32_t* size) override;
    int32_t ReadAll(uint8_t** data, uint32_t* size) override;

    // After an Init refused over the audio file of a FILE line (named
    // neither ".wav" nor ".mp3", or refused by its source): that file's
    // path as the sheet resolves it. Empty after any other Init.
    const std::u16string& UnreadableFile() const { return m_unreadableFile; }

private:
    // The descriptions of the files named so far in one Init, by resolved path.
    using Described = std::map<std::u16string, TrackInfo>;
    int32_t Parse(const std::vector<std::u16string>& tokens, Described& described);
    int32_t OpenFile(const std::u16string& name, Described& described);

    ProbeFactory m_probeFactory;

    std::u16string m_szFolder;  // the sheet's folder, ending with '/'; empty for a bare name
    std::optional<cue::CueTrackList::File> m_file;  // the current FILE
    std::u16string m_performer;
    int32_t m_nCurrentTrack = 0;
    cue::CueTrackList m_tracks;
    int32_t m_nTrackCount = 0;
    std::u16string m_unreadableFile;
};
