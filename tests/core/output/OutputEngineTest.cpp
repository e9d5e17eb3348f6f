#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/output/OutputEngine.h"
#include "platform/memory/PageAllocator.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/core/output/FakeEngineHost.h"
#include "tests/support/CaptureDriver.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScopedCoreLog.h"
#include "tests/support/TempDir.h"

using testsupport::CaptureDriver;
using testsupport::CaptureDriverConfig;

namespace {

constexpr int32_t kHalf = 512;  // samples per half buffer

// 16-bit stereo PCM frames whose samples tell stream, channel and frame apart.
std::vector<uint8_t> Pcm16(int stream, uint32_t first, uint32_t frames)
{
    std::vector<uint8_t> b;
    for (uint32_t f = first; f < first + frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const uint16_t v = static_cast<uint16_t>(stream * 0x4000 + c * 0x2000 + (f & 0x1FFF));
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return b;
}

// The words a channel of Pcm16 must become: the sample in the upper 16 bits.
std::vector<uint8_t> Pcm16Words(int stream, int channel, uint32_t first, uint32_t frames)
{
    std::vector<uint8_t> w;
    for (uint32_t f = first; f < first + frames; ++f) {
        const uint16_t v = static_cast<uint16_t>(stream * 0x4000 + channel * 0x2000 + (f & 0x1FFF));
        w.insert(w.end(), {0, 0, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    }
    return w;
}

// One-channel 16-bit PCM frames: the samples of channel 0 of Pcm16, so the
// words are Pcm16Words(stream, 0, ...).
std::vector<uint8_t> Mono16(int stream, uint32_t first, uint32_t frames)
{
    std::vector<uint8_t> b;
    for (uint32_t f = first; f < first + frames; ++f) {
        const uint16_t v = static_cast<uint16_t>(stream * 0x4000 + (f & 0x1FFF));
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    return b;
}

// Stereo DoP words as a plug-in delivers them: the marker starts at 0x05 in
// every block.
std::vector<uint8_t> DopBlock(uint32_t first, uint32_t frames)
{
    std::vector<uint8_t> b;
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            b.insert(b.end(), {0, static_cast<uint8_t>(first + f), static_cast<uint8_t>(c),
                               f % 2 == 0 ? DOP_MARKER_A : DOP_MARKER_B});
    return b;
}

const int kStalledOutputLimitMs = g_nStalledOutputLimitMs.load();

class OutputEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nDecodeMode = DECODE_MODE_DOP;
        SetAsioWrapper(std::make_unique<CAsioWrapperImpl>());
    }
    void TearDown() override
    {
        engine.reset();
        scope.reset();
        SetAsioWrapper(nullptr);
        g_nDecodeMode = DECODE_MODE_DOP;
        g_nLateDataWaitMs = -1;
        g_nStalledOutputLimitMs = kStalledOutputLimitMs;
    }

    void MakeEngine(const std::function<void(CaptureDriverConfig&)>& change = {})
    {
        engine.reset();
        scope.reset();
        CaptureDriverConfig config;
        config.preferredSize = kHalf;
        if (change)
            change(config);
        driver = std::make_shared<CaptureDriver>(config);
        scope = std::make_unique<testsupport::ExtraDriversScope>(
            std::vector{CaptureDriver::MakeEntry("Capture Zarn", driver)});
        engine = std::make_unique<CAsioOutputEngine>(host, &window, u"Capture Zarn");
        host.ForgetTaken();
    }

    // The feeder has taken at least this many loader blocks with data, and
    // queued all of what it took.
    bool FeederCaughtUp(size_t blocks) const
    {
        const FakeEngineHost::TakenCount taken = host.Taken();
        return taken.blocks >= blocks && engine->FeederHandled() >= taken.all;
    }

    // Steps the driver until every loader block was taken by the feeder and
    // the half-buffers have played n more switches.
    void PlayOut(int switches)
    {
        ASSERT_TRUE(driver->WaitUntil([&] { return FeederCaughtUp(expectedBlocks); }));
        ASSERT_EQ(driver->Step(switches), switches);
    }

    FakeEngineHost host;
    testsupport::MessageRecorder window;
    std::shared_ptr<CaptureDriver> driver;
    std::unique_ptr<testsupport::ExtraDriversScope> scope;
    std::unique_ptr<CAsioOutputEngine> engine;
    size_t expectedBlocks = 0;
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n)
{
    return std::vector<uint8_t>(v.begin() + static_cast<long>(std::min(from, v.size())),
                                v.begin() + static_cast<long>(std::min(from + n, v.size())));
}

TEST_F(OutputEngine, PcmIsWidenedBitExactAndEndsWithTrackEnd)
{
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    host.QueueBlock(0, Pcm16(0, 0, 10240));
    host.QueueBlock(0, Pcm16(0, 10240, 777));
    host.QueueEnd(0);
    expectedBlocks = 2;
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    EXPECT_TRUE(engine->IsRunning());
    PlayOut(24);  // 11017 frames are 21.5 halves

    for (int c = 0; c < 2; ++c) {
        const auto got = driver->Captured(c);
        EXPECT_EQ(Slice(got, 0, 11017 * 4), Pcm16Words(0, c, 0, 11017)) << c;
        EXPECT_EQ(Slice(got, 11017 * 4, 1000), std::vector<uint8_t>(1000, 0));
    }
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
    EXPECT_EQ(host.Posts().back().wParam, 1u);
    EXPECT_EQ(engine->DeviceRate(), 44100.0);
    EXPECT_TRUE(host.Errors().empty());
}

// Samples of every width become left-aligned words (8-bit ones are unsigned:
// (s - 128) << 24); a one-channel stream plays on the first two outputs; an
// output the stream plays nothing on plays silence, even when the allocator
// hands out reused blocks that still hold old audio.
TEST_F(OutputEngine, EveryWidthBecomesWordsAndMissingChannelsStaySilent)
{
    struct Case {
        uint16_t width;
        uint16_t channels;
    };
    for (const Case k : {Case{2, 2}, Case{3, 2}, Case{4, 2}, Case{3, 1}, Case{2, 1}, Case{1, 2}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << k.width << " bytes, " << k.channels << " channels");
        // Leave dirty blocks of the fill-buffer size for reuse.
        std::vector<void*> dirty;
        for (int i = 0; i < 8; ++i) {
            dirty.push_back(platform::AllocatePages(40960));
            std::memset(dirty.back(), 0xEE, 40960);
        }
        for (void* d : dirty)
            platform::FreePages(d);

        MakeEngine([](CaptureDriverConfig& c) { c.outputChannels = 3; });
        constexpr uint32_t kFrames = 10240 + 500;  // past one fill buffer
        auto sampleByte = [](uint32_t f, int c, int b) { return static_cast<uint8_t>(f * 7 + c * 61 + b * 13 + 1); };
        std::vector<uint8_t> block;
        for (uint32_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < k.channels; ++c)
                for (int b = 0; b < k.width; ++b)
                    block.push_back(sampleByte(f, c, b));
        engine->SetStreamFormat(k.channels, k.channels * k.width, 44100, 0, 1, 0);
        host.QueueBlock(0, block);
        host.QueueEnd(0);
        expectedBlocks = 1;
        ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
        PlayOut(kFrames / kHalf + 2);
        for (int c = 0; c < 3; ++c) {
            // The stream channel the output plays, if any.
            const int from = k.channels == 1 ? (c < 2 ? 0 : -1) : (c < k.channels ? c : -1);
            std::vector<uint8_t> want;
            for (uint32_t f = 0; f < kFrames; ++f) {
                if (from >= 0 && k.width == 1) {
                    const auto word = static_cast<uint32_t>(int32_t{sampleByte(f, from, 0)} - 128) << 24;
                    for (int b = 0; b < 4; ++b)
                        want.push_back(static_cast<uint8_t>(word >> (8 * b)));
                    continue;
                }
                for (int b = 0; b < 4; ++b) {
                    const int at = b - (4 - k.width);
                    want.push_back(from >= 0 && at >= 0 ? sampleByte(f, from, at) : 0);
                }
            }
            ASSERT_EQ(Slice(driver->Captured(c), 0, want.size()), want) << "channel " << c;
            // Every frame is played once: the frames after the stream are silence.
            EXPECT_EQ(Slice(driver->Captured(c), want.size(), 1000), std::vector<uint8_t>(1000, 0)) << "channel " << c;
        }
        engine->StopPlayback(false);
    }
}

// A one-channel stream sounds on both speakers of a stereo pair: the first
// two outputs play the very same words (PCM of every width, DoP with its
// markers, native DSD bytes), copied, not mixed; outputs past them play the
// slot's silence.
struct OneChannelStream {
    const char* name;
    int32_t decodeMode;
    int isDsd;
    uint16_t width;  // bytes of a sample
    double rate;     // of the stream's frames
};

void PrintTo(const OneChannelStream& k, std::ostream* os)
{
    *os << k.name;
}

class OneChannel : public OutputEngine, public ::testing::WithParamInterface<OneChannelStream> {};

TEST_P(OneChannel, PlaysTheSameWordsOnTheFirstTwoOutputs)
{
    const OneChannelStream& k = GetParam();
    const bool native = k.decodeMode == DECODE_MODE_NATIVE && k.isDsd != 0;
    const bool dop = k.decodeMode == DECODE_MODE_DOP && k.isDsd != 0;
    g_nDecodeMode = k.decodeMode;
    MakeEngine([](CaptureDriverConfig& c) { c.outputChannels = 4; });
    engine->SetStreamFormat(1, k.width, k.rate, k.isDsd, 1, 0);

    // Two blocks, the first past one fill buffer; DoP blocks each start
    // their markers at 0x05, and an even first block keeps them alternating.
    constexpr uint32_t kFrames[] = {10240 + 500, 777};
    auto sampleByte = [](uint32_t f, int b) { return static_cast<uint8_t>(f * 7 + b * 13 + 1); };
    std::vector<uint8_t> words;  // what output 0 must play
    uint32_t first = 0;
    for (const uint32_t frames : kFrames) {
        std::vector<uint8_t> block;
        for (uint32_t f = 0; f < frames; ++f) {
            const uint32_t at = first + f;
            if (dop) {
                const uint8_t marker = f % 2 == 0 ? DOP_MARKER_A : DOP_MARKER_B;
                block.insert(block.end(), {0, sampleByte(at, 1), sampleByte(at, 2), marker});
                continue;
            }
            for (int b = 0; b < k.width; ++b)
                block.push_back(sampleByte(at, b));
            if (!native)
                words.insert(words.end(), 4 - k.width, 0);
            words.insert(words.end(), block.end() - k.width, block.end());
        }
        if (dop)
            words.insert(words.end(), block.begin(), block.end());
        host.QueueBlock(0, block);
        first += frames;
    }
    host.QueueEnd(0);
    expectedBlocks = 2;
    const double deviceRate = native ? k.rate * 32 : k.rate;
    ASSERT_EQ(engine->StartPlayback(0, deviceRate), StartResult::Started);
    // Native DSD halves hold a byte for eight samples: four words of 4 bytes.
    const size_t halfBytes = native ? kHalf / 8 : kHalf * 4;
    PlayOut(static_cast<int>(words.size() / halfBytes) + 3);

    const auto left = driver->Captured(0);
    ASSERT_GT(left.size(), words.size());
    EXPECT_EQ(Slice(left, 0, words.size()), words);
    // Output 1 equals output 0 word for word, through the stream's end and
    // the silence after it.
    const auto right = driver->Captured(1);
    ASSERT_EQ(right.size(), left.size());
    size_t differing = 0;
    for (size_t w = 0; w + 4 <= left.size(); w += 4)
        differing += std::equal(left.begin() + static_cast<long>(w), left.begin() + static_cast<long>(w + 4),
                                right.begin() + static_cast<long>(w))
                         ? 0
                         : 1;
    EXPECT_EQ(differing, 0u) << "of " << left.size() / 4 << " words";
    // Outputs past the pair play the slot's silence.
    for (int c = 2; c < 4; ++c) {
        const auto silent = driver->Captured(c);
        ASSERT_EQ(silent.size(), left.size()) << "output " << c;
        for (size_t at = 0; at < silent.size(); ++at) {
            const uint8_t want = native ? 0x96
                                 : dop  ? (at % 4 == 0   ? 0
                                           : at % 4 == 3 ? (at / 4 % 2 == 0 ? DOP_MARKER_A : DOP_MARKER_B)
                                                         : 0x96)
                                        : 0;
            ASSERT_EQ(silent[at], want) << "output " << c << " byte " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, OneChannel,
                         ::testing::Values(OneChannelStream{"Pcm16", DECODE_MODE_DOP, 0, 2, 44100},
                                           OneChannelStream{"Pcm24", DECODE_MODE_DOP, 0, 3, 96000},
                                           OneChannelStream{"Pcm32", DECODE_MODE_DOP, 0, 4, 192000},
                                           OneChannelStream{"Dop", DECODE_MODE_DOP, 1, 4, 176400},
                                           OneChannelStream{"NativeDsd", DECODE_MODE_NATIVE, 1, 4, 88200}),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-channel stream and a stereo one follow each other without a gap, in
// either order, each frame in its place on both outputs.
class OneAndTwoChannels : public OutputEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(OneAndTwoChannels, FollowEachOtherWithoutAGap)
{
    const bool monoFirst = GetParam();
    MakeEngine();
    engine->SetStreamFormat(monoFirst ? 1 : 2, monoFirst ? 2 : 4, 44100, 0, 1, 0);
    engine->SetStreamFormat(monoFirst ? 2 : 1, monoFirst ? 4 : 2, 44100, 0, 1, 1);
    host.QueueBlock(0, monoFirst ? Mono16(1, 0, 3001) : Pcm16(1, 0, 3001));
    host.QueueEnd(0);
    host.QueueBlock(1, monoFirst ? Pcm16(2, 0, 5003) : Mono16(2, 0, 5003));
    host.QueueEnd(1);
    expectedBlocks = 2;
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    PlayOut(20);
    for (int c = 0; c < 2; ++c) {
        const auto got = driver->Captured(c);
        EXPECT_EQ(Slice(got, 0, 3001 * 4), Pcm16Words(1, monoFirst ? 0 : c, 0, 3001)) << "output " << c;
        EXPECT_EQ(Slice(got, 3001 * 4, 5003 * 4), Pcm16Words(2, monoFirst ? c : 0, 0, 5003)) << "output " << c;
        EXPECT_EQ(Slice(got, 8004 * 4, 1000 * 4), std::vector<uint8_t>(1000 * 4, 0)) << "output " << c;
    }
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END, 2));
    EXPECT_EQ(host.Posts()[0].wParam, 0u);
}

INSTANTIATE_TEST_SUITE_P(Orders, OneAndTwoChannels, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "MonoThenStereo" : "StereoThenMono"); });

// A queued stream of the same rate follows inside the same half-buffer; one
// of another rate is not played and the half is padded.
class QueuedStream : public OutputEngine, public ::testing::WithParamInterface<double> {};

TEST_P(QueuedStream, FollowsWithoutAGapOnlyAtTheSameRate)
{
    const double nextRate = GetParam();
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    engine->SetStreamFormat(2, 4, nextRate, 0, 1, 1);
    host.QueueBlock(0, Pcm16(1, 0, 3000));
    host.QueueEnd(0);
    host.QueueBlock(1, Pcm16(2, 0, 5000));
    host.QueueEnd(1);
    expectedBlocks = 2;
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    PlayOut(20);
    const bool gapless = nextRate == 44100.0;
    for (int c = 0; c < 2; ++c) {
        const auto got = driver->Captured(c);
        EXPECT_EQ(Slice(got, 0, 3000 * 4), Pcm16Words(1, c, 0, 3000));
        if (gapless)
            EXPECT_EQ(Slice(got, 3000 * 4, 5000 * 4), Pcm16Words(2, c, 0, 5000));
        else
            EXPECT_EQ(Slice(got, 3000 * 4, 5000 * 4), std::vector<uint8_t>(5000 * 4, 0));
    }
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
    const auto posts = host.Posts();
    EXPECT_EQ(posts.front().message, WM_APP_TRACK_END);
    EXPECT_EQ(posts.front().wParam, gapless ? 0u : 1u);
    if (gapless) {
        EXPECT_EQ(engine->CurrentSlot(), 1);
        ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END, 2));
        EXPECT_EQ(host.Posts()[1].wParam, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, QueuedStream, ::testing::Values(44100.0, 48000.0));

// A queued stream that ends in the very half it began in (a few frames, or
// none) is reported ended too; it is not left playing without an end.
class TinyQueuedStream : public OutputEngine, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TinyQueuedStream, EndsInTheHalfItBeganIn)
{
    const uint32_t frames = GetParam();
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 1);
    host.QueueBlock(0, Pcm16(1, 0, 3000));
    host.QueueEnd(0);
    if (frames > 0)
        host.QueueBlock(1, Pcm16(2, 0, frames));
    host.QueueEnd(1);
    expectedBlocks = frames > 0 ? 2 : 1;
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    ASSERT_TRUE(driver->WaitUntil([&] { return host.Queued(1) == 0; }));
    // No play thread says that nothing follows the tiny stream: the switch
    // after the one it ended in lets it end, two switches before its end is
    // told.
    PlayOut(9);
    for (int ch = 0; ch < 2; ++ch) {
        const auto got = driver->Captured(ch);
        EXPECT_EQ(Slice(got, 0, 3000 * 4), Pcm16Words(1, ch, 0, 3000));
        EXPECT_EQ(Slice(got, 3000 * 4, frames * 4), Pcm16Words(2, ch, 0, frames));
        EXPECT_EQ(Slice(got, (3000 + frames) * 4, 1000 * 4), std::vector<uint8_t>(1000 * 4, 0));
    }
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END, 2));
    // Nothing plays any more: the position counts neither the tiny stream
    // nor the silence after it.
    EXPECT_EQ(engine->PlayedSamples(), 0);
    const auto posts = host.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].wParam, 0u);
    EXPECT_EQ(posts[1].wParam, 1u);
}

