/*
 * Checks the thread that calls the host's buffer switch and turns each filled half into a block of
 * the queue. The fixture's CDriverState is shared by that thread, the fake host and the test,
 * which plays the render side by popping blocks. A full queue or a host that does not answer holds
 * the thread back, so the tests wait for a settled state before counting switches. The last tests
 * call the block-building functions directly, without a thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "renderer/driver/DriverState.h"
#include "renderer/stream/BufferSwitchThread.h"
#include "tests/renderer/support/FakeAsioHost.h"
#include "tests/renderer/support/FakePcmBackend.h"

namespace {

using dravel::PcmFormat;
using streamtest::Eventually;
using streamtest::FakeAsioHost;

constexpr int32_t kHalfFrames = 8;
// 8 frames * 2 channels * 4 bytes = 64 bytes.
constexpr uint32_t kBlockBytes = kHalfFrames * 2 * 4;  // two channels of 32-bit words

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Copied byte by byte because a position in a byte vector need not be aligned for a 32-bit
    // read.
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// The driver as CreateBuffers leaves it for two channels of 32-bit words.
class BufferSwitchThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.format = PcmFormat{2, 48000, 32, 32};
        state.channelCount = 2;
        state.bufferSize = kHalfFrames;
        for (auto& half : state.halves)
            half.assign(2, std::vector<uint8_t>(kHalfFrames * 4, 0));
        // Opens the queue; without it no block could be queued and the thread would get nowhere.
        state.queue.Reset();
        state.callbacks = host.Callbacks();
    }
    void TearDown() override
    {
        // Must come before the stop, which joins the thread: a host still held inside its switch
        // would keep that join waiting for ever.
        host.Release();
        dravel::StopBufferSwitchThread(state);
    }

    // Waits until the queue is full and the thread waits for its next turn.
    bool HeldWithFullQueue()
    {
        // Both conditions are needed. The sixth block may be in the queue while the thread is
        // still on its way to the wait, and a test that went on then could act too early.
        return Eventually([&] { return state.queue.Count() == 6 && state.outputReady.WaitingThreads() == 1; });
    }

    std::vector<uint8_t> PopBlock()
    {
        // The block is cut to what Pop delivered, so a short or empty pop shows as a wrong size.
        std::vector<uint8_t> block(kBlockBytes);
        block.resize(state.queue.Pop(kBlockBytes, block.data()));
        return block;
    }

    dravel::CDriverState state;
    // Built from state, so it has to be declared after it; it is also destroyed first.
    FakeAsioHost host{state};
};

TEST_F(BufferSwitchThreadTest, AnsweringHostGetsFiveSwitchesThenOneForEachBlockPlayed)
{
    dravel::StartBufferSwitchThread(state);
    ASSERT_TRUE(HeldWithFullQueue());
    auto switches = host.Switches();
    ASSERT_EQ(switches.size(), 5u) << "the silent block and five halves fill the queue";
    for (size_t i = 0; i < switches.size(); ++i) {
        // Five switches give halves 0, 1, 0, 1, 0 at positions 0, 8, 16, 24 and 32.
        EXPECT_EQ(switches[i].half, static_cast<int32_t>(i % 2));
        EXPECT_EQ(switches[i].position, static_cast<double>(i * kHalfFrames));
        EXPECT_NE(switches[i].thread, std::this_thread::get_id());
        if (i > 0) {
            EXPECT_GE(switches[i].stampNanos, switches[i - 1].stampNanos);
        }
    }
    // The first switch carries the stamp 0, and the ones after it carry a running time.
    EXPECT_EQ(switches[0].stampNanos, 0u);
    EXPECT_GT(switches[1].stampNanos, 0u);

    // The render side uses up the silent block: one more switch, then held.
    EXPECT_EQ(PopBlock(), std::vector<uint8_t>(kBlockBytes, 0));
    // Cannot pass on the old state: the pop has left five blocks, so a sixth must be queued first.
    ASSERT_TRUE(HeldWithFullQueue());
    switches = host.Switches();
    ASSERT_EQ(switches.size(), 6u);
    // The sixth switch has index 5, so its half is 5 % 2 = 1 and its position 5 * 8 = 40.
    EXPECT_EQ(switches[5].half, 1);
    EXPECT_EQ(switches[5].position, 5.0 * kHalfFrames);

    // Each block is one half as the host filled it, the channels of each
    // frame side by side.
    for (uint32_t number = 1; number <= 6; ++number) {
        // The silent block is gone, so the queue now holds the host's halves 1 to 6. Halves filled
        // while this loop pops go behind them and do not disturb the numbering.
        SCOPED_TRACE(number);
        const auto block = PopBlock();
        ASSERT_EQ(block.size(), kBlockBytes);
        for (uint32_t frame = 0; frame < kHalfFrames; ++frame) {
            // A frame takes 8 bytes, channel 0 in the first four and channel 1 in the next four.
            // Frame 3, for example, has its words at bytes 24 and 28.
            EXPECT_EQ(WordAt(block, frame * 8), FakeAsioHost::SampleWord(number, 0, frame));
            EXPECT_EQ(WordAt(block, frame * 8 + 4), FakeAsioHost::SampleWord(number, 1, frame));
        }
    }
}

TEST_F(BufferSwitchThreadTest, SilentHostGetsTheSameSwitchAgainWithThePositionMovingOn)
{
    // Without an answer the half is not queued and the half index does not turn, yet the position
    // still grows: 0, 8, 16.
    host.SetAnswers(false);
    dravel::StartBufferSwitchThread(state);
    ASSERT_TRUE(Eventually([&] { return host.Switches().size() >= 3; }));
    const auto switches = host.Switches();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(switches[i].half, 0);
        EXPECT_EQ(switches[i].position, static_cast<double>(i * kHalfFrames));
    }
    EXPECT_EQ(state.queue.Count(), 1u) << "only the silent block";
}

TEST_F(BufferSwitchThreadTest, SecondStartStartsNoSecondThread)
{
    dravel::StartBufferSwitchThread(state);
    // A second thread would show as extra switches or as a second thread id among them.
    dravel::StartBufferSwitchThread(state);
    ASSERT_TRUE(HeldWithFullQueue());
    const auto switches = host.Switches();
    EXPECT_EQ(switches.size(), 5u);
    for (const auto& s : switches)
        EXPECT_EQ(s.thread, switches[0].thread);
}

TEST_F(BufferSwitchThreadTest, StopJoinsTheThreadAndEmptiesTheQueue)
{
    dravel::StartBufferSwitchThread(state);
    ASSERT_TRUE(HeldWithFullQueue());
    dravel::StopBufferSwitchThread(state);
    EXPECT_FALSE(state.bufferSwitchThread.joinable());
    EXPECT_EQ(state.bufferSwitchRunning.load(), 0);
    EXPECT_EQ(state.queue.Count(), 0u);
    // Emptied but not closed: blocks can still be pushed after a stop.
    EXPECT_TRUE(state.queue.IsOpen());

    // Started again: from the beginning.
    const size_t before = host.Switches().size();
    // The host's record goes on across the restart, so the new run's five switches start at index
    // before, again with half 0 and position 0.
    dravel::StartBufferSwitchThread(state);
    ASSERT_TRUE(HeldWithFullQueue());
    const auto switches = host.Switches();
    ASSERT_EQ(switches.size(), before + 5);
    EXPECT_EQ(switches[before].half, 0);
    EXPECT_EQ(switches[before].position, 0.0);
}

TEST_F(BufferSwitchThreadTest, StopWaitsForTheHostToLeaveBufferSwitch)
{
    // Keeps the host inside its third switch until Release, so that the stop meets a thread that
    // cannot finish yet.
    host.HoldInsideSwitch(3);
    dravel::StartBufferSwitchThread(state);
    ASSERT_TRUE(Eventually([&] { return host.IsInsideSwitch(); }));
    // Runs on a thread of its own because the stop blocks in the join until the host is released
    // below.
    auto stopped = std::async(std::launch::async, [&] { dravel::StopBufferSwitchThread(state); });
    // Waits until the stop has begun. Without this the check below could pass merely because the
    // other thread had not got going.
    ASSERT_TRUE(Eventually([&] { return state.bufferSwitchRunning.load() == 0; }));
    EXPECT_NE(stopped.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    host.Release();
    stopped.get();
    EXPECT_FALSE(state.bufferSwitchThread.joinable());
    EXPECT_EQ(state.queue.Count(), 0u);
    EXPECT_EQ(host.Switches().size(), 3u) << "no switch after the stop";
}

// ---- Building blocks

struct InterleaveCase {
    const char* name;
    PcmFormat format;
    std::vector<size_t> channelBytes;  // per host buffer of each half; fewer entries: no buffer
    std::vector<uint8_t> expected;     // the block built from half 1
};

// Each host buffer byte is 0x10 * (channel + 1) + index within the buffer.
TEST(InterleaveHalfBuffer, SamplesOfEachFrameSideBySideAndZerosWhereAChannelHasNoBuffer)
{
    // Every case has two frames a half. A channel whose buffer is too short for the half counts as
    // having none: with 3 bytes instead of 4 its first sample is zero as well, though that one
    // would fit. The channel keeps its place in the frame, so the others do not shift.
    const InterleaveCase cases[] = {
        {"two channels of 32 bits", {2, 48000, 32, 32}, {8, 8},
         {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x14, 0x15, 0x16, 0x17, 0x24, 0x25, 0x26, 0x27}},
        {"32-bit words with 24 significant bits, unchanged", {2, 48000, 32, 24}, {8, 8},
         {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x14, 0x15, 0x16, 0x17, 0x24, 0x25, 0x26, 0x27}},
        {"two channels of 24 bits", {2, 48000, 24, 24}, {6, 6},
         {0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x13, 0x14, 0x15, 0x23, 0x24, 0x25}},
        {"three channels of 16 bits, the middle one without a buffer", {3, 48000, 16, 16}, {4, 0, 4},
         {0x10, 0x11, 0, 0, 0x30, 0x31, 0x12, 0x13, 0, 0, 0x32, 0x33}},
        {"a buffer shorter than the half", {2, 48000, 16, 16}, {4, 3},
         {0x10, 0x11, 0, 0, 0x12, 0x13, 0, 0}},
        {"fewer buffers than channels", {3, 48000, 16, 16}, {4},
         {0x10, 0x11, 0, 0, 0, 0, 0x12, 0x13, 0, 0, 0, 0}},
    };
    for (const InterleaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        dravel::CDriverState state;
        state.format = c.format;
        state.bufferSize = 2;
        state.queue.Reset();
        for (int h = 0; h < 2; ++h) {
            for (size_t ch = 0; ch < c.channelBytes.size(); ++ch) {
                std::vector<uint8_t> buffer(c.channelBytes[ch]);
                // Half 0 is filled with 0xEE, which no expected block contains, so a read from the
                // wrong half is seen at once.
                for (size_t i = 0; i < buffer.size(); ++i)
                    buffer[i] = static_cast<uint8_t>(h == 1 ? 0x10 * (ch + 1) + i : 0xEE);
                state.halves[h].push_back(std::move(buffer));
            }
        }
        state.halfIndex = 1;
        EXPECT_EQ(dravel::InterleaveHalfBuffer(state), dravel::kBlockQueued);
        // Larger than the longest expected block of 16 bytes, so Pop gives the block's true
        // length.
        std::vector<uint8_t> block(64);
        block.resize(state.queue.Pop(64, block.data()));
        EXPECT_EQ(block, c.expected);
    }
}

TEST(InterleaveHalfBuffer, FullQueueTakesNoBlock)
{
    dravel::CDriverState state;
    state.format = PcmFormat{2, 48000, 32, 32};
    state.bufferSize = 4;
    state.queue.Reset();
    // Six silent blocks fill the queue; after that both ways of adding a block are refused and the
    // count stays at six.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dravel::PushSilentBlock(state), dravel::kBlockQueued);
    EXPECT_EQ(dravel::PushSilentBlock(state), dravel::kQueueWasFull);
    EXPECT_EQ(dravel::InterleaveHalfBuffer(state), dravel::kQueueWasFull);
    EXPECT_EQ(dravel::kQueueWasFull, static_cast<int32_t>(0x80004005u));
    EXPECT_EQ(state.queue.Count(), 6u);

    // Filled with 0xEE so that the zeros must come from the queue. One half here is 4 frames of 8
    // bytes, 32 bytes.
    std::vector<uint8_t> block(64, 0xEE);
    EXPECT_EQ(state.queue.Pop(32, block.data()), 32u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 32), std::vector<uint8_t>(32, 0))
        << "a silent block is one half of zero bytes";
}

}  // namespace
