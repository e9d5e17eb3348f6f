/*
 * Exercises the play list store through the fixture: entries are added, the play order is built
 * over them, and return values are compared with the globals and with Order() and ListIds(). An
 * entry is an index into the list, while a position is an index into the play order, so the two
 * agree only while the order is the list order. Tests that expect a particular shuffled order call
 * UseSeed(1) before they shuffle.
 */
#include <climits>
#include <ctime>

#include "core/playlist/ShuffledOrder.h"
#include "tests/core/playlist/PlaylistFixture.h"

using PlaylistStore = PlaylistFixture;

TEST_F(PlaylistStore, ShuffleRebuildsTheOrderAndReturnsToPositionZero)
{
    const struct {
        int shuffle;
        int first;
        std::vector<int> order;
    } cases[] = {
        {1, 3, {3, 0, 2, 1, 4}},   // seed 1
        {1, 7, {0, 1, 3, 2, 4}},   // past the end: entry 0 first
        {1, -1, {3, 0, 2, 1, 4}},
        {1, -40, {3, 0, 2, 1, 4}},  // below -1 is no first entry
        {0, 3, {0, 1, 2, 3, 4}},
    };
    UseSeed(1);
    Fill(5);
    for (const auto& c : cases) {
        // Leaves position 4 behind, so that the 0 checked below has to come from the shuffle call,
        // also when shuffling is switched off.
        SetPlayPosition(4);
        EXPECT_EQ(ShufflePlayOrder(c.shuffle, c.first), 0);
        EXPECT_EQ(Order(), c.order) << "shuffle " << c.shuffle << ", first " << c.first;
        EXPECT_EQ(g_nPlayPosition.load(), 0);
        EXPECT_EQ(g_bShuffle.load(), c.shuffle);
    }
}

TEST_F(PlaylistStore, ShuffleIsSeededFromTheCalendarTimeByDefault)
{
    // Twelve entries have so many possible orders that a match with one of the few seeds tried
    // below is hardly chance.
    Fill(12);
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    ShufflePlayOrder(1, -1);
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    // The clock may tick between the two readings, so every second from before to after is tried
    // as the seed. Ending on != after + 1 rather than on < keeps the loop right even if the
    // unsigned count wraps.
    bool matched = false;
    for (uint32_t seed = before; seed != after + 1; ++seed)
        matched = matched || Order() == MakeShuffledOrder(12, -1, seed);
    EXPECT_TRUE(matched);
}

TEST_F(PlaylistStore, EmptyListAnswersWithoutTouchingAnything)
{
    g_nPlayPosition.store(0);
    EXPECT_EQ(ShufflePlayOrder(1, 3), 0);
    // The shuffle flag is recorded even though there is no order to build.
    EXPECT_EQ(g_bShuffle.load(), 1);
    EXPECT_TRUE(Order().empty());

    // The 0 returned here names no entry. A caller learns that the list is empty from
    // GetPlaylistEntry, which answers -1 for the same index.
    EXPECT_EQ(GetCurrentEntryIndex(), 0);
    EXPECT_EQ(GetNextEntryIndex(), 0);
    EXPECT_EQ(SetPlayPosition(-1), 0);
    EXPECT_EQ(SetPlayPosition(5), 0);
    EXPECT_EQ(GetPlaylistSecondsBeforeCurrent(), 0u);
    // The start value 42 shows that a failed read leaves the caller's record as it was.
    TrackInfo untouched = Track(42);
    EXPECT_EQ(GetPlaylistEntry(0, untouched), -1);
    EXPECT_EQ(untouched.nStart, 42);
    EXPECT_EQ(MarkEntryFailed(0), -1);
    ClearFailedFlags();
    EXPECT_TRUE(StoreIsConsistent());
}

TEST_F(PlaylistStore, SetPlayPositionWrapsOutsideTheOrder)
{
    Fill(3);
    const struct {
        int pos;
        int stored;
    } cases[] = {{-1, 2}, {-7, 2}, {INT_MIN, 2}, {0, 0}, {2, 2}, {3, 0}, {INT_MAX, 0}};
    // This is no modulo: INT_MAX % 3 would be 1, yet a position past the end goes to 0, and a
    // negative one goes to the last position, 2.
    for (const auto& c : cases) {
        EXPECT_EQ(SetPlayPosition(c.pos), c.stored) << c.pos;
        EXPECT_EQ(GetPlayPosition(), c.stored) << c.pos;
    }
    EXPECT_EQ(PlaylistSize(), 3);
}

