#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/output/OutputEngine.h"
#include "platform/dsd/DsdPacking.h"
#include "platform/util/BrokenPipeSignal.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/core/output/FakeEngineHost.h"
#include "tests/support/AlsaFileDevice.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TempDir.h"

// The engine end to end through the ALSA driver: the program's own ALSA
// configuration defines PCMs of type "file" over a "null" slave that keep
// every frame written, and the driver list file names them. One takes every
// format (the driver gives it S32_LE, or DSD_U32_LE for native DSD); three
// more sit behind a "plug" whose slave format is fixed, so that (opened, as
// the driver opens every device, without automatic format conversion) each
// takes S32_LE, S24_3LE or S16_LE alone. Two more write into a pipe: to a
// reader that goes away after 64 KiB, and to one that starts two seconds
// late. All is in place before the first ALSA call of the process, which,
// like every program of ours, ignores SIGPIPE.

namespace {

using testsupport::TempDir;

// A device of the driver list and the file it writes.
struct FileDeviceName {
    const char16_t* device;
    const char* file;
};

constexpr FileDeviceName kAnyFormat{u"ZV engine file", "any.raw"};
constexpr FileDeviceName kS32{u"ZV engine S32_LE", "S32_LE.raw"};
constexpr FileDeviceName kS24{u"ZV engine S24_3LE", "S24_3LE.raw"};
constexpr FileDeviceName kS16{u"ZV engine S16_LE", "S16_LE.raw"};
constexpr FileDeviceName kBrokenPipe{u"ZV engine broken pipe", nullptr};
constexpr FileDeviceName kLateReader{u"ZV engine late reader", "late.raw"};

class FileDevices : public ::testing::Environment {
public:
    static inline TempDir* s_dir = nullptr;

    void SetUp() override
    {
        s_dir = new TempDir();
        std::string config = testsupport::AlsaFilePcm("zv_engine_file", *s_dir / kAnyFormat.file);
        std::string drivers = "[ZV engine file]\ndescription = engine into a file\npcm = zv_engine_file\n";
        for (const char* format : {"S32_LE", "S24_3LE", "S16_LE"}) {
            const std::string name = std::string("zv_engine_") + format;
            config += "pcm." + name + " {\n  type plug\n  slave {\n    pcm {\n" +
                      testsupport::AlsaFilePcmBody(*s_dir / (std::string(format) + ".raw")) + "    }\n    format " +
                      format + "\n  }\n}\n";
            drivers += std::string("[ZV engine ") + format + "]\ndescription = engine into a " + format +
                       " file\npcm = " + name + "\n";
        }
        const auto pipePcm = [](const std::string& name, const std::string& command) {
            return "pcm." + name + " {\n  type file\n  slave { pcm { type null } }\n  file \"|" + command +
                   "\"\n  format \"raw\"\n}\n";
        };
        config += pipePcm("zv_engine_broken_pipe", "head -c 65536 > /dev/null");
        config += pipePcm("zv_engine_late_reader", "sleep 2; exec cat > " + (*s_dir / kLateReader.file).string());
        drivers += "[ZV engine broken pipe]\ndescription = a pipe whose reader goes\npcm = zv_engine_broken_pipe\n"
                   "[ZV engine late reader]\ndescription = a pipe whose reader starts late\n"
                   "pcm = zv_engine_late_reader\n";
        s_dir->Write("asound.conf", {config.begin(), config.end()});
        s_dir->Write("drivers.ini", {drivers.begin(), drivers.end()});
        platform::IgnoreBrokenPipeSignal();
        setenv("ALSA_CONFIG_PATH", (*s_dir / "asound.conf").c_str(), 1);
        setenv("ASIO_DRIVER_LIST", (*s_dir / "drivers.ini").c_str(), 1);
        testsupport::LimitWrittenFileSize();
    }
    void TearDown() override
    {
        delete s_dir;
        s_dir = nullptr;
    }
};

[[maybe_unused]] const auto* const kFileDevices = ::testing::AddGlobalTestEnvironment(new FileDevices);

// What became of one stream played on one device.
struct Played {
    StartResult started = StartResult::Started;
    std::vector<uint8_t> file;           // the device's frames, interleaved
    int channels = 0;                    // the device's channels
    ASIOSampleType type = ASIOSTInt32LSB;  // of its first channel
    std::vector<std::u16string> errors;
    std::vector<FakeEngineHost::Post> posts;
};

class EngineOnAlsa : public ::testing::Test {
protected:
    void SetUp() override { SetAsioWrapper(std::make_unique<CAsioWrapperImpl>()); }
    void TearDown() override
    {
        SetAsioWrapper(nullptr);
        g_nDecodeMode = DECODE_MODE_DOP;
    }

