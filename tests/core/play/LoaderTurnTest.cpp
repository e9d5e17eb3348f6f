// The order in which the play thread's loaders read: the playing entry's
// loader first, whatever order their threads wake in.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/play/LoaderTurnQueue.h"
#include "tests/core/play/HeardAudio.h"
#include "tests/core/play/PlayThreadFixture.h"
#include "tests/support/GenerousWait.h"

namespace {

using namespace playtest;
using Step = CThrAudioPlay::LoaderTurnStep;

// The turn passes down the line in the order of joining, whoever waits for
// it first; a place that leaves before its turn (a stopped loader) is
// passed over.
TEST(LoaderTurnQueue, TheTurnPassesInTheOrderOfTheLine)
{
    LoaderTurnQueue turns;
    const std::atomic<bool> noStop{false};
    const auto playing = turns.Join();
    const auto stopped = turns.Join();
    const auto ahead = turns.Join();
    const auto next = turns.Join();
    EXPECT_TRUE(turns.HasTurn(playing));

    // Both wait, the last in line perhaps first.
    auto nextTurn = std::async(std::launch::async, [&] { return turns.WaitForTurn(next, noStop); });
    auto aheadTurn = std::async(std::launch::async, [&] { return turns.WaitForTurn(ahead, noStop); });
    turns.Leave(stopped);
    turns.Leave(playing);
    ASSERT_EQ(aheadTurn.wait_for(testsupport::kGenerousWait), std::future_status::ready);
    EXPECT_TRUE(aheadTurn.get());
    EXPECT_TRUE(turns.HasTurn(ahead));
    EXPECT_FALSE(turns.HasTurn(next));
    turns.Leave(ahead);
    ASSERT_EQ(nextTurn.wait_for(testsupport::kGenerousWait), std::future_status::ready);
    EXPECT_TRUE(nextTurn.get());
    turns.Leave(next);
}

// A stop ends a wait without the turn, and a loader stopped at the front
// does not read either.
TEST(LoaderTurnQueue, AStopEndsTheWaitWithoutTheTurn)
{
    LoaderTurnQueue turns;
    std::atomic<bool> stop{false};
    const auto first = turns.Join();
    const auto waiting = turns.Join();
    std::atomic<int> waitsSeen{0};
    std::promise<void> waits;
    auto turn = std::async(std::launch::async, [&] {
        return turns.WaitForTurn(waiting, stop, [&] {
            ++waitsSeen;
            waits.set_value();
        });
    });
    ASSERT_EQ(waits.get_future().wait_for(testsupport::kGenerousWait), std::future_status::ready);
    stop = true;
    turns.WakeWaiters();
    ASSERT_EQ(turn.wait_for(testsupport::kGenerousWait), std::future_status::ready);
    EXPECT_FALSE(turn.get());
    EXPECT_FALSE(turns.WaitForTurn(first, stop));
    EXPECT_EQ(waitsSeen.load(), 1);
}

// Holds one loader back before it asks for its turn until another loader
// has asked for its own and been let in or made to wait.
class TurnHold {
public:
    TurnHold(std::u16string held, std::u16string other) : m_held(std::move(held)), m_other(std::move(other)) {}

    void Watch(const std::u16string& path, Step step)
    {
        std::unique_lock lock(m_mutex);
        if (path == m_other && step != Step::Asking) {
            m_otherDecided = true;
            m_changed.notify_all();
        }
        if (path == m_held && step == Step::Asking && !m_heldOnce) {
            m_heldOnce = true;
            m_holding = true;
            m_changed.wait_for(lock, testsupport::kGenerousWait, [&] { return m_otherDecided; });
            m_holding = false;
        }
    }

    bool Holding() const { return m_holding.load(); }
    // Whether the order was forced: the held loader asked only after the
    // other loader's turn was decided.
    bool Forced()
    {
        std::lock_guard lock(m_mutex);
        return m_heldOnce && m_otherDecided;
    }

private:
    const std::u16string m_held;
    const std::u16string m_other;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_heldOnce = false;
    bool m_otherDecided = false;
    std::atomic<bool> m_holding{false};
};

// Three entries played without a gap. The loader of entry 1, read ahead
// while entry 0 plays, is held back before it asks for its turn; entry 0
// plays out, the engine goes on into entry 1 with nothing of it read yet,
// and the play thread starts the loader of entry 2 to read it ahead. Only
// then does entry 1's loader ask. Entry 2's loader, free to read first, would
// fill its queue and wait for room while holding the turn, and entry 1 would
// never be read: playback would hang in silence. Entry 1 must play first,
// whole, and then entry 2.
TEST_F(PlayThread, ThePlayingEntrysLoaderReadsFirstWhateverOrderTheLoadersWakeIn)
{
    const TrackInfo first = FakeEntry(1, 6000);
    const TrackInfo second = FakeEntry(2, 12000);
    // Long enough to fill its queue and wait for room.
    const TrackInfo third = FakeEntry(3, 20000);
    AddPlaylistEntry(first);
    AddPlaylistEntry(second);
    AddPlaylistEntry(third);
    StartPlayer();
    TurnHold hold(second.strPath, third.strPath);
    player->WatchLoaderTurns([&](const std::u16string& path, Step step) { hold.Watch(path, step); });
    // While entry 1's loader is held, the device plays on (silence once
    // entry 0 is out), as a real device does.
    driver->SetGate([this, &hold] { return hold.Holding() || EngineAhead(); });

    player->PostThreadMessage(WM_APP_PLAY, 0, 1);
    ASSERT_TRUE(WaitFor(WM_APP_PLAY_STOPPED)) << "playback hung";
    player->QuitAndJoin();

    EXPECT_TRUE(hold.Forced());
    for (uint32_t channel = 0; channel < 2; ++channel)
        EXPECT_TRUE(HeardInOrder(AudioWords(static_cast<int>(channel)),
                                 {{1, 6000, true}, {2, 12000, true}, {3, 20000, true}}, channel));
    EXPECT_EQ(player->TrackEnds(), (std::vector<uintptr_t>{0, 0, 1}));
    EXPECT_TRUE(errors.Texts().empty());
}

}  // namespace
