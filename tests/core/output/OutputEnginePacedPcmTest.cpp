#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/output/OutputEngine.h"
#include "platform/asio/AlsaDriver.h"
#include "platform/asio/AsioDriverList.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/core/output/FakeEngineHost.h"
#include "tests/support/CaptureDriver.h"
#include "tests/support/FakePcm.h"
#include "tests/support/MessageRecorder.h"

// The engine through the ALSA driver on a fake PCM of the ALSA layer: one
// that plays at its own pace, like a DAC, and throws away what it holds when
// it is stopped; or one that takes every frame at once and fails a write on
// demand.

namespace {

using testsupport::FakePcmDevice;

constexpr char kDeviceName[] = "ZV fake PCM";
constexpr char16_t kDevice[] = u"ZV fake PCM";
constexpr std::size_t kFrameBytes = 8;  // two S32_LE channels
constexpr double kRate = 44100;

// Stereo 32-bit PCM frames that tell their frame apart and are never
// silence.
uint32_t Word(uint32_t frame, uint32_t channel)
{
    return 0x01000000u + (channel << 23) + frame;
}

std::vector<uint8_t> Pcm32(uint32_t first, uint32_t frames)
{
    std::vector<uint8_t> b;
    for (uint32_t f = first; f < first + frames; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                b.push_back(static_cast<uint8_t>(Word(f, c) >> (8 * k)));
    return b;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, std::size_t at)
{
    uint32_t w;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

// The stream frame of each frame the device played, silence left out.
std::vector<uint32_t> StreamFrames(const std::vector<uint8_t>& played)
{
    std::vector<uint32_t> frames;
    for (std::size_t at = 0; at + kFrameBytes <= played.size(); at += kFrameBytes) {
        const uint32_t left = WordAt(played, at);
        const uint32_t right = WordAt(played, at + 4);
        if (left == 0 && right == 0)
            continue;
        const uint32_t frame = left - Word(0, 0);
        EXPECT_EQ(right, Word(frame, 1)) << "frame " << frames.size();
        frames.push_back(frame);
    }
    return frames;
}

class EngineOnFakePcm : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nDecodeMode = DECODE_MODE_DOP;
        SetAsioWrapper(std::make_unique<CAsioWrapperImpl>());
        auto device = m_device;
        m_drivers = std::make_unique<testsupport::ExtraDriversScope>(std::vector{platform::asio::AsioDriverEntry{
            kDeviceName, "a fake PCM", [device] {
                return std::make_unique<platform::asio::AlsaDriver>(
                    "fake", kDeviceName, std::make_shared<testsupport::FakePcmOpener>(device));
            }}});
    }
    void TearDown() override
    {
        engine.reset();
        m_drivers.reset();
        SetAsioWrapper(nullptr);
        g_nDecodeMode = DECODE_MODE_DOP;
    }

    void MakeEngine() { engine = std::make_unique<CAsioOutputEngine>(host, &window, kDevice); }

    // Starts a stream of 32-bit stereo frames from first.
    void Start(uint32_t first, uint32_t frames, int noStart = 0)
    {
        engine->SetStreamFormat(2, 8, kRate, 0, 1, 0);
        host.QueueBlock(0, Pcm32(first, frames));
        host.QueueEnd(0);
        ASSERT_EQ(engine->StartPlayback(noStart, kRate), StartResult::Started);
    }

    FakePcmDevice& Device() { return *m_device; }
    void PauseThenResumeOrSeek(bool seek, uint32_t playsOnAfterDelay = 0);

    FakeEngineHost host;
    testsupport::MessageRecorder window;
    std::unique_ptr<CAsioOutputEngine> engine;

private:
    std::shared_ptr<FakePcmDevice> m_device = std::make_shared<FakePcmDevice>();
    std::unique_ptr<testsupport::ExtraDriversScope> m_drivers;
};

// Paused while the device held halves it had not played, output plays on at
// the resume from the first frame the device had not played: every frame of
// the stream once, in order; the time shown at the pause is what the engine
// handed over, ahead of what was heard by no more than the device's buffer
// and the halves in flight, and it goes on from there. A seek while paused
// (output stopped with the slot kept, set up paused at the new position,
// then resumed) plays nothing of what the device held: the new
// position follows what was heard.
//
// playsOnAfterDelay: 0, the device's clock holds still while the test looks
// at the pause; else the clock runs throughout, and the device plays on by
// that many frames after it answers a delay, through whatever its caller
// does before the next call, as a real device does.
void EngineOnFakePcm::PauseThenResumeOrSeek(bool seek, uint32_t playsOnAfterDelay)
{
    constexpr uint32_t kFrames = 50000;
    constexpr uint32_t kSeekFirst = 300000;
    Device().PlayAtPace(256);  // a 2048-frame half in 8 ms
    Device().PlayOnAfterDelay(playsOnAfterDelay);
    MakeEngine();
    Start(0, kFrames);
    ASSERT_TRUE(Device().WaitForPlayed(10000 * kFrameBytes));
    // The device's clock holds still while the test looks, unless it runs
    // throughout: paused, the device plays nothing until the resume anyway.
    Device().HoldPace(playsOnAfterDelay == 0);
    ASSERT_EQ(engine->PauseResume(), PauseResult::Paused);
    const std::size_t heard = StreamFrames(Device().Played()).size();
    const int64_t shown = engine->PlayedSamples();
    const auto& info = engine->DeviceInfo();
    ASSERT_LT(heard, kFrames);
    EXPECT_GT(shown, static_cast<int64_t>(heard)) << "the device held frames when it paused";
    EXPECT_LE(shown - static_cast<int64_t>(heard), info.outputLatency + 2 * info.preferredSize);
    Device().HoldPace(false);

    if (seek) {
        engine->StopPlayback(true);
        engine->SetPlaybackPosition(2);
        EXPECT_EQ(engine->PlayedSamples(), 88200);
        // Set up at the new position and left paused, as the play thread
        // does.
        Start(kSeekFirst, kFrames, 1);
        ASSERT_EQ(engine->PauseResume(), PauseResult::Paused);
    }
    // While paused the time stands.
    EXPECT_EQ(engine->PlayedSamples(), seek ? 88200 : shown);
    ASSERT_EQ(engine->PauseResume(), PauseResult::Playing);
    // The end is told once the device has played the last half.
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
    engine->StopPlayback(false);

    const std::vector<uint32_t> played = StreamFrames(Device().Played());
    std::vector<uint32_t> expected;
    for (uint32_t f = 0; f < (seek ? heard : kFrames); ++f)
        expected.push_back(f);
    for (uint32_t f = 0; seek && f < kFrames; ++f)
        expected.push_back(kSeekFirst + f);
    ASSERT_EQ(played.size(), expected.size()) << heard << " frames heard at the pause";
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], expected[i]) << "frame " << i << ", " << heard << " heard at the pause";
}

