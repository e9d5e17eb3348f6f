#pragma once

#include <string>

// Why a file, or an entry of a play-list file, gave no play-list entry.
struct ListingFailure {
    enum class Kind {
        CannotOpen,    // missing, or the system refused to open it (error tells why)
        Empty,         // a file of no bytes
        NotReadable,   // nothing the player can read: damaged, another format, a folder, a pipe, a device
        OutsideRange,  // a play-list entry whose range lies outside what its file holds
    };
    Kind kind = Kind::NotReadable;
    int error = 0;  // the system's error number, for CannotOpen

    bool operator==(const ListingFailure&) const = default;
};

// Tells, from the file itself, why no source could list the path: whether it
// is there and opens at all, is empty, or holds nothing the player reads.
// Never waits on a named pipe.
ListingFailure DiagnoseListingFailure(const std::u16string& path);

// The reason as the listener reads it after the file's name, for example
// "cannot be opened (No such file or directory)" or "empty".
std::u16string ListingFailureText(const ListingFailure& failure);