INSTANTIATE_TEST_SUITE_P(Frames, TinyQueuedStream, ::testing::Values(20u, 0u));

// The play thread replaces the queued stream (the list was edited): nothing
// of the old one is heard, the new one follows without a gap wherever the
// feeder stood, and with no new one the track end says so.
struct Replacement {
    const char* name;
    bool oldStreamEnded;  // the feeder had fed the old stream whole
    bool newStream;       // the play thread queues a new one
};

class ReplacedQueuedStream : public OutputEngine, public ::testing::WithParamInterface<Replacement> {};

TEST_P(ReplacedQueuedStream, PlaysNothingOfTheOldStream)
{
    const Replacement& c = GetParam();
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 1);
    host.QueueBlock(0, Pcm16(1, 0, 4000));
    host.QueueEnd(0);
    host.QueueBlock(1, Pcm16(2, 0, 3000));  // less than one channel buffer
    if (c.oldStreamEnded)
        host.QueueEnd(1);
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    // The feeder has taken all of the old stream there is.
    ASSERT_TRUE(driver->WaitUntil([&] { return FeederCaughtUp(2) && host.Queued(1) == 0; }));

    EXPECT_TRUE(engine->ReplaceQueuedStream(1));
    expectedBlocks = 2;
    if (c.newStream) {
        engine->SetStreamFormat(2, 4, 44100, 0, 1, 1);
        host.QueueBlock(1, Pcm16(3, 0, 2500));
        host.QueueEnd(1);
        engine->NotifyLoaderData();
        expectedBlocks = 3;
    }
    PlayOut(16);  // 6500 frames are 12.7 halves
    for (int ch = 0; ch < 2; ++ch) {
        const auto got = driver->Captured(ch);
        EXPECT_EQ(Slice(got, 0, 4000 * 4), Pcm16Words(1, ch, 0, 4000));
        if (c.newStream)
            EXPECT_EQ(Slice(got, 4000 * 4, 2500 * 4), Pcm16Words(3, ch, 0, 2500)) << ch;
        else
            EXPECT_EQ(Slice(got, 4000 * 4, 2500 * 4), std::vector<uint8_t>(2500 * 4, 0)) << ch;
    }
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END, c.newStream ? 2 : 1));
    const auto posts = host.Posts();
    EXPECT_EQ(posts[0].wParam, c.newStream ? 0u : 1u);
    EXPECT_EQ(posts.back().wParam, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedQueuedStream,
                         ::testing::Values(Replacement{"WhileTheFeederFillsIt", false, true},
                                           Replacement{"AfterItWasFedWhole", true, true},
                                           Replacement{"ByNothing", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Data that the feeder queues while a callback runs must not reach one
// channel in that callback and not the other: with halves longer than a
// channel buffer and the loader barely keeping up, every channel still
// carries the same frame at the same place, and no frame is lost.
TEST_F(OutputEngine, ChannelsStayInStepWhileDataArrivesDuringCallbacks)
{
    MakeEngine([](CaptureDriverConfig& c) { c.preferredSize = 16384; });
    // No waiting for late data: the callbacks are to meet the feeder half-way.
    g_nLateDataWaitMs = 0;
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    constexpr uint32_t kBlocks = 400;
    for (uint32_t b = 0; b < kBlocks; ++b) {
        host.QueueBlock(0, Pcm16(1, b * 10240, 10240));
        engine->NotifyLoaderData();
        ASSERT_EQ(driver->Step(1), 1);
    }
    const auto left = driver->Captured(0);
    const auto right = driver->Captured(1);
    ASSERT_EQ(left.size(), right.size());
    uint32_t next = 0;
    for (size_t at = 0; at + 4 <= left.size(); at += 4) {
        const uint32_t l = left[at + 2] | (left[at + 3] << 8);
        const uint32_t r = right[at + 2] | (right[at + 3] << 8);
        if (l == 0) {
            ASSERT_EQ(r, 0u) << "word " << at / 4;
            continue;
        }
        ASSERT_EQ(r, l + 0x2000) << "word " << at / 4;
        ASSERT_EQ(l, 0x4000 + (next & 0x1FFF)) << "word " << at / 4;
        ++next;
    }
}

// DoP markers alternate in every channel without a break: across blocks
// that each start at 0x05, into the queued stream, and through silence.
TEST_F(OutputEngine, DopMarkersAlternateAcrossBlocksStreamsAndSilence)
{
    MakeEngine();
    engine->SetStreamFormat(2, 8, 176400, 1, 1, 0);
    engine->SetStreamFormat(2, 8, 176400, 1, 1, 1);
    host.QueueBlock(0, DopBlock(0, 1001));
    host.QueueBlock(0, DopBlock(1001, 777));
    host.QueueEnd(0);
    host.QueueBlock(1, DopBlock(0, 333));
    host.QueueEnd(1);
    expectedBlocks = 3;
    ASSERT_EQ(engine->StartPlayback(0, 176400), StartResult::Started);
    PlayOut(8);
    for (int c = 0; c < 2; ++c) {
        const auto got = driver->Captured(c);
        ASSERT_EQ(got.size(), 8u * kHalf * 4);
        for (size_t w = 0; w < got.size() / 4; ++w) {
            ASSERT_EQ(got[w * 4 + 3], w % 2 == 0 ? DOP_MARKER_A : DOP_MARKER_B) << "channel " << c << " word " << w;
            if (w < 1001 + 777 + 333) {
                const uint32_t frame = w < 1778 ? static_cast<uint32_t>(w) : static_cast<uint32_t>(w - 1778);
                ASSERT_EQ(got[w * 4 + 1], static_cast<uint8_t>(frame)) << w;
                ASSERT_EQ(got[w * 4 + 2], c);
            } else {
                ASSERT_EQ(got[w * 4 + 1], 0x96);  // DoP silence
                ASSERT_EQ(got[w * 4 + 2], 0x96);
            }
        }
    }
}

TEST_F(OutputEngine, NativeDsdBytesReachDsdChannelsInEitherBitOrder)
{
    g_nDecodeMode = DECODE_MODE_NATIVE;
    MakeEngine([](CaptureDriverConfig& c) { c.dsdTypes = {ASIOSTDSDInt8LSB1, ASIOSTDSDInt8MSB1}; });
    engine->SetStreamFormat(2, 8, 88200, 1, 1, 0);
    // Native words: four DSD bytes of a channel, earliest first.
    std::vector<uint8_t> block;
    for (uint32_t f = 0; f < 256; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t k = 0; k < 4; ++k)
                block.push_back(static_cast<uint8_t>(f * 4 + k + c * 0x40));
    host.QueueBlock(0, block);
    host.QueueEnd(0);
    expectedBlocks = 1;
    ASSERT_EQ(engine->StartPlayback(0, 88200), StartResult::Started);
    EXPECT_EQ(engine->DeviceRate(), 2822400.0);
    EXPECT_EQ(driver->SampleRate(), 2822400.0);
    EXPECT_EQ(driver->IoFormat(), kASIODSDFormat);
    PlayOut(20);  // a half holds 64 bytes: 1024 bytes are 16 halves

    auto reverse = [](uint8_t b) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i))
                r |= static_cast<uint8_t>(0x80 >> i);
        return r;
    };
    const auto lsb = driver->Captured(0);
    const auto msb = driver->Captured(1);
    for (uint32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(lsb[i], reverse(static_cast<uint8_t>(i))) << i;
        ASSERT_EQ(msb[i], static_cast<uint8_t>(i + 0x40)) << i;
    }
    EXPECT_EQ(msb[1024], 0x96);        // native DSD silence
    EXPECT_EQ(lsb[1024], reverse(0x96));
}

