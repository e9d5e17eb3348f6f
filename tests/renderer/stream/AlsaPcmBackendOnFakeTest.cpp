/*
 * Drives AlsaPcmBackend through an opener that hands it a scripted FakePcmDevice in place of real
 * hardware. The test and the backend share that device, so a test can arm faults on it before a
 * call and read the recorded requests afterwards. Format queries and Open are judged by the last
 * request and by the error handed back. The underrun test walks one stream through Prepare, Write
 * and Start, then reads the core log from a temporary directory.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "renderer/backend/AlsaPcmBackend.h"
#include "tests/support/FakePcm.h"
#include "tests/support/ScopedCoreLog.h"
#include "tests/support/TempDir.h"

// The renderer's ALSA backend on a fake PCM of the ALSA layer: what it asks
// the layer for, what it answers when the layer refuses, and the core log's
// lines about its stream.

namespace {

using dravel::PcmFormat;
using platform::alsa::AlsaSampleFormat;
using platform::alsa::PcmLength;
using platform::alsa::PcmStart;
using platform::alsa::PcmStep;
using testsupport::FakePcmDevice;
using testsupport::FakePcmOpener;

class AlsaBackendOnFake : public ::testing::Test {
protected:
    std::shared_ptr<FakePcmDevice> device = std::make_shared<FakePcmDevice>();
    // Must stay declared after device: members are initialised in order, and this initialiser
    // passes device on to the opener.
    dravel::AlsaPcmBackend backend{std::make_shared<FakePcmOpener>(device)};
};

TEST_F(AlsaBackendOnFake, AsksForExactlyTheStreamsFormat)
{
    const struct {
        PcmFormat format;
        std::optional<AlsaSampleFormat> alsa;  // none: refused before the device is asked
        // Just the 32-bit container sends its valid bits along, 32 or 24. The 24-bit and 16-bit
        // rows expect 0 in the request.
        int significantBits;
    } cases[] = {
        {{2, 44100, 32, 32}, AlsaSampleFormat::S32LE, 32},
        {{6, 96000, 32, 24}, AlsaSampleFormat::S32LE, 24},
        {{2, 48000, 24, 24}, AlsaSampleFormat::S24_3LE, 0},
        {{1, 8000, 16, 16}, AlsaSampleFormat::S16LE, 0},
        {{2, 44100, 32, 16}, std::nullopt, 0},
        {{2, 44100, 24, 16}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.containerBits) + "/" + std::to_string(c.format.validBits));
        // The device is shared by all rows and its request list grows, so each row compares with
        // the count taken here: one more for a format that is asked, no change for one refused
        // beforehand.
        const std::size_t asked = device->Requests().size();
        if (!c.alsa) {
            EXPECT_EQ(backend.IsFormatSupported("hw:CARD=Zarn,DEV=0", c.format), -EINVAL);
            EXPECT_EQ(device->Requests().size(), asked);
            continue;
        }
        EXPECT_EQ(backend.IsFormatSupported("hw:CARD=Zarn,DEV=0", c.format), 0);
        ASSERT_EQ(device->Requests().size(), asked + 1);
        const auto request = device->Requests().back();
        EXPECT_EQ(request.format, *c.alsa);
        EXPECT_EQ(request.significantBits, c.significantBits);
        EXPECT_EQ(request.channels, c.format.channels);
        EXPECT_FALSE(request.moreChannelsAllowed);
        EXPECT_EQ(request.rate, c.format.rate);
    }
    EXPECT_TRUE(device->HasOperation("open hw:CARD=Zarn,DEV=0"));
}

TEST_F(AlsaBackendOnFake, OpensWithTheWishedLengthsAndStartsOnlyWhenTold)
{
    // Starts at a value that success does not give, so the 0 checked below must have been written
    // by Open.
    int error = 1;
    const auto stream = backend.Open("hw:CARD=Zarn,DEV=0", {2, 48000, 32, 32}, 200000, 50000, &error);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(error, 0);
    const auto request = device->Requests().back();
    EXPECT_EQ(request.buffer.unit, PcmLength::Unit::Micros);
    EXPECT_EQ(request.buffer.value, 200000u);
    EXPECT_EQ(request.period.unit, PcmLength::Unit::Micros);
    EXPECT_EQ(request.period.value, 50000u);
    EXPECT_EQ(request.start, PcmStart::Explicit);
    EXPECT_EQ(request.wakeFrames, 0u);
    // 200000 microseconds at 48000 frames a second are 9600 frames.
    EXPECT_EQ(stream->BufferFrames(), 9600u);  // what the set-up got
}

TEST_F(AlsaBackendOnFake, AnswersTheLayersErrorWhenItCannotOpen)
{
    const struct {
        const char* what;
        std::function<void(FakePcmDevice&)> arm;
        int error;
    } cases[] = {
        {"in use", [](FakePcmDevice& d) { d.FailOpen(-EBUSY); }, -EBUSY},
        {"rate refused", [](FakePcmDevice& d) { d.FailSetUp(PcmStep::Rate, -EINVAL); }, -EINVAL},
        {"hardware refused", [](FakePcmDevice& d) { d.FailSetUp(PcmStep::Hardware, -EIO); }, -EIO},
        {"gone", [](FakePcmDevice& d) { d.Remove(); }, -ENODEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh device for each row keeps one row's fault from reaching the next. The fixture's
        // own backend still holds the opener for the first device, hence the local backend below.
        device = std::make_shared<FakePcmDevice>();
        dravel::AlsaPcmBackend failing(std::make_shared<FakePcmOpener>(device));
        c.arm(*device);
        int error = 0;
        EXPECT_EQ(failing.Open("hw:CARD=Zarn,DEV=0", {2, 48000, 16, 16}, 200000, 50000, &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

// An underrun, and its recovery by the Prepare that follows, are one line
// each; a Prepare with no error before it is none.
TEST_F(AlsaBackendOnFake, UnderrunAndRecoveryGoToTheCoreLog)
{
    testsupport::TempDir dir;
    const testsupport::ScopedCoreLog log(dir / "core.log");
    // Armed before Open and counted in writes: the first Write below succeeds, the second, after
    // Start, gets -EPIPE, and the third works again once Prepare has run.
    device->FailWrite(2, -EPIPE);
    int error = 0;
    const auto stream = backend.Open("hw:CARD=Zarn,DEV=0", {2, 48000, 16, 16}, 200000, 50000, &error);
    ASSERT_NE(stream, nullptr);
    // 64 frames of two 16-bit channels, 4 bytes a frame.
    const std::vector<uint8_t> frames(64 * 4, 0);
    ASSERT_EQ(stream->Prepare(), 0);
    ASSERT_EQ(stream->Write(frames.data(), 64), 64);
    ASSERT_EQ(stream->Start(), 0);
    EXPECT_EQ(stream->Write(frames.data(), 64), -EPIPE);
    ASSERT_EQ(stream->Prepare(), 0);
    ASSERT_EQ(stream->Write(frames.data(), 64), 64);
    EXPECT_EQ(stream->Stop(), 0);

    std::vector<std::string> lines;
    // Drops everything up to the first space, so the comparison does not depend on how a line
    // begins. A line without a space is kept whole, because npos + 1 wraps to 0.
    for (const std::string& line : testsupport::ReadFileLines(dir / "core.log"))
        lines.push_back(line.substr(line.find(' ') + 1));
    // The whole log is compared, so a line from the first Prepare, which had no error to recover
    // from, would fail the test too.
    EXPECT_EQ(lines, (std::vector<std::string>{"alsa hw:CARD=Zarn,DEV=0: underrun",
                                               "alsa hw:CARD=Zarn,DEV=0: write error recovered: Broken pipe"}));
}

}  // namespace
