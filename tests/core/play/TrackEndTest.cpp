// What plays after an entry ends, over the repeat mode, the shuffle flag,
// whether the entry was the last of the play order, and whether the output
// engine had already gone on into the queued entry (track end 0) or not (1).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/play/HeardAudio.h"
#include "tests/core/play/PlayThreadFixture.h"

namespace {

using namespace playtest;

// Three entries of a few thousand frames, each of its own length; entry i
// plays track i + 1.
constexpr std::array<uint32_t, 3> kFrames{4000, 5000, 6000};
constexpr int kEntries = static_cast<int>(kFrames.size());
constexpr size_t kToTheEnd = 0;

// How a row brings the play thread to the track end.
enum class Setup {
    // Tracks stream: the play thread queues the next entry wherever it
    // would really follow, and the engine goes on into it.
    Stream,
    // Whole tracks are read into memory: nothing is queued, every track
    // ends with the engine stopped (1).
    WholeTracks,
    // Play starts with repeat-all and shuffle off, so that the next entry
    // is queued; the row's modes reach the play thread only after the
    // engine has gone on into that entry, as when the listener changes
    // them just as the track ends.
    ModesAfterSwitch,
};

// A started entry: a position of the play order as it stood when play
// began, or of the order as it stands at the end (after shuffle was turned
// on during play, or a new shuffle at the wrap).
struct At {
    bool laterOrder;
    int position;
};
constexpr At Pos(int position) { return {false, position}; }
constexpr At NewPos(int position) { return {true, position}; }

struct TrackEndCase {
    const char* name;
    int repeat;    // when the track end is handled
    bool shuffle;  // when the track end is handled
    Setup setup;
    int startPosition;  // of the order when play begins; 2 is the last
    // kToTheEnd: play stops by itself; otherwise the test stops it after
    // this many starts (no half goes out after the last of them).
    size_t startLimit;
    std::vector<At> starts;
    // The wParam of every WM_APP_TRACK_END the engine posted, in order.
    std::vector<uintptr_t> trackEnds;
};

void PrintTo(const TrackEndCase& c, std::ostream* os) { *os << c.name; }

const TrackEndCase kCases[] = {
    // Repeat off, shuffle off: on to the next entry, without a gap when the
    // engine went on into it; after the last one play stops.
    {"Off_NotLast_Switched", REPEAT_OFF, false, Setup::Stream, 1, kToTheEnd, {Pos(1), Pos(2)}, {0, 1}},
    {"Off_NotLast_NotSwitched", REPEAT_OFF, false, Setup::WholeTracks, 1, kToTheEnd, {Pos(1), Pos(2)}, {1, 1}},
    {"Off_Last_NotSwitched", REPEAT_OFF, false, Setup::Stream, 2, kToTheEnd, {Pos(2)}, {1}},
    {"Off_Last_Switched", REPEAT_OFF, false, Setup::ModesAfterSwitch, 2, kToTheEnd, {Pos(2)}, {0}},
    // Repeat all, shuffle off: after the last entry the first of the order.
    {"All_NotLast_Switched", REPEAT_PLAYLIST, false, Setup::Stream, 1, 4, {Pos(1), Pos(2), Pos(0), Pos(1)}, {0, 0, 0}},
    {"All_NotLast_NotSwitched", REPEAT_PLAYLIST, false, Setup::WholeTracks, 1, 3, {Pos(1), Pos(2), Pos(0)}, {1, 1}},
    {"All_Last_Switched", REPEAT_PLAYLIST, false, Setup::Stream, 2, 3, {Pos(2), Pos(0), Pos(1)}, {0, 0}},
    {"All_Last_NotSwitched", REPEAT_PLAYLIST, false, Setup::WholeTracks, 2, 3, {Pos(2), Pos(0), Pos(1)}, {1, 1}},
    // Repeat title, shuffle off: the same entry again, restarted even when
    // the engine had gone on (not last and not switched is
    // RepeatTitleNeverPlaysTheNextEntry).
    {"Title_NotLast_Switched", REPEAT_TITLE, false, Setup::ModesAfterSwitch, 1, 3, {Pos(1), Pos(1), Pos(1)}, {0, 1}},
    {"Title_Last_NotSwitched", REPEAT_TITLE, false, Setup::Stream, 2, 3, {Pos(2), Pos(2), Pos(2)}, {1, 1}},
    {"Title_Last_Switched", REPEAT_TITLE, false, Setup::ModesAfterSwitch, 2, 3, {Pos(2), Pos(2), Pos(2)}, {0, 1}},
    // Shuffle on: the next position of the shuffled order, always restarted;
    // with repeat all a new order after the last position. Turning shuffle
    // on puts the playing entry at position 0, so an entry that was switched
    // from under shuffle is never the last.
    {"OffShuffled_NotLast_NotSwitched", REPEAT_OFF, true, Setup::Stream, 1, kToTheEnd, {Pos(1), Pos(2)}, {1, 1}},
    {"OffShuffled_NotLast_Switched", REPEAT_OFF, true, Setup::ModesAfterSwitch, 1, kToTheEnd,
     {Pos(1), NewPos(1), NewPos(2)}, {0, 1, 1}},
    {"OffShuffled_Last_NotSwitched", REPEAT_OFF, true, Setup::Stream, 2, kToTheEnd, {Pos(2)}, {1}},
    {"AllShuffled_NotLast_NotSwitched", REPEAT_PLAYLIST, true, Setup::Stream, 1, 2, {Pos(1), Pos(2)}, {1}},
    {"AllShuffled_NotLast_Switched", REPEAT_PLAYLIST, true, Setup::ModesAfterSwitch, 1, 3,
     {Pos(1), NewPos(1), NewPos(2)}, {0, 1}},
    {"AllShuffled_Last_NotSwitched", REPEAT_PLAYLIST, true, Setup::Stream, 2, 3,
     {Pos(2), NewPos(0), NewPos(1)}, {1, 1}},
    {"TitleShuffled_NotLast_NotSwitched", REPEAT_TITLE, true, Setup::Stream, 0, 3, {Pos(0), Pos(0), Pos(0)}, {1, 1}},
    {"TitleShuffled_NotLast_Switched", REPEAT_TITLE, true, Setup::ModesAfterSwitch, 1, 3,
     {Pos(1), NewPos(0), NewPos(0)}, {0, 1}},
    {"TitleShuffled_Last_NotSwitched", REPEAT_TITLE, true, Setup::Stream, 2, 3, {Pos(2), Pos(2), Pos(2)}, {1, 1}},
};

Heard EntryHeard(int entry, bool whole)
{
    return {static_cast<uint32_t>(entry) + 1, kFrames[static_cast<size_t>(entry)], whole};
}

std::vector<int> PlayOrder()
{
    PlaylistLock lock;
    return g_PlayOrder;
}

class TrackEnd : public PlayThread, public ::testing::WithParamInterface<TrackEndCase> {
protected:
    std::atomic<bool> m_holdOutput{false};
    std::atomic<size_t> m_startLimit{std::numeric_limits<size_t>::max()};
};

TEST_P(TrackEnd, PlaysWhatFollowsUnderTheModes)
{
    const TrackEndCase& c = GetParam();
    const bool modesLate = c.setup == Setup::ModesAfterSwitch;
    g_nRamMode = c.setup == Setup::WholeTracks ? 1 : 0;
    // A known seed for every shuffle: 1 for the first, 2 for the next.
    SetShuffleSeedProvider([seed = std::make_shared<uint32_t>(0)] { return ++*seed; });
    for (int i = 0; i < kEntries; ++i)
        AddPlaylistEntry(FakeEntry(static_cast<uint32_t>(i) + 1, kFrames[static_cast<size_t>(i)]));
    StartPlayer();
    if (c.startLimit != kToTheEnd)
        m_startLimit = c.startLimit;
    driver->SetGate([this] { return !m_holdOutput && StartedTracks().size() < m_startLimit && EngineAhead(); });

    player->PostThreadMessage(WM_APP_REPEAT, modesLate ? REPEAT_PLAYLIST : c.repeat, 0);
    if (c.shuffle && !modesLate)
        player->PostThreadMessage(WM_APP_SHUFFLE, 1, 0);
    ASSERT_TRUE(driver->WaitUntil([&] { return player->Settled(); }));
    const std::vector<int> orderAtPlay = PlayOrder();
    ASSERT_EQ(orderAtPlay.size(), static_cast<size_t>(kEntries));

    m_holdOutput = modesLate;
    const int firstEntry = orderAtPlay[static_cast<size_t>(c.startPosition)];
    player->PostThreadMessage(WM_APP_PLAY, static_cast<uintptr_t>(firstEntry), 1);
    if (modesLate) {
        // The entry is ready to go out and the next one queued behind it.
        ASSERT_TRUE(driver->WaitUntil([&] {
            CAsioOutputEngine* engine = g_pEngine.load();
            return player->Settled() && engine != nullptr && engine->QueuedBuffers(1) > 0;
        }));
        // The shuffle message (on, or off again) takes the play-list lock
        // first: the play thread waits there, the repeat mode behind it,
        // while the output goes on into the queued entry.
        PlaylistLock lock;
        player->PostThreadMessage(WM_APP_SHUFFLE, c.shuffle ? 1 : 0, 0);
        if (c.repeat != REPEAT_PLAYLIST)
            player->PostThreadMessage(WM_APP_REPEAT, c.repeat, 0);
        m_holdOutput = false;
        driver->Poke();
        ASSERT_TRUE(driver->WaitUntil([&] { return !player->TrackEnds().empty(); }));
    }

    if (c.startLimit == kToTheEnd) {
        ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    } else {
        ASSERT_TRUE(window.WaitUntil([&](const auto&) { return StartedTracks().size() >= c.startLimit; }));
        EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 0u) << "repeating play stopped by itself";
        player->PostThreadMessage(WM_APP_STOP, 1, 0);
        ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    }
    player->QuitAndJoin();
    const std::vector<int> orderAtEnd = PlayOrder();