TEST_F(PlaylistStore, CurrentAndNextEntryFollowTheOrder)
{
    UseSeed(1);
    Fill(5);
    ShufflePlayOrder(1, -1);  // 3 0 2 1 4
    const struct {
        int position;
        int current;
        int next;
        int storedPosition;
    } cases[] = {
        {0, 3, 0, 0},
        {2, 2, 1, 2},
        {4, 4, 3, 4},        // last position: next is the entry at position 0
        {5, 4, 3, 4},        // past the end: the last position, and it is stored
        {-1, 4, 3, 4},
        {-5, 4, 3, 4},
        {INT_MAX, 4, 3, 4},
    };
    for (const auto& c : cases) {
        // Stored directly, because SetPlayPosition would correct the value before the getters
        // could see it.
        g_nPlayPosition.store(c.position);
        EXPECT_EQ(GetNextEntryIndex(), c.next) << c.position;
        EXPECT_EQ(GetCurrentEntryIndex(), c.current) << c.position;
        EXPECT_EQ(g_nPlayPosition.load(), c.storedPosition) << c.position;
        // Asked again now that the corrected position is stored; the answer must be the same as
        // from the raw position. For 5, both times the position counts as 4, the last, and next is
        // entry 3 at position 0.
        EXPECT_EQ(GetNextEntryIndex(), c.next) << c.position;
    }
}

TEST_F(PlaylistStore, EntriesOutsideTheListMeanEntryZero)
{
    Fill(3);
    for (int entry : {-1, 3, INT_MIN, INT_MAX}) {
        TrackInfo out;
        // The call reports success, since entry 0 is delivered in place of the one asked for.
        EXPECT_EQ(GetPlaylistEntry(entry, out), 0);
        EXPECT_EQ(out.nStart, 0) << entry;
    }

    EXPECT_EQ(MarkEntryFailed(2), 0);
    // Marks entry 0, so entries 2 and 0 are failed afterwards and entry 1 between them is not.
    EXPECT_EQ(MarkEntryFailed(-5), 0);
    TrackInfo out;
    GetPlaylistEntry(2, out);
    EXPECT_EQ(out.bFailed, 1);
    GetPlaylistEntry(0, out);
    EXPECT_EQ(out.bFailed, 1);
    GetPlaylistEntry(1, out);
    EXPECT_EQ(out.bFailed, 0);

    ClearFailedFlags();
    for (int entry = 0; entry < 3; ++entry) {
        GetPlaylistEntry(entry, out);
        EXPECT_EQ(out.bFailed, 0) << entry;
    }
}

TEST_F(PlaylistStore, StoredEntriesStartUnfailed)
{
    TrackInfo failed = Track(0);
    failed.bFailed = 1;
    AddPlaylistEntry(failed);
    // The same record goes in again under a new id, still flagged as failed; inserting it at 0
    // puts id 1 in front of id 0.
    failed.nStart = 1;
    InsertPlaylistEntry(failed, 0);
    TrackInfo out;
    for (int entry = 0; entry < 2; ++entry) {
        GetPlaylistEntry(entry, out);
        EXPECT_EQ(out.bFailed, 0) << entry;
    }
    EXPECT_EQ(ListIds(), (std::vector<int>{1, 0}));
}

TEST_F(PlaylistStore, AddWithShuffleOnAppendsToTheOrder)
{
    UseSeed(1);
    Fill(5);
    ShufflePlayOrder(1, -1);
    // The existing order is kept and the new entry 5 goes last; adding does not shuffle again.
    AddPlaylistEntry(Track(5));
    EXPECT_EQ(Order(), (std::vector<int>{3, 0, 2, 1, 4, 5}));
}