// Outputs of 24 or 16 bits take the upper bytes of each word: exactly the
// stream's samples where the stream is no deeper than the output, DoP with
// its markers on 24 bits. A deeper stream, or DoP on 16 bits, is refused
// with the unsupported-format text, never cut down.
TEST_F(OutputEngine, NarrowOutputsCarryStreamsThatFitAndRefuseDeeperOnes)
{
    struct Case {
        const char* name;
        ASIOSampleType type;
        int width;  // bytes per stream sample; 0: DoP
        bool plays;
    };
    const Case cases[] = {
        {"16-bit on 24-bit", ASIOSTInt24LSB, 2, true},   {"24-bit on 24-bit", ASIOSTInt24LSB, 3, true},
        {"8-bit on 16-bit", ASIOSTInt16LSB, 1, true},    {"16-bit on 16-bit", ASIOSTInt16LSB, 2, true},
        {"DoP on 24-bit", ASIOSTInt24LSB, 0, true},      {"32-bit on 24-bit", ASIOSTInt24LSB, 4, false},
        {"24-bit on 16-bit", ASIOSTInt16LSB, 3, false},  {"DoP on 16-bit", ASIOSTInt16LSB, 0, false},
    };
    // A refusal also leaves a line in the core log, when it is on.
    const testsupport::TempDir logFolder;
    const auto logFile = logFolder / "core.log";
    const testsupport::ScopedCoreLog coreLog(logFile);
    size_t refusals = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const size_t errorsBefore = host.Errors().size();
        MakeEngine([&](CaptureDriverConfig& c) { c.pcmTypes = {k.type, k.type}; });
        const uint32_t out = k.type == ASIOSTInt24LSB ? 3 : 2;
        const bool dop = k.width == 0;
        const int width = dop ? 4 : k.width;
        const double rate = dop ? 176400 : 44100;
        constexpr uint32_t kFrames = 3 * kHalf + 100;
        std::vector<uint8_t> block = dop ? DopBlock(0, kFrames) : std::vector<uint8_t>{};
        auto sampleByte = [](uint32_t f, int c, int b) { return static_cast<uint8_t>(f * 7 + c * 61 + b * 13 + 1); };
        if (!dop)
            for (uint32_t f = 0; f < kFrames; ++f)
                for (int c = 0; c < 2; ++c)
                    for (int b = 0; b < width; ++b)
                        block.push_back(sampleByte(f, c, b));
        engine->SetStreamFormat(2, 2 * width, rate, dop ? 1 : 0, 1, 0);
        host.QueueBlock(0, block);
        host.QueueEnd(0);
        if (!k.plays) {
            EXPECT_EQ(engine->StartPlayback(0, rate), StartResult::FormatRefused);
            ASSERT_EQ(host.Errors().size(), errorsBefore + 1);
            EXPECT_NE(host.Errors().back().find(u"does not support source media format"), std::u16string::npos);
            size_t lines = 0;
            for (const std::string& line : testsupport::ReadFileLines(logFile))
                if (line.find(" engine Capture Zarn: format refused: ") != std::string::npos)
                    ++lines;
            EXPECT_EQ(lines, ++refusals);
            continue;
        }
        expectedBlocks = 1;
        ASSERT_EQ(engine->StartPlayback(0, rate), StartResult::Started);
        PlayOut(5);
        for (int c = 0; c < 2; ++c) {
            std::vector<uint8_t> want;
            for (uint32_t f = 0; f < kFrames; ++f) {
                uint8_t word[4];
                if (dop) {
                    std::memcpy(word, &block[(f * 2 + c) * 4], 4);
                } else if (width == 1) {
                    const auto w = static_cast<uint32_t>(int32_t{sampleByte(f, c, 0)} - 128) << 24;
                    for (int b = 0; b < 4; ++b)
                        word[b] = static_cast<uint8_t>(w >> (8 * b));
                } else {
                    for (int b = 0; b < 4; ++b)
                        word[b] = b >= 4 - width ? sampleByte(f, c, b - (4 - width)) : 0;
                }
                want.insert(want.end(), word + 4 - out, word + 4);
            }
            const auto got = driver->Captured(c);
            ASSERT_EQ(Slice(got, 0, want.size()), want) << "channel " << c;
            if (dop) {
                // The silence after it goes on with DoP words and markers.
                ASSERT_GE(got.size(), want.size() + 6);
                EXPECT_EQ(got[want.size()], 0x96);
                EXPECT_EQ(got[want.size() + 2], kFrames % 2 == 0 ? DOP_MARKER_A : DOP_MARKER_B);
                EXPECT_EQ(got[want.size() + 5], kFrames % 2 == 0 ? DOP_MARKER_B : DOP_MARKER_A);
            } else {
                EXPECT_EQ(Slice(got, want.size(), 300), std::vector<uint8_t>(300, 0)) << "channel " << c;
            }
        }
        engine->StopPlayback(false);
    }
}

