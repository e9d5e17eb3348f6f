// A seek to the end of an entry's audio (or past it, as the last second of a
// WAVE entry's seek bar lies) ends the entry as its own end would: what
// follows is chosen by the repeat mode and the shuffle flag, and playback
// stops only after the last entry without repeat. While paused, the entry
// that follows is set up at its start and stays paused.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/play/HeardAudio.h"
#include "tests/core/play/PlayThreadFixture.h"

namespace {

using namespace playtest;

// Three entries of two seconds; entry i plays track i + 1.
constexpr uint32_t kFrames = 44100 * 2;
constexpr int kEntries = 3;
constexpr int kEndSecond = 2;
constexpr size_t kToTheEnd = 0;
// Halves that go out before the seek: the first frames of the entry.
constexpr uint64_t kHalvesBeforeSeek = 4;

// A started entry: a position of the play order as it stood when play
// began, or of the new order made when shuffled play wraps around.
struct At {
    bool laterOrder;
    int position;
};
constexpr At Pos(int position) { return {false, position}; }
constexpr At NewPos(int position) { return {true, position}; }

struct SeekToEndCase {
    const char* name;
    int repeat;
    bool shuffle;
    bool paused;        // the seek is made while paused (resumed afterwards)
    int startPosition;  // of the order; 2 is the last
    int seekSeconds;
    // kToTheEnd: play stops by itself; otherwise the test stops it after
    // this many starts (no half goes out after the last of them).
    size_t startLimit;
    std::vector<At> starts;
};

void PrintTo(const SeekToEndCase& c, std::ostream* os) { *os << c.name; }

const SeekToEndCase kCases[] = {
    // Not the last entry: the next one plays, and the rest of the list.
    {"MiddleEntry", REPEAT_OFF, false, false, 1, kEndSecond, kToTheEnd, {Pos(1), Pos(2)}},
    {"MiddleEntryPastItsEnd", REPEAT_OFF, false, false, 1, kEndSecond + 1, kToTheEnd, {Pos(1), Pos(2)}},
    {"MiddleEntryShuffled", REPEAT_OFF, true, false, 1, kEndSecond, kToTheEnd, {Pos(1), Pos(2)}},
    // The last entry without repeat: playback stops as at its end.
    {"LastEntryRepeatOff", REPEAT_OFF, false, false, 2, kEndSecond, kToTheEnd, {Pos(2)}},
    // The last entry with repeat-all: the first of the order, or of a new
    // order when shuffled.
    {"LastEntryRepeatList", REPEAT_PLAYLIST, false, false, 2, kEndSecond, 2, {Pos(2), Pos(0)}},
    {"LastEntryRepeatListShuffled", REPEAT_PLAYLIST, true, false, 2, kEndSecond, 2, {Pos(2), NewPos(0)}},
    // Repeat-title: the same entry from its start.
    {"RepeatTitle", REPEAT_TITLE, false, false, 1, kEndSecond, 2, {Pos(1), Pos(1)}},
    // Paused: the next entry is set up paused; resumed, it plays.
    {"PausedMiddleEntry", REPEAT_OFF, false, true, 1, kEndSecond, kToTheEnd, {Pos(1), Pos(2)}},
    // Paused on the last entry without repeat: playback stops.
    {"PausedLastEntry", REPEAT_OFF, false, true, 2, kEndSecond, kToTheEnd, {Pos(2)}},
};

std::vector<int> PlayOrder()
{
    PlaylistLock lock;
    return g_PlayOrder;
}

class SeekToEnd : public PlayThread, public ::testing::WithParamInterface<SeekToEndCase> {
protected:
    std::vector<uintptr_t> PlayStates()
    {
        std::vector<uintptr_t> states;
        for (const auto& p : window.Numbered(WM_APP_PLAY_STATE))
            states.push_back(p.wParam);
        return states;
    }

