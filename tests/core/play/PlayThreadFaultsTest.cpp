// The play thread when commands, track ends, loader skips and read failures
// meet: what belongs to a playback that has ended is dropped, failed entries
// are reported once, and seeks and resumes follow the entry that plays.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/source/AudioErrorText.h"
#include "tests/core/play/HeardAudio.h"
#include "tests/core/play/PlayThreadFixture.h"

namespace {

using namespace playtest;
using Starts = std::vector<std::pair<int, int>>;  // (entry, user flag)

class PlayThreadFaults : public PlayThread {
protected:
    void StartStepping()
    {
        StartPlayer([](CaptureDriverConfig& c) { c.mode = testsupport::CaptureMode::Step; });
    }

    // From the next start of output on, the driver runs in lockstep.
    void SwitchToLockstep()
    {
        driver->Configure([](CaptureDriverConfig& c) { c.mode = testsupport::CaptureMode::Lockstep; });
    }

    // Step mode: buffer switches on this thread, one at a time, until done()
    // holds (a few thousand at most: every half is kept).
    bool StepUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 5000 && !done(); ++i)
            if (driver->Step(1) != 1)
                return false;
        return done();
    }

    // Data of the playing stream is queued in the engine.
    bool EngineHasData()
    {
        return driver->WaitUntil([&] {
            CAsioOutputEngine* engine = g_pEngine.load();
            return driver->Running() && engine != nullptr && engine->QueuedBuffers(engine->CurrentSlot()) > 0;
        });
    }

    // Nothing plays, nothing waits to be handled and no loader reads.
    bool StoppedAndSettled()
    {
        return driver->WaitUntil([&] { return player->PlayState() == PLAY_STOPPED && player->Settled(); });
    }

    size_t HostPosts(uint32_t message)
    {
        size_t n = 0;
        for (const platform::Message& m : player->Posts())
            n += m.message == message ? 1 : 0;
        return n;
    }

    Starts StartedEntries()
    {
        Starts starts;
        for (const Started& s : StartedTracks())
            starts.emplace_back(s.entry, s.userFlag);
        return starts;
    }

    void ExpectHeard(const std::vector<Heard>& stretches)
    {
        for (uint32_t channel = 0; channel < 2; ++channel)
            EXPECT_TRUE(HeardInOrder(AudioWords(static_cast<int>(channel)), stretches, channel));
    }
};

// --- A command handled after the engine went on into the queued entry -------

// Entry i plays track i + 1.
constexpr std::array<uint32_t, 5> kListFrames{88200, 88200, 4000, 4000, 4000};

struct CommandAtEndCase {
    const char* name;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    Starts starts;
    std::vector<uintptr_t> trackEnds;
    std::vector<Heard> heard;
};

void PrintTo(const CommandAtEndCase& c, std::ostream* os) { *os << c.name; }