    // Plays one stream of two channels (given as one block of interleaved
    // samples of blockAlign / 2 bytes) on a device until it ended and a few
    // more halves reached the device. A stream the engine refuses plays
    // nothing.
    static Played Play(const FileDeviceName& device, const std::vector<uint8_t>& block, int blockAlign, int isDSD,
                       double rate)
    {
        const auto out = *FileDevices::s_dir / device.file;
        std::filesystem::remove(out);
        FakeEngineHost host;
        testsupport::MessageRecorder window;
        Played played;
        {
            CAsioOutputEngine engine(host, &window, device.device);
            engine.SetStreamFormat(2, blockAlign, rate, isDSD, 1, 0);
            host.QueueBlock(0, block);
            host.QueueEnd(0);
            played.started = engine.StartPlayback(0, rate);
            const auto& info = engine.DeviceInfo();
            played.channels = info.outputBuffers;
            played.type = info.channelInfos[0].type;
            if (played.started == StartResult::Started) {
                EXPECT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
                // The half that ended the stream is still on its way to the
                // device: let a few more halves through before stopping.
                const size_t width = AsioSampleBytes(played.type);
                const uint64_t halfBytes =
                    uint64_t(width != 0 ? info.preferredSize * width : info.preferredSize / 8) *
                    static_cast<uint64_t>(info.outputBuffers);
                auto size = [&out] {
                    std::error_code ec;
                    const auto bytes = std::filesystem::file_size(out, ec);
                    return ec ? uint64_t{0} : uint64_t{bytes};
                };
                const uint64_t atEnd = size();
                const auto deadline = std::chrono::steady_clock::now() + testsupport::kGenerousWait;
                while (size() < atEnd + 8 * halfBytes && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                engine.StopPlayback(false);
            }
        }
        played.errors = host.Errors();
        played.posts = host.Posts();
        if (played.started == StartResult::Started)
            played.file = testsupport::ReadFileBytes(out);
        return played;
    }
};

// Channel c of a file of interleaved units of unit bytes.
std::vector<uint8_t> Channel(const std::vector<uint8_t>& file, int channels, int channel, size_t unit)
{
    std::vector<uint8_t> out;
    for (size_t at = channel * unit; at + unit <= file.size(); at += channels * unit)
        out.insert(out.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + unit));
    return out;
}

// The upper width bytes of a 32-bit word, little-endian: a stream sample of
// that width, or a device sample of that width.
std::vector<uint8_t> Upper(uint32_t word, size_t width)
{
    std::vector<uint8_t> bytes;
    for (size_t b = 4 - width; b < 4; ++b)
        bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
    return bytes;
}

// DoP silence as the engine makes it: DSD idle bytes under the marker.
uint32_t DopSilence(uint64_t word) { return 0x00969600u | uint32_t{platform::dsd::DopMarker(word)} << 24; }

// Every stream is described as 32-bit words, its samples in their upper
// bytes. On a device that takes it, each channel of the file holds silence
// (the device's lead-in and the primed halves), then exactly the words at
// the device's width, then silence that goes on from the stream (DoP
// silence with markers alternating on from the last word). A stream deeper
// than the device, or DoP on 16 bits, is refused with the unsupported-format
// error and plays nothing.
TEST_F(EngineOnAlsa, StreamsReachEachDeviceExactlyAtItsWidthOrAreRefused)
{
    enum class Stream { Pcm16, Pcm24, Pcm32, Dop };
    const struct Case {
        const char* name;
        FileDeviceName device;
        Stream stream;
        ASIOSampleType type;  // the device's channels
        bool plays;
    } cases[] = {
        {"32-bit on S32_LE", kS32, Stream::Pcm32, ASIOSTInt32LSB, true},
        {"16-bit on S32_LE", kS32, Stream::Pcm16, ASIOSTInt32LSB, true},
        {"DoP on S32_LE", kS32, Stream::Dop, ASIOSTInt32LSB, true},
        {"16-bit on S24_3LE", kS24, Stream::Pcm16, ASIOSTInt24LSB, true},
        {"24-bit on S24_3LE", kS24, Stream::Pcm24, ASIOSTInt24LSB, true},
        {"DoP on S24_3LE", kS24, Stream::Dop, ASIOSTInt24LSB, true},
        {"32-bit on S24_3LE", kS24, Stream::Pcm32, ASIOSTInt24LSB, false},
        {"16-bit on S16_LE", kS16, Stream::Pcm16, ASIOSTInt16LSB, true},
        {"24-bit on S16_LE", kS16, Stream::Pcm24, ASIOSTInt16LSB, false},
        {"DoP on S16_LE", kS16, Stream::Dop, ASIOSTInt16LSB, false},
    };
    constexpr uint32_t kFrames = 20000;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bool dop = k.stream == Stream::Dop;
        const size_t streamWidth = k.stream == Stream::Pcm16 ? 2 : k.stream == Stream::Pcm24 ? 3 : 4;
        // No word is silence, nor the DoP idle pattern.
        auto word = [&](uint32_t f, uint32_t c) -> uint32_t {
            switch (k.stream) {
            case Stream::Pcm16:
                return (0x0100u + (c << 14) + f) << 16;
            case Stream::Pcm24:
                return (0x010000u + (c << 22) + f * 3) << 8;
            case Stream::Pcm32:
                return 0x01000000u + (c << 20) + f;
            case Stream::Dop:
                return uint32_t{platform::dsd::DopMarker(f)} << 24 | (0x10u + c) << 16 | (f & 0xFFu) << 8;
            }
            return 0;
        };
        std::vector<uint8_t> block;
        for (uint32_t f = 0; f < kFrames; ++f)
            for (uint32_t c = 0; c < 2; ++c) {
                const auto sample = Upper(word(f, c), streamWidth);
                block.insert(block.end(), sample.begin(), sample.end());
            }
        const double rate = dop ? 176400 : 48000;
        const Played played =
            Play(k.device, block, static_cast<int>(2 * streamWidth), dop ? 1 : 0, rate);

        if (!k.plays) {
            EXPECT_EQ(played.started, StartResult::FormatRefused);
            const std::u16string want = u"Playback device does not support source media format (device = " +
                                        std::u16string(k.device.device) + (dop ? u" / PCM / 176400 [Hz])"
                                                                               : u" / PCM / 48000 [Hz])");
            ASSERT_EQ(played.errors.size(), 1u);
            EXPECT_EQ(played.errors[0], want);
            // The answer tells; nothing is posted.
            EXPECT_TRUE(played.posts.empty());
            continue;
        }
        ASSERT_EQ(played.started, StartResult::Started);
        EXPECT_TRUE(played.errors.empty());
        ASSERT_EQ(played.type, k.type);
        ASSERT_GT(played.channels, 1);
        const size_t width = AsioSampleBytes(k.type);
        ASSERT_EQ(played.file.size() % (width * static_cast<size_t>(played.channels)), 0u);
        auto isLeadIn = [&](const uint8_t* s) {
            const std::vector<uint8_t> got(s, s + width);
            return got == Upper(0, width) ||
                   (dop && (got == Upper(DopSilence(0), width) || got == Upper(DopSilence(1), width)));
        };
        for (uint32_t c = 0; c < 2; ++c) {
            const auto got = Channel(played.file, played.channels, static_cast<int>(c), width);
            size_t at = 0;
            while (at + width <= got.size() && isLeadIn(got.data() + at))
                at += width;
            ASSERT_GE(got.size(), at + kFrames * width) << "channel " << c;
            for (uint32_t f = 0; f < kFrames; ++f, at += width)
                ASSERT_EQ(std::vector<uint8_t>(got.begin() + at, got.begin() + at + width), Upper(word(f, c), width))
                    << "channel " << c << " frame " << f;
            for (uint64_t n = kFrames; at < got.size(); ++n, at += width)
                ASSERT_EQ(std::vector<uint8_t>(got.begin() + at, got.begin() + at + width),
                          Upper(dop ? DopSilence(n) : 0, width))
                    << "channel " << c << " sample " << n;
        }
    }
}

