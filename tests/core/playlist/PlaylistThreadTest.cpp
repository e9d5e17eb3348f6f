/*
 * Runs one thread that edits the play list store and one that reads it, and checks that the store
 * stays consistent throughout. Each thread keeps its own CPlaylistMutexRef while it works, and a
 * latch lets both start together. Atomic flags and a round counter tell each thread how far the
 * other has come, so that their work overlaps. The closing checks run after both threads have been
 * joined.
 */
#include <atomic>
#include <latch>
#include <thread>

#include "tests/core/playlist/PlaylistFixture.h"

// The interface thread edits while the play thread reads entries and moves
// the position. Every view the reader gets under the lock is a consistent
// store, and every entry it copies is whole.
TEST_F(PlaylistFixture, EditsAndReadsFromTwoThreads)
{
    Fill(6);
    std::latch start(2);
    std::atomic<bool> editorDone{false};
    std::atomic<bool> readerDone{false};
    std::atomic<int> readerRounds{0};

    std::thread editor([&] {
        CPlaylistMutexRef ref;
        start.arrive_and_wait();
        int nextId = 100;
        // Edit at least a fixed number of rounds, and on until the reader has
        // seen a good number of them.
        for (int round = 0; round < 400 || (readerRounds.load() < 400 && !readerDone.load()); ++round) {
            // Stays right for the whole round, as the reader neither adds nor removes entries.
            const int n = static_cast<int>(ListIds().size());
            switch (round % 7) {
            case 0:
                AddPlaylistEntry(Track(nextId++));
                break;
            case 1:
                // The index runs from -1 to n, so it also falls before the list.
                InsertPlaylistEntry(Track(nextId++), round % (n + 2) - 1);
                break;
            case 2: {
                // The last row, n, is one past the list. With n = 6 and round % 5 = 4 the rows are
                // 4, 5 and 6.
                const int rows[] = {round % 5, round % 5 + 1, n};
                MovePlaylistEntries(rows, 3, round % (n + 1));
                break;
            }
            case 3: {
                // The index may be n, one past the last entry. Removing only above four entries
                // keeps the list from running empty.
                int index = round % (n + 1);
                if (n > 4)
                    RemovePlaylistEntry(&index);
                break;
            }
            case 4:
                ShufflePlayOrder(round % 2, round % (n + 1));
                break;
            case 5:
                ShufflePlayOrderKeepingEntry(round % 3 == 0, GetCurrentEntryIndex());
                break;
            default:
                // Cuts a list that has grown past 12 entries back to 6, so the list stays short
                // however long the loop runs.
                if (n > 12) {
                    int index = 0;
                    while (ListIds().size() > 6)
                        RemovePlaylistEntry(&index);
                }
                break;
            }
        }
        editorDone.store(true);
    });

    std::thread reader([&] {
        CPlaylistMutexRef ref;
        start.arrive_and_wait();
        while (!editorDone.load()) {
            const int entry = GetCurrentEntryIndex();
            TrackInfo copy;
            if (GetPlaylistEntry(entry, copy) == 0) {
                // The title letter follows from the id: 100 % 26 is 22, which is W. A copy mixing
                // two entries would break this match.
                const char16_t letter = static_cast<char16_t>(u'A' + copy.nStart % 26);
                EXPECT_EQ(copy.strTitle, u"track " + std::u16string(1, letter));
            }
            GetNextEntryIndex();
            SetPlayPosition(g_nPlayPosition.load() + 1);
            MarkEntryFailed(entry);
            GetPlaylistSecondsBeforeCurrent();
            if (readerRounds.load() % 16 == 0)
                ClearFailedFlags();
            (void)g_bShuffle.load();
            const auto consistent = StoreIsConsistent();
            EXPECT_TRUE(consistent);
            if (!consistent)
                break;
            readerRounds.fetch_add(1);
        }
        // Also reached when the loop breaks off early; without it the editor would wait for 400
        // reader rounds that never come.
        readerDone.store(true);
    });

    editor.join();
    reader.join();
    EXPECT_GT(readerRounds.load(), 0);
    EXPECT_TRUE(StoreIsConsistent());
}
