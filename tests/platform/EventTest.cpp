#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>

#include "platform/threads/Event.h"
#include "tests/platform/ThreadTestSupport.h"

namespace {

using platform::Event;
using platform::EventReset;
using platform::kWaitForever;
using threadtest::Eventually;
using threadtest::kGenerousWait;
using threadtest::TestThread;

using namespace std::chrono_literals;

constexpr auto kShortWait = 30ms;

const char* Name(EventReset reset)
{
    return reset == EventReset::Manual ? "manual" : "auto";
}

// Threads asleep in a wait on one event; they count how many were released.
class Waiters {
public:
    Waiters(Event& event, int count, bool timed) : m_event(event)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this, timed] {
                if (timed ? m_event.WaitFor(kGenerousWait) : (m_event.Wait(), true))
                    ++m_released;
            }, [this] { m_event.Set(); });
        }
    }
    int Released() const { return m_released; }
    void Join()
    {
        for (TestThread& thread : m_threads)
            thread.Join();
    }

private:
    Event& m_event;
    std::atomic<int> m_released{0};
    std::deque<TestThread> m_threads;
};

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet)
{
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "WaitFor" : "Wait");
        Event event(EventReset::Manual);
        Waiters waiters(event, 2, timed);
        ASSERT_TRUE(Eventually([&] { return event.WaitingThreads() == 2; }));
        EXPECT_EQ(waiters.Released(), 0);

        event.Set();
        ASSERT_TRUE(Eventually([&] { return waiters.Released() == 2; }));
        EXPECT_TRUE(event.IsSet());
        EXPECT_TRUE(event.WaitFor(0ms));
        event.Set();  // again: no change
        EXPECT_TRUE(event.IsSet());
        event.Reset();
        EXPECT_FALSE(event.IsSet());
        EXPECT_FALSE(event.WaitFor(kShortWait));
    }
}

// Each Set releases exactly one of the blocked waiters, also when the Sets
// follow each other before any released waiter has run; the event is not
// left set behind them.
TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    for (const bool backToBack : {false, true}) {
        SCOPED_TRACE(backToBack ? "two Sets at once" : "one Set at a time");
        Event event(EventReset::Auto);
        Waiters waiters(event, 2, true);
        ASSERT_TRUE(Eventually([&] { return event.WaitingThreads() == 2; }));

        event.Set();
        if (!backToBack) {
            ASSERT_TRUE(Eventually([&] { return waiters.Released() == 1; }));
            EXPECT_EQ(event.WaitingThreads(), 1u);
            EXPECT_FALSE(event.IsSet());
        }
        event.Set();
        ASSERT_TRUE(Eventually([&] { return waiters.Released() == 2; }));
        waiters.Join();
        EXPECT_FALSE(event.IsSet());
        EXPECT_FALSE(event.WaitFor(0ms));
    }
}

// With nobody waiting, an auto-reset event stays set for exactly one wait,
// however often it was set.
TEST(Event, AutoResetKeepsOneSetForTheNextWait)
{
    Event event(EventReset::Auto);
    event.Set();
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.IsSet());  // looking does not take it
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(kShortWait));

    event.Set();
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(Event, StartsSetWhenAsked)
{
    for (const EventReset reset : {EventReset::Manual, EventReset::Auto}) {
        SCOPED_TRACE(Name(reset));
        Event event(reset, true);
        EXPECT_EQ(event.ResetMode(), reset);
        EXPECT_TRUE(event.IsSet());
        event.Wait();
        EXPECT_EQ(event.IsSet(), reset == EventReset::Manual);
        EXPECT_FALSE(Event(reset).IsSet());
    }
}

// A wait times out when nothing sets the event, having waited its limit; a
// limit of zero or below only looks.
TEST(Event, WaitForTimesOut)
{
    for (const EventReset reset : {EventReset::Manual, EventReset::Auto}) {
        SCOPED_TRACE(Name(reset));
        Event event(reset);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(event.WaitFor(kShortWait));
        EXPECT_GE(std::chrono::steady_clock::now() - start, kShortWait);
        EXPECT_FALSE(event.WaitFor(0ms));
        EXPECT_FALSE(event.WaitFor(-1ms));
        EXPECT_EQ(event.WaitingThreads(), 0u);
    }
}

// The longest limits do not overflow into a wait that ends at once.
TEST(Event, WaitForWithoutLimitWaitsForTheSet)
{
    for (const auto limit : {kWaitForever, std::chrono::milliseconds(std::chrono::hours(24 * 365 * 100))}) {
        Event event(EventReset::Auto);
        std::atomic<int> result{-1};
        TestThread waiter([&] { result = event.WaitFor(limit) ? 1 : 0; }, [&] { event.Set(); });
        ASSERT_TRUE(Eventually([&] { return event.WaitingThreads() == 1; }));
        EXPECT_EQ(result, -1);
        event.Set();
        waiter.Join();
        EXPECT_EQ(result, 1);
    }
}

}  // namespace
