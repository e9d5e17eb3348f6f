#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/play/ListingFailure.h"
#include "core/source/TrackInfo.h"

// The name a file is listed under: the last part of its path.
std::u16string DisplayNameOf(const std::u16string& path);

// The play-list entries a file stands for, as the player lists it: every
// track of a cue sheet or of an audio CD ("/dev/sr*"), one entry for a WAVE,
// MP3 or plug-in file. Each entry's display name is the file's name, unless
// its track names a file of its own (a cue sheet's tracks name the audio
// file they play). *status (when given) receives the source's answer to the
// open; nothing is listed when it failed.
std::vector<TrackInfo> PlaylistEntriesFor(const std::u16string& path, int32_t* status = nullptr);
// The same for a path taken from the current folder.
std::vector<TrackInfo> PlaylistEntriesFor(const std::filesystem::path& file, int32_t* status = nullptr);

// What listing a file the listener named came to: its entries, or, for a
// name of a type the player plays and for a folder, why it gave none. A cue
// sheet refused over the audio file it names is told by that file. Another
// name gives neither.
struct FileListing {
    std::vector<TrackInfo> entries;
    std::optional<ListingFailure> failure;
    int32_t status = 0;  // the source's answer to the open
};
FileListing ListFile(const std::u16string& path);