    // The entries started, in order: the first at the listener's request.
    bool laterOrder = false;
    std::vector<int> expectedEntries;
    for (const At& at : c.starts) {
        laterOrder = laterOrder || at.laterOrder;
        expectedEntries.push_back((at.laterOrder ? orderAtEnd : orderAtPlay)[static_cast<size_t>(at.position)]);
    }
    EXPECT_EQ(orderAtEnd != orderAtPlay, laterOrder) << "the play order changed, or did not";
    const std::vector<Started> started = StartedTracks();
    std::vector<int> startedEntries;
    for (size_t i = 0; i < started.size(); ++i) {
        startedEntries.push_back(started[i].entry);
        EXPECT_EQ(started[i].userFlag, i == 0 ? 1 : 0) << "start " << i;
    }
    EXPECT_EQ(startedEntries, expectedEntries);
    EXPECT_EQ(player->TrackEnds(), c.trackEnds);

    // Heard: every entry that started, whole, except the last one when the
    // test stopped play; after a switch that the modes then overruled, the
    // first frames of the entry that had been queued and does not play.
    std::vector<Heard> stretches;
    for (size_t i = 0; i < expectedEntries.size(); ++i) {
        const bool cut = c.startLimit != kToTheEnd && i + 1 == expectedEntries.size();
        stretches.push_back(EntryHeard(expectedEntries[i], !cut));
    }
    if (modesLate)
        stretches.insert(stretches.begin() + 1,
                         EntryHeard(orderAtPlay[static_cast<size_t>(c.startPosition + 1) % kEntries], false));
    for (uint32_t channel = 0; channel < 2; ++channel)
        EXPECT_TRUE(HeardInOrder(AudioWords(static_cast<int>(channel)), stretches, channel));

