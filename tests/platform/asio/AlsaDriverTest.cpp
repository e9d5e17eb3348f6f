#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/asio/AlsaDriver.h"
#include "tests/platform/asio/CountingHost.h"
#include "tests/support/FakePcm.h"
#include "tests/support/ScopedCoreLog.h"
#include "tests/support/TempDir.h"

// The ALSA driver on a fake PCM of the ALSA layer: what it does when the
// device refuses, which format it takes, and what its thread does on an
// underrun, a stop while it waits for room and a device that goes away.

namespace {

using asiotest::CountingHost;
using platform::alsa::AlsaSampleFormat;
using platform::alsa::PcmLength;
using platform::alsa::PcmStart;
using platform::alsa::PcmStep;
using platform::asio::AlsaDriver;
using testsupport::FakePcmDevice;
using testsupport::FakePcmOpener;

constexpr int32_t kHalf = 512;              // a buffer size the driver takes at 44.1 kHz
constexpr std::size_t kLeadInFrames = 512;  // one half
constexpr std::size_t kFrameBytes = 8;       // two S32_LE channels

std::string ErrorMessage(AlsaDriver& driver)
{
    char text[sizeof ASIODriverInfo::errorMessage] = {};
    driver.getErrorMessage(text);
    return text;
}

// A log line without its time stamp.
std::string WithoutTime(const std::string& line)
{
    return line.substr(line.find(' ') + 1);
}

// Frames [first, first + count) of the counting host's two 32-bit channels,
// interleaved.
std::vector<uint8_t> HostFrames(uint64_t first, uint64_t count)
{
    const auto left = CountingHost::Expected(0, ASIOSTInt32LSB, first + count);
    const auto right = CountingHost::Expected(1, ASIOSTInt32LSB, first + count);
    std::vector<uint8_t> frames;
    for (uint64_t f = first; f < first + count; ++f) {
        frames.insert(frames.end(), left.begin() + 4 * f, left.begin() + 4 * (f + 1));
        frames.insert(frames.end(), right.begin() + 4 * f, right.begin() + 4 * (f + 1));
    }
    return frames;
}

std::vector<uint8_t> Silence(std::size_t frames)
{
    return std::vector<uint8_t>(frames * kFrameBytes, 0);
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// The device wrote `expected`, then silence alone.
void ExpectStream(const std::vector<uint8_t>& written, const std::vector<uint8_t>& expected)
{
    ASSERT_GE(written.size(), expected.size());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), written.begin()));
    EXPECT_TRUE(std::all_of(written.begin() + static_cast<std::ptrdiff_t>(expected.size()), written.end(),
                            [](uint8_t b) { return b == 0; }));
}

class AlsaDriverOnFake : public ::testing::Test {
protected:
    std::unique_ptr<AlsaDriver> MakeDriver()
    {
        return std::make_unique<AlsaDriver>("fake", "Fake device", std::make_shared<FakePcmOpener>(device));
    }
    // A driver opened, with buffers for two channels of kHalf.
    std::unique_ptr<AlsaDriver> ReadyDriver(CountingHost& host)
    {
        auto driver = MakeDriver();
        EXPECT_EQ(driver->init(nullptr), ASIOTrue) << ErrorMessage(*driver);
        EXPECT_EQ(host.CreateBuffers(*driver, 2, kHalf), ASE_OK) << ErrorMessage(*driver);
        return driver;
    }

    std::shared_ptr<FakePcmDevice> device = std::make_shared<FakePcmDevice>();
};

TEST_F(AlsaDriverOnFake, OpeningFailuresSayWhatWentWrong)
{
    const struct {
        const char* what;
        std::function<void(FakePcmDevice&)> arm;
        const char* message;
    } cases[] = {
        {"open refused", [](FakePcmDevice& d) { d.FailOpen(-EBUSY); }, "Cannot open fake: Device or resource busy"},
        {"parameters unreadable", [](FakePcmDevice& d) { d.FailQuery(-EIO); },
         "Cannot read the parameters of fake: Input/output error"},
        {"no format it plays", [](FakePcmDevice& d) { d.Offer({}); },
         "fake plays neither S32_LE, S24_3LE, S16_LE nor native DSD."},
        {"no channels", [](FakePcmDevice& d) { d.Offer({AlsaSampleFormat::S32LE}, 0, 0); },
         "fake plays neither S32_LE, S24_3LE, S16_LE nor native DSD."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device = std::make_shared<FakePcmDevice>();
        c.arm(*device);
        auto driver = MakeDriver();
        EXPECT_EQ(driver->init(nullptr), ASIOFalse);
        EXPECT_EQ(ErrorMessage(*driver), c.message);
        int32_t inputs = 0, outputs = 0;
        EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_NotPresent);
        const auto operations = device->Operations();
        EXPECT_EQ(std::count(operations.begin(), operations.end(), "open fake"),
                  std::count(operations.begin(), operations.end(), "close"))
            << "a PCM opened is closed again";
    }
}

