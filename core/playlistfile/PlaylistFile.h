#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/play/ListingFailure.h"
#include "core/source/TrackInfo.h"

// Play-list files (".ppl"): UTF-8 text with a byte-order mark, one entry a
// line ended by CR LF, seven comma-separated fields: the quoted path, the
// source type, the quoted title, the quoted artist, then length, start and
// end as signed 32-bit decimals. Quotes inside a text are doubled.

// The text with every double quote doubled.
std::u16string QuotePlaylistField(std::u16string_view text);

// The line of an entry, without its line end. Line breaks in the title and
// the artist are written as spaces, so that no text can split its entry.
std::u16string FormatPlaylistLine(const TrackInfo& entry);

// The seven fields of a line (without its line end), unquoted; none when the
// line does not give exactly seven.
std::optional<std::vector<std::u16string>> SplitPlaylistLine(std::u16string_view line);

// A decimal integer field: optional white space, optional sign, digits up to
// the first other character (none: 0), held to the 32-bit range.
int32_t ParsePlaylistNumber(std::u16string_view text);

// Writes the whole play list in store order, replacing the file atomically:
// on failure the old file stays as it was. Clears the modified flag when the
// file was written. False when it could not be written; error then holds the
// system's reason.
bool WritePlaylistFile(const std::filesystem::path& path);
bool WritePlaylistFile(const std::filesystem::path& path, std::error_code& error);

// The text of a play-list file: UTF-8 (with or without its byte-order
// mark), or UTF-16 little-endian with its byte-order mark. None when the
// file cannot be read or holds no byte.
std::optional<std::u16string> ReadPlaylistText(const std::filesystem::path& path);

// The entries a play-list file's text names, line by line, as the lines give
// them (not yet checked against their files), and how many lines give none:
// lines without exactly seven fields, with a source type the player does not
// know or without a path. Blank lines count for nothing.
struct PlaylistLines {
    std::vector<TrackInfo> entries;
    int skippedLines = 0;
};
PlaylistLines ParsePlaylistText(std::u16string_view text);

// An entry of a play-list file that was left out: its path and why.
struct DroppedPlaylistEntry {
    std::u16string path;
    ListingFailure why;
    bool operator==(const DroppedPlaylistEntry&) const = default;
};

// Appends, in order, every entry whose file still serves it (see
// CompletePlaylistEntry in PlaylistEntryCheck.h). Each accepted entry goes
// into the store, then to onEntry with its index. Ends by rebuilding the play
// order from position 0 and clearing the modified flag. The entries left
// out, in order.
using PlaylistEntrySink = std::function<void(const TrackInfo& entry, int index)>;
std::vector<DroppedPlaylistEntry> AppendPlaylistEntries(const std::vector<TrackInfo>& entries,
                                                        const PlaylistEntrySink& onEntry);

// What reading a play-list file came to.
struct PlaylistReadResult {
    int skippedLines = 0;                       // lines that give no entry
    std::vector<DroppedPlaylistEntry> dropped;  // entries whose file no longer serves them
};

// Both steps over a text.
PlaylistReadResult AppendPlaylistText(std::u16string_view text, const PlaylistEntrySink& onEntry);

// Both over a file: false, with nothing changed, when the file cannot be read.
bool ReadPlaylistFile(const std::filesystem::path& path, const PlaylistEntrySink& onEntry,
                      PlaylistReadResult* result = nullptr);
