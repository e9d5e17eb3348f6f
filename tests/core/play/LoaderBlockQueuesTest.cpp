/*
 * Checks the per-slot queues that carry owned memory blocks from Push to Pop, and the wait for
 * room that goes with them. Ownership is followed by raw address: a test notes a block's pointer
 * before moving it in, then compares it with what comes out or asks the page allocator whether it
 * is still live. The waiting tests run WaitForRoom on a second thread while the test thread pops
 * or raises a stop flag.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>

#include "core/play/LoaderBlockQueues.h"
#include "platform/memory/PageAllocator.h"
#include "platform/memory/PageBlock.h"
#include "tests/support/GenerousWait.h"

namespace {

LoaderBlock NewBlock(uint32_t size)
{
    return {platform::PageBlock(static_cast<uint8_t*>(platform::AllocatePages(size))), size};
}

TEST(LoaderBlockQueues, EachSlotIsFirstInFirstOut)
{
    LoaderBlockQueues queues;
    LoaderBlock a = NewBlock(100);
    LoaderBlock b = NewBlock(200);
    const uint8_t* aData = a.data.get();
    const uint8_t* bData = b.data.get();
    queues.Push(1, std::move(a));
    queues.Push(0, std::move(b));
    // An empty block marks the end of a track. It takes a place in the queue but is not audio, so
    // slot 1 now counts 2 blocks and 1 audio block.
    queues.Push(1, {});
    EXPECT_EQ(queues.Blocks(1), 2u);
    EXPECT_EQ(queues.AudioBlocks(1), 1u);
    EXPECT_EQ(queues.Blocks(0), 1u);

    std::optional<LoaderBlock> got = queues.Pop(1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->data.get(), aData);
    EXPECT_EQ(got->size, 100u);
    got = queues.Pop(1);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->EndsTrack());
    EXPECT_FALSE(queues.Pop(1).has_value());
    got = queues.Pop(0);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->data.get(), bData);
    EXPECT_TRUE(queues.Empty());
}

TEST(LoaderBlockQueues, ClearReleasesTheSlotsBlocks)
{
    LoaderBlockQueues queues;
    LoaderBlock cleared = NewBlock(100);
    uint8_t* address = cleared.data.get();
    queues.Push(0, std::move(cleared));
    queues.Push(1, NewBlock(100));
    queues.Clear(0);
    EXPECT_EQ(queues.Blocks(0), 0u);
    EXPECT_EQ(queues.Blocks(1), 1u);
    EXPECT_FALSE(queues.Empty());
    EXPECT_FALSE(platform::FreePages(address));  // no longer a live block
}

TEST(LoaderBlockQueues, BadSlotsHoldNothing)
{
    LoaderBlockQueues queues;
    queues.Push(2, NewBlock(100));
    queues.Push(-1, {});
    EXPECT_TRUE(queues.Empty());
    EXPECT_EQ(queues.Blocks(2), 0u);
    EXPECT_FALSE(queues.Pop(-1).has_value());
    // Nothing is queued, so the refusal comes from the slot number and not from a full queue.
    EXPECT_FALSE(queues.WaitForRoom(2, 1, std::chrono::milliseconds(0)));
}

TEST(LoaderBlockQueues, RoomIsThereAtOnceOrAfterAPop)
{
    LoaderBlockQueues queues;
    EXPECT_TRUE(queues.WaitForRoom(0, 1, std::chrono::milliseconds(0)));
    queues.Push(0, NewBlock(100));
    // The second argument is the count to stay below: with one block queued, a limit of 1 leaves
    // no room and a limit of 2 does.
    EXPECT_FALSE(queues.WaitForRoom(0, 1, std::chrono::milliseconds(0)));
    EXPECT_TRUE(queues.WaitForRoom(0, 2, std::chrono::milliseconds(0)));

    // A wait may also end without room (another wake): the waiter looks again.
    auto waiting = std::async(std::launch::async, [&] {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kGenerousWait;
        while (!queues.WaitForRoom(0, 1, testsupport::kGenerousWait))
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        return true;
    });
    // The pop may come before or after the waiter starts to wait; it must find room either way.
    ASSERT_TRUE(queues.Pop(0).has_value());
    ASSERT_EQ(waiting.wait_for(testsupport::kGenerousWait), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

// A stop raised before WakeWaiters ends a wait with no room, whenever the
// waiter came to wait: the wait's own limit (an hour) never runs out here.
TEST(LoaderBlockQueues, AStopEndsAWaitForRoom)
{
    // Repeated because the stop may land before, between or during the waits, and each order must
    // end the thread.
    for (int round = 0; round < 20; ++round) {
        LoaderBlockQueues queues;
        queues.Push(0, NewBlock(100));
        std::atomic<bool> stop{false};
        auto waiting = std::async(std::launch::async, [&] {
            while (!stop.load())
                if (queues.WaitForRoom(0, 1, std::chrono::hours(1), &stop))
                    return true;
            return false;
        });
        // The flag goes up before the wake, so a woken waiter already sees it.
        stop = true;
        queues.WakeWaiters();
        ASSERT_EQ(waiting.wait_for(testsupport::kGenerousWait), std::future_status::ready) << "round " << round;
        EXPECT_FALSE(waiting.get());
    }
}

}  // namespace