TEST_F(AlsaDriverOnFake, SetUpFailuresSayWhatWentWrong)
{
    const struct {
        PcmStep step;
        int error;
        const char* message;
    } cases[] = {
        {PcmStep::Format, -EINVAL, "S32_LE (fake): Invalid argument"},
        {PcmStep::Channels, -EINVAL, "Channel count refused (fake): Invalid argument"},
        {PcmStep::Rate, -EINVAL, "Rate refused (fake): Invalid argument"},
        {PcmStep::Hardware, -EIO, "Cannot set the device up (fake): Input/output error"},
        {PcmStep::Software, -EINVAL, "Cannot set the device's start and wake-up (fake): Invalid argument"},
        {PcmStep::Memory, -ENOMEM, "Out of memory."},
        {PcmStep::Prepare, -EIO, "Cannot prepare the device (fake): Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        device = std::make_shared<FakePcmDevice>();
        if (c.step == PcmStep::Prepare)
            device->FailPrepare(c.error);
        else
            device->FailSetUp(c.step, c.error);
        auto driver = MakeDriver();
        ASSERT_EQ(driver->init(nullptr), ASIOTrue);
        CountingHost host;
        EXPECT_EQ(host.CreateBuffers(*driver, 2, kHalf), ASE_HWMalfunction);
        EXPECT_EQ(ErrorMessage(*driver), c.message);
        EXPECT_EQ(driver->disposeBuffers(), ASE_InvalidMode) << "no buffers are left behind";
        EXPECT_EQ(driver->start(), ASE_InvalidMode);
    }
}

// PCM in the widest of S32_LE, S24_3LE and S16_LE the device offers, DSD in
// the widest DSD word; the host's channels have the PCM format's width, and
// the device is set up for it with the halves as periods and four of them as
// its buffer, starting with the first frames written.
TEST_F(AlsaDriverOnFake, TakesTheWidestFormatOffered)
{
    using F = AlsaSampleFormat;
    const struct {
        std::vector<F> offered;
        std::optional<F> pcm;
        std::optional<F> dsd;
        ASIOSampleType type;
    } cases[] = {
        {{F::S16LE, F::S24_3LE, F::S32LE, F::DsdU8, F::DsdU32LE}, F::S32LE, F::DsdU32LE, ASIOSTInt32LSB},
        {{F::S16LE, F::S24_3LE}, F::S24_3LE, std::nullopt, ASIOSTInt24LSB},
        {{F::S16LE, F::DsdU8, F::DsdU16BE}, F::S16LE, F::DsdU16BE, ASIOSTInt16LSB},
        {{F::DsdU8}, std::nullopt, F::DsdU8, ASIOSTInt32LSB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.offered.size()) + " formats offered");
        device = std::make_shared<FakePcmDevice>();
        device->Offer(c.offered);
        auto driver = MakeDriver();
        ASSERT_EQ(driver->init(nullptr), ASIOTrue);
        EXPECT_EQ(driver->PcmFormat(), c.pcm);
        EXPECT_EQ(driver->DsdFormat(), c.dsd);
        ASIOChannelInfo info{};
        ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
        EXPECT_EQ(info.type, c.type);

        CountingHost host;
        if (!c.pcm) {
            EXPECT_EQ(host.CreateBuffers(*driver, 2, kHalf), ASE_InvalidMode);
            EXPECT_EQ(ErrorMessage(*driver), "fake plays neither S32_LE, S24_3LE nor S16_LE.");
            continue;
        }
        ASSERT_EQ(host.CreateBuffers(*driver, 2, kHalf), ASE_OK);
        const auto request = device->Requests().back();
        EXPECT_EQ(request.format, *c.pcm);
        EXPECT_EQ(request.channels, 2u);
        EXPECT_TRUE(request.moreChannelsAllowed);
        EXPECT_EQ(request.rate, 44100u);
        EXPECT_EQ(request.period.value, static_cast<uint32_t>(kHalf));
        EXPECT_EQ(request.buffer.value, 4u * kHalf);
        EXPECT_EQ(request.buffer.unit, PcmLength::Unit::Frames);
        EXPECT_EQ(request.start, PcmStart::FirstWrite);
        EXPECT_EQ(request.wakeFrames, static_cast<uint32_t>(kHalf));
    }
}

