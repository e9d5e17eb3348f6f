/*
 * Runs the render thread against a fake device whose buffer empties only when a test plays it, so
 * the fill level is known at each step. Blocks go into state.queue, the thread asks the endpoint
 * for room and writes frames, and the endpoint records bytes and operations for the test to
 * compare. The thread runs beside the test, so expectations on its progress are first waited for
 * with Eventually, or read after StopRenderThread has returned. Reports to the session and of
 * stream failures are collected globally and cleared around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "renderer/driver/DriverState.h"
#include "renderer/stream/RenderThread.h"
#include "tests/renderer/stream/RecordingSessionNotifications.h"
#include "tests/renderer/support/FakePcmBackend.h"

namespace {

using dravel::PcmFormat;
using streamtest::Eventually;
using streamtest::FakeEndpoint;
using streamtest::FakePcmBackend;

constexpr uint32_t kBufferFrames = 16;
constexpr uint32_t kFrameBytes = 8;  // two channels of 32-bit words

// Holds one driver state and the fake backend that it shares with the test. Endpoint() looks
// through the backend member at each call, so a test that swaps in a new backend must set both
// backend and state.backend, or it would steer a device the thread does not use.
class RenderThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        streamtest::ClearSessionReports();
        state.device = "hw:CARD=Dac,DEV=0";
        state.format = PcmFormat{2, 48000, 32, 32};
        state.backend = backend;
        state.queue.Reset();
    }
    // Runs also after a failed ASSERT has left a test early, so a thread still playing is stopped
    // before the state it works on is destroyed. Tests that have already stopped theirs lose
    // nothing, since a stop with no thread does nothing.
    void TearDown() override
    {
        Endpoint().PlayAtEveryAvail(kBufferFrames);  // nothing left to drain
        dravel::StopRenderThread(state);
        // No sample of this test's state outlives it.
        streamtest::ClearSessionReports();
    }

    FakeEndpoint& Endpoint() { return backend->Endpoint(); }

    // Starts the thread and waits until the stream plays its prefill.
    void StartPlaying()
    {
        dravel::StartRenderThread(state);
        // The prefill is written before "start" is recorded, so from here the buffer is full with
        // 16 silent frames and Avail answers 0 until the test calls Play.
        ASSERT_TRUE(Eventually([&] { return Endpoint().HasOperation("start"); }));
    }

    // Each byte is one more than the last, so lost, repeated or swapped frames show up in a
    // comparison. Frames(1, 8) is 64 bytes, 1 to 64, and Frames(100, 3) is 24 bytes, 100 to 123.
    // Neither holds a zero, which keeps them apart from silence; a block that counts past 255
    // would wrap to 0.
    static std::vector<uint8_t> Frames(uint8_t first, uint32_t frames)
    {
        std::vector<uint8_t> bytes(size_t{frames} * kFrameBytes);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }
    static std::vector<uint8_t> Silence(uint32_t frames) { return std::vector<uint8_t>(size_t{frames} * kFrameBytes, 0); }
    static std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // Counts everything written since the endpoint was made, the prefill included: after 16 frames
    // of prefill and a block of 8, the total is 24 frames or 192 bytes.
    bool WrittenFrames(size_t frames) { return Endpoint().Written().size() == frames * kFrameBytes; }

    dravel::CDriverState state;
    // The format table is empty, which does not matter to these tests, because the fake's Open
    // does not look at it.
    std::shared_ptr<FakePcmBackend> backend = std::make_shared<FakePcmBackend>(std::vector<PcmFormat>{}, kBufferFrames);
};

TEST_F(RenderThreadTest, OpensTheDeviceAndPlaysSilenceBeforeTheQueuedBlocks)
{
    const auto block = Frames(1, 8);
    // Queued before the start, so that the silent prefill is shown to come first even when a block
    // is already waiting.
    state.queue.Push(block);
    StartPlaying();

    const auto opens = backend->Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].device, "hw:CARD=Dac,DEV=0");
    EXPECT_EQ(opens[0].format, state.format);
    EXPECT_EQ(opens[0].bufferMicros, 200000u);
    EXPECT_EQ(opens[0].periodMicros, 50000u);
    EXPECT_EQ(state.endpointBufferFrames.load(), kBufferFrames);
    EXPECT_EQ(state.streamGeneration.load(), 1u);
    // Successful Avail calls leave no entry, so the thread's polling does not disturb this exact
    // list.
    EXPECT_EQ(Endpoint().Operations(), (std::vector<std::string>{"open", "prepare", "write 16", "start"}));
    EXPECT_EQ(Endpoint().Written(), Silence(kBufferFrames));
    EXPECT_EQ(state.queue.Count(), 1u) << "nothing taken while the buffer is full";

    // Room for 8 frames: the block. Room for 8 more with the queue empty:
    // zero bytes. Room for 8 with 3 frames queued: those, then zeros.
    Endpoint().Play(8);
    // Each wait must end before the next Play. Two plays in a row could merge into one gap of 16
    // frames, and the three frames pushed later could land in the gap meant for silence.
    ASSERT_TRUE(Eventually([&] { return WrittenFrames(24); }));
    Endpoint().Play(8);
    ASSERT_TRUE(Eventually([&] { return WrittenFrames(32); }));
    state.queue.Push(Frames(100, 3));
    Endpoint().Play(8);
    ASSERT_TRUE(Eventually([&] { return WrittenFrames(40); }));
    // The parts add up to the 40 frames waited for: 16 of prefill, 8 of block, 8 of silence, 3
    // queued and 5 of padding.
    EXPECT_EQ(Endpoint().Written(),
              Join({Silence(kBufferFrames), block, Silence(8), Frames(100, 3), Silence(5)}));
    EXPECT_EQ(state.queue.Count(), 0u);
}

TEST_F(RenderThreadTest, FullDeviceBufferGetsNothingWritten)
{
    StartPlaying();
    state.queue.Push(Frames(1, 4));
    // That nothing is written cannot be waited for directly. Three more Avail calls after the push
    // show that the thread kept looking at the device while the block was there to take.
    const uint64_t polls = Endpoint().AvailCalls();
    ASSERT_TRUE(Eventually([&] { return Endpoint().AvailCalls() >= polls + 3; }));
    EXPECT_EQ(Endpoint().Written(), Silence(kBufferFrames));
    EXPECT_EQ(state.queue.Count(), 1u);
}

TEST_F(RenderThreadTest, FramesTheDeviceDidNotTakeAreWrittenNextTime)
{
    StartPlaying();
    // Set after the prefill, which is thus still taken whole. Of the 8 frames offered later the
    // device takes 5, leaving room for 3, so the remainder has to be kept and sent in a further
    // write without repeating or skipping a byte.
    Endpoint().LimitWrites(5);
    const auto block = Frames(1, 8);
    state.queue.Push(block);
    Endpoint().Play(8);
    ASSERT_TRUE(Eventually([&] { return WrittenFrames(kBufferFrames + 8); }));
    EXPECT_EQ(Endpoint().Written(), Join({Silence(kBufferFrames), block}));
}

TEST_F(RenderThreadTest, UnderrunIsRecoveredWithSilenceAndPlayingGoesOn)
{
    StartPlaying();
    const auto block = Frames(1, 8);
    state.queue.Push(block);
    // One Avail answers -EPIPE, ALSA's sign of an underrun, which is the -32 in the operations
    // below. The block is queued beforehand to show that recovery refills with silence and leaves
    // it for later.
    Endpoint().FailNextAvail(-EPIPE);
    ASSERT_TRUE(Eventually([&] { return Endpoint().HasOperation("start", 2); }));
    EXPECT_EQ(Endpoint().Operations(), (std::vector<std::string>{"open", "prepare", "write 16", "start", "avail -32",
                                                                  "prepare", "write 16", "start"}));
    EXPECT_EQ(Endpoint().HeldFrames(), kBufferFrames);

    Endpoint().Play(8);
    // Prepare drops what the device held but not the record of it, so both prefills count: 16 + 16
    // + 8 = 40 frames.
    ASSERT_TRUE(Eventually([&] { return WrittenFrames(2 * kBufferFrames + 8); }));
    EXPECT_EQ(Endpoint().Written(), Join({Silence(kBufferFrames), Silence(kBufferFrames), block}));
    EXPECT_TRUE(streamtest::SessionReports().empty());
}

TEST_F(RenderThreadTest, RemovedDeviceIsReportedOnceAndNothingMoreIsWritten)
{
    // Starting a stream raises the generation by one, so this one runs as 42 and the report below
    // can be told from one with a default or stale number.
    state.streamGeneration = 41;
    StartPlaying();
    Endpoint().Remove();
    ASSERT_TRUE(Eventually([&] { return !streamtest::SessionReports().empty(); }));
    // The thread now only waits for its stop.
    ASSERT_TRUE(Eventually([&] { return state.renderStop.WaitingThreads() == 1; }));
    // Pushed only after the thread has settled into waiting, to show that a block arriving after
    // the removal stays in the queue.
    state.queue.Push(Frames(1, 4));

    dravel::StopRenderThread(state);
    const auto reports = streamtest::SessionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, dravel::DisconnectReason::DeviceRemoval);
    EXPECT_EQ(static_cast<int>(reports[0].reason), 0);
    EXPECT_EQ(reports[0].generation, 42u) << "the generation of this stream";
    // The single call is the Avail that found the device gone. Close is not counted by the
    // endpoint, so it may still follow.
    EXPECT_EQ(Endpoint().CallsWhileGone(), 1u) << "no write, drain or stop after the device went";
    EXPECT_EQ(Endpoint().Written(), Silence(kBufferFrames));
    EXPECT_EQ(state.queue.Count(), 1u);
    EXPECT_EQ(Endpoint().Operations().back(), "close");
}

TEST_F(RenderThreadTest, StopLetsTheBufferPlayOutThenStopsAndCloses)
{
    StartPlaying();
    // Each Avail now plays 4 frames, so once the thread stops writing, a full buffer runs down 16,
    // 12, 8, 4, 0 in four calls.
    Endpoint().PlayAtEveryAvail(kBufferFrames / 4);
    dravel::StopRenderThread(state);

    EXPECT_FALSE(state.renderThread.joinable());
    EXPECT_EQ(state.renderRunning.load(), 0);
    // The endpoint's value before any Stop is UINT32_MAX, so 0 also proves that Stop was called.
    EXPECT_EQ(Endpoint().HeldFramesAtStop(), 0u) << "stopped only once played out";
    const auto operations = Endpoint().Operations();
    ASSERT_GE(operations.size(), 2u);
    EXPECT_EQ(operations[operations.size() - 2], "stop");
    EXPECT_EQ(operations.back(), "close");
}

TEST_F(RenderThreadTest, StopOfADeviceThatNeverPlaysOutEndsAfterTheDrainLimit)
{
    StartPlaying();
    // Nothing plays here, so the 16 frames stay in the buffer and only the limit on draining can
    // end the wait. Their still being held at the stop shows that the limit was what ended it.
    dravel::StopRenderThread(state);
    // Back only once the thread has stopped and closed the stream.
    EXPECT_FALSE(state.renderThread.joinable());
    EXPECT_EQ(Endpoint().HeldFramesAtStop(), kBufferFrames);
    EXPECT_EQ(Endpoint().Operations().back(), "close");
}

TEST_F(RenderThreadTest, StreamThatCannotOpenOrStartEndsTheThreadWithoutASessionReport)
{
    // Open refused (the device is taken).
    backend->FailWith(-EBUSY);
    state.queue.Push(Frames(1, 4));
    dravel::StartRenderThread(state);
    // The fake records an open request before it refuses it, so a failed attempt can be waited for
    // too.
    ASSERT_TRUE(Eventually([&] { return backend->Opens().size() == 1; }));
    dravel::StopRenderThread(state);
    EXPECT_TRUE(Endpoint().Operations().empty());
    // The stream counts as the current one from its start, opened or not.
    EXPECT_EQ(state.streamGeneration.load(), 1u);

    // Start refused: the thread closes the stream by itself.
    backend->FailWith(0);
    Endpoint().FailStart(-EIO);
    dravel::StartRenderThread(state);
    // Waited for before StopRenderThread is called, so the close cannot be the work of the stop.
    ASSERT_TRUE(Eventually([&] { return Endpoint().HasOperation("close"); }));
    dravel::StopRenderThread(state);
    EXPECT_FALSE(Endpoint().HasOperation("start"));
    EXPECT_TRUE(streamtest::SessionReports().empty());
    // Neither attempt reached the queue: one had no stream, and the other failed while only
    // silence had been written.
    EXPECT_EQ(state.queue.Count(), 1u);
}

// A stream that ends of itself says so before anything is reported: from
// then on the driver has no position. A failure is reported once, with the
// step and ALSA's error, for the host to quote; a removal is reported as the
// session's, without a failure of its own.
TEST_F(RenderThreadTest, StreamThatEndsOfItselfIsMarkedEndedAndItsFailureReportedOnce)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;  // before the thread starts
        std::function<void()> end;      // once it plays; none: it never plays
        dravel::RenderStep step;
        int error;
        std::string said;
    };
    const auto nothing = [] {};
    // The lambdas capture the fixture, not a backend, so each acts on the one in place when it is
    // called, though the table is built before the loop replaces it.
    const Case cases[] = {
        {"OpenRefused", [this] { backend->FailWith(-EBUSY); }, nullptr, dravel::RenderStep::Open,
         -EBUSY, "Cannot open hw:CARD=Dac,DEV=0: Device or resource busy"},
        {"StartRefused", [this] { Endpoint().FailStart(-EIO); }, nullptr,
         dravel::RenderStep::Start, -EIO, "Cannot start hw:CARD=Dac,DEV=0: Input/output error"},
        {"WriteFailsForGood", nothing,
         [this] {
             // The error must be set before room is made. The other way round, the thread could
             // fill the 8 frames successfully and then find a full buffer, with no further write
             // to fail.
             Endpoint().FailWrites(-EIO);
             Endpoint().Play(8);
         },
         dravel::RenderStep::Write, -EIO, "Cannot write to hw:CARD=Dac,DEV=0: Input/output error"},
        {"DeviceRemoved", nothing, [this] { Endpoint().Remove(); }, dravel::RenderStep::None, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        streamtest::ClearSessionReports();
        // Whether the stream was marked ended, as each report came.
        streamtest::SampleAtEachReport([this] { return state.renderEnded.load(); });
        // A new device for each case, since the errors and the removal set on the old one stay in
        // force.
        backend = std::make_shared<FakePcmBackend>(std::vector<PcmFormat>{}, kBufferFrames);
        state.backend = backend;
        c.arrange();
        dravel::StartRenderThread(state);
        ASSERT_TRUE(Eventually([&] { return backend->Opens().size() == 1; }));
        if (c.end) {
            ASSERT_TRUE(Eventually([&] { return Endpoint().HasOperation("start"); }));
            EXPECT_FALSE(state.renderEnded.load()) << "a stream that plays has not ended";
            c.end();
        }
        // A removal arrives as a session report and the other cases as a stream failure, so either
        // ends the wait.
        const auto reported = [] {
            return !streamtest::SessionReports().empty() || !streamtest::StreamFailureReports().empty();
        };
        ASSERT_TRUE(Eventually(reported));
        const std::vector<bool> endedAtReport = streamtest::SamplesAtReports();
        ASSERT_FALSE(endedAtReport.empty());
        // The flag is sampled inside the report itself. Reading it afterwards, as the next line
        // does, could not show which came first.
        EXPECT_TRUE(endedAtReport.front()) << "reported before it was marked ended";
        EXPECT_TRUE(state.renderEnded.load());
        const dravel::RenderFailure failure = state.renderFailure.load();
        EXPECT_EQ(failure.step, c.step);
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(dravel::RenderFailureText(state), c.said);

        dravel::StopRenderThread(state);
        const bool removed = c.step == dravel::RenderStep::None;
        // Each pass starts two streams, the failing one and the working one below, so the failing
        // generations run 1, 3, 5 and the removed one is 7. The number must be read before the
        // next start raises it.
        EXPECT_EQ(streamtest::StreamFailureReports(),
                  removed ? std::vector<uint64_t>{} : std::vector<uint64_t>{state.streamGeneration.load()});
        EXPECT_EQ(streamtest::SessionReports().size(), removed ? 1u : 0u);
        // The next stream, on a device that works, starts afresh.
        backend = std::make_shared<FakePcmBackend>(std::vector<PcmFormat>{}, kBufferFrames);
        state.backend = backend;
        StartPlaying();
        EXPECT_FALSE(state.renderEnded.load());
        EXPECT_EQ(dravel::RenderFailureText(state), "");
        Endpoint().PlayAtEveryAvail(kBufferFrames);
        dravel::StopRenderThread(state);
    }
}

// Output held (a pause) takes nothing from the queue, and the stream plays
// on: it has not ended.
TEST_F(RenderThreadTest, HeldOutputIsAStreamThatPlaysOn)
{
    state.outputHeld = true;
    state.queue.Push(Frames(1, 4));
    StartPlaying();
    const uint64_t polls = Endpoint().AvailCalls();
    Endpoint().Play(kBufferFrames);
    // The whole buffer was played, so 32 frames in total mean that it was refilled, and the block
    // still queued shows that silence did it.
    ASSERT_TRUE(Eventually([&] { return Endpoint().AvailCalls() >= polls + 3 && WrittenFrames(2 * kBufferFrames); }));
    EXPECT_EQ(state.queue.Count(), 1u);
    EXPECT_FALSE(state.renderEnded.load());
    EXPECT_TRUE(streamtest::StreamFailureReports().empty());
}

TEST_F(RenderThreadTest, SecondStartWhileRunningStartsNoSecondThread)
{
    StartPlaying();
    dravel::StartRenderThread(state);
    Endpoint().PlayAtEveryAvail(kBufferFrames);
    dravel::StopRenderThread(state);
    // Checked after the stop, when no late open from a second thread could still be on its way.
    EXPECT_EQ(backend->Opens().size(), 1u);
    EXPECT_FALSE(state.renderThread.joinable());

    // Stop with no thread does nothing; a new start opens a new stream.
    dravel::StopRenderThread(state);
    dravel::StartRenderThread(state);
    ASSERT_TRUE(Eventually([&] { return backend->Opens().size() == 2; }));
    EXPECT_TRUE(Eventually([&] { return state.streamGeneration.load() == 2; }));
}

}  // namespace