// In DoP every frame the device gets carries a DoP marker, alternating word
// by word in every channel: the driver's lead-in at the start, the stream,
// the silence of a stream that ran dry, whatever a pause and its resume
// write, and the lead-in after a seek.
TEST_F(EngineOnAlsa, EveryDopFrameCarriesItsMarkerAcrossStartPauseAndSeek)
{
    for (const FileDeviceName& device : {kS32, kS24}) {
        SCOPED_TRACE(device.file);
        const auto out = *FileDevices::s_dir / device.file;
        std::filesystem::remove(out);
        constexpr uint32_t kFrames = 20000;
        auto dop = [](uint32_t first) {
            std::vector<uint8_t> block;
            for (uint32_t f = first; f < first + kFrames; ++f)
                for (uint8_t c = 0; c < 2; ++c)
                    block.insert(block.end(), {0, static_cast<uint8_t>(f), static_cast<uint8_t>(0x10 + c),
                                               platform::dsd::DopMarker(f)});
            return block;
        };
        FakeEngineHost host;
        testsupport::MessageRecorder window;
        size_t width = 0;
        int channels = 0;
        {
            CAsioOutputEngine engine(host, &window, device.device);
            // The stream runs dry with no end: silence follows it.
            engine.SetStreamFormat(2, 8, 176400, 1, 1, 0);
            host.QueueBlock(0, dop(0));
            ASSERT_EQ(engine.StartPlayback(0, 176400), StartResult::Started);
            width = AsioSampleBytes(engine.DeviceInfo().channelInfos[0].type);
            channels = engine.DeviceInfo().outputBuffers;
            auto grows = [&out] {
                std::error_code ec;
                const auto start = std::filesystem::file_size(out, ec);
                const auto deadline = std::chrono::steady_clock::now() + testsupport::kGenerousWait;
                while (std::chrono::steady_clock::now() < deadline) {
                    const auto now = std::filesystem::file_size(out, ec);
                    if (!ec && now > start)
                        return true;
                    std::this_thread::yield();
                }
                return false;
            };
            ASSERT_TRUE(grows());
            ASSERT_EQ(engine.PauseResume(), PauseResult::Paused);
            ASSERT_EQ(engine.PauseResume(), PauseResult::Playing);
            ASSERT_TRUE(grows());
            // A seek, as the play thread makes it.
            engine.StopPlayback(true);
            engine.SetPlaybackPosition(1);
            engine.SetStreamFormat(2, 8, 176400, 1, 1, 0);
            host.QueueBlock(0, dop(kFrames));
            host.QueueEnd(0);
            ASSERT_EQ(engine.StartPlayback(0, 176400), StartResult::Started);
            ASSERT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
            engine.StopPlayback(false);
        }
        EXPECT_TRUE(host.Errors().empty());
        ASSERT_GE(width, 3u);
        ASSERT_GT(channels, 1);
        const std::vector<uint8_t> file = testsupport::ReadFileBytes(out);
        ASSERT_GT(file.size(), 2 * kFrames * width * static_cast<size_t>(channels));
        ASSERT_EQ(file.size() % (width * static_cast<size_t>(channels)), 0u);
        for (int c = 0; c < channels; ++c) {
            const auto words = Channel(file, channels, c, width);
            size_t stream = 0;
            uint8_t last = 0;
            for (size_t at = 0; at + width <= words.size(); at += width) {
                const uint8_t marker = words[at + width - 1];
                ASSERT_TRUE(marker == 0x05 || marker == 0xFA) << "channel " << c << " sample " << at / width;
                ASSERT_NE(marker, last) << "channel " << c << " sample " << at / width;
                last = marker;
                if (words[at + width - 2] == 0x10 + c)
                    ++stream;
            }
            // The stream after the seek, whole, after what played of the first.
            if (c < 2) {
                EXPECT_GE(stream, kFrames) << "channel " << c;
            }
        }
    }
}

