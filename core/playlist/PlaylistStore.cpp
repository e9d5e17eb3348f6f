#include "core/playlist/PlaylistStore.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/playlist/ShuffleSeed.h"
#include "core/playlist/ShuffledOrder.h"

std::vector<TrackInfo> g_Playlist;
std::vector<int> g_PlayOrder;
std::atomic<int32_t> g_nPlayPosition{0};
std::atomic<int32_t> g_bShuffle{0};
std::atomic<int32_t> g_bPlaylistModified{0};

namespace {

// The helpers below expect the caller to hold the play-list lock.

int EntryCount()
{
    return static_cast<int>(g_Playlist.size());
}

int PositionCount()
{
    return static_cast<int>(g_PlayOrder.size());
}

bool IsEntry(int entry)
{
    return entry >= 0 && entry < EntryCount();
}

// The current entry as an edit sees it. A position outside the order is
// taken as position 0 with entry 0 as the current one.
int TakeCurrentEntryForEdit()
{
    const int pos = g_nPlayPosition.load();
    if (pos < 0 || pos >= PositionCount()) {
        g_nPlayPosition.store(0);
        return 0;
    }
    return g_PlayOrder[static_cast<size_t>(pos)];
}

// After an edit: the order rebuilt under the current shuffle state, the
// position on `entry`, the index the formerly current entry has now.
void RebuildOrderKeeping(int entry)
{
    ShufflePlayOrderKeepingEntry(g_bShuffle.load(), entry);
}

TrackInfo FreshEntry(const TrackInfo& entry)
{
    TrackInfo copy = entry;
    copy.bFailed = 0;
    return copy;
}

// The listed entries that exist, each once, ascending.
std::vector<int> SelectedEntries(const int* indices, int count)
{
    std::vector<int> selected(indices, indices + count);
    std::erase_if(selected, [](int index) { return !IsEntry(index); });
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

}  // namespace

void ClearPlaylist()
{
    PlaylistLock lock;
    g_bPlaylistModified.store(0);
    g_nPlayPosition.store(0);
    g_Playlist.clear();
    g_PlayOrder.clear();
}

int AddPlaylistEntry(const TrackInfo& entry)
{
    {
        PlaylistLock lock;
        g_Playlist.push_back(FreshEntry(entry));
        g_PlayOrder.push_back(EntryCount() - 1);
    }
    g_bPlaylistModified.store(1);
    return 0;
}

int InsertPlaylistEntry(const TrackInfo& entry, int index)
{
    // The lock is held across the rebuild, so no reader ever sees an order
    // that does not match the list.
    PlaylistLock lock;
    index = std::clamp(index, 0, EntryCount());
    const int current = TakeCurrentEntryForEdit();
    g_Playlist.insert(g_Playlist.begin() + index, FreshEntry(entry));
    RebuildOrderKeeping(current >= index ? current + 1 : current);
    return 0;
}

int MovePlaylistEntries(const int* indices, int count, int insertIndex)
{
    if (count < 0 || (count > 0 && indices == nullptr))
        return 0;

    PlaylistLock lock;
    const std::vector<int> moved = SelectedEntries(indices, count);
    if (count > 0 && moved.empty())
        return 0;

    const int n = EntryCount();
    insertIndex = std::clamp(insertIndex, 0, n);
    const int current = TakeCurrentEntryForEdit();
    const auto movedBelow = [&moved](int index) {
        return static_cast<int>(std::lower_bound(moved.begin(), moved.end(), index) - moved.begin());
    };
    const int movedCount = static_cast<int>(moved.size());
    // Where the block goes in the list without the moved entries; never past
    // its end, since every row at or after insertIndex that is moved is also
    // a row that is gone.
    const int target = insertIndex - movedBelow(insertIndex);

    if (movedCount > 0) {
        std::vector<TrackInfo> block;
        std::vector<TrackInfo> rest;
        block.reserve(moved.size());
        rest.reserve(g_Playlist.size() - moved.size());
        for (int i = 0; i < n; ++i) {
            auto& entry = g_Playlist[static_cast<size_t>(i)];
            if (std::binary_search(moved.begin(), moved.end(), i))
                block.push_back(std::move(entry));
            else
                rest.push_back(std::move(entry));
        }
        rest.insert(rest.begin() + target, std::make_move_iterator(block.begin()),
                    std::make_move_iterator(block.end()));
        g_Playlist = std::move(rest);
    }

    int kept;
    const auto place = std::lower_bound(moved.begin(), moved.end(), current);
    if (place != moved.end() && *place == current) {
        kept = target + static_cast<int>(place - moved.begin());
    } else {
        kept = current - movedBelow(current);
        if (kept >= target)
            kept += movedCount;
    }
    RebuildOrderKeeping(kept);
    return 0;
}

bool RemovePlaylistEntry(int* index)
{
    if (index == nullptr)
        return false;

    PlaylistLock lock;
    const int removed = *index;
    if (!IsEntry(removed))
        return false;
    const int current = TakeCurrentEntryForEdit();
    g_Playlist.erase(g_Playlist.begin() + removed);
    // When the current entry itself goes, its follower takes its index; after
    // the last entry that index is past the end and the position becomes 0.
    RebuildOrderKeeping(removed < current ? current - 1 : current);
    return removed == current;
}

int ShufflePlayOrder(int shuffle, int first)
{
    PlaylistLock lock;
    g_bShuffle.store(shuffle);
    const int n = EntryCount();
    if (n == 0) {
        g_PlayOrder.clear();
        return 0;
    }
    if (shuffle == 0) {
        g_PlayOrder.resize(static_cast<size_t>(n));
        std::iota(g_PlayOrder.begin(), g_PlayOrder.end(), 0);
    } else {
        g_PlayOrder = MakeShuffledOrder(n, first, NextShuffleSeed());
    }
    g_nPlayPosition.store(0);
    return 0;
}

int ShufflePlayOrderKeepingEntry(int shuffle, int entry)
{
    PlaylistLock lock;
    ShufflePlayOrder(shuffle, entry);
    const int pos = SetPlayPositionToEntry(entry);
    return pos < 0 ? 0 : pos;
}

int GetCurrentEntryIndex()
{
    PlaylistLock lock;
    const int n = PositionCount();
    if (n == 0)
        return 0;
    int pos = g_nPlayPosition.load();
    if (pos < 0 || pos >= n) {
        pos = n - 1;
        g_nPlayPosition.store(pos);
    }
    return g_PlayOrder[static_cast<size_t>(pos)];
}

int PlaylistSize()
{
    PlaylistLock lock;
    return EntryCount();
}

int GetPlayPosition()
{
    PlaylistLock lock;
    return g_nPlayPosition.load();
}

int SetPlayPosition(int pos)
{
    PlaylistLock lock;
    const int n = PositionCount();
    if (n == 0)
        pos = 0;
    else if (pos < 0)
        pos = n - 1;
    else if (pos >= n)
        pos = 0;
    g_nPlayPosition.store(pos);
    return pos;
}

int SetPlayPositionToEntry(int entry)
{
    PlaylistLock lock;
    const auto found = std::find(g_PlayOrder.begin(), g_PlayOrder.end(), entry);
    if (found == g_PlayOrder.end())
        return -1;
    const int pos = static_cast<int>(found - g_PlayOrder.begin());
    g_nPlayPosition.store(pos);
    return pos;
}

int GetNextEntryIndex()
{
    PlaylistLock lock;
    const int n = PositionCount();
    if (n == 0)
        return 0;
    const int64_t next = static_cast<int64_t>(g_nPlayPosition.load()) + 1;
    if (next < 0 || next >= n)
        return g_PlayOrder[0];
    return g_PlayOrder[static_cast<size_t>(next)];
}

int GetPlaylistEntry(int entry, TrackInfo& out)
{
    PlaylistLock lock;
    if (g_Playlist.empty())
        return -1;
    out = g_Playlist[static_cast<size_t>(IsEntry(entry) ? entry : 0)];
    return 0;
}

int MarkEntryFailed(int entry)
{
    PlaylistLock lock;
    if (g_Playlist.empty())
        return -1;
    g_Playlist[static_cast<size_t>(IsEntry(entry) ? entry : 0)].bFailed = 1;
    return 0;
}

void ClearFailedFlags()
{
    PlaylistLock lock;
    for (TrackInfo& entry : g_Playlist)
        entry.bFailed = 0;
}

uint32_t GetPlaylistSecondsBeforeCurrent()
{
    PlaylistLock lock;
    const int end = std::clamp(g_nPlayPosition.load(), 0, PositionCount());
    uint32_t seconds = 0;
    for (int pos = 0; pos < end; ++pos) {
        const int entry = g_PlayOrder[static_cast<size_t>(pos)];
        if (!IsEntry(entry))
            continue;
        // 64-bit so that a length near 2^32 does not wrap to a few seconds.
        const uint64_t length = g_Playlist[static_cast<size_t>(entry)].nLength;
        seconds += static_cast<uint32_t>((length + 74) / 75);
    }
    return seconds;
}
