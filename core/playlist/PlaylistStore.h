#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/playlist/PlaylistMutex.h"
#include "core/source/TrackInfo.h"

// The play list shared by the interface thread and the play thread.
//
// "Entry" is an index into g_Playlist, "position" an index into g_PlayOrder;
// n is the number of entries. Whenever the play-list lock is free,
// g_PlayOrder holds each entry index 0 .. n-1 exactly once, in list order
// while shuffle is off.
//
// g_Playlist and g_PlayOrder are read and changed only under the play-list
// lock (PlaylistLock). The play position is also changed under it; it is an
// atomic so that a stray read never tears. g_bShuffle and
// g_bPlaylistModified are single words read and written without the lock.
extern std::vector<TrackInfo> g_Playlist;
extern std::vector<int> g_PlayOrder;
extern std::atomic<int32_t> g_nPlayPosition;
extern std::atomic<int32_t> g_bShuffle;            // non-zero while shuffle is on
extern std::atomic<int32_t> g_bPlaylistModified;   // 1 after an edit not yet saved

// Empties the list and the order; position 0, not modified.
void ClearPlaylist();

// Appends a copy of `entry` (bFailed 0) and its index to the end of the order,
// then marks the list modified. The order is not reshuffled. Returns 0.
int AddPlaylistEntry(const TrackInfo& entry);

// Inserts a copy of `entry` (bFailed 0) before entry `index`; an index below 0
// inserts at the front, n or more appends. The order is rebuilt and the
// current entry stays current. The modified flag is left to the caller.
// Returns 0.
int InsertPlaylistEntry(const TrackInfo& entry, int index);

// Moves the listed entries as one block before entry `insertIndex` (counted
// in the list before the move; below 0 the front, n or more the end), in
// ascending order of their former index. Indices outside the list and
// repeated ones are ignored; a negative count, or a positive one with no
// valid index, changes nothing. A count of 0 moves nothing but rebuilds the
// order. The current entry stays current. The modified flag is left to the
// caller. Returns 0.
int MovePlaylistEntries(const int* indices, int count, int insertIndex);

// Removes entry *index. Returns true when it was the current entry; the
// position then stands on the entry that followed it, or on position 0 when
// it was the last one in the list. An index outside the list (or a null
// pointer) removes nothing and returns false. The modified flag is left to
// the caller.
bool RemovePlaylistEntry(int* index);

// Sets g_bShuffle and rebuilds the order: the identity when `shuffle` is 0,
// else a new shuffle with `first` at position 0 (-1 or below: none; n or more:
// entry 0). The position becomes 0. An empty list only takes the flag.
// Returns 0.
int ShufflePlayOrder(int shuffle, int first);

// ShufflePlayOrder(shuffle, entry), then the position moves to `entry`: with
// shuffle on it is position 0, with shuffle off the entry's own row. The play
// thread uses it on a shuffle change while an entry plays, so that the
// current entry remains the one that plays. Returns the new position (0 when
// `entry` is not in the list).
int ShufflePlayOrderKeepingEntry(int shuffle, int entry);

// The entry at the play position; a position outside the order is first set
// to the last position. An empty list answers 0.
int GetCurrentEntryIndex();

// Number of entries.
int PlaylistSize();

// The play position as stored (not corrected).
int GetPlayPosition();

// Sets the play position: below 0 becomes n-1, n or more becomes 0 (an empty
// list always 0). Returns the stored position.
int SetPlayPosition(int pos);

// Sets the play position to the first position whose entry is `entry`.
// Returns that position, or -1 (position unchanged) when no position holds it.
int SetPlayPositionToEntry(int entry);

// The entry at the position after the current one, or at position 0 after the
// last one. An empty list answers 0.
int GetNextEntryIndex();

// Copies entry `entry` (outside the list: entry 0) into `out`. Returns 0, or
// -1 with `out` untouched when the list is empty.
int GetPlaylistEntry(int entry, TrackInfo& out);

// Marks entry `entry` (outside the list: entry 0) failed. Returns 0, or -1
// when the list is empty.
int MarkEntryFailed(int entry);

// Clears the failed mark of every entry.
void ClearFailedFlags();

// Whole seconds of the order before the play position: the sum of
// (nLength + 74) / 75 over positions 0 .. position-1.
uint32_t GetPlaylistSecondsBeforeCurrent();
