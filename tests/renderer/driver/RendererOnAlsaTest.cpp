#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/globals/CoreSettings.h"
#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/output/OutputEngine.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/module/SharedLibrary.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/core/output/FakeEngineHost.h"
#include "tests/support/AlsaFileDevice.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TempDir.h"

// The renderer library as the player uses it: loaded by the output layer,
// chosen by its endpoint's name, driven by the output engine, playing into
// an ALSA device. The machine's /proc is replaced by a tree that shows one
// accepted USB card, and the program's own ALSA configuration makes every
// hw device a "file" device over a "null" one that keeps each frame written.
// All of it is in place before the first ALSA call of the process.

namespace {

using testsupport::TempDir;

void WriteText(const TempDir& dir, const std::string& name, const std::string& text)
{
    std::filesystem::create_directories((dir / name).parent_path());
    dir.Write(name, {text.begin(), text.end()});
}

class FakeMachine : public ::testing::Environment {
public:
    static inline TempDir* s_dir = nullptr;

    void SetUp() override
    {
        s_dir = new TempDir();
        const TempDir& d = *s_dir;
        WriteText(d, "root/proc/asound/cards",
                  " 0 [ZvDac          ]: USB-Audio - Zarn DAC\n"
                  "                      Zarn Zarn DAC at usb-0000:00:14.0-1, high speed\n");
        WriteText(d, "root/proc/asound/card0/id", "ZvDac\n");
        WriteText(d, "root/proc/asound/card0/usbid", "7e3a:2a11\n");
        WriteText(d, "root/proc/asound/card0/usbbus", "001/004\n");
        WriteText(d, "root/proc/asound/card0/pcm0p/info",
                  "card: 0\ndevice: 0\nsubdevice: 0\nstream: PLAYBACK\nid: USB Audio\nname: USB Audio\n");
        const std::string config = "pcm.hw {\n"
                                   "  @args [ CARD DEV SUBDEV ]\n"
                                   "  @args.CARD { type string }\n"
                                   "  @args.DEV { type integer default 0 }\n"
                                   "  @args.SUBDEV { type integer default -1 }\n" +
                                   testsupport::AlsaFilePcmBody(d / "out.raw") + "}\n";
        WriteText(d, "asound.conf", config);
        setenv("ALSA_CONFIG_PATH", (d / "asound.conf").c_str(), 1);
        setenv("DRAVEL_SYSTEM_ROOT", (d / "root").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
        // No driver list file: the renderer is the only way out.
        setenv("ASIO_DRIVER_LIST", (d / "no-drivers.ini").c_str(), 1);
        testsupport::LimitWrittenFileSize();
    }
    void TearDown() override
    {
        delete s_dir;
        s_dir = nullptr;
    }
};

[[maybe_unused]] const auto* const kFakeMachine = ::testing::AddGlobalTestEnvironment(new FakeMachine);

class RendererOnAlsa : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto wrapper = std::make_unique<CAsioWrapperImpl>();
        wrapper->hModule = platform::SharedLibrary::Load(ZV_DRAVEL_LIBRARY);
        ASSERT_NE(wrapper->hModule, nullptr);
        LoadRendererExports(*wrapper);
        SetAsioWrapper(std::move(wrapper));
    }
    void TearDown() override
    {
        AsioHostExit();
        AsioHostDestroyDriverList();
        SetAsioWrapper(nullptr);
        g_nDecodeMode = DECODE_MODE_DOP;
    }

