#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/source/TrackInfo.h"

namespace cue {

// The tracks 1 to 100 of a cue sheet as its lines set them up, and the
// ranges they get once the sheet is read: a track ends just before the next
// track's INDEX 00 when it has one (other than 00:00:00), else just before
// its INDEX 01, when that track lies in the same file. Otherwise it plays to
// the file's last sample frame: its end is the end position the file's
// source gives its whole-file track, and its length the rest of the file's
// audio rounded up to whole 1/75 s. Paths are the same file when they are
// equal.
class CueTrackList {
public:
    static constexpr int32_t kMaxTracks = 100;

    // What a FILE line describes, for the tracks after it.
    struct File {
        std::u16string path;
        std::u16string name;  // file name and extension
        int32_t sourceType = 0;
        TrackInfo info;       // the probe's description: format, sizes, length
    };

    // A TRACK line numbered 1 to 100 in the given file. A number named again
    // starts its track afresh.
    void SetUp(int32_t number, const File& file, const std::u16string& performer);
    void SetTitle(int32_t number, const std::u16string& title);
    void SetArtist(int32_t number, const std::u16string& artist);
    void SetIndex00(int32_t number, uint32_t position);
    void SetStart(int32_t number, uint32_t position);

    // Gives every track its end and length. False when the times are out of
    // order (an INDEX 00 after the track's INDEX 01, a track that does not
    // start after the one before it in the same file) or a track starts at or
    // past the end of its file's audio or of its source's end position: no
    // range may wrap or be empty.
    bool Finish();

    // The highest track number set up; 0 when none.
    int32_t Count() const { return m_count; }
    // Track number 1 .. Count(); a number no TRACK line named is an empty
    // record (source type 0).
    const TrackInfo& Track(int32_t number) const { return m_tracks[static_cast<size_t>(number - 1)].info; }

private:
    struct Entry {
        TrackInfo info;
        uint32_t index00 = 0;     // 0 when none
        uint32_t fileLength = 0;  // the file's audio, 1/75 s rounded up
        int32_t fileEnd = 0;      // the end position of the file's source
        bool named = false;
    };
    Entry* At(int32_t number);

    std::array<Entry, kMaxTracks> m_tracks{};
    int32_t m_count = 0;
};

}  // namespace cue
