#include <gtest/gtest.h>

#include <vector>

#include "tests/core/play/PlayThreadFixture.h"

namespace {

using namespace playtest;

// Three entries play gaplessly: every frame once and in order, no silence
// between them, one start report per entry and one stop at the end.
TEST_F(PlayThread, ThreeEntriesPlayGaplesslyInOrder)
{
    AddPlaylistEntry(FakeEntry(1, 20000));
    AddPlaylistEntry(FakeEntry(2, 9000, ";block=1000"));
    AddPlaylistEntry(FakeEntry(3, 30001));
    StartPlayer();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(AudioWords(c), Expected({{1, 20000}, {2, 9000}, {3, 30001}}, c)) << c;
    // No silence between the tracks: the audio is one run from its first word.
    const auto bytes = driver->Captured(0);
    size_t first = 0;
    while (first + 4 <= bytes.size() && bytes[first + 3] == 0)
        first += 4;
    for (size_t i = first; i < first + (20000 + 9000 + 30001) * 4; i += 4)
        ASSERT_NE(bytes[i + 3], 0) << "silence inside the stream at word " << (i - first) / 4 << " after track "
                                   << int(bytes[i - 1]) << " frame " << ((bytes[i - 2] & 0x7F) << 16 | bytes[i - 3] << 8 | bytes[i - 4]);

    const auto started = StartedTracks();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].userFlag, 1);
    EXPECT_EQ(started[1].userFlag, 0);
    EXPECT_EQ(started[2].userFlag, 0);
    EXPECT_EQ(started[1].entry, 1);
    EXPECT_EQ(started[2].entry, 2);
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    EXPECT_TRUE(errors.Texts().empty());
}

// Entries that cannot be opened are reported once each and skipped; when
// every entry has failed playback stops.
TEST_F(PlayThread, UnreadableEntriesAreSkippedAndAllFailingStops)
{
    AddPlaylistEntry(FakeEntry(1, 1000, ";fail"));
    AddPlaylistEntry(FakeEntry(2, 5000));
    AddPlaylistEntry(FakeEntry(3, 1000, ";fail"));
    StartPlayer();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(window.WaitUntil([&](const auto&) { return StartedTracks().size() >= 1; }));
    // The first entry fails and the second plays; the third fails when it
    // is read ahead, is reported then and skipped at its turn.
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED, 2));
    ASSERT_TRUE(window.WaitUntil([&](const auto&) { return player->PlayState() == PLAY_STOPPED; }));
    EXPECT_EQ(StartedTracks().size(), 1u);
    EXPECT_EQ(StartedTracks()[0].entry, 1);
    EXPECT_EQ(errors.Texts().size(), 2u);

    // Now every entry fails: each reported once more at most, then a stop.
    {
        PlaylistLock lock;
        for (TrackInfo& t : g_Playlist)
            t.strPath += u";fail";
    }
    ClearFailedFlags();
    const size_t before = errors.Texts().size();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(window.WaitUntil([&](const auto&) { return player->PlayState() == PLAY_STOPPED && errors.Texts().size() >= before + 3; }));
    player->QuitAndJoin();
    EXPECT_EQ(errors.Texts().size(), before + 3);
    EXPECT_EQ(player->PlayState(), PLAY_STOPPED);
}

TEST_F(PlayThread, PauseWhileStoppedDoesNothing)
{
    AddPlaylistEntry(FakeEntry(1, 1000));
    StartPlayer();
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    player->PostThreadMessage(WM_APP_PLAY, 5, 1);  // no such entry
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();
    EXPECT_EQ(window.Count(WM_APP_PLAY_STATE), 0u);
    EXPECT_EQ(player->PlayState(), PLAY_STOPPED);
}

