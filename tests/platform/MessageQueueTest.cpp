/*
 * Exercises a thread message queue: posting, taking messages in order or by number range, quit
 * requests, closing, and waits that end on a message, an event, a time limit or closing. Tests on
 * one thread check results against tables. Those with threads first wait until the queue reports
 * its sleepers, so that the post, set or close that follows is what wakes them. Results a thread
 * writes to plain variables are compared after it is joined. Several cases follow the pattern of a
 * play thread that takes its commands out of the queue while other messages stay.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "platform/threads/Event.h"
#include "platform/threads/MessageQueue.h"
#include "tests/platform/ThreadTestSupport.h"

namespace {

using platform::Event;
using platform::EventReset;
using platform::kQuitMessage;
using platform::Message;
using platform::MessageQueue;
using platform::MessageRange;
using platform::WaitResult;
using threadtest::Eventually;
using threadtest::kGenerousWait;
using threadtest::TestThread;

using namespace std::chrono_literals;

// A limit for the cases that are meant to time out.
constexpr auto kShortWait = 30ms;

// The play thread's commands that it takes out of its queue while it waits.
constexpr uint32_t kStop = 32873;
// The four commands are consecutive, 32873 to 32876, so the range from kStop to kNext holds them
// and nothing else. The tests also count on kStop - 1 and kNext + 1 lying just outside it.
constexpr uint32_t kPause = 32874;
constexpr uint32_t kPrev = 32875;
constexpr uint32_t kNext = 32876;

std::vector<Message> Drain(MessageQueue& queue)
{
    // Peek does not block and hands out a quit request like any other message, so this empties the
    // queue whatever is in it. A loop on Get would stop at a quit request, and would sleep once
    // the queue ran empty.
    std::vector<Message> taken;
    Message message;
    while (queue.Peek(message))
        taken.push_back(message);
    return taken;
}

std::vector<uint32_t> Numbers(const std::vector<Message>& messages)
{
    std::vector<uint32_t> numbers;
    for (const Message& m : messages)
        numbers.push_back(m.message);
    return numbers;
}

// Everything posted before the consuming thread exists reaches it, in order,
// with its parameters unchanged (the extremes of both included).
TEST(MessageQueue, KeepsWhatWasPostedBeforeTheConsumerRan)
{
    MessageQueue queue;
    // The parameters at the ends of their ranges would come back changed if they passed through a
    // narrower or differently signed type on the way.
    std::vector<Message> posted = {
        {32871, 0, 0},
        {32873, 1, 1},
        {32880, std::numeric_limits<uintptr_t>::max(), std::numeric_limits<intptr_t>::min()},
        {32883, 0, std::numeric_limits<intptr_t>::max()},
        {0, 0, -1},
        {std::numeric_limits<uint32_t>::max(), 7, -7},
    };
    // The numbers repeat after 64 messages but wParam does not, so a lost, doubled or swapped
    // message makes the final comparison fail.
    for (uint32_t i = 0; i < 1000; ++i)
        posted.push_back({32768 + i % 64, i, -static_cast<intptr_t>(i)});
    for (const Message& m : posted)
        ASSERT_TRUE(queue.Post(m.message, m.wParam, m.lParam));
    // Posted last, this ends the consumer's loop after everything before it is delivered. Without
    // it Get would go on waiting on the empty queue.
    ASSERT_TRUE(queue.PostQuit());

    std::vector<Message> received;
    // The second function ends the wait the first may be in: once the queue is closed, Get returns
    // false and the loop is over.
    TestThread consumer([&] {
        Message message;
        while (queue.Get(message))
            received.push_back(message);
    }, [&] { queue.Close(); });
    consumer.Join();

    EXPECT_EQ(received, posted);
    EXPECT_EQ(queue.Size(), 0u);
}

// Producers and the consumer all start at once; every message arrives exactly
// once, and each producer's messages in the order that producer posted them.
TEST(MessageQueue, ManyProducersOneConsumer)
{
    constexpr uint32_t kProducers = 8;
    constexpr uintptr_t kPerProducer = 3000;
    constexpr uint32_t kBase = 32768;
    MessageQueue queue;
    // Manual reset, so that one Set lets all nine threads through, including one that reaches its
    // Wait late.
    Event start(EventReset::Manual);

    // One list for each producer, filled by the consumer thread alone, so the lists need no lock.
    std::vector<std::vector<uintptr_t>> received(kProducers);
    std::atomic<bool> foreign{false};
    TestThread consumer([&] {
        start.Wait();
        Message message;
        while (queue.Get(message)) {
            // The subtraction is unsigned: a number below kBase wraps round to a huge one, so the
            // single comparison with kProducers catches strays on both sides.
            const uint32_t producer = message.message - kBase;
            // The producer's index travels twice, in the message number and in lParam, so parts of
            // two messages mixed together are noticed.
            if (producer >= kProducers || message.lParam != static_cast<intptr_t>(producer))
                foreign = true;
            else
                received[producer].push_back(message.wParam);
        }
    }, [&] { start.Set(); queue.Close(); });

    // A deque builds its elements in place and does not move them when it grows, so TestThread
    // need not be movable.
    std::deque<TestThread> producers;
    for (uint32_t p = 0; p < kProducers; ++p) {
        // The index is captured by value, because the loop variable changes and is gone while the
        // threads still run.
        producers.emplace_back([&queue, &start, p] {
            start.Wait();
            for (uintptr_t i = 0; i < kPerProducer; ++i)
                queue.Post(kBase + p, i, static_cast<intptr_t>(p));
        }, [&] { start.Set(); });
    }
    start.Set();
    for (TestThread& producer : producers)
        producer.Join();
    // The request must wait until the producers are joined. Posted earlier it could overtake their
    // last messages, and the consumer would stop at it with some still queued.
    ASSERT_TRUE(queue.PostQuit());
    consumer.Join();

    EXPECT_FALSE(foreign);
    // Each producer counts from 0 to 2999, so an exact match rules out loss, repeats and
    // reordering within that producer. How the producers interleave is left open.
    std::vector<uintptr_t> expected(kPerProducer);
    for (uintptr_t i = 0; i < kPerProducer; ++i)
        expected[i] = i;
    for (uint32_t p = 0; p < kProducers; ++p)
        EXPECT_EQ(received[p], expected) << "producer " << p;
}

TEST(MessageQueue, TakeFirstInRangeTakesTheEarliestAndKeepsTheRestInOrder)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> queued;
        uint32_t first, last;
        std::optional<std::size_t> taken;  // index into queued
    };
    // Earliest means position in the queue, not the lowest number: in the first case kPause at
    // index 1 is taken although kStop, a smaller number, waits at index 4. Both bounds belong to
    // the range, and a range whose first is above its last matches nothing.
    const std::vector<Case> cases = {
        {"earliest of several", {10, kPause, 20, kNext, kStop, 30}, kStop, kNext, 1},
        {"skips a quit request before it", {kQuitMessage, 5, kPrev, kStop}, kStop, kNext, 2},
        {"first of the queue", {kStop, kNext}, kStop, kNext, 0},
        {"last of the queue", {1, 2, 3, kNext}, kStop, kNext, 3},
        {"single number", {kNext, kStop, kPrev, kStop}, kStop, kStop, 1},
        {"bounds included", {kStop - 1, kNext + 1, kNext}, kStop, kNext, 2},
        {"none in range", {kStop - 1, kNext + 1, 0}, kStop, kNext, std::nullopt},
        {"empty queue", {}, 0, UINT32_MAX, std::nullopt},
        {"reversed range is empty", {kStop, kNext}, kNext, kStop, std::nullopt},
        {"whole range", {7, 8}, 0, UINT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageQueue queue;
        // The index is stored in both parameters, so equal numbers can be told apart. With kStop
        // at 1 and again at 3, taking the wrong one shows in the parameters.
        for (std::size_t i = 0; i < c.queued.size(); ++i)
            ASSERT_TRUE(queue.Post(c.queued[i], i, -static_cast<intptr_t>(i)));

        // Starts with values no case expects, so a take that succeeds without filling the message
        // in is caught.
        Message message{1, 2, 3};
        ASSERT_EQ(queue.TakeFirstInRange(c.first, c.last, message), c.taken.has_value());
        // When nothing is taken this stays the full list, so a failed take must leave the queue
        // exactly as it was.
        std::vector<uint32_t> rest = c.queued;
        if (c.taken) {
            const std::size_t i = *c.taken;
            EXPECT_EQ(message, (Message{c.queued[i], i, -static_cast<intptr_t>(i)}));
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
        }
        EXPECT_EQ(Numbers(Drain(queue)), rest);
    }
}

// The play thread's wait: repeatedly taking the commands out leaves every
// other message where it was.
TEST(MessageQueue, RepeatedTakesEmptyTheRangeInOrder)
{
    MessageQueue queue;
    // The commands come back in queue order, kNext before kPrev, although kPrev is the smaller
    // number.
    for (uint32_t number : {32885u, kStop, 32889u, kPause, kNext, 32888u, kPrev})
        queue.Post(number);
    std::vector<uint32_t> taken;
    Message message;
    while (queue.TakeFirstInRange(kStop, kNext, message))
        taken.push_back(message.message);
    EXPECT_EQ(taken, (std::vector<uint32_t>{kStop, kPause, kNext, kPrev}));
    EXPECT_EQ(Numbers(Drain(queue)), (std::vector<uint32_t>{32885, 32889, 32888}));
}

// Get hands out what came before the quit request, then the request with its
// exit code as false, then what came after; Peek shows the request as a
// message like any other.
TEST(MessageQueue, QuitIsDeliveredInOrder)
{
    MessageQueue queue;
    queue.Post(1, 10, 100);
    // The exit code arrives in the wParam of the quit message. Get returning false does not shut
    // the queue: the message posted after the request is still delivered by the next Get.
    queue.PostQuit(7);
    queue.Post(2, 20, 200);
    queue.PostQuit();

    Message message;
    EXPECT_TRUE(queue.Get(message));
    EXPECT_EQ(message, (Message{1, 10, 100}));
    EXPECT_FALSE(queue.Get(message));
    EXPECT_EQ(message, (Message{kQuitMessage, 7, 0}));
    EXPECT_TRUE(queue.Get(message));
    EXPECT_EQ(message, (Message{2, 20, 200}));
    ASSERT_TRUE(queue.Peek(message));
    EXPECT_EQ(message, (Message{kQuitMessage, 0, 0}));
    EXPECT_FALSE(queue.Peek(message));
}

TEST(MessageQueue, ClearDiscardsWhatIsQueuedAndKeepsAccepting)
{
    MessageQueue queue;
    queue.Post(1);
    queue.PostQuit();
    // Clear has to drop the quit request as well. If it stayed, the Get below would return false
    // for it instead of delivering the 2.
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0u);
    Message message;
    EXPECT_FALSE(queue.Peek(message));
    EXPECT_TRUE(queue.Post(2));
    EXPECT_TRUE(queue.Get(message));
    EXPECT_EQ(message.message, 2u);
}

TEST(MessageQueue, CloseDiscardsAndRefuses)
{
    MessageQueue queue;
    ASSERT_TRUE(queue.Post(1));
    ASSERT_TRUE(queue.PostQuit());
    queue.Close();

    EXPECT_TRUE(queue.IsClosed());
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_FALSE(queue.Post(3));
    EXPECT_FALSE(queue.PostQuit());
    EXPECT_EQ(queue.Size(), 0u);
    // Odd starting values, so that the comparison after Get proves the message was overwritten. On
    // a closed queue Get fills in a quit message with code 0, so a loop on Get ends just as it
    // does after PostQuit.
    Message message{9, 9, 9};
    EXPECT_FALSE(queue.Peek(message));
    EXPECT_FALSE(queue.TakeFirstInRange(0, UINT32_MAX, message));
    EXPECT_FALSE(queue.Get(message));
    EXPECT_EQ(message, (Message{kQuitMessage, 0, 0}));
    // The event is set from the start and resets manually, so the first combined wait reports it
    // ahead of the closing and leaves it set. It takes the explicit Reset before the same wait can
    // answer Closed.
    Event set(EventReset::Manual, true);
    EXPECT_EQ(queue.WaitForMessage(kGenerousWait), WaitResult::Closed);
    EXPECT_EQ(queue.WaitForMessageOrEvent(set, kGenerousWait), WaitResult::Event);
    set.Reset();
    EXPECT_EQ(queue.WaitForMessageOrEvent(set, kGenerousWait), WaitResult::Closed);
}

// Threads asleep on the queue do not sleep on after it closes.
TEST(MessageQueue, CloseEndsEveryWait)
{
    MessageQueue queue;
    // Nothing sets this event, which leaves closing and the time limit as the possible ends of the
    // combined wait. The two give different results.
    Event never(EventReset::Manual);
    // An optional tells a thread that never stored a result from one that got false.
    std::optional<bool> got;
    std::optional<WaitResult> waited, waitedWithEvent;
    const auto close = [&] { queue.Close(); };
    TestThread getter([&] { Message m; got = queue.Get(m); }, close);
    TestThread waiter([&] { waited = queue.WaitForMessage(kGenerousWait); }, close);
    TestThread both([&] { waitedWithEvent = queue.WaitForMessageOrEvent(never, kGenerousWait); }, close);
    // Closing before all three sleep would test the answer of an already closed queue, not the
    // waking of a sleeper.
    ASSERT_TRUE(Eventually([&] { return queue.WaitingThreads() == 3; }));

    queue.Close();
    getter.Join();
    waiter.Join();
    both.Join();
    EXPECT_EQ(got, false);
    EXPECT_EQ(waited, WaitResult::Closed);
    EXPECT_EQ(waitedWithEvent, WaitResult::Closed);
}

TEST(MessageQueue, GetAndWaitForMessageWakeOnAPost)
{
    MessageQueue queue;
    std::optional<Message> got;
    std::optional<WaitResult> waited;
    TestThread getter([&] { Message m; if (queue.Get(m)) got = m; }, [&] { queue.Close(); });
    // The braces give the range 100 to 200, bounds included. The first post, 50, is outside it and
    // must leave this thread asleep; the second, 150, ends the wait.
    TestThread waiter([&] { waited = queue.WaitForMessage(kGenerousWait, {100, 200}); },
                      [&] { queue.Close(); });
    ASSERT_TRUE(Eventually([&] { return queue.WaitingThreads() == 2; }));

    // The getter takes the first; the waiter wakes only for its range.
    queue.Post(50, 1, 2);
    getter.Join();
    EXPECT_EQ(got, (Message{50, 1, 2}));
    queue.Post(150, 3, 4);
    waiter.Join();
    EXPECT_EQ(waited, WaitResult::Message);
    EXPECT_EQ(queue.Size(), 1u);  // waiting takes nothing
}

TEST(MessageQueue, WaitsTimeOutWhenNothingOfTheirRangeComes)
{
    MessageQueue queue;
    Event event(EventReset::Auto);
    EXPECT_EQ(queue.WaitForMessage(kShortWait), WaitResult::Timeout);
    EXPECT_EQ(queue.WaitForMessageOrEvent(event, kShortWait), WaitResult::Timeout);

    // These are 32865 and 32877, one on each side of the range 32873 to 32876. The queue is no
    // longer empty, yet the ranged waits must still run to their limit.
    queue.Post(kPrev - 10);
    queue.Post(kNext + 1);
    // Two waits of 30 ms each have to take at least 60 ms together, so neither may give up early
    // because of the messages out of range.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.WaitForMessage(kShortWait, {kStop, kNext}), WaitResult::Timeout);
    EXPECT_EQ(queue.WaitForMessageOrEvent(event, kShortWait, {kStop, kNext}), WaitResult::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * kShortWait);
    // With a limit of zero and no range given, a message already queued still counts. The negative
    // limit below likewise just looks, and finds nothing in its range.
    EXPECT_EQ(queue.WaitForMessage(0ms), WaitResult::Message);
    EXPECT_EQ(queue.WaitForMessage(-5ms, {kStop, kNext}), WaitResult::Timeout);
    EXPECT_EQ(queue.Size(), 2u);
}

// What is there already answers at once; a set event wins over queued
// messages; a set auto-reset event is taken, a manual one stays set.
TEST(MessageQueue, WaitForMessageOrEventAnswersAtOnceWhenReady)
{
    // The last field is the state the event must have after the wait: a successful wait clears an
    // auto-reset event and leaves a manual one set.
    struct Case {
        const char* name;
        EventReset reset;
        bool eventSet;
        std::vector<uint32_t> queued;
        WaitResult expected;
        bool eventSetAfter;
    };
    const std::vector<Case> cases = {
        {"event only, auto", EventReset::Auto, true, {}, WaitResult::Event, false},
        {"event only, manual", EventReset::Manual, true, {}, WaitResult::Event, true},
        {"event wins over a message", EventReset::Auto, true, {kStop}, WaitResult::Event, false},
        {"message in range", EventReset::Auto, false, {1, kNext}, WaitResult::Message, false},
        {"message out of range only", EventReset::Manual, true, {1}, WaitResult::Event, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageQueue queue;
        Event event(c.reset, c.eventSet);
        for (uint32_t number : c.queued)
            queue.Post(number);
        // The queue is never empty-handed here: each case has its event set or a message in range
        // beforehand, so the long limit should not be used up. In the case with 1 before kNext,
        // the message out of range must not hide the one behind it.
        EXPECT_EQ(queue.WaitForMessageOrEvent(event, kGenerousWait, {kStop, kNext}), c.expected);
        EXPECT_EQ(event.IsSet(), c.eventSetAfter);
        // The wait reports a message without taking it, so the size must be unchanged. The two
        // checks that follow make sure the thread is no longer counted as a waiter on either side.
        EXPECT_EQ(queue.Size(), c.queued.size());
        EXPECT_EQ(queue.WaitingThreads(), 0u);
        EXPECT_EQ(event.WaitingThreads(), 0u);
    }
}

// A thread asleep in the combined wait wakes for either side.
TEST(MessageQueue, WaitForMessageOrEventWakesOnEither)
{
    for (const bool bySet : {true, false}) {
        SCOPED_TRACE(bySet ? "event set" : "message posted");
        MessageQueue queue;
        Event ready(EventReset::Auto);
        queue.Post(32885);  // outside the range: must not end the wait
        std::optional<WaitResult> woken;
        TestThread waiter([&] { woken = queue.WaitForMessageOrEvent(ready, kGenerousWait, {kStop, kNext}); },
                          [&] { queue.Close(); });
        // The sleeper has to be registered with both the queue and the event before one of them is
        // triggered, or the test could pass without a wake-up.
        ASSERT_TRUE(Eventually([&] { return queue.WaitingThreads() == 1 && ready.WaitingThreads() == 1; }));
        EXPECT_FALSE(woken.has_value());
        if (bySet)
            ready.Set();
        else
            queue.Post(kPause);
        waiter.Join();
        EXPECT_EQ(woken, bySet ? WaitResult::Event : WaitResult::Message);
        EXPECT_FALSE(ready.IsSet());
        // The message out of range is still there in both rounds. In the second round the pause
        // command is there too, because the wait did not take it.
        EXPECT_EQ(queue.Size(), bySet ? 1u : 2u);
    }
}

// How the play thread waits for a loader: until the loader says it is ready,
// taking a stop request out of the queue the moment it arrives and dropping
// pause requests meanwhile, other messages staying queued.
TEST(MessageQueue, AThreadWaitsForAnEventAndTakesCommandsMeanwhile)
{
    MessageQueue queue;
    // Manual reset matters here: the wait leaves the event set, so the loop condition sees it. An
    // auto-reset event would be cleared by the wait, and the loop would go on waiting.
    Event ready(EventReset::Manual);
    std::vector<uint32_t> taken;
    std::atomic<bool> stopped{false};
    TestThread player([&] {
        while (!ready.IsSet()) {
            Message message;
            // Takes all queued commands before sleeping. A command arriving between the last take
            // and the wait is not missed, since the wait answers at once for a message already in
            // range.
            while (queue.TakeFirstInRange(kStop, kNext, message)) {
                taken.push_back(message.message);
                if (message.message == kStop) {
                    stopped = true;
                    return;
                }
            }
            // Message and Event both lead back to the loop condition, which decides what to do
            // next. A timeout ends the thread, so a lost wake-up fails the checks below and does
            // not hang the test.
            if (queue.WaitForMessageOrEvent(ready, kGenerousWait, {kStop, kNext}) == WaitResult::Timeout)
                return;
        }
    }, [&] { ready.Set(); });

    queue.Post(32885);
    queue.Post(kPause);
    queue.Post(32889);
    // A size of 2 means the pause command is gone and the other two messages remain. With the
    // thread also asleep, the stop request posted next has to wake it.
    ASSERT_TRUE(Eventually([&] { return queue.Size() == 2 && queue.WaitingThreads() == 1; }));
    queue.Post(kStop, 0, 1);
    player.Join();
    // The event was not set by the test's own steps, so the loop must have ended through the stop
    // request.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(taken, (std::vector<uint32_t>{kPause, kStop}));
    EXPECT_EQ(Numbers(Drain(queue)), (std::vector<uint32_t>{32885, 32889}));
}

}  // namespace