// A driver that ignores the DSD format selector still reports PCM channels:
// DSD bytes are never sent there as words.
TEST_F(OutputEngine, ChannelsOfTheWrongTypeRefuseTheStream)
{
    g_nDecodeMode = DECODE_MODE_NATIVE;
    MakeEngine([](CaptureDriverConfig& c) { c.ignoresSetIoFormat = true; });
    engine->SetStreamFormat(2, 8, 88200, 1, 1, 0);
    host.QueueEnd(0);
    EXPECT_EQ(engine->StartPlayback(0, 88200), StartResult::FormatRefused);
    EXPECT_FALSE(engine->IsRunning());
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0],
              u"Playback device does not support source media format (device = Capture Zarn / DSD / 2822400 [Hz])");
    EXPECT_TRUE(host.Posts().empty());
}

TEST_F(OutputEngine, DriverThatFailsToStartStopsPlayback)
{
    MakeEngine([](CaptureDriverConfig& c) { c.startError = ASE_HWMalfunction; });
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    host.QueueEnd(0);
    EXPECT_EQ(engine->StartPlayback(0, 44100), StartResult::DriverRefused);
    EXPECT_FALSE(engine->IsRunning());
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0], u"Failed to start ASIO playback.  (0xfffffc19)");
    EXPECT_TRUE(host.Posts().empty());
}