    // Output holds after the first halves until the seek has been handled,
    // and once the entries the test waits for have started.
    std::atomic<bool> m_beforeSeek{true};
    std::atomic<size_t> m_startLimit{std::numeric_limits<size_t>::max()};
};

TEST_P(SeekToEnd, GoesOnAsTheEntrysOwnEnd)
{
    const SeekToEndCase& c = GetParam();
    // A known seed for every shuffle: 1 for the first, 2 for the next.
    SetShuffleSeedProvider([seed = std::make_shared<uint32_t>(0)] { return ++*seed; });
    for (uint32_t t = 1; t <= kEntries; ++t)
        AddPlaylistEntry(FakeEntry(t, kFrames));
    StartPlayer();
    if (c.startLimit != kToTheEnd)
        m_startLimit = c.startLimit;
    driver->SetGate([this] {
        return !(m_beforeSeek && driver->Switches() >= kHalvesBeforeSeek) && StartedTracks().size() < m_startLimit &&
               EngineAhead();
    });

    player->PostThreadMessage(WM_APP_REPEAT, c.repeat, 0);
    if (c.shuffle)
        player->PostThreadMessage(WM_APP_SHUFFLE, 1, 0);
    ASSERT_TRUE(driver->WaitUntil([&] { return player->Settled(); }));
    const std::vector<int> orderAtPlay = PlayOrder();
    ASSERT_EQ(orderAtPlay.size(), static_cast<size_t>(kEntries));
    const int firstEntry = orderAtPlay[static_cast<size_t>(c.startPosition)];

    player->PostThreadMessage(WM_APP_PLAY, static_cast<uintptr_t>(firstEntry), 1);
    ASSERT_TRUE(driver->WaitForSwitches(kHalvesBeforeSeek));
    if (c.paused) {
        player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
        ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE));
        ASSERT_EQ(player->PlayState(), PLAY_PAUSED);
    }
    player->m_bBusy = 1;
    player->PostThreadMessage(WM_APP_SEEK, static_cast<uintptr_t>(c.seekSeconds), 0);
    ASSERT_TRUE(driver->WaitUntil([&] { return player->m_bBusy == 0; }));
    m_beforeSeek = false;
    driver->Poke();

    if (c.paused) {
        if (c.starts.size() > 1) {
            // The next entry is the playing one, set up at its start and
            // paused there: nothing plays until the listener resumes.
            EXPECT_EQ(player->PlayState(), PLAY_PAUSED);
            EXPECT_FALSE(engineRunning());
            EXPECT_EQ(PlayStates(), (std::vector<uintptr_t>{0, 0}));
            EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 0u);
            ASSERT_EQ(StartedTracks().size(), 2u);
            player->PostThreadMessage(WM_APP_PAUSE, 1, 0);
            ASSERT_TRUE(WaitFor(WM_APP_PLAY_STATE, 3));
            EXPECT_EQ(PlayStates(), (std::vector<uintptr_t>{0, 0, 1}));
        } else {
            EXPECT_EQ(PlayStates(), (std::vector<uintptr_t>{0}));
        }
    }

    if (c.startLimit == kToTheEnd) {
        ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    } else {
        // Until the entries have started, or playback stopped instead.
        ASSERT_TRUE(window.WaitUntil([&](const auto& posts) {
            for (const auto& p : posts)
                if (p.message == WM_APP_PLAY_STOPPED)
                    return true;
            return StartedTracks().size() >= c.startLimit;
        }));
        EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 0u) << "playback stopped at the seek";
        player->PostThreadMessage(WM_APP_STOP, 1, 0);
        ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED));
    }
    player->QuitAndJoin();
    const std::vector<int> orderAtEnd = PlayOrder();

    // The entries started, in order: the first at the listener's request,
    // the others as an end of an entry starts them.
    bool laterOrder = false;
    std::vector<std::pair<int, int>> expectedStarts;
    for (const At& at : c.starts) {
        laterOrder = laterOrder || at.laterOrder;
        const int entry = (at.laterOrder ? orderAtEnd : orderAtPlay)[static_cast<size_t>(at.position)];
        expectedStarts.emplace_back(entry, expectedStarts.empty() ? 1 : 0);
    }
    EXPECT_EQ(orderAtEnd != orderAtPlay, laterOrder) << "the play order changed, or did not";
    std::vector<std::pair<int, int>> started;
    for (const Started& s : StartedTracks())
        started.emplace_back(s.entry, s.userFlag);
    EXPECT_EQ(started, expectedStarts);

    // Heard: the first frames of the entry sought in, then every entry that
    // followed it, whole, except the last one when the test stopped play.
    std::vector<Heard> heard;
    for (size_t i = 0; i < expectedStarts.size(); ++i) {
        const bool whole = i > 0 && (c.startLimit == kToTheEnd || i + 1 < expectedStarts.size());
        heard.push_back({static_cast<uint32_t>(expectedStarts[i].first) + 1, kFrames, whole});
    }
    for (uint32_t channel = 0; channel < 2; ++channel)
        EXPECT_TRUE(HeardInOrder(AudioWords(static_cast<int>(channel)), heard, channel));

    EXPECT_EQ(player->PlayState(), PLAY_STOPPED);
    EXPECT_EQ(window.Count(WM_APP_PLAY_STOPPED), 1u);
    // Stopped by itself at the end of the list, the play position is back
    // at the first entry, as after the last entry's own end.
    if (c.startLimit == kToTheEnd) {
        EXPECT_EQ(GetPlayPosition(), 0);
    }
    EXPECT_TRUE(errors.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, SeekToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SeekToEndCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
