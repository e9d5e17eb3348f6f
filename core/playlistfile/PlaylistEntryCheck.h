#pragma once

#include <optional>

#include "core/play/ListingFailure.h"
#include "core/source/TrackInfo.h"

// Checks an entry read from a play-list file against its file and fills in
// what the file tells (format name and stream format); none when the entry is
// kept, else why it is left out: its file cannot be opened or read, or its
// range lies outside what the file holds.
//
// A decoder plug-in's entry (one track, the whole file) ends where its stream
// ends in the current decode mode: the end a line holds counts frames of the
// decode mode that was set when the entry was listed, which the line does not
// say. Such an end is accepted when the stream holds it in either mode.
std::optional<ListingFailure> CompletePlaylistEntry(TrackInfo& entry);