TEST_F(EngineOnAlsa, NativeDsdBytesReachTheDeviceInOrder)
{
    g_nDecodeMode = DECODE_MODE_NATIVE;
    const uint32_t frames = 30000;  // four DSD bytes a channel each
    auto dsdByte = [](uint32_t c, uint32_t i) { return static_cast<uint8_t>(0x10 + ((i * 7 + c * 3) % 0x40)); };
    std::vector<uint8_t> block;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t k = 0; k < 4; ++k)
                block.push_back(dsdByte(c, f * 4 + k));
    const Played played = Play(kAnyFormat, block, 8, 1, 88200);
    ASSERT_EQ(played.started, StartResult::Started);
    EXPECT_TRUE(played.errors.empty());
    ASSERT_GT(played.channels, 1);
    // The device takes DSD_U32_LE: per channel a 32-bit word whose top byte
    // is the earliest, so the four bytes stand reversed in memory.
    for (uint32_t c = 0; c < 2; ++c) {
        const auto words = Channel(played.file, played.channels, static_cast<int>(c), 4);
        std::vector<uint8_t> bytes;
        for (size_t at = 0; at + 4 <= words.size(); at += 4)
            for (int k = 3; k >= 0; --k)
                bytes.push_back(words[at + static_cast<size_t>(k)]);
        size_t start = 0;
        while (start < bytes.size() && (bytes[start] == 0x69 || bytes[start] == 0x96))
            ++start;
        ASSERT_GE(bytes.size(), start + frames * 4);
        for (uint32_t i = 0; i < frames * 4; ++i)
            ASSERT_EQ(bytes[start + i], dsdByte(c, i)) << "channel " << c << " byte " << i;
        for (size_t i = start + frames * 4; i < bytes.size(); ++i)
            ASSERT_TRUE(bytes[i] == 0x96 || bytes[i] == 0x69) << i;
    }
}