    // Plays one stream (one block of interleaved 32-bit words, two channels)
    // through the engine and answers the device file: 32-bit frames of the
    // device's two channels.
    std::vector<uint8_t> Play(const std::vector<uint8_t>& block, int isDSD, double rate)
    {
        const auto out = *FakeMachine::s_dir / "out.raw";
        std::filesystem::remove(out);
        FakeEngineHost host;
        testsupport::MessageRecorder window;
        {
            CAsioOutputEngine engine(host, &window, u"WASAPI: Zarn DAC");
            engine.SetStreamFormat(2, 8, rate, isDSD, 1, 0);
            host.QueueBlock(0, block);
            host.QueueEnd(0);
            EXPECT_EQ(engine.StartPlayback(0, rate), StartResult::Started);
            EXPECT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
            EXPECT_EQ(engine.DeviceInfo().outputBuffers, 2);
            engine.StopPlayback(false);
        }
        EXPECT_TRUE(host.Errors().empty());
        return testsupport::ReadFileBytes(out);
    }
};

uint32_t WordAt(const std::vector<uint8_t>& file, size_t at)
{
    return platform::LoadLE32(file.data() + at);
}

bool IsDopMarker(uint32_t word)
{
    return (word >> 24) == 0x05 || (word >> 24) == 0xFA;
}

// Silence: zero, or a DoP idle word.
bool IsSilence(uint32_t word)
{
    return word == 0 || (IsDopMarker(word) && (word & 0x00FFFFFFu) == 0x00969600u);
}

// The frames of the file that are not silence, channel by channel.
std::vector<std::vector<uint32_t>> AudioFrames(const std::vector<uint8_t>& file)
{
    std::vector<std::vector<uint32_t>> channels(2);
    for (size_t at = 0; at + 8 <= file.size(); at += 8) {
        const uint32_t left = WordAt(file, at);
        const uint32_t right = WordAt(file, at + 4);
        if (IsSilence(left) && IsSilence(right))
            continue;
        channels[0].push_back(left);
        channels[1].push_back(right);
    }
    return channels;
}

TEST_F(RendererOnAlsa, PcmAndDopFramesReachTheDeviceExactlyAndInOrder)
{
    struct Case {
        const char* what;
        int isDSD;
        double rate;
    };
    for (const Case k : {Case{"PCM", 0, 44100.0}, Case{"DoP", 1, 176400.0}}) {
        SCOPED_TRACE(k.what);
        const uint32_t frames = 30000;
        auto word = [&](uint32_t c, uint32_t f) -> uint32_t {
            if (k.isDSD)  // DoP: marker on top, alternating as the engine keeps it
                return (f % 2 == 0 ? 0x05000000u : 0xFA000000u) | (c << 20) | (f & 0xFFFFF);
            return 0x01000000u + (c << 20) + f;
        };
        std::vector<uint8_t> block;
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < 2; ++c)
                for (int b = 0; b < 4; ++b)
                    block.push_back(static_cast<uint8_t>(word(c, f) >> (8 * b)));
        const auto file = Play(block, k.isDSD, k.rate);
        ASSERT_FALSE(file.empty());
        // The device starts with silence (its prefill and the first block):
        // zeros, or for DoP idle words once the driver knows the stream is
        // DoP, from when on every word of a channel carries the marker after
        // the one before it.
        for (size_t at = 0; at < 8 * 100; at += 4)
            ASSERT_TRUE(k.isDSD ? IsSilence(WordAt(file, at)) : WordAt(file, at) == 0) << at;
        if (k.isDSD) {
            size_t first = 0;
            while (first + 4 <= file.size() && !IsDopMarker(WordAt(file, first)))
                first += 4;
            first -= first % 8;
            for (size_t at = first; at + 4 <= file.size(); at += 4) {
                ASSERT_TRUE(IsDopMarker(WordAt(file, at))) << at;
                if (at >= first + 8) {
                    ASSERT_NE(WordAt(file, at) >> 24, WordAt(file, at - 8) >> 24) << at;
                }
            }
        }
        const auto channels = AudioFrames(file);
        for (uint32_t c = 0; c < 2; ++c) {
            ASSERT_GE(channels[c].size(), frames) << "channel " << c;
            for (uint32_t f = 0; f < frames; ++f)
                ASSERT_EQ(channels[c][f], word(c, f)) << "channel " << c << " frame " << f;
        }
    }
}

}  // namespace