const CommandAtEndCase kCommandAtEndCases[] = {
    // The listener picks entry 3 as entry 0 ends: entry 3 plays and then 4;
    // the track end of entry 0 moves nothing on.
    {"PlayAnotherEntry", WM_APP_PLAY, 3, 1, {{0, 1}, {3, 1}, {4, 0}}, {0, 0, 1},
     {{1, 88200, true}, {2, 88200, false}, {4, 4000, true}, {5, 4000, true}}},
    // A seek as entry 0 ends is in entry 0, which the listener still sees:
    // from 1 s to its end, then entry 1 once and the rest.
    {"Seek", WM_APP_SEEK, 1, 0, {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {0, 0, 0, 0, 0, 1},
     {{1, 88200, true},
      {2, 88200, false},
      {1, 88200, true, 44100},
      {2, 88200, true},
      {3, 4000, true},
      {4, 4000, true},
      {5, 4000, true}}},
};

class CommandAtTrackEnd : public PlayThreadFaults, public ::testing::WithParamInterface<CommandAtEndCase> {};

TEST_P(CommandAtTrackEnd, TheStaleTrackEndIsDropped)
{
    const CommandAtEndCase& c = GetParam();
    for (size_t i = 0; i < kListFrames.size(); ++i)
        AddPlaylistEntry(FakeEntry(static_cast<uint32_t>(i) + 1, kListFrames[i]));
    StartStepping();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    // Entry 0 is queued whole in the engine and entry 1 behind it.
    ASSERT_TRUE(driver->WaitUntil([&] {
        CAsioOutputEngine* engine = g_pEngine.load();
        return driver->Running() && engine != nullptr && engine->QueuedBuffers(1) > 0;
    }));
    {
        // The play thread waits for the play-list lock (the edit notice takes
        // it first) with the command queued behind it, while the engine plays
        // to the end of entry 0 and on into entry 1.
        PlaylistLock lock;
        player->PostThreadMessage(WM_APP_PLAYLIST_CHANGED, 0, 0);
        player->PostThreadMessage(c.message, c.wParam, c.lParam);
        ASSERT_TRUE(StepUntil([&] { return !player->TrackEnds().empty(); }));
        SwitchToLockstep();
    }
    EXPECT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();

    EXPECT_EQ(StartedEntries(), c.starts);
    EXPECT_EQ(player->TrackEnds(), c.trackEnds);
    ExpectHeard(c.heard);
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    EXPECT_TRUE(errors.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandAtTrackEnd, ::testing::ValuesIn(kCommandAtEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A read error while paused, under the listener's command -----------------

struct LoaderSkipCase {
    const char* name;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    Starts starts;
    std::vector<Heard> heard;
};

void PrintTo(const LoaderSkipCase& c, std::ostream* os) { *os << c.name; }

const LoaderSkipCase kLoaderSkipCases[] = {
    // Stopped stays stopped.
    {"Stop", WM_APP_STOP, 1, 0, {{0, 1}}, {}},
    // The picked entry plays whole, and then the one after it.
    {"PlayAnotherEntry", WM_APP_PLAY, 2, 1, {{0, 1}, {2, 1}, {3, 0}}, {{3, 4000, true}, {4, 4000, true}}},
};

class ReadErrorWhilePaused : public PlayThreadFaults, public ::testing::WithParamInterface<LoaderSkipCase> {};

// The error ends the entry where it is, and is reported; it skips nothing:
// what the listener asked for meanwhile happens, and only that.
TEST_P(ReadErrorWhilePaused, LeavesTheListenersCommandInCharge)
{
    const LoaderSkipCase& c = GetParam();
    // Entry 0 fails to read its fourth block, which waits in the hold first.
    AddPlaylistEntry(FakeEntry(1, 20000, ";block=1000;hold=3;error=3"));
    for (uint32_t t = 2; t <= 4; ++t)
        AddPlaylistEntry(FakeEntry(t, 4000));
    ReadHold hold;
    StartStepping();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(driver->WaitUntil([&] { return driver->Running(); }));
    // Paused, output waits without end while the loader reads on.
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE));
    ASSERT_TRUE(driver->WaitUntil([&] { return hold.Waiting() == 1; }));
    {
        // The listener's command is queued before the loader meets the error.
        PlaylistLock lock;
        player->PostThreadMessage(WM_APP_PLAYLIST_CHANGED, 0, 0);
        player->PostThreadMessage(c.message, c.wParam, c.lParam);
        hold.Release();
        ASSERT_TRUE(driver->WaitUntil([&] { return errors.Texts().size() == 1; }));
        SwitchToLockstep();
    }
    EXPECT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    EXPECT_TRUE(StoppedAndSettled());
    player->QuitAndJoin();

    EXPECT_EQ(StartedEntries(), c.starts);
    ExpectHeard(c.heard);
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    EXPECT_EQ(HostPosts(WM_APP_NEXT), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReadErrorWhilePaused, ::testing::ValuesIn(kLoaderSkipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- An edit of the list under the playing entry -----------------------------

// An entry is inserted before the playing one. A seek to 0 s then restarts
// the playing entry at its own start, not at the inserted entry's, and Play
// of it while paused resumes where it was: the audio goes on without a break
// and no new start is reported.
TEST_F(PlayThreadFaults, SeekAndResumeFollowThePlayingEntryThroughAnEdit)
{
    // The playing entry is seconds 1 to 3 of track 2; the inserted one
    // seconds 2 to 4 of track 1.
    TrackInfo playing = FakeEntry(2, 44100 * 3);
    playing.nStart = 75;
    TrackInfo inserted = FakeEntry(1, 44100 * 4);
    inserted.nStart = 150;
    AddPlaylistEntry(playing);
    StartStepping();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    // Play is handled (and clears the busy flag) and the whole entry loaded.
    ASSERT_TRUE(driver->WaitUntil([&] { return driver->Running() && player->Settled(); }));

    InsertPlaylistEntry(inserted, 0);
    player->PostThreadMessage(WM_APP_PLAYLIST_CHANGED, 0, 0);
    player->m_bBusy = 1;
    player->PostThreadMessage(WM_APP_SEEK, 0, 0);
    ASSERT_TRUE(driver->WaitUntil([&] { return player->m_bBusy == 0; }));
    ASSERT_TRUE(EngineHasData());
    ASSERT_EQ(driver->Step(4), 4);

    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE));
    ASSERT_EQ(GetCurrentEntryIndex(), 1);
    player->PostThreadMessage(WM_APP_PLAY, 1, 1);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE, 2));
    EXPECT_EQ(player->PlayState(), PLAY_PLAYING);
    ASSERT_EQ(driver->Step(4), 4);
    player->PostThreadMessage(WM_APP_STOP, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();

    std::vector<uintptr_t> states;
    for (const auto& p : window.Numbered(WM_APP_PLAY_STATE))
        states.push_back(p.wParam);
    EXPECT_EQ(states, (std::vector<uintptr_t>{0, 1}));
    EXPECT_EQ(StartedEntries(), (Starts{{0, 1}}));
    // Eight halves of 512 frames from second 1 of track 2.
    ExpectHeard({{2, 44100 + 8 * 512, true, 44100}});
}

// --- Entries that fail -------------------------------------------------------

struct FailedEntriesCase {
    const char* name;
    std::vector<TrackInfo> entries;
    int repeat;
    // Starts after which the test stops play; 0: play stops by itself.
    size_t startLimit;
    Starts starts;
    std::vector<Heard> heard;
    // (status, index in entries) of each error reported, in order.
    std::vector<std::pair<int32_t, int>> errors;
};

void PrintTo(const FailedEntriesCase& c, std::ostream* os) { *os << c.name; }

const FailedEntriesCase kFailedEntriesCases[] = {
    // An entry that reads nothing at all is reported once and skipped.
    {"FirstReadFails",
     {FakeEntry(1, 4000, ";error=0"), FakeEntry(2, 4000), FakeEntry(3, 4000)},
     REPEAT_OFF,
     0,
     {{0, 1}, {1, 0}, {2, 0}},
     {{2, 4000, true}, {3, 4000, true}},
     {{MUSICDATA_ERR_READ, 0}}},
    // Repeating a list that reads nothing at all ends once every entry failed.
    {"EveryFirstReadFailsRepeatingAll",
     {FakeEntry(1, 4000, ";error=0"), FakeEntry(2, 4000, ";error=0"), FakeEntry(3, 4000, ";error=0")},
     REPEAT_PLAYLIST,
     0,
     {{0, 1}, {1, 0}, {2, 0}},
     {},
     {{MUSICDATA_ERR_READ, 0}, {MUSICDATA_ERR_READ, 1}, {MUSICDATA_ERR_READ, 2}}},
    // The failed entry is found when it is read ahead, and not opened again
    // on the next lap.
    {"OpenFailsRepeatingAll",
     {FakeEntry(1, 4000), FakeEntry(2, 4000, ";fail"), FakeEntry(3, 4000)},
     REPEAT_PLAYLIST,
     5,
     {{0, 1}, {2, 0}, {0, 0}, {2, 0}, {0, 0}},
     {{1, 4000, true}, {3, 4000, true}, {1, 4000, true}, {3, 4000, true}, {1, 4000, false}},
     {{MUSICDATA_ERR_OPEN, 1}}},
    // A read that fails part-way ends the entry there: what came before it
    // plays, the error is reported, and the next entry follows without a gap.
    {"ReadFailsPartWay",
     {FakeEntry(1, 20000, ";block=1000;error=3"), FakeEntry(2, 4000)},
     REPEAT_OFF,
     0,
     {{0, 1}, {1, 0}},
     {{1, 3000, false}, {2, 4000, true}},
     {{MUSICDATA_ERR_READ, 0}}},
    // A read ahead that gives nothing marks nothing: the entry is read again
    // at its own turn, where the failure is reported and marks it.
    {"FirstReadFailsRepeatingAll",
     {FakeEntry(1, 4000), FakeEntry(2, 4000, ";error=0"), FakeEntry(3, 4000)},
     REPEAT_PLAYLIST,
     5,
     {{0, 1}, {1, 0}, {2, 0}, {0, 0}, {2, 0}},
     {{1, 4000, true}, {3, 4000, true}, {1, 4000, true}},
     {{MUSICDATA_ERR_READ, 1}}},
};

class FailedEntries : public PlayThreadFaults, public ::testing::WithParamInterface<FailedEntriesCase> {};

TEST_P(FailedEntries, AreReportedOnceAndSkipped)
{
    const FailedEntriesCase& c = GetParam();
    for (const TrackInfo& e : c.entries)
        AddPlaylistEntry(e);
    StartPlayer();
    const size_t limit = c.startLimit == 0 ? std::numeric_limits<size_t>::max() : c.startLimit;
    // No half goes out after the last start the row looks at.
    driver->SetGate([this, limit] { return StartedTracks().size() < limit && EngineAhead(); });
    player->PostThreadMessage(WM_APP_REPEAT, static_cast<uintptr_t>(c.repeat), 0);
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    if (c.startLimit != 0) {
        ASSERT_TRUE(window.WaitUntil([&](const auto&) { return StartedTracks().size() >= limit; }));
        player->PostThreadMessage(WM_APP_STOP, 1, 0);
    }
    EXPECT_TRUE(StoppedAndSettled());
    player->QuitAndJoin();

    EXPECT_EQ(StartedEntries(), c.starts);
    ExpectHeard(c.heard);
    std::vector<std::u16string> expectedErrors;
    for (const auto& [status, index] : c.errors)
        expectedErrors.push_back(GetAudioErrorText(status, c.entries[static_cast<size_t>(index)].strPath));
    EXPECT_EQ(errors.Texts(), expectedErrors);
}

INSTANTIATE_TEST_SUITE_P(Lists, FailedEntries, ::testing::ValuesIn(kFailedEntriesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The next entry cannot be opened when it is read ahead, and can at its turn
// (a disc spinning up, a file being copied): it plays, after a restart, and
// nothing is reported or marked.
TEST_F(PlayThreadFaults, AReadAheadThatFailsToOpenIsTriedAgainAtItsTurn)
{
    for (uint32_t t = 1; t <= 3; ++t)
        AddPlaylistEntry(FakeEntry(t, 4000));
    const PassingOpenFailure failure(2, 1);
    StartPlayer();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    EXPECT_TRUE(StoppedAndSettled());
    player->QuitAndJoin();

    EXPECT_EQ(failure.Failed(), 1);
    EXPECT_EQ(StartedEntries(), (Starts{{0, 1}, {1, 0}, {2, 0}}));
    ExpectHeard({{1, 4000, true}, {2, 4000, true}, {3, 4000, true}});
    EXPECT_TRUE(errors.Texts().empty());
    TrackInfo info;
    ASSERT_EQ(GetPlaylistEntry(1, info), 0);
    EXPECT_EQ(info.bFailed, 0);
}

// --- Leaving the thread and seeking before the start -------------------------

// Quitting while a track loads into memory ends the load: the play thread
// stops while the loader still waits in its read.
TEST_F(PlayThreadFaults, QuitDuringARamModeLoadDoesNotWaitForTheTrack)
{
    g_nRamMode = 1;
    AddPlaylistEntry(FakeEntry(1, 44100 * 10, ";block=4410;hold=5"));
    ReadHold hold;
    StartPlayer();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(driver->WaitUntil([&] { return hold.Waiting() == 1; }));
    ASSERT_EQ(player->PlayState(), PLAY_PLAYING);

    auto quitting = std::async(std::launch::async, [&] { player->QuitAndJoin(); });
    const bool stoppedWhileHeld = driver->WaitUntil([&] { return player->PlayState() == PLAY_STOPPED; });
    hold.Release();
    EXPECT_EQ(quitting.wait_for(testsupport::kGenerousWait), std::future_status::ready);
    EXPECT_TRUE(stoppedWhileHeld) << "the play thread waited for the whole track to load";
    EXPECT_TRUE(AudioWords().empty());
}

// A seek to a negative second count starts the entry again from its start,
// and the position reported is never negative.
TEST_F(PlayThreadFaults, NegativeSeekStartsTheEntryAgain)
{
    AddPlaylistEntry(FakeEntry(1, 44100 * 3));
    StartStepping();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(EngineHasData());
    ASSERT_EQ(driver->Step(8), 8);
    // Play is handled (and clears the busy flag) and the whole entry loaded.
    ASSERT_TRUE(driver->WaitUntil([&] { return player->Settled(); }));
    for (const int seconds : {-5, INT_MIN}) {
        player->m_bBusy = 1;
        player->PostThreadMessage(WM_APP_SEEK, static_cast<uintptr_t>(static_cast<intptr_t>(seconds)), 0);
        ASSERT_TRUE(driver->WaitUntil([&] { return player->m_bBusy == 0; })) << seconds;
        EXPECT_EQ(g_pEngine.load()->PlayedSamples(), 0) << seconds;
        ASSERT_TRUE(EngineHasData()) << seconds;
        ASSERT_EQ(driver->Step(8), 8);
    }
    player->PostThreadMessage(WM_APP_STOP, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    player->QuitAndJoin();

    const auto positions = window.Numbered(WM_APP_POSITION);
    EXPECT_GE(positions.size(), 2u);  // one for each seek at least
    for (const auto& p : positions)
        EXPECT_EQ(static_cast<intptr_t>(p.wParam), 0);
    ExpectHeard({{1, 8 * 512, true}, {1, 8 * 512, true}, {1, 8 * 512, true}});
}

// --- Output that cannot start or resume --------------------------------------

struct StartFailureCase {
    const char* name;
    std::function<void(CaptureDriverConfig&)> driver;
    Starts starts;
    std::vector<Heard> heard;
    std::vector<std::u16string> errors;
    // Track ends and stops the play thread was posted, in order.
    std::vector<uint32_t> posts;
    bool secondEntryFailed;  // marked, and skipped from then on
};

void PrintTo(const StartFailureCase& c, std::ostream* os) { *os << c.name; }

const StartFailureCase kStartFailureCases[] = {
    // A rate the device refuses fails that entry: it is reported and marked,
    // and the list goes on with the next one.
    {"RateRefused",
     [](CaptureDriverConfig& c) { c.rates = {44100.0}; },
     {{0, 1}, {1, 0}, {2, 0}},
     {{1, 4000, true}, {3, 4000, true}},
     {u"Playback device does not support source media format (device = Capture Zarn / PCM / 48000 [Hz])"},
     {WM_APP_TRACK_END, WM_APP_TRACK_END, WM_APP_TRACK_END},
     true},
    // A device that cannot be set up stops playback; the entry is not to blame.
    {"DeviceUnusable",
     [](CaptureDriverConfig& c) { c.createBuffersError = ASE_NoMemory; },
     {{0, 1}},
     {},
     {u"Playback device is not available (device = Capture Zarn)"},
     {WM_APP_STOP},
     false},
    // A driver that does not start stops playback the same way.
    {"DriverDoesNotStart",
     [](CaptureDriverConfig& c) { c.startError = ASE_HWMalfunction; },
     {{0, 1}},
     {},
     {u"Failed to start ASIO playback.  (0xfffffc19)"},
     {WM_APP_STOP},
     false},
};

class StartFailure : public PlayThreadFaults, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailure, EndsTheEntryOrThePlayback)
{
    const StartFailureCase& c = GetParam();
    AddPlaylistEntry(FakeEntry(1, 4000));
    AddPlaylistEntry(FakeEntry(2, 4000, ";rate=48000"));
    AddPlaylistEntry(FakeEntry(3, 4000));
    StartPlayer(c.driver);
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    EXPECT_TRUE(StoppedAndSettled());
    player->QuitAndJoin();

    EXPECT_EQ(StartedEntries(), c.starts);
    ExpectHeard(c.heard);
    EXPECT_EQ(errors.Texts(), c.errors);
    std::vector<uint32_t> posts;
    for (const platform::Message& m : player->Posts())
        posts.push_back(m.message);
    EXPECT_EQ(posts, c.posts);
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    TrackInfo info;
    ASSERT_EQ(GetPlaylistEntry(1, info), 0);
    EXPECT_EQ(info.bFailed != 0, c.secondEntryFailed);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StartFailure, ::testing::ValuesIn(kStartFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A driver that does not start again when paused output resumes stops
// playback once: the state says paused, then stopped.
TEST_F(PlayThreadFaults, DriverThatDoesNotResumeStopsPlaybackOnce)
{
    AddPlaylistEntry(FakeEntry(1, 44100 * 4));
    StartStepping();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(EngineHasData());
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE));
    driver->Configure([](CaptureDriverConfig& c) { c.startError = ASE_HWMalfunction; });
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    EXPECT_TRUE(StoppedAndSettled());
    player->QuitAndJoin();

    std::vector<uintptr_t> states;
    for (const auto& p : window.Numbered(WM_APP_PLAY_STATE))
        states.push_back(p.wParam);
    EXPECT_EQ(states, (std::vector<uintptr_t>{0, 0}));
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    EXPECT_EQ(HostPosts(WM_APP_STOP), 1u);
    EXPECT_EQ(errors.Texts(), (std::vector<std::u16string>{u"Failed to start ASIO playback.  (0xfffffc19)"}));
    EXPECT_FALSE(engineRunning());
}

// The device goes away while a seek waits for its loader, paused: output
// cannot start again, the unusable device is reported once and playback
// stops; nothing tries to resume output that did not start.
TEST_F(PlayThreadFaults, DeviceGoneDuringAPausedSeekStopsPlaybackOnce)
{
    g_nRamMode = 1;
    // 177 reads load the entry whole; the first read after the seek waits.
    AddPlaylistEntry(FakeEntry(1, 44100 * 4, ";block=1000;hold=177"));
    ReadHold hold;
    StartStepping();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(driver->WaitUntil([&] { return driver->Running(); }));
    player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE));
    player->PostThreadMessage(WM_APP_SEEK, 1, 0);
    ASSERT_TRUE(driver->WaitUntil([&] { return hold.Waiting() == 1; }));
    driver->RemoveDevice();
    hold.Release();
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    EXPECT_TRUE(StoppedAndSettled());
    player->QuitAndJoin();

    EXPECT_EQ(errors.Texts(),
              (std::vector<std::u16string>{u"Playback device is not available (device = Capture Zarn)"}));
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    EXPECT_EQ(HostPosts(WM_APP_STOP), 1u);
    EXPECT_FALSE(engineRunning());
}

// Output that ends without the listener or the end of the list asking for
// it stops playback once and puts one line in the error display saying why.
struct UnaskedStopCase {
    const char* name;
    std::function<void(CaptureDriver&)> end;  // what happens to the driver while it plays
    int stallLimitMs;
    std::u16string said;
};

const UnaskedStopCase kUnaskedStopCases[] = {
    {"DeviceRemoved", [](CaptureDriver& d) { d.RemoveDevice(); }, -1,
     u"The output device was removed (device = Capture Zarn)"},
    {"DriverWriteFailed", [](CaptureDriver& d) { d.RemoveDevice("Cannot write to pipe: Input/output error"); }, -1,
     u"Cannot write to pipe: Input/output error (device = Capture Zarn)"},
    {"DriverThreadEnded", [](CaptureDriver& d) { d.stop(); }, -1,
     u"The output device stopped responding (device = Capture Zarn)"},
    {"DriverHeldUpPastTheLimit", [](CaptureDriver&) {}, 1500,
     u"The output device stopped responding (device = Capture Zarn)"},
};

void PrintTo(const UnaskedStopCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnaskedStop : public PlayThreadFaults, public ::testing::WithParamInterface<UnaskedStopCase> {
protected:
    void TearDown() override
    {
        PlayThreadFaults::TearDown();
        g_nStalledOutputLimitMs = m_limit;
    }

private:
    const int m_limit = g_nStalledOutputLimitMs.load();
};

TEST_P(UnaskedStop, StopsPlaybackOnceAndSaysWhy)
{
    const UnaskedStopCase& c = GetParam();
    g_nStalledOutputLimitMs = c.stallLimitMs;
    AddPlaylistEntry(FakeEntry(1, 44100 * 4));
    AddPlaylistEntry(FakeEntry(2, 44100 * 4));
    StartStepping();
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(EngineHasData());
    ASSERT_EQ(driver->Step(2), 2);
    c.end(*driver);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    EXPECT_TRUE(StoppedAndSettled());
    player->QuitAndJoin();

    EXPECT_EQ(errors.Texts(), std::vector<std::u16string>{c.said});
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    EXPECT_EQ(HostPosts(WM_APP_STOP), 1u);
    EXPECT_EQ(StartedEntries(), (Starts{{0, 1}}));
    EXPECT_FALSE(engineRunning());
}

INSTANTIATE_TEST_SUITE_P(Reasons, UnaskedStop, ::testing::ValuesIn(kUnaskedStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
