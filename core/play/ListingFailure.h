#pragma once

#include <string>

// Why a file, or an entry of a play-list file, gave no play-list entry.
struct ListingFailure {
    enum class Kind {
        CannotOpen,    // missing, or the system refused to open it (error tells why)
        Empty,         // a file of no bytes
        NotReadable,   // nothing the player can read: damaged, another format, a pipe, a device
        OutsideRange,  // a play-list entry whose range lies outside what its file holds
        Folder,        // a folder, whose files are not read
        NotWaveOrMp3,  // an audio file a cue sheet names that opens, holds bytes, and its WAVE or MP3 source refuses
    };
    Kind kind = Kind::NotReadable;
    int error = 0;  // the system's error number, for CannotOpen
    // The audio file a cue sheet names, when that file is what failed: kind
    // and error then tell about it. Empty when the failure is the file's own.
    std::u16string namedFile = {};

    bool operator==(const ListingFailure&) const = default;
};

// Tells, from the file itself, why no source could list the path: whether it
// is there and opens at all, is a folder, is empty, or holds nothing the
// player reads. Never waits on a named pipe.
ListingFailure DiagnoseListingFailure(const std::u16string& path);

// Whether the path names a folder (or a link to one). Opens nothing.
bool IsFolder(const std::u16string& path);

// Tells why a cue sheet was refused over the audio file it names: the file
// named neither ".wav" nor ".mp3", or, by the file itself, missing, refused
// by the system, a folder, empty, or not WAVE or MP3 audio. The failure
// carries the file's path.
ListingFailure DiagnoseNamedFileFailure(const std::u16string& namedFile);

// The reason as the listener reads it after the file's name, for example
// "cannot be opened (No such file or directory)" or "empty". For a file a
// cue sheet names, the reason is that file's.
std::u16string ListingFailureText(const ListingFailure& failure);

// What follows the quoted name of the file that could not be listed: ": "
// and the reason, or for a cue sheet refused over the file it names
// ", which names \"<file>\": " and that file's reason.
std::u16string ListingFailureAfterName(const ListingFailure& failure);
