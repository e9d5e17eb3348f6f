/*
 * Runs AlsaPcmBackend through the real ALSA library, so no sound card is needed. SetUp writes the
 * configuration and points ALSA at it, and the tests then go from format queries, to a stream
 * opened and played by hand, to the render thread emptying a queue through the same backend.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "renderer/backend/AlsaPcmBackend.h"
#include "renderer/driver/DriverState.h"
#include "renderer/stream/ExclusiveFormat.h"
#include "renderer/stream/RenderThread.h"
#include "tests/renderer/stream/RecordingSessionNotifications.h"
#include "tests/renderer/support/FakePcmBackend.h"
#include "tests/support/TempDir.h"

// The ALSA backend against ALSA's "null" PCM, defined by a configuration of
// the test's own (in place before the first ALSA call of the test's
// process). A null PCM takes every frame at once and plays nothing, takes any
// format, and reports 32 significant bits for 32-bit words.

namespace {

using dravel::PcmFormat;

class AlsaNullDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string config = "pcm.nulldev { type null }\n";
        const auto path = dir.Write("asound.conf", {config.begin(), config.end()});
        // The last argument replaces a value already in the environment, so a configuration set
        // outside the test is not used.
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }

    testsupport::TempDir dir;
    dravel::AlsaPcmBackend backend;
};

TEST_F(AlsaNullDevice, TakesExactlyTheFormatsItPlays)
{
    EXPECT_EQ(backend.IsFormatSupported("nulldev", {2, 44100, 32, 32}), 0);
    EXPECT_EQ(backend.IsFormatSupported("nulldev", {6, 192000, 24, 24}), 0);
    EXPECT_EQ(backend.IsFormatSupported("nulldev", {1, 8000, 16, 16}), 0);
    EXPECT_EQ(backend.IsFormatSupported("nulldev", {2, 44100, 32, 24}), -EINVAL)
        << "a device with 32 significant bits is not a 24-bit one";
    EXPECT_EQ(backend.IsFormatSupported("nulldev", {2, 44100, 32, 16}), -EINVAL);
    EXPECT_LT(backend.IsFormatSupported("hw:CARD=NoSuchCard,DEV=0", {2, 44100, 32, 32}), 0);

    // The 32/32 format is the first one the negotiation tries, and the null device takes it.
    PcmFormat out{};
    ASSERT_TRUE(dravel::NegotiateExclusiveFormat(backend, "nulldev", 2, 96000, &out));
    EXPECT_EQ(out, (PcmFormat{2, 96000, 32, 32}));
}

TEST_F(AlsaNullDevice, OpensWithABufferOfAbout200MsAndPlays)
{
    // Neither 0 nor negative, so the failed Open has to store an error of its own here and the
    // successful one has to set it back to 0.
    int error = 1;
    EXPECT_EQ(backend.Open("hw:CARD=NoSuchCard,DEV=0", {2, 48000, 32, 32}, 200000, 50000, &error), nullptr);
    EXPECT_LT(error, 0);

    const auto stream = backend.Open("nulldev", {2, 48000, 32, 32}, 200000, 50000, &error);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(error, 0);
    // The device may round the wished 200 ms, which is 9600 frames at 48 kHz. Half to double that,
    // 100 to 400 ms, is accepted.
    EXPECT_GE(stream->BufferFrames(), 4800u);
    EXPECT_LE(stream->BufferFrames(), 19200u);
    ASSERT_EQ(stream->Prepare(), 0);
    EXPECT_EQ(stream->Avail(), stream->BufferFrames());
    // 8 bytes a frame: two channels of 32-bit words.
    const std::vector<uint8_t> silence(size_t{stream->BufferFrames()} * 8, 0);
    EXPECT_EQ(stream->Write(silence.data(), stream->BufferFrames()), stream->BufferFrames());
    EXPECT_EQ(stream->Start(), 0);
    EXPECT_GE(stream->Avail(), 0);
    EXPECT_EQ(stream->Stop(), 0);
}

TEST_F(AlsaNullDevice, RenderThreadDrainsTheQueueIntoTheDevice)
{
    // The recorded reports are global to the test program, so those of earlier tests must go
    // before the check for none at the end.
    streamtest::ClearSessionReports();
    dravel::CDriverState state;
    state.backend = std::make_shared<dravel::AlsaPcmBackend>();
    state.device = "nulldev";
    state.format = PcmFormat{2, 48000, 32, 32};
    // A queue refuses blocks until it has been reset.
    state.queue.Reset();
    // Six blocks are all the queue can hold. Each has 2400 frames of 8 bytes, 50 ms at 48 kHz, so
    // 300 ms of sound must pass through a buffer of about 200 ms.
    for (int i = 0; i < 6; ++i)
        state.queue.Push(std::vector<uint8_t>(2400 * 8, static_cast<uint8_t>(i + 1)));
    dravel::StartRenderThread(state);
    EXPECT_TRUE(streamtest::Eventually([&] { return state.queue.Count() == 0; }));
    dravel::StopRenderThread(state);
    // Read after the stop, this shows that the thread opened a stream and left its buffer length
    // in the state.
    EXPECT_GT(state.endpointBufferFrames.load(), 0u);
    EXPECT_TRUE(streamtest::SessionReports().empty());
}

}  // namespace