TEST_F(OutputEngine, DriverThatFailsToResumeIsNotAnsweredAsPlaying)
{
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    EXPECT_EQ(engine->PauseResume(), PauseResult::Paused);
    driver->Configure([](CaptureDriverConfig& c) { c.startError = ASE_HWMalfunction; });
    EXPECT_EQ(engine->PauseResume(), PauseResult::Ended);
    EXPECT_FALSE(engine->IsRunning());
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0], u"Failed to start ASIO playback.  (0xfffffc19)");
    // Ended once: a second failure answers paused, as after a removal.
    EXPECT_EQ(engine->PauseResume(), PauseResult::Paused);
    EXPECT_TRUE(host.Posts().empty());
}

// A device change while output runs or is paused ends that output; the
// answer says so, else the play thread would wait for a track end that
// never comes.
TEST_F(OutputEngine, ReopeningTheDeviceUnderOutputSaysThatOutputEnded)
{
    for (const bool paused : {false, true}) {
        MakeEngine();
        engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
        ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
        if (paused) {
            ASSERT_EQ(engine->PauseResume(), PauseResult::Paused);
        }
        const ReopenResult reopened = engine->ReopenDevice(-1, u"Capture Zarn");
        EXPECT_EQ(reopened.open, OpenResult::Opened);
        EXPECT_TRUE(reopened.outputEnded) << paused;
        EXPECT_FALSE(engine->IsRunning());
        EXPECT_TRUE(driver->BuffersCreated());
        // Nothing runs any more: a second reopening ends nothing.
        EXPECT_FALSE(engine->ReopenDevice(-1, u"Capture Zarn").outputEnded);
    }
    EXPECT_EQ(host.Count(WM_APP_STOP), 0);
}