TEST_F(EngineOnFakePcm, PauseLosesNoFrame)
{
    PauseThenResumeOrSeek(false);
}

TEST_F(EngineOnFakePcm, ASeekWhilePausedPlaysNoneOfWhatTheDeviceHeld)
{
    PauseThenResumeOrSeek(true);
}

// A device that cannot pause, whose clock runs through the pause and which
// plays on while the driver works between two calls: what it played after
// the driver read its delay is not played again at the resume.
TEST_F(EngineOnFakePcm, PauseWhileTheDeviceClockRunsPlaysEveryFrameOnce)
{
    PauseThenResumeOrSeek(false, 300);
}

// In DoP every frame the device gets carries a marker, alternating word by
// word in each channel: the lead-in at the start, the stream, and the
// lead-in the driver writes after an underrun, which leads into the rest of
// the half.
TEST_F(EngineOnFakePcm, DopStaysDopAcrossAnUnderrun)
{
    constexpr uint32_t kFrames = 30000;
    // Write 1 is the lead-in, 2 the first half, 3 the second.
    Device().FailWrite(4, -EPIPE);
    MakeEngine();
    std::vector<uint8_t> block;
    for (uint32_t f = 0; f < kFrames; ++f)
        for (uint8_t c = 0; c < 2; ++c)
            block.insert(block.end(), {0, static_cast<uint8_t>(f), static_cast<uint8_t>(0x10 + c),
                                       f % 2 == 0 ? DOP_MARKER_A : DOP_MARKER_B});
    engine->SetStreamFormat(2, 8, 176400, 1, 1, 0);
    host.QueueBlock(0, block);
    host.QueueEnd(0);
    ASSERT_EQ(engine->StartPlayback(0, 176400), StartResult::Started);
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
    engine->StopPlayback(false);
    ASSERT_TRUE(Device().HasOperation("recover " + std::to_string(-EPIPE)));

    const std::vector<uint8_t> written = Device().Written();
    const std::size_t channels = static_cast<std::size_t>(engine->DeviceInfo().outputBuffers);
    ASSERT_GE(channels, 2u);
    const std::size_t frameBytes = 4 * channels;
    ASSERT_GT(written.size(), kFrames * frameBytes);
    std::size_t streamWords = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        uint8_t last = 0;
        for (std::size_t at = 4 * c; at + 4 <= written.size(); at += frameBytes) {
            const uint8_t marker = written[at + 3];
            ASSERT_TRUE(marker == DOP_MARKER_A || marker == DOP_MARKER_B) << "channel " << c << " byte " << at;
            ASSERT_NE(marker, last) << "channel " << c << " byte " << at;
            last = marker;
            if (c == 0 && written[at + 2] == 0x10)
                ++streamWords;
        }
    }
    EXPECT_EQ(streamWords, kFrames);
}

}  // namespace
