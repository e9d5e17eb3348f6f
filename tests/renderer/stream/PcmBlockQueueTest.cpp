/*
 * Checks the bounded queue that carries blocks of bytes from one thread to another. Reset opens
 * it, Push adds a whole block or says why not, and Pop copies bytes out across block borders, so
 * the reader's request size need not match the writer's blocks. Most tests use it from one thread
 * to pin down the counts and answers; the last one runs a writer and a reader at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "renderer/queue/PcmBlockQueue.h"

namespace {

using dravel::CPcmBlockQueue;

// Counts up from first, so a byte's value shows its block and its place in it. Values past 255
// wrap to 0.
std::vector<uint8_t> Bytes(uint8_t first, size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(PcmBlockQueue, ClosedUntilResetThenOpenWithRoomForSix)
{
    CPcmBlockQueue queue;
    uint8_t out[4] = {};
    EXPECT_FALSE(queue.IsOpen());
    EXPECT_EQ(queue.Capacity(), 0u);
    EXPECT_FALSE(queue.HasRoom());
    // A closed queue has its own answer, different from that of a full one, although HasRoom is
    // false for both.
    EXPECT_EQ(queue.Push(Bytes(1, 4)), CPcmBlockQueue::kNotOpen);
    EXPECT_EQ(queue.Pop(4, out), 0u);
    EXPECT_EQ(queue.Count(), 0u);

    queue.Reset();
    EXPECT_TRUE(queue.IsOpen());
    EXPECT_EQ(queue.Capacity(), 6u);
    EXPECT_TRUE(queue.HasRoom());
}

TEST(PcmBlockQueue, EmptyBlockIsRefusedWhetherOpenOrNot)
{
    CPcmBlockQueue queue;
    // The block is checked before the state of the queue: even a closed queue answers kEmptyBlock
    // here, not kNotOpen.
    EXPECT_EQ(queue.Push({}), CPcmBlockQueue::kEmptyBlock);
    queue.Reset();
    EXPECT_EQ(queue.Push({}), CPcmBlockQueue::kEmptyBlock);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(PcmBlockQueue, FullQueueRefusesAndKeepsItsBlocks)
{
    CPcmBlockQueue queue;
    queue.Reset();
    for (uint8_t i = 0; i < 6; ++i)
        EXPECT_EQ(queue.Push(Bytes(static_cast<uint8_t>(i * 10), 2)), CPcmBlockQueue::kQueued);
    EXPECT_FALSE(queue.HasRoom());
    EXPECT_EQ(queue.Push(Bytes(200, 2)), CPcmBlockQueue::kFull);
    EXPECT_EQ(queue.Count(), 6u);

    std::vector<uint8_t> all(20, 0xEE);
    // Asks for 20 bytes where six blocks of 2 hold 12. The count returned is the only sign of how
    // much of the buffer was written.
    EXPECT_EQ(queue.Pop(20, all.data()), 12u);
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 12),
              (std::vector<uint8_t>{0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51}));
    EXPECT_EQ(all[12], 0xEE) << "nothing written past what was queued";
}

TEST(PcmBlockQueue, PopTakesWholeOrPartBlocksInOrder)
{
    CPcmBlockQueue queue;
    queue.Reset();
    uint8_t out[16] = {};

    // More than there is: what there is, and the queue is empty.
    queue.Push(Bytes(1, 8));
    EXPECT_EQ(queue.Pop(10, out), 8u);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), Bytes(1, 8));

    // Less than a block: the rest stays for the next request, which also
    // reaches into the following block.
    queue.Push(Bytes(1, 8));
    queue.Push(Bytes(100, 4));
    EXPECT_EQ(queue.Pop(3, out), 3u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), Bytes(1, 3));
    // A block that has been partly read still counts, and still takes up one of the six places.
    EXPECT_EQ(queue.Count(), 2u);
    // Takes the 5 bytes left of the first block and 2 of the second, which stays in the queue with
    // its last 2 bytes.
    EXPECT_EQ(queue.Pop(7, out), 7u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{4, 5, 6, 7, 8, 100, 101}));
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.Pop(16, out), 2u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{102, 103}));

    queue.Push(Bytes(1, 8));
    // A request for no bytes or without a destination takes nothing, so the block is still there
    // afterwards.
    EXPECT_EQ(queue.Pop(0, out), 0u);
    EXPECT_EQ(queue.Pop(8, nullptr), 0u);
    EXPECT_EQ(queue.Count(), 1u);
}

TEST(PcmBlockQueue, ClearKeepsItOpenAndResetStartsAfresh)
{
    CPcmBlockQueue queue;
    queue.Reset();
    queue.Push(Bytes(1, 8));
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_TRUE(queue.IsOpen());
    EXPECT_EQ(queue.Push(Bytes(1, 8)), CPcmBlockQueue::kQueued);

    // Reset on an open queue that holds a block drops that block.
    queue.Reset();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Capacity(), 6u);
}

// One thread pushes numbered bytes as fast as there is room, another pops in
// odd-sized pieces: every byte arrives once and in order.
TEST(PcmBlockQueue, BytesPassBetweenTwoThreadsInOrder)
{
    CPcmBlockQueue queue;
    queue.Reset();
    constexpr size_t kBlocks = 2000;
    // The piece size of 53 and the block size of 37 share no factor, so pops end at changing
    // places within the blocks. The byte pattern repeats after 251, which also shares no factor
    // with 37, so a lost or doubled block shifts the values that follow.
    constexpr size_t kBlockBytes = 37;
    std::thread producer([&] {
        for (size_t b = 0; b < kBlocks;) {
            std::vector<uint8_t> block(kBlockBytes);
            for (size_t i = 0; i < kBlockBytes; ++i)
                block[i] = static_cast<uint8_t>((b * kBlockBytes + i) % 251);
            // The block number moves on only when the block was taken; a refused block is built
            // again with the same bytes and offered once more.
            if (queue.Push(block) == CPcmBlockQueue::kQueued)
                ++b;
            else
                std::this_thread::yield();
        }
    });
    std::vector<uint8_t> received;
    uint8_t piece[53];
    // Ends after 2000 * 37 = 74000 bytes, which is everything the producer pushes, so the join
    // below cannot wait on a full queue.
    while (received.size() < kBlocks * kBlockBytes) {
        const uint32_t n = queue.Pop(sizeof piece, piece);
        received.insert(received.end(), piece, piece + n);
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    // ASSERT stops at the first wrong byte; one lost byte would otherwise report nearly all that
    // follow.
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i], i % 251) << "byte " << i;
    EXPECT_EQ(queue.Count(), 0u);
}

}  // namespace