    EXPECT_EQ(player->PlayState(), PLAY_STOPPED);
    if (c.startLimit == kToTheEnd) {
        EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
        EXPECT_EQ(GetPlayPosition(), 0);
    }
    EXPECT_TRUE(errors.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, TrackEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TrackEndCase>& info) {
                             return std::string(info.param.name);
                         });

// The listener picks an entry while the engine plays from its second stream
// slot, and the entry after the picked one cannot be opened, so nothing is
// queued behind it. The picked entry then ends without a switch: nothing
// follows from the slot the engine played before; the failing entry is
// opened at its turn, reported (playback stops for it) and skipped, and the
// one after it plays.
TEST_F(PlayThread, NothingFollowsFromASlotThatIsNoLongerQueued)
{
    AddPlaylistEntry(FakeEntry(1, 4000));
    AddPlaylistEntry(FakeEntry(2, 4000));
    AddPlaylistEntry(FakeEntry(3, 4000));
    AddPlaylistEntry(FakeEntry(4, 4000, ";fail"));
    AddPlaylistEntry(FakeEntry(5, 4000));
    StartPlayer();
    // No half goes out from the change into entry 1 until entry 2 is picked.
    auto picking = std::make_shared<std::atomic<bool>>(true);
    driver->SetGate([this, picking] { return !(*picking && StartedTracks().size() >= 2) && EngineAhead(); });
    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(window.WaitUntil([&](const auto&) { return StartedTracks().size() >= 2; }));
    CAsioOutputEngine* engine = g_pEngine.load();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->CurrentSlot(), 1);  // entry 1 plays from the second slot
    player->PostThreadMessage(WM_APP_PLAY, 2, 1);
    ASSERT_TRUE(window.WaitUntil([&](const auto&) { return StartedTracks().size() >= 3; }));
    *picking = false;
    driver->Poke();
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED, 2));
    player->QuitAndJoin();

    std::vector<std::pair<int, int>> started;
    for (const Started& s : StartedTracks())
        started.emplace_back(s.entry, s.userFlag);
    EXPECT_EQ(started, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 1}, {4, 0}}));
    EXPECT_EQ(player->TrackEnds(), (std::vector<uintptr_t>{0, 1, 1}));
    for (uint32_t channel = 0; channel < 2; ++channel)
        EXPECT_TRUE(HeardInOrder(AudioWords(static_cast<int>(channel)),
                                 {{1, 4000, true}, {2, 4000, false}, {3, 4000, true}, {5, 4000, true}}, channel));
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 2u);
    EXPECT_EQ(errors.Texts().size(), 1u);  // entry 3, once
}

}  // namespace
