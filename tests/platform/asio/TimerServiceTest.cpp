/*
 * Arms periodic timers whose callbacks run on another thread and count into Ticks, while the test
 * thread waits for a count instead of sleeping for a guessed time. To show that a timer is dead, a
 * test notes its count, lets a fresh timer tick through LetTimePass and compares again. Callbacks
 * hold references or pointers to test locals, so a timer has to be killed, or its service ended,
 * before those locals go. The cases cover refused arguments, kills from other threads and from
 * inside callbacks, and the end of a service with timers still armed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads/TimerService.h"
#include "tests/support/MessageRecorder.h"

namespace {

using namespace std::chrono_literals;
using platform::kNoTimer;
using platform::TimerId;
using platform::TimerService;
using testsupport::kGenerousWait;

// Counts a timer's ticks; tests wait on the count.
class Ticks {
public:
    void Tick()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    int Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    // The condition is tested before the first wait, so a count already reached returns at once.
    // It asks for n or more because the timer may tick again before the waiter wakes. The result
    // is false once kGenerousWait runs out.
    bool WaitFor(int n) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerousWait, [&] { return m_count >= n; });
    }

private:
    // Mutable, so that the const Count and WaitFor can lock and wait.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_count = 0;
};

// A 1 ms timer ticking a number of times more: time enough for any other
// timer to have run had it been armed.
void LetTimePass(TimerService& service, int ticks = 20)
{
    Ticks clock;
    const TimerId id = service.SetPeriodicTimer(1ms, [&](TimerId) { clock.Tick(); });
    ASSERT_NE(id, kNoTimer);
    EXPECT_TRUE(clock.WaitFor(ticks));
    // The callback refers to clock, so the timer must be gone before clock is destroyed on return.
    EXPECT_TRUE(service.KillTimer(id));
}

TEST(TimerService, OneAndFiftyMillisecondTimersTickWithTheirIds)
{
    TimerService service;
    Ticks fast, slow;
    std::atomic<TimerId> fastSeen{kNoTimer}, slowSeen{kNoTimer};
    // Taken before either timer is armed, and the end is read after both are killed, so the span
    // covers the whole life of each timer and gives an upper bound for its ticks.
    const auto armed = std::chrono::steady_clock::now();
    // The id is stored before Tick, so it is already visible when WaitFor returns on the test
    // thread.
    const TimerId fastId = service.SetPeriodicTimer(1ms, [&](TimerId id) { fastSeen = id; fast.Tick(); });
    const TimerId slowId = service.SetPeriodicTimer(50ms, [&](TimerId id) { slowSeen = id; slow.Tick(); });
    ASSERT_NE(fastId, kNoTimer);
    ASSERT_NE(slowId, kNoTimer);
    EXPECT_NE(fastId, slowId);
    EXPECT_EQ(service.Count(), 2u);

    EXPECT_TRUE(slow.WaitFor(3));
    EXPECT_TRUE(fast.WaitFor(100));
    EXPECT_TRUE(service.KillTimer(slowId));
    EXPECT_TRUE(service.KillTimer(fastId));
    const auto elapsed = std::chrono::steady_clock::now() - armed;
    EXPECT_EQ(fastSeen, fastId);
    EXPECT_EQ(slowSeen, slowId);
    // A timer never runs before its time.
    EXPECT_LE(slow.Count(), elapsed / 50ms);
    EXPECT_LE(fast.Count(), elapsed / 1ms);
    EXPECT_EQ(service.Count(), 0u);
}

TEST(TimerService, RefusesWhatItCannotArmOrKill)
{
    TimerService service;
    EXPECT_EQ(service.SetPeriodicTimer(0ms, [](TimerId) {}), kNoTimer);
    EXPECT_EQ(service.SetPeriodicTimer(-5ms, [](TimerId) {}), kNoTimer);
    EXPECT_EQ(service.SetPeriodicTimer(1ms, nullptr), kNoTimer);
    EXPECT_FALSE(service.KillTimer(kNoTimer));
    EXPECT_FALSE(service.KillTimer(12345));
    const TimerId id = service.SetPeriodicTimer(1ms, [](TimerId) {});
    EXPECT_TRUE(service.KillTimer(id));
    // An id is good for one successful kill; the second finds no timer.
    EXPECT_FALSE(service.KillTimer(id));
}

// KillTimer from another thread returns only after the running callback has
// returned, and the callback never runs again.
TEST(TimerService, KillFromAnotherThreadWaitsForTheRunningCallback)
{
    TimerService service;
    std::atomic<bool> killerStarted{false}, killReturned{false}, finishedBeforeKillReturned{true};
    Ticks entered;
    const TimerId id = service.SetPeriodicTimer(1ms, [&](TimerId) {
        entered.Tick();
        // Only the first run takes part in the handshake. It cannot finish before the killer has
        // started, so KillTimer is called while the callback is running or just ending.
        if (entered.Count() != 1)
            return;
        while (!killerStarted)
            std::this_thread::yield();
        for (int i = 0; i < 1000; ++i)  // give the killer time to be inside KillTimer
            std::this_thread::yield();
        // The flag starts true and can only be cleared here, which happens if KillTimer came back
        // while this run was still going.
        if (killReturned)
            finishedBeforeKillReturned = false;
    });
    // The killer thread is started only once the callback is known to be inside its first run.
    ASSERT_TRUE(entered.WaitFor(1));
    std::thread killer([&] {
        killerStarted = true;
        EXPECT_TRUE(service.KillTimer(id));
        killReturned = true;
    });
    killer.join();
    EXPECT_TRUE(finishedBeforeKillReturned);
    const int count = entered.Count();
    LetTimePass(service);
    EXPECT_EQ(entered.Count(), count);
}

// A callback may kill its own timer (no deadlock, no further run), kill
// another timer, and arm a new one, as the position timer does.
TEST(TimerService, CallbacksKillAndArmTimers)
{
    TimerService service;
    Ticks self, victim, rearmed;
    // Atomic because the test thread writes it and the callback of the other timer reads it.
    std::atomic<TimerId> victimId{kNoTimer};
    std::atomic<bool> selfKillAnswer{false}, victimKillAnswer{false};

    victimId = service.SetPeriodicTimer(1ms, [&](TimerId) { victim.Tick(); });
    ASSERT_TRUE(victim.WaitFor(1));
    const TimerId selfId = service.SetPeriodicTimer(1ms, [&](TimerId id) {
        self.Tick();
        if (self.Count() == 3) {
            victimKillAnswer = service.KillTimer(victimId);
            // KillTimer otherwise waits for a running callback, so a call from the timer's own
            // callback must not wait, or it would wait for itself.
            selfKillAnswer = service.KillTimer(id);
            // The new callback uses only test locals and its own id, so it can outlive the
            // callback that arms it.
            service.SetPeriodicTimer(1ms, [&](TimerId again) {
                rearmed.Tick();
                if (rearmed.Count() == 5)
                    service.KillTimer(again);
            });
        }
    });
    ASSERT_NE(selfId, kNoTimer);
    ASSERT_TRUE(rearmed.WaitFor(5));
    EXPECT_TRUE(selfKillAnswer);
    EXPECT_TRUE(victimKillAnswer);
    const int victimCount = victim.Count();
    // WaitFor(5) may return after the fifth Tick but before that callback has killed its timer.
    // This pause also gives it time to do so before Count is checked.
    LetTimePass(service);
    EXPECT_EQ(self.Count(), 3);
    EXPECT_EQ(rearmed.Count(), 5);
    EXPECT_EQ(victim.Count(), victimCount);
    EXPECT_EQ(service.Count(), 0u);
}

TEST(TimerService, ManyTimersTickAndAreKilledFromSeveralThreads)
{
    constexpr int kTimers = 60;
    TimerService service;
    // Each Ticks has its own allocation, so the pointers held by callbacks stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Ticks>> ticks;
    std::vector<TimerId> ids;
    for (int i = 0; i < kTimers; ++i) {
        ticks.push_back(std::make_unique<Ticks>());
        Ticks* mine = ticks.back().get();
        ids.push_back(service.SetPeriodicTimer(std::chrono::milliseconds(1 + i % 7), [mine](TimerId) { mine->Tick(); }));
        ASSERT_NE(ids.back(), kNoTimer);
    }
    for (const auto& t : ticks)
        EXPECT_TRUE(t->WaitFor(3));

    std::vector<std::thread> killers;
    for (int k = 0; k < 4; ++k) {
        killers.emplace_back([&, k] {
            // Thread k takes timers k, k + 4, k + 8 and so on, 15 each. No id is killed twice, so
            // every KillTimer must succeed.
            for (int i = k; i < kTimers; i += 4)
                EXPECT_TRUE(service.KillTimer(ids[static_cast<std::size_t>(i)]));
        });
    }
    for (auto& killer : killers)
        killer.join();
    EXPECT_EQ(service.Count(), 0u);
    std::vector<int> counts;
    for (const auto& t : ticks)
        counts.push_back(t->Count());
    LetTimePass(service);
    for (int i = 0; i < kTimers; ++i)
        EXPECT_EQ(ticks[static_cast<std::size_t>(i)]->Count(), counts[static_cast<std::size_t>(i)]);
}

TEST(TimerService, EndingTheServiceJoinsItsThreadWithTimersArmed)
{
    // Declared outside the block so that it outlives the service whose callbacks use it.
    Ticks ticks;
    {
        TimerService service;
        service.SetPeriodicTimer(1ms, [&](TimerId) { ticks.Tick(); });
        service.SetPeriodicTimer(50ms, [&](TimerId) { ticks.Tick(); });
        ASSERT_TRUE(ticks.WaitFor(5));
    }
    const int count = ticks.Count();
    // The first service is gone, so a second one has to measure the time in which a stray tick
    // could come.
    TimerService other;
    LetTimePass(other);
    EXPECT_EQ(ticks.Count(), count);
}

TEST(TimerService, ProcessServiceThroughTheFreeFunctions)
{
    Ticks ticks;
    const TimerId id = platform::SetPeriodicTimer(1ms, [&](TimerId) { ticks.Tick(); });
    ASSERT_NE(id, kNoTimer);
    EXPECT_TRUE(ticks.WaitFor(3));
    // This service is not a local of the test, so the timer must be killed before ticks goes out
    // of scope.
    EXPECT_TRUE(platform::KillTimer(id));
    EXPECT_FALSE(platform::KillTimer(id));
}

}  // namespace