TEST_F(PlaylistStore, SecondsBeforeTheCurrentEntryCountStartedSeconds)
{
    // Lengths count 75 to the second and a started second counts whole, for each entry by itself:
    // 75 gives 1, 76 gives 2 and 150 gives 2.
    AddPlaylistEntry(Track(0, 75));
    AddPlaylistEntry(Track(1, 76));
    AddPlaylistEntry(Track(2, 150));
    AddPlaylistEntry(Track(3, 0xffffffffu));
    AddPlaylistEntry(Track(4, 1));
    const struct {
        int position;
        uint32_t seconds;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 1 + 2},
        {3, 1 + 2 + 2},
        {4, 1 + 2 + 2 + 57266231},  // (2^32 - 1 + 74) / 75 without wrapping
    };
    for (const auto& c : cases) {
        SetPlayPosition(c.position);
        EXPECT_EQ(GetPlaylistSecondsBeforeCurrent(), c.seconds) << c.position;
    }

    // The sum follows the play order, not the list.
    UseSeed(1);
    ShufflePlayOrder(1, -1);  // 3 0 2 1 4
    // Entries 3, 0 and 2 come before position 3, which gives 57266231 + 1 + 2.
    SetPlayPosition(3);
    EXPECT_EQ(GetPlaylistSecondsBeforeCurrent(), 57266231u + 1 + 2);
}

TEST_F(PlaylistStore, ModifiedFlagIsSetByAddAndClearedByClearOnly)
{
    Fill(4);
    EXPECT_EQ(g_bPlaylistModified.load(), 1);
    ClearPlaylist();
    EXPECT_EQ(g_bPlaylistModified.load(), 0);
    EXPECT_EQ(g_nPlayPosition.load(), 0);
    EXPECT_TRUE(ListIds().empty());
    EXPECT_TRUE(Order().empty());

    // Insert, move and remove leave the flag to their callers.
    for (int flag : {0, 1}) {
        ClearPlaylist();
        Fill(4);
        // Fill has just set the flag to 1, so the value under test is stored after it. Running
        // with both 0 and 1 shows a call that sets the flag as well as one that clears it.
        g_bPlaylistModified.store(flag);
        InsertPlaylistEntry(Track(9), 1);
        EXPECT_EQ(g_bPlaylistModified.load(), flag);
        const int rows[] = {0, 2};
        MovePlaylistEntries(rows, 2, 4);
        EXPECT_EQ(g_bPlaylistModified.load(), flag);
        int row = 1;
        RemovePlaylistEntry(&row);
        EXPECT_EQ(g_bPlaylistModified.load(), flag);
        ShufflePlayOrder(1, -1);
        EXPECT_EQ(g_bPlaylistModified.load(), flag);
    }
}

TEST_F(PlaylistStore, ShuffleKeepingEntryLeavesThePlayingEntryCurrent)
{
    UseSeed(1);
    Fill(5);
    const struct {
        int shuffle;
        int entry;
        int position;
        int current;
    } cases[] = {
        {1, 2, 0, 2},    // shuffled with the playing entry first
        {0, 2, 2, 2},    // back to list order on the playing entry's row
        {1, 4, 0, 4},
        {0, 4, 4, 4},
        {1, -1, 0, 3},   // no playing entry: as ShufflePlayOrder(1, -1)
        {0, 9, 0, 0},
        {1, -8, 0, 3},
    };
    for (const auto& c : cases) {
        // Position 3 is expected by none of the cases, so a call that left the position alone
        // would show.
        SetPlayPosition(3);
        EXPECT_EQ(ShufflePlayOrderKeepingEntry(c.shuffle, c.entry), c.position)
            << c.shuffle << " " << c.entry;
        EXPECT_EQ(g_nPlayPosition.load(), c.position);
        EXPECT_EQ(GetCurrentEntryIndex(), c.current);
        EXPECT_EQ(g_bShuffle.load(), c.shuffle);
        EXPECT_TRUE(StoreIsConsistent());
    }
}

TEST_F(PlaylistStore, SetPlayPositionToEntryFindsItsPosition)
{
    UseSeed(1);
    Fill(5);
    ShufflePlayOrder(1, -1);  // 3 0 2 1 4
    // Entry 1 stands at position 3 of the order 3 0 2 1 4.
    EXPECT_EQ(SetPlayPositionToEntry(1), 3);
    EXPECT_EQ(g_nPlayPosition.load(), 3);
    // Here an entry outside the list is refused with -1 and the position stays, unlike
    // GetPlaylistEntry and MarkEntryFailed, which fall back to entry 0.
    for (int entry : {-1, 5, INT_MIN}) {
        EXPECT_EQ(SetPlayPositionToEntry(entry), -1);
        EXPECT_EQ(g_nPlayPosition.load(), 3);
    }
}