// The busy flag the view sets before Play, Seek, Previous and Next is
// cleared once the command has been handled, whichever way it went; a
// loader's skip for a playback that has ended since leaves it alone.
TEST_F(PlayThread, BusyFlagIsClearedOnceACommandIsHandled)
{
    AddPlaylistEntry(FakeEntry(1, 1000));
    StartPlayer();
    struct Case {
        const char* name;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        int busyAfter;
    };
    const Case cases[] = {
        {"seek while stopped", WM_APP_SEEK, 5, 0, 0},  {"previous before the first", WM_APP_PREV, 1, 0, 0},
        {"next after the last", WM_APP_NEXT, 1, 0, 0}, {"play of no entry", WM_APP_PLAY, 7, 1, 0},
        {"stale skip", WM_APP_NEXT, 0, 12345, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_bBusy = 1;
        player->PostThreadMessage(c.message, c.wParam, c.lParam);
        ASSERT_TRUE(driver->WaitUntil([&] { return player->Settled(); }));
        EXPECT_EQ(player->m_bBusy.load(), c.busyAfter);
        EXPECT_EQ(player->PlayState(), PLAY_STOPPED);
    }
}

// With repeat-title the entry starts again, and nothing of the next entry is
// ever heard.
TEST_F(PlayThread, RepeatTitleNeverPlaysTheNextEntry)
{
    AddPlaylistEntry(FakeEntry(1, 6000));
    AddPlaylistEntry(FakeEntry(2, 6000));
    StartPlayer();
    player->PostThreadMessage(WM_APP_REPEAT, REPEAT_TITLE, 0);
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(window.WaitUntil([&](const auto&) { return StartedTracks().size() >= 3; }));
    player->PostThreadMessage(WM_APP_STOP, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();
    for (const Started& s : StartedTracks())
        EXPECT_EQ(s.entry, 0);
    for (const uint32_t w : AudioWords())
        ASSERT_EQ(w >> 24, 1u);
}

// Seeking while paused stays paused; a seek past the end stops.
TEST_F(PlayThread, SeekWhilePausedStaysPaused)
{
    AddPlaylistEntry(FakeEntry(1, 44100 * 4));
    StartPlayer([](CaptureDriverConfig& c) { c.mode = testsupport::CaptureMode::Step; });
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    // A pause that arrives while the track still loads is dropped: wait
    // until output runs.
    ASSERT_TRUE(driver->WaitUntil([&] { return driver->Running(); }));
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE));
    EXPECT_EQ(player->PlayState(), PLAY_PAUSED);
    player->m_bBusy = 1;
    player->PostThreadMessage(WM_APP_SEEK, 2, 0);
    ASSERT_TRUE(window.WaitUntil([&](const auto&) { return player->m_bBusy == 0; }, std::chrono::milliseconds(0)) ||
                driver->WaitUntil([&] { return player->m_bBusy == 0; }));
    EXPECT_EQ(player->PlayState(), PLAY_PAUSED);
    EXPECT_EQ(engineRunning(), false);
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);  // resume
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE, 2));
    EXPECT_EQ(player->PlayState(), PLAY_PLAYING);
    std::vector<uintptr_t> states;
    for (const auto& p : window.Numbered(WM_APP_PLAY_STATE))
        states.push_back(p.wParam);
    EXPECT_EQ(states, (std::vector<uintptr_t>{0, 1}));

    player->PostThreadMessage(WM_APP_SEEK, 60, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();
    EXPECT_EQ(player->PlayState(), PLAY_STOPPED);
}

// A stop while a track loads into memory ends the load at once.
TEST_F(PlayThread, StopDuringARamModeLoad)
{
    g_nRamMode = 1;
    AddPlaylistEntry(FakeEntry(1, 44100 * 600, ";block=441"));
    StartPlayer();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(window.WaitUntil([](const auto& posts) {
        for (const auto& p : posts)
            if (p.message == WM_APP_LOAD_PROGRESS && p.wParam >= 2)
                return true;
        return false;
    }));
    player->PostThreadMessage(WM_APP_STOP, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();
    EXPECT_EQ(player->PlayState(), PLAY_STOPPED);
    EXPECT_TRUE(AudioWords().empty());
}

// After a shuffle the playing entry is the current one of the new order.
TEST_F(PlayThread, ShuffleKeepsThePlayingEntryCurrent)
{
    for (uint32_t t = 1; t <= 5; ++t)
        AddPlaylistEntry(FakeEntry(t, 44100 * 30));
    StartPlayer([](CaptureDriverConfig& c) { c.mode = testsupport::CaptureMode::Step; });
    player->PostThreadMessage(WM_APP_PLAY, 3, 1);
    ASSERT_TRUE(driver->WaitUntil([&] { return driver->Running(); }));
    player->PostThreadMessage(WM_APP_SHUFFLE, 1, 0);
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE));
    EXPECT_EQ(GetCurrentEntryIndex(), 3);
    player->PostThreadMessage(WM_APP_SHUFFLE, 0, 0);
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE, 2));
    EXPECT_EQ(GetCurrentEntryIndex(), 3);
    EXPECT_EQ(GetPlayPosition(), 3);
    player->QuitAndJoin();
}

}  // namespace