// A write error that recovery mends (an underrun, a suspension) is followed
// by a new lead-in of silence and the rest of the half, nothing lost; an
// interrupted write is tried again with nothing added. An underrun and the
// recovery go to the core log.
TEST_F(AlsaDriverOnFake, RecoversAWriteErrorWithANewLeadIn)
{
    const struct {
        int error;
        bool leadInAgain;
        std::vector<std::string> log;
    } cases[] = {
        {-EPIPE, true, {"alsa fake: underrun", "alsa fake: write error recovered: Broken pipe"}},
        {-ESTRPIPE, true, {"alsa fake: write error recovered: Streams pipe error"}},
        {-EINTR, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        testsupport::TempDir dir;
        const testsupport::ScopedCoreLog log(dir / "core.log");
        device = std::make_shared<FakePcmDevice>();
        // Write 1 is the lead-in, 2 the first half, 3 the second.
        device->FailWrite(3, c.error);
        CountingHost host;
        auto driver = ReadyDriver(host);
        constexpr uint64_t kFilled = 6;
        host.SetFillLimit(kFilled);
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_TRUE(host.WaitForSwitches(kFilled + 4));
        ASSERT_EQ(driver->stop(), ASE_OK);

        std::vector<uint8_t> expected = Silence(kLeadInFrames);
        Append(expected, HostFrames(0, kHalf));
        if (c.leadInAgain)
            Append(expected, Silence(kLeadInFrames));
        Append(expected, HostFrames(kHalf, (kFilled - 1) * kHalf));
        ExpectStream(device->Written(), expected);
        EXPECT_EQ(device->HasOperation("recover " + std::to_string(c.error)), c.leadInAgain);

        std::vector<std::string> lines;
        for (const std::string& line : testsupport::ReadFileLines(dir / "core.log"))
            lines.push_back(WithoutTime(line));
        EXPECT_EQ(lines, c.log);
        EXPECT_EQ(host.DeviceRemovedMessages(), 0);
    }
}

// The device plays nothing: the driver's thread waits in poll() for room
// with the second half. A stop wakes it and ends it without writing that
// half; the driver starts again afterwards.
TEST_F(AlsaDriverOnFake, StopWhileWaitingForRoom)
{
    device->PlayAtOnce(false);
    CountingHost host;
    auto driver = ReadyDriver(host);
    ASSERT_EQ(driver->start(), ASE_OK);
    // The lead-in and three halves fill the buffer of four; the fourth
    // half waits for room.
    ASSERT_TRUE(device->WaitForOperation("write 0"));
    EXPECT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(host.Switches(), 4u);
    std::vector<uint8_t> expected = Silence(kLeadInFrames);
    Append(expected, HostFrames(0, 3 * kHalf));
    EXPECT_EQ(device->Written(), expected);
    EXPECT_EQ(device->Operations().back(), "drop");
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    EXPECT_EQ(driver->getSamplePosition(&position, &stamp), ASE_SPNotAdvancing);

    device->PlayAtOnce(true);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(6));
    EXPECT_EQ(driver->stop(), ASE_OK);
}

// The frames of two S32_LE channels that are not silence, in order.
std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> frames;
    for (std::size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
        const auto frame = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::any_of(frame, frame + kFrameBytes, [](uint8_t b) { return b != 0; }))
            frames.insert(frames.end(), frame, frame + kFrameBytes);
    }
    return frames;
}

