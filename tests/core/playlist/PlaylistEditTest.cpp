/*
 * Edits the global playlist store by insert, remove and move, and follows entries by id to see
 * what became of the list and the current entry. The parameterised tests run with shuffle off and
 * again with it on; Prepare builds a known five-entry store, and Check runs one edit and compares
 * the result with the expectation. A last test, run once, sends random and extreme arguments to
 * the store and checks only its invariants. The store outlives a single case, so table rows
 * rebuild it before their edit.
 */
#include <climits>
#include <functional>
#include <random>

#include "tests/core/playlist/PlaylistFixture.h"

// Insert, move and remove keep the current entry current. With shuffle off
// the order is the identity afterwards and the position stands on the
// entry's new row; with shuffle on the order is reshuffled with the current
// entry first. An edit that is refused changes nothing at all.
class PlaylistEdit : public PlaylistFixture, public ::testing::WithParamInterface<int> {
protected:
    int Shuffle() const { return GetParam(); }

    // Five entries, ids 0..4, with entry `current` at the play position.
    void Prepare(int current) const
    {
        // Reset comes first because it also drops the seed provider and turns shuffle off; a seed
        // set before it would be lost. The position is set last, as it refers to the order that
        // the shuffle has just made.
        Reset();
        UseSeed(1);
        Fill(5);
        if (Shuffle())
            ShufflePlayOrder(1, -1);
        ASSERT_GE(SetPlayPositionToEntry(current), 0);
    }

