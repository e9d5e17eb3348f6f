/*
 * Checks that the playlist mutex lives exactly as long as references to it exist, and that its
 * holder can re-enter the store while another thread is kept out.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "core/playlist/PlaylistMutex.h"
#include "core/playlist/PlaylistStore.h"

TEST(PlaylistMutex, ExistsFromTheFirstReferenceToTheLast)
{
    EXPECT_FALSE(PlaylistMutexExists());
    EXPECT_EQ(PlaylistMutexRefCount(), 0);
    {
        auto view = std::make_unique<CPlaylistMutexRef>();
        EXPECT_TRUE(PlaylistMutexExists());
        {
            CPlaylistMutexRef frame;
            auto playThread = std::async(std::launch::async, [] {
                CPlaylistMutexRef ref;
                return PlaylistMutexRefCount();
            });
            // View, frame and the thread's own reference, counted before the latter is released.
            EXPECT_EQ(playThread.get(), 3);
            EXPECT_EQ(PlaylistMutexRefCount(), 2);
        }
        view.reset();
        EXPECT_FALSE(PlaylistMutexExists());
        // A new reference after the count fell to zero brings the mutex back.
        CPlaylistMutexRef again;
        EXPECT_TRUE(PlaylistMutexExists());
    }
    EXPECT_FALSE(PlaylistMutexExists());
    EXPECT_EQ(PlaylistMutexRefCount(), 0);
}

TEST(PlaylistMutex, HolderMayCallTheStoreAndOthersWait)
{
    ClearPlaylist();
    PlaylistLock outer;
    // Taken again by the same thread: the operations take it themselves.
    EXPECT_EQ(AddPlaylistEntry(TrackInfo{}), 0);
    EXPECT_EQ(GetCurrentEntryIndex(), 0);
    // Tried from another thread, since the holder itself would be let in again.
    auto other = std::async(std::launch::async, [] { return PlaylistMutex().try_lock(); });
    EXPECT_FALSE(other.get());
    ClearPlaylist();
}