// A device whose writes fail for good (its pipe's reader has gone): the
// process lives on, and output ends once, with ALSA's text of the error.
TEST_F(EngineOnAlsa, APipeWhoseReaderWentAwayEndsOutputWithAlsasText)
{
    FakeEngineHost host;
    testsupport::MessageRecorder window;
    {
        CAsioOutputEngine engine(host, &window, kBrokenPipe.device);
        engine.SetStreamFormat(2, 4, 48000, 0, 1, 0);
        // Far more than the reader takes.
        host.QueueBlock(0, std::vector<uint8_t>(size_t{48000} * 3 * 4, 0x11));
        host.QueueEnd(0);
        ASSERT_EQ(engine.StartPlayback(0, 48000), StartResult::Started);
        ASSERT_TRUE(host.WaitForPost(WM_APP_STOP));
        engine.StopPlayback(false);
    }
    EXPECT_EQ(host.Count(WM_APP_STOP), 1);
    const auto errors = host.Errors();
    ASSERT_EQ(errors.size(), 1u);
    const std::u16string head = u"Cannot write to zv_engine_broken_pipe: ";
    const std::u16string tail = u" (device = ZV engine broken pipe)";
    EXPECT_EQ(errors[0].substr(0, head.size()), head);
    ASSERT_GT(errors[0].size(), head.size() + tail.size());
    EXPECT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail);
}

// A pipe whose reader starts two seconds late holds the driver inside its
// write for more than a second: a device that stalls, not one that is gone.
// Output waits for it; the whole stream reaches the reader and nothing is
// stopped or reported.
TEST_F(EngineOnAlsa, APipeWhoseReaderStartsLateHoldsOutputUpWithoutEndingIt)
{
    constexpr uint32_t kFrames = 20000;
    auto word = [](uint32_t f, uint32_t c) { return 0x01000000u + (c << 20) + f; };
    std::vector<uint8_t> block;
    for (uint32_t f = 0; f < kFrames; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            for (int b = 0; b < 4; ++b)
                block.push_back(static_cast<uint8_t>(word(f, c) >> (8 * b)));
    const Played played = Play(kLateReader, block, 8, 0, 48000);
    ASSERT_EQ(played.started, StartResult::Started);
    EXPECT_TRUE(played.errors.empty());
    for (const FakeEngineHost::Post& p : played.posts)
        EXPECT_NE(p.message, static_cast<uint32_t>(WM_APP_STOP));
    ASSERT_GT(played.channels, 1);
    for (uint32_t c = 0; c < 2; ++c) {
        const auto got = Channel(played.file, played.channels, static_cast<int>(c), 4);
        size_t at = 0;
        while (at + 4 <= got.size() && got[at] == 0 && got[at + 1] == 0 && got[at + 2] == 0 && got[at + 3] == 0)
            at += 4;
        ASSERT_GE(got.size(), at + kFrames * 4) << "channel " << c;
        for (uint32_t f = 0; f < kFrames; ++f, at += 4)
            ASSERT_EQ(std::vector<uint8_t>(got.begin() + at, got.begin() + at + 4), Upper(word(f, c), 4))
                << "channel " << c << " frame " << f;
    }
}

}  // namespace
