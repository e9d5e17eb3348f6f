/*
 * Checks the queues between a producer that pushes one element per channel at a time and consumers
 * that pop each channel on its own. Queues are addressed by slot and channel, and an element
 * without a buffer marks the end of the data. Buffers are owned by the elements that hold them, so
 * the tests note raw addresses before pushing and use them later to recognise a buffer or to see
 * that it was released.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "core/output/ChannelQueues.h"
#include "platform/memory/PageAllocator.h"
#include "platform/memory/PageBlock.h"

namespace {

// The PageBlock owns the pages, so they are freed when the element holding them goes.
platform::PageBlock NewBuffer()
{
    return platform::PageBlock(static_cast<uint8_t*>(platform::AllocatePages(64)));
}

// A set for channels 0 and 2 of a buffer each; the addresses given out.
std::array<ChannelQueues::Element, ChannelQueues::kChannels> Set(uint32_t size, std::array<uint8_t*, 2>& given)
{
    std::array<ChannelQueues::Element, ChannelQueues::kChannels> set{};
    set[0] = {NewBuffer(), size};
    set[2] = {NewBuffer(), size};
    // Noted while the set still owns the buffers; after the push these are addresses to compare,
    // not memory to use.
    given = {set[0].buffer.get(), set[2].buffer.get()};
    return set;
}

// Bit n stands for channel n: bits 0 and 2 are set, so channel 1 stays empty.
constexpr uint32_t kChannels0And2 = 0b101;

TEST(ChannelQueues, ASetReachesTheMaskedChannelsAndIsTakenInOrder)
{
    ChannelQueues queues;
    std::array<uint8_t*, 2> first{}, second{};
    EXPECT_EQ(queues.PushSet(1, Set(100, first), kChannels0And2), 1u);
    EXPECT_EQ(queues.PushSet(1, Set(40, second), kChannels0And2), 2u);
    // Elements without a buffer count toward the size like the others, hence 3.
    EXPECT_EQ(queues.PushSet(1, {}, kChannels0And2), 3u);  // the end
    EXPECT_EQ(queues.Size(1, 0), 3u);
    EXPECT_EQ(queues.Size(1, 1), 0u);
    EXPECT_EQ(queues.Size(1, 2), 3u);
    EXPECT_EQ(queues.Size(0, 0), 0u);

    // Bytes before the end, up to a limit of elements.
    EXPECT_EQ(queues.Look(1, 2, 1).bytes, 100u);
    // The end is the third element, so a limit of two doesn't reach it.
    EXPECT_FALSE(queues.Look(1, 2, 2).ended);
    // 100 + 40 bytes; the end mark adds none.
    EXPECT_EQ(queues.Look(1, 2, 3).bytes, 140u);
    EXPECT_TRUE(queues.Look(1, 2, 3).ended);

    std::optional<ChannelQueues::Element> e = queues.Pop(1, 2);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->buffer.get(), first[1]);
    EXPECT_EQ(e->size, 100u);
    e = queues.Pop(1, 2);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->buffer.get(), second[1]);
    e = queues.Pop(1, 2);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->buffer, nullptr);
    EXPECT_FALSE(queues.Pop(1, 2).has_value());
    EXPECT_EQ(queues.Size(1, 2), 0u);
    // Emptying channel 2 leaves the same sets queued for channel 0.
    EXPECT_EQ(queues.Size(1, 0), 3u);
}

// Only the pop that takes a full queue below its capacity tells of it: the
// one a producer waiting for room needs to hear of.
TEST(ChannelQueues, APopTellsWhetherTheQueueWasFull)
{
    ChannelQueues queues;
    // End marks are enough to fill channel 0, as capacity counts elements and not bytes.
    for (size_t i = 0; i < ChannelQueues::kCapacity; ++i)
        queues.PushSet(0, {}, 1u);
    bool wasFull = false;
    ASSERT_TRUE(queues.Pop(0, 0, &wasFull).has_value());
    EXPECT_TRUE(wasFull);
    ASSERT_TRUE(queues.Pop(0, 0, &wasFull).has_value());
    EXPECT_FALSE(wasFull);
    // Two pops left kCapacity - 2 elements; this push makes it kCapacity - 1, still short of full.
    queues.PushSet(0, {}, 1u);
    ASSERT_TRUE(queues.Pop(0, 0, &wasFull).has_value());
    EXPECT_FALSE(wasFull);
    queues.Clear(0);
    // Preset to true to show that a pop from an empty queue writes false.
    wasFull = true;
    EXPECT_FALSE(queues.Pop(0, 0, &wasFull).has_value());
    EXPECT_FALSE(wasFull);
}

TEST(ChannelQueues, ClearReleasesEveryBufferOfTheSlotOnly)
{
    ChannelQueues queues;
    std::array<uint8_t*, 2> cleared{}, kept{};
    queues.PushSet(0, Set(100, cleared), kChannels0And2);
    queues.PushSet(1, Set(100, kept), kChannels0And2);
    queues.Clear(0);
    EXPECT_EQ(queues.Size(0, 0), 0u);
    EXPECT_EQ(queues.Size(0, 2), 0u);
    EXPECT_EQ(queues.Size(1, 0), 1u);
    // Released: the allocator no longer knows them.
    EXPECT_FALSE(platform::FreePages(cleared[0]));
    EXPECT_FALSE(platform::FreePages(cleared[1]));
}

TEST(ChannelQueues, BadIndexesHoldNothing)
{
    ChannelQueues queues;
    std::array<uint8_t*, 2> given{};
    // Slots are 0 and 1. A push to slot 2 returns 0, where a successful one returns the new
    // length.
    EXPECT_EQ(queues.PushSet(2, Set(100, given), kChannels0And2), 0u);
    EXPECT_EQ(queues.Size(-1, 0), 0u);
    EXPECT_EQ(queues.Size(0, ChannelQueues::kChannels), 0u);
    EXPECT_FALSE(queues.Pop(0, -1).has_value());
    EXPECT_EQ(queues.Look(2, 0, 10).bytes, 0u);
}

}  // namespace