    // Runs `edit` and checks the list and the current entry afterwards.
    void Check(const std::function<void()>& edit, const std::vector<int>& list, int currentId,
               bool refused) const
    {
        const std::vector<int> orderBefore = Order();
        const int positionBefore = g_nPlayPosition.load();
        edit();
        EXPECT_TRUE(StoreIsConsistent());
        EXPECT_EQ(ListIds(), list);
        EXPECT_EQ(CurrentId(), currentId);
        // A refused edit must not even reshuffle: order and position are compared with the copies
        // taken before the edit.
        if (refused) {
            EXPECT_EQ(Order(), orderBefore);
            EXPECT_EQ(g_nPlayPosition.load(), positionBefore);
        } else if (Shuffle()) {
            EXPECT_EQ(g_nPlayPosition.load(), 0);
        } else {
            // With shuffle off, positions and rows are the same numbers. Inserting id 9 at row 1
            // while id 2 is current moves the position from 2 to 3, and row 3 then holds id 2.
            EXPECT_EQ(ListIds()[static_cast<size_t>(g_nPlayPosition.load())], currentId);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(ShuffleOffAndOn, PlaylistEdit, ::testing::Values(0, 1));

TEST_P(PlaylistEdit, InsertKeepsTheCurrentEntry)
{
    const struct {
        int index;
        int current;
        std::vector<int> list;
    } cases[] = {
        {1, 2, {0, 9, 1, 2, 3, 4}},   // before the current entry
        {2, 2, {0, 1, 9, 2, 3, 4}},   // at the current entry
        {3, 2, {0, 1, 2, 9, 3, 4}},   // after it
        {5, 4, {0, 1, 2, 3, 4, 9}},   // the end
        {-5, 0, {9, 0, 1, 2, 3, 4}},  // below 0: the front
        {INT_MIN, 3, {9, 0, 1, 2, 3, 4}},
        {6, 1, {0, 1, 2, 3, 4, 9}},   // past the end: appended
        {INT_MAX, 1, {0, 1, 2, 3, 4, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "insert at " << c.index << ", current " << c.current);
        Prepare(c.current);
        // Id 9 is not among the ids 0 to 4 from Prepare, so the new entry is recognisable in the
        // list. An index out of range is clamped, not refused, hence the return value 0.
        Check([&] { EXPECT_EQ(InsertPlaylistEntry(Track(9), c.index), 0); }, c.list, c.current, false);
    }
}

TEST_P(PlaylistEdit, InsertWithThePositionPastTheEndTakesEntryZeroAsCurrent)
{
    Prepare(0);
    // Stored directly, so that the position lies outside the five entries. Entry 0 then counts as
    // current and must stay so although the insert at row 0 pushes it to row 1.
    g_nPlayPosition.store(7);
    Check([] { InsertPlaylistEntry(Track(9), 0); }, {9, 0, 1, 2, 3, 4}, 0, false);

    Reset();
    // In an empty store the new entry lands in row 0 whatever the index, and becomes current
    // itself. Reset has turned shuffle off, but position 0 satisfies both branches of Check.
    Check([] { InsertPlaylistEntry(Track(9), 3); }, {9}, 9, false);
}

TEST_P(PlaylistEdit, RemoveKeepsTheCurrentEntryOrMovesToItsFollower)
{
    const struct {
        int index;
        int current;
        bool wasCurrent;
        std::vector<int> list;
        // The same id is expected with shuffle on and off, so the follower is the next row of the
        // list, not the next entry of the shuffled order.
        int currentAfter;
    } cases[] = {
        {2, 2, true, {0, 1, 3, 4}, 3},    // the follower becomes current
        {4, 4, true, {0, 1, 2, 3}, 0},    // the last one: position 0
        {0, 0, true, {1, 2, 3, 4}, 1},
        {1, 3, false, {0, 2, 3, 4}, 3},
        {3, 1, false, {0, 1, 2, 4}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "remove " << c.index << ", current " << c.current);
        Prepare(c.current);
        int index = c.index;
        Check([&] { EXPECT_EQ(RemovePlaylistEntry(&index), c.wasCurrent); }, c.list, c.currentAfter, false);
    }
}

TEST_P(PlaylistEdit, RemoveOutsideTheListIsRefused)
{
    for (int index : {-1, 5, 6, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        Prepare(2);
        Check([&] { EXPECT_FALSE(RemovePlaylistEntry(&index)); }, {0, 1, 2, 3, 4}, 2, true);
    }
    Prepare(2);
    Check([] { EXPECT_FALSE(RemovePlaylistEntry(nullptr)); }, {0, 1, 2, 3, 4}, 2, true);

    Reset();
    // With no entries even row 0 is outside the list.
    int index = 0;
    EXPECT_FALSE(RemovePlaylistEntry(&index));
    EXPECT_TRUE(StoreIsConsistent());
}

TEST_P(PlaylistEdit, RemovingEveryEntryLeavesAnEmptyStore)
{
    Prepare(3);
    for (int left = 5; left > 0; --left) {
        // Takes rows 2, 2, 1, 1, 0. Starting with id 3 current, this removes id 2 before it, then
        // id 3 itself (id 4 follows), then id 1, then id 4 as the current last row, and finally id
        // 0.
        int index = left / 2;
        RemovePlaylistEntry(&index);
        ASSERT_TRUE(StoreIsConsistent());
    }
    EXPECT_TRUE(ListIds().empty());
    EXPECT_EQ(g_nPlayPosition.load(), 0);
}

TEST_P(PlaylistEdit, MoveCarriesTheBlockAndKeepsTheCurrentEntry)
{
    const std::vector<int> unchanged = {0, 1, 2, 3, 4};
    const struct {
        std::vector<int> indices;
        // Counted in rows of the list before the move: the block goes in front of the entry that
        // stood there. Moving rows 0 and 4 to 2 leaves id 1 ahead, then 0 and 4, then 2 and 3.
        int insertIndex;
        int current;
        std::vector<int> list;
    } cases[] = {
        {{1, 2}, 5, 2, {0, 3, 4, 1, 2}},    // after the last row; current moves along
        {{1, 2}, 5, 3, {0, 3, 4, 1, 2}},
        {{4}, 0, 2, {4, 0, 1, 2, 3}},
        {{0, 4}, 2, 4, {1, 0, 4, 2, 3}},
        {{0, 4}, 2, 2, {1, 0, 4, 2, 3}},
        {{1, 2}, 2, 0, unchanged},           // into its own block
        {{0, 1, 2, 3, 4}, 0, 3, unchanged},
        {{}, 3, 1, unchanged},               // count 0: nothing moves, the order is rebuilt
        {{2, 2, 1}, 5, 2, {0, 3, 4, 1, 2}},  // repeated and unsorted indices: each once, ascending
        {{4, 3}, 0, 4, {3, 4, 0, 1, 2}},
        {{1, 9, -3}, 0, 1, {1, 0, 2, 3, 4}},  // indices outside the list are dropped
        {{3}, -4, 0, {3, 0, 1, 2, 4}},        // insert index below 0: the front
        {{0}, 99, 0, {1, 2, 3, 4, 0}},        // past the end: appended
        {{0, 1}, INT_MAX, 4, {2, 3, 4, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << testing::PrintToString(c.indices) << " to "
                                        << c.insertIndex << ", current " << c.current);
        Prepare(c.current);
        // Rows that leave the list unchanged still count as accepted, so with shuffle on the
        // current entry must end up at position 0.
        Check([&] {
            EXPECT_EQ(MovePlaylistEntries(c.indices.data(), static_cast<int>(c.indices.size()), c.insertIndex), 0);
        }, c.list, c.current, false);
    }
}

TEST_P(PlaylistEdit, MoveWithoutAValidIndexIsRefused)
{
    const std::vector<int> all = {0, 1, 2, 3, 4};
    // All four lie outside rows 0 to 4. One valid index among them would make the move go ahead
    // with that one alone.
    const int invalid[] = {7, -1, 5, INT_MIN};
    const int valid[] = {1, 2};
    const std::function<void()> edits[] = {
        [&] { MovePlaylistEntries(invalid, 4, 0); },
        [&] { MovePlaylistEntries(valid, -1, 0); },
        [&] { MovePlaylistEntries(valid, INT_MIN, 0); },
        [&] { MovePlaylistEntries(nullptr, 2, 0); },
    };
    for (const auto& edit : edits) {
        Prepare(3);
        Check(edit, all, 3, true);
    }
}

TEST_F(PlaylistFixture, HostileArgumentsNeverBreakTheStore)
{
    // The fixed seed repeats the same steps on each run with the same standard library, so a
    // reported step number can be reached again.
    std::mt19937 random(20240601);
    const auto pick = [&random](int n) {
        const int values[] = {INT_MIN, -2, -1, 0, 1, n - 1, n, n + 1, INT_MAX};
        std::uniform_int_distribution<int> which(0, 9);
        const int choice = which(random);
        // Nine of ten choices are boundary values around the list size n or the limits of int; the
        // tenth is drawn from -3 to n + 3.
        return choice < 9 ? values[choice] : std::uniform_int_distribution<int>(-3, n + 3)(random);
    };
    int nextId = 0;
    for (int step = 0; step < 4000; ++step) {
        const int n = static_cast<int>(ListIds().size());
        TrackInfo out;
        switch (std::uniform_int_distribution<int>(0, 10)(random)) {
        case 0:
            AddPlaylistEntry(Track(nextId++));
            break;
        case 1:
            InsertPlaylistEntry(Track(nextId++), pick(n));
            break;
        case 2: {
            int index = pick(n);
            RemovePlaylistEntry(&index);
            break;
        }
        case 3: {
            int indices[6];
            const int length = std::uniform_int_distribution<int>(0, 6)(random);
            for (int i = 0; i < length; ++i)
                indices[i] = pick(n);
            const int count = std::uniform_int_distribution<int>(0, 5)(random) == 0 ? pick(n) : length;
            // The minimum keeps the count within the filled part of the array: INT_MAX with 4
            // indices becomes 4, while a negative count passes through unchanged.
            MovePlaylistEntries(indices, std::min(count, length), pick(n));
            break;
        }
        case 4:
            ShufflePlayOrder(std::uniform_int_distribution<int>(0, 1)(random), pick(n));
            break;
        case 5:
            ShufflePlayOrderKeepingEntry(std::uniform_int_distribution<int>(0, 1)(random), pick(n));
            break;
        case 6:
            SetPlayPosition(pick(n));
            break;
        case 7:
            GetCurrentEntryIndex();
            GetNextEntryIndex();
            GetPlaylistSecondsBeforeCurrent();
            SetPlayPositionToEntry(pick(n));
            break;
        case 8:
            GetPlaylistEntry(pick(n), out);
            MarkEntryFailed(pick(n));
            break;
        case 9:
            // Clearing is rare, 1 in 31 of these steps, so that the list has time to grow between
            // clears.
            if (std::uniform_int_distribution<int>(0, 30)(random) == 0)
                ClearPlaylist();
            else
                ClearFailedFlags();
            break;
        // Only the value 10 arrives here; three entries at once make up for removals.
        default:
            for (int i = 0; i < 3; ++i)
                AddPlaylistEntry(Track(nextId++));
            break;
        }
        ASSERT_TRUE(StoreIsConsistent()) << "step " << step;
    }
}