// A device that plays at its own pace and throws away what it holds when it
// is stopped. Paused (future(kSelectorPauseOutput)) and started again, it
// plays on from the first frame it had not played: nothing lost, nothing
// twice, whether it pauses itself (and keeps its pause, or loses it to a
// suspend) or the driver keeps what it had not played; and the sample
// position goes on from what it had played. A stop after the pause throws
// that away: the host's next frames follow. So also on a device that plays
// on through the driver's work between two calls into it, which must not
// play twice what it played after the driver read its delay.
TEST_F(AlsaDriverOnFake, PauseKeepsWhatTheDeviceHadNotPlayed)
{
    const struct {
        const char* what;
        bool devicePauses;
        bool stopWhilePaused;
        bool suspendWhilePaused = false;
        uint32_t playsOnAfterDelay = 0;
    } cases[] = {
        {"the device pauses", true, false},
        {"the device cannot pause", false, false},
        {"stopped while the device pauses", true, true},
        {"stopped while the driver keeps", false, true},
        {"the device loses its pause to a suspend", true, false, true},
        {"the device cannot pause and plays on between calls", false, false, false, 100},
        {"the device pauses and plays on between calls", true, false, false, 100},
        {"the device loses its pause to a suspend and plays on between calls", true, false, true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device = std::make_shared<FakePcmDevice>();
        device->CanPause(c.devicePauses);
        device->PlayAtPace(kHalf / 8);  // a half in 8 ms
        device->PlayOnAfterDelay(c.playsOnAfterDelay);
        CountingHost host;
        auto driver = ReadyDriver(host);
        ASSERT_EQ(driver->start(), ASE_OK);
        // Halves played, and a buffer of four ahead of the device.
        ASSERT_TRUE(device->WaitForPlayed(3 * kHalf * kFrameBytes));
        // The device's clock holds still while the test looks.
        device->HoldPace(true);
        ASSERT_EQ(driver->future(kSelectorPauseOutput, nullptr), ASE_SUCCESS);
        const uint64_t filled = host.Switches();
        const std::size_t playedAtPause = device->Played().size() / kFrameBytes;
        const std::size_t streamAtPause = WithoutSilence(device->Played()).size() / kFrameBytes;
        EXPECT_LT(streamAtPause, filled * kHalf) << "the device held frames when it paused";
        EXPECT_TRUE(device->HasOperation(c.devicePauses ? "pause" : "drop"));
        ASIOSamples position{};
        ASIOTimeStamp stamp{};
        EXPECT_EQ(driver->getSamplePosition(&position, &stamp), ASE_SPNotAdvancing);
        if (c.stopWhilePaused) {
            ASSERT_EQ(driver->stop(), ASE_OK);
        }
        if (c.suspendWhilePaused)
            device->Suspend();

        const std::size_t positionsBefore = host.Positions().size();
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_TRUE(host.WaitForSwitches(filled + 1));
        device->HoldPace(false);
        ASSERT_TRUE(host.WaitForSwitches(filled + 8));
        ASSERT_TRUE(device->WaitForPlayed((playedAtPause + 5 * kHalf) * kFrameBytes));
        ASSERT_EQ(driver->stop(), ASE_OK);

        const std::vector<uint8_t> stream = WithoutSilence(device->Played());
        const std::size_t frames = stream.size() / kFrameBytes;
        ASSERT_GT(frames, streamAtPause + 2 * kHalf);
        std::vector<uint8_t> expected = HostFrames(0, streamAtPause);
        if (c.stopWhilePaused)
            Append(expected, HostFrames(filled * kHalf, frames - streamAtPause));
        else
            Append(expected, HostFrames(streamAtPause, frames - streamAtPause));
        ASSERT_EQ(stream.size(), expected.size());
        for (std::size_t f = 0; f < frames; ++f) {
            ASSERT_TRUE(std::equal(expected.begin() + static_cast<std::ptrdiff_t>(f * kFrameBytes),
                                   expected.begin() + static_cast<std::ptrdiff_t>((f + 1) * kFrameBytes),
                                   stream.begin() + static_cast<std::ptrdiff_t>(f * kFrameBytes)))
                << "frame " << f << " of " << frames << ", " << streamAtPause << " played at the pause";
        }
        // The first switch after the start is told what the device played.
        const std::vector<uint64_t> positions = host.Positions();
        ASSERT_GT(positions.size(), positionsBefore);
        EXPECT_EQ(positions[positionsBefore], c.stopWhilePaused ? 0u : playedAtPause);
    }
}

// A device that is gone, or a write error nothing mends, ends the driver's
// thread; the host hears of it once, as a removed device whose message is
// ALSA's text of the error, and the driver does not start again.
TEST_F(AlsaDriverOnFake, ARemovedDeviceIsReportedOnce)
{
    const struct {
        const char* what;
        std::function<void(FakePcmDevice&)> beforeStart;
        std::function<void(FakePcmDevice&)> whilePlaying;
        const char* message;
    } cases[] = {
        {"removed", [](FakePcmDevice&) {}, [](FakePcmDevice& d) { d.Remove(); }, "fake is gone: No such device"},
        {"a write error", [](FakePcmDevice& d) { d.FailWrite(4, -EIO); }, [](FakePcmDevice&) {},
         "Cannot write to fake: Input/output error"},
        {"an underrun recovery cannot mend",
         [](FakePcmDevice& d) {
             d.FailWrite(4, -EPIPE);
             d.FailRecover(-ENODEV);
         },
         [](FakePcmDevice&) {}, "fake is gone: No such device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device = std::make_shared<FakePcmDevice>();
        c.beforeStart(*device);
        CountingHost host;
        auto driver = ReadyDriver(host);
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_TRUE(host.WaitForSwitches(3));
        c.whilePlaying(*device);
        ASSERT_TRUE(host.WaitForDeviceRemoved());
        EXPECT_EQ(driver->start(), ASE_HWMalfunction);
        EXPECT_EQ(ErrorMessage(*driver), c.message);
        EXPECT_EQ(host.DeviceRemovedText(), c.message);
        ASIOSamples position{};
        ASIOTimeStamp stamp{};
        EXPECT_EQ(driver->getSamplePosition(&position, &stamp), ASE_SPNotAdvancing);
        EXPECT_EQ(driver->stop(), ASE_OK);
        EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
        driver.reset();
        EXPECT_EQ(host.DeviceRemovedMessages(), 1);
    }
}

}  // namespace