TEST_F(OutputEngine, UnusableDeviceIsReported)
{
    MakeEngine([](CaptureDriverConfig& c) { c.createBuffersError = ASE_NoMemory; });
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    EXPECT_EQ(engine->StartPlayback(0, 44100), StartResult::DeviceUnusable);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0], u"Playback device is not available (device = Capture Zarn)");
    EXPECT_TRUE(host.Posts().empty());
    EXPECT_EQ(engine->DeviceRate(), 0.0);
}

// A callback that finds a queue empty takes nothing new on any channel; the
// channels stay in step and the stream goes on once data comes.
TEST_F(OutputEngine, StarvedCallbacksPlaySilenceOnEveryChannelAlike)
{
    MakeEngine([](CaptureDriverConfig& c) { c.outputChannels = 10; });
    EXPECT_EQ(driver->Config().outputChannels, 10);
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    ASSERT_EQ(engine->DeviceInfo().outputBuffers, 8);
    ASSERT_EQ(driver->Step(3), 3);  // nothing queued yet
    host.QueueBlock(0, Pcm16(0, 0, 2000));
    host.QueueEnd(0);
    engine->NotifyLoaderData();
    expectedBlocks = 1;
    // The block and the end marker arrive after the start: wait until the
    // feeder has queued both before the device takes a half.
    ASSERT_TRUE(driver->WaitUntil([&] { return engine->FeederHandled() >= 2; }));
    PlayOut(6);
    for (int c = 0; c < 2; ++c) {
        const auto got = driver->Captured(c);
        EXPECT_EQ(Slice(got, 0, 3 * kHalf * 4), std::vector<uint8_t>(3 * kHalf * 4, 0));
        EXPECT_EQ(Slice(got, 3 * kHalf * 4, 2000 * 4), Pcm16Words(0, c, 0, 2000));
    }
    for (int c = 2; c < 8; ++c)
        EXPECT_EQ(driver->Captured(c), std::vector<uint8_t>(9 * kHalf * 4, 0)) << c;
}

