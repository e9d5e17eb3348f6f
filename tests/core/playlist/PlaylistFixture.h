#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/playlist/PlaylistStore.h"
#include "core/playlist/ShuffleSeed.h"

// A store emptied before and after each test, with entries that carry an id
// (in nStart and in the title) so that tests can follow them through edits.
class PlaylistFixture : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        SetShuffleSeedProvider(nullptr);
        ClearPlaylist();
        g_bShuffle.store(0);
    }

    static TrackInfo Track(int id, uint32_t length = 0)
    {
        TrackInfo track;
        track.nSourceType = SOURCE_WAVE;
        track.nStart = id;
        track.nLength = length;
        track.strTitle = u"track " + std::u16string(1, static_cast<char16_t>(u'A' + id % 26));
        return track;
    }

    // Entries with ids 0 .. count-1; identity order, position 0, shuffle off.
    static void Fill(int count)
    {
        for (int id = 0; id < count; ++id)
            AddPlaylistEntry(Track(id));
    }

    static void UseSeed(uint32_t seed)
    {
        SetShuffleSeedProvider([seed] { return seed; });
    }

    static std::vector<int> ListIds()
    {
        PlaylistLock lock;
        std::vector<int> ids;
        for (const TrackInfo& entry : g_Playlist)
            ids.push_back(entry.nStart);
        return ids;
    }

    static std::vector<int> Order()
    {
        PlaylistLock lock;
        return g_PlayOrder;
    }

    // Id of the entry at the play position.
    static int CurrentId()
    {
        TrackInfo entry;
        EXPECT_EQ(GetPlaylistEntry(GetCurrentEntryIndex(), entry), 0);
        return entry.nStart;
    }

    static std::vector<int> Identity(int count)
    {
        std::vector<int> order;
        for (int i = 0; i < count; ++i)
            order.push_back(i);
        return order;
    }

    // The order is a permutation of the entries (the identity with shuffle
    // off) and the position lies inside it.
    static ::testing::AssertionResult StoreIsConsistent()
    {
        PlaylistLock lock;
        const int n = static_cast<int>(g_Playlist.size());
        if (static_cast<int>(g_PlayOrder.size()) != n)
            return ::testing::AssertionFailure() << "order has " << g_PlayOrder.size() << " of " << n;
        std::vector<int> seen(static_cast<size_t>(n), 0);
        for (int entry : g_PlayOrder) {
            if (entry < 0 || entry >= n || seen[static_cast<size_t>(entry)]++)
                return ::testing::AssertionFailure() << "order is no permutation";
        }
        if (g_bShuffle.load() == 0 && g_PlayOrder != Identity(n))
            return ::testing::AssertionFailure() << "order is not the identity with shuffle off";
        const int pos = g_nPlayPosition.load();
        if (n > 0 ? (pos < 0 || pos >= n) : pos != 0)
            return ::testing::AssertionFailure() << "position " << pos << " of " << n;
        return ::testing::AssertionSuccess();
    }
};