// After the stream ended without a follower the halves hold silence, never
// what they held before.
TEST_F(OutputEngine, HalvesAfterTheEndAreSilentNotStale)
{
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    host.QueueBlock(0, Pcm16(0, 0, 4 * kHalf));
    host.QueueEnd(0);
    expectedBlocks = 1;
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    PlayOut(4);  // the last half takes the end marker with the last data
    // The end is told once the device has played the last half: the half in
    // flight and the device's latency (one half here) later.
    EXPECT_TRUE(engine->EndPending());
    ASSERT_EQ(driver->Step(1), 1);
    EXPECT_EQ(host.Count(WM_APP_TRACK_END), 0);
    ASSERT_EQ(driver->Step(1), 1);
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
    EXPECT_FALSE(engine->EndPending());
    driver->ClearCaptured();
    ASSERT_EQ(driver->Step(4), 4);
    EXPECT_EQ(driver->Captured(0), std::vector<uint8_t>(4 * kHalf * 4, 0));
}

TEST_F(OutputEngine, SetUpCallsInOrder)
{
    for (const int mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
        g_nDecodeMode = mode;
        MakeEngine();
        driver->ClearCalls();
        engine->SetStreamFormat(2, 8, mode == DECODE_MODE_DOP ? 176400 : 88200, 1, 1, 0);
        host.QueueEnd(0);
        ASSERT_EQ(engine->StartPlayback(0, mode == DECODE_MODE_DOP ? 176400 : 88200), StartResult::Started);
        const std::vector<std::string> expected = {
            "disposeBuffers", "release", "make", "init", "getErrorMessage", "getDriverName", "getDriverVersion",
            "getChannels", "getBufferSize", "outputReady", "future", "future", "canSampleRate", "setSampleRate",
            "getBufferSize", "createBuffers", "getChannelInfo", "getChannelInfo", "getLatencies", "future", "start"};
        EXPECT_EQ(driver->CallNamesWithout({"getSamplePosition"}), expected);
        for (const auto& call : driver->Calls()) {
            if (call.name == "canSampleRate" || call.name == "setSampleRate") {
                EXPECT_EQ(call.args, mode == DECODE_MODE_DOP ? "176400" : "2822400");
            }
            // The I/O format; then whether the words carry DoP.
            if (call.name == "future" && call.args.find(',') != std::string::npos) {
                EXPECT_EQ(call.args.back(), mode == DECODE_MODE_DOP ? '0' : '1');
            }
        }
        engine.reset();
    }
}

TEST_F(OutputEngine, PositionsAndSeeks)
{
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    engine->StopPlayback(true);
    engine->SetPlaybackPosition(90);
    EXPECT_EQ(engine->PlayedSamples(), 3969000);
    ASSERT_TRUE(window.WaitUntil([](const auto& posts) {
        for (const auto& p : posts)
            if (p.message == WM_APP_POSITION && p.wParam == 90)
                return true;
        return false;
    }));
}

// A removed device ends output that runs or is paused (no timer runs then)
// with one stop to the play thread, and says why: the driver's own words
// when it gives them (a write error), else that the device was removed.
TEST_F(OutputEngine, RemovedDeviceStopsThroughThePlayThreadPlayingOrPaused)
{
    for (const bool paused : {false, true}) {
        for (const std::string why : {"", "Cannot write to pipe: Input/output error"}) {
            SCOPED_TRACE(std::string(paused ? "paused" : "playing") + ", said: " + why);
            const int stopsBefore = host.Count(WM_APP_STOP);
            const size_t errorsBefore = host.Errors().size();
            MakeEngine();
            engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
            ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
            if (paused) {
                ASSERT_EQ(engine->PauseResume(), PauseResult::Paused);
            }
            EXPECT_EQ(driver->RemoveDevice(why), 1);
            ASSERT_TRUE(host.WaitForPost(WM_APP_STOP, stopsBefore + 1));
            EXPECT_EQ(engine->DeviceRate(), 0.0);
            // Said again, it ends nothing more.
            EXPECT_EQ(driver->RemoveDevice(why), 1);
            engine->StopPlayback(false);
            EXPECT_FALSE(engine->IsRunning());
            EXPECT_EQ(host.Count(WM_APP_STOP), stopsBefore + 1);
            const auto errors = host.Errors();
            ASSERT_EQ(errors.size(), errorsBefore + 1);
            EXPECT_EQ(errors.back(), why.empty() ? u"The output device was removed (device = Capture Zarn)"
                                                 : u"Cannot write to pipe: Input/output error (device = Capture Zarn)");
        }
    }
}

// A second without a buffer switch: a driver that still runs is only held
// up by its device (a pipe whose reader starts late or pauses) and output
// goes on, up to the stall limit; a driver that no longer runs has stopped
// responding. Either stop is said once, with one WM_APP_STOP.
TEST_F(OutputEngine, AQuietDriverStopsOutputOnlyWhenItNoLongerRunsOrStallsTooLong)
{
    const std::u16string notResponding = u"The output device stopped responding (device = Capture Zarn)";
    // Held up: waited for, well past a second, and going on afterwards.
    g_nStalledOutputLimitMs = -1;
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    host.QueueBlock(0, Pcm16(0, 0, 40000));
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    ASSERT_TRUE(driver->WaitUntil([&] { return engine->TicksWithoutSwitch() > 40; }));
    EXPECT_EQ(host.Count(WM_APP_STOP), 0);
    EXPECT_TRUE(host.Errors().empty());
    ASSERT_EQ(driver->Step(1), 1);
    EXPECT_LT(engine->TicksWithoutSwitch(), 20);
    EXPECT_TRUE(engine->IsRunning());

    // Held up past the stall limit.
    g_nStalledOutputLimitMs = 0;
    ASSERT_TRUE(host.WaitForPost(WM_APP_STOP));
    EXPECT_EQ(host.Errors(), std::vector<std::u16string>{notResponding});
    EXPECT_EQ(engine->DeviceRate(), 0.0);
    engine->StopPlayback(false);

    // A driver whose thread ended without a word: no position, no limit
    // needed.
    g_nStalledOutputLimitMs = -1;
    MakeEngine();
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    host.QueueBlock(0, Pcm16(0, 0, 40000));
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    ASSERT_EQ(driver->stop(), ASE_OK);  // behind the engine's back
    ASSERT_TRUE(host.WaitForPost(WM_APP_STOP, 2));
    EXPECT_EQ(host.Errors(), (std::vector<std::u16string>{notResponding, notResponding}));
    engine->StopPlayback(false);
    EXPECT_EQ(host.Count(WM_APP_STOP), 2);
}

// A removal reported while nothing plays belongs to no output: the next
// playback runs on.
TEST_F(OutputEngine, RemovalReportedWhileStoppedDoesNotStopTheNextPlayback)
{
    MakeEngine([](CaptureDriverConfig& c) { c.mode = testsupport::CaptureMode::FreeRunning; });
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    engine->StopPlayback(false);
    EXPECT_EQ(driver->RemoveDevice(), 1);
    driver->Reconnect();
    // A stop forgets the stream; the next playback describes its own.
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    host.QueueBlock(0, Pcm16(1, 0, 2 * 44100));
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    // A timer tick reports the first whole second played.
    ASSERT_TRUE(window.WaitUntil([](const auto& posts) {
        for (const auto& p : posts)
            if (p.message == WM_APP_POSITION && p.wParam >= 1)
                return true;
        return false;
    }));
    EXPECT_EQ(host.Count(WM_APP_STOP), 0);
    EXPECT_TRUE(engine->IsRunning());
}

// The driver's own thread against the feeder and the timer: a whole
// stream arrives bit-exactly, switch after switch.
TEST_F(OutputEngine, LockstepDriverThreadPlaysTheWholeStream)
{
    MakeEngine([](CaptureDriverConfig& c) { c.mode = testsupport::CaptureMode::Lockstep; });
    engine->SetStreamFormat(2, 4, 44100, 0, 1, 0);
    for (uint32_t b = 0; b < 12; ++b)
        host.QueueBlock(0, Pcm16(0, b * 4096, 4096));
    host.QueueEnd(0);
    expectedBlocks = 12;
    driver->SetGate([this] { return FeederCaughtUp(expectedBlocks); });
    ASSERT_EQ(engine->StartPlayback(0, 44100), StartResult::Started);
    driver->Poke();
    ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
    engine->StopPlayback(false);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(Slice(driver->Captured(c), 0, 12 * 4096 * 4), Pcm16Words(0, c, 0, 12 * 4096));
}

}  // namespace
