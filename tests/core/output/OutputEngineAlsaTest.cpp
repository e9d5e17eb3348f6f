#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "AlsaFileDevice.h"
#include "AppMessages.h"
#include "AsioWrapper.h"
#include "CoreSettings.h"
#include "FakeEngineHost.h"
#include "MessageRecorder.h"
#include "OutputEngine.h"
#include "PlayerPluginIF.h"
#include "TempDir.h"

// The engine end to end through the ALSA driver: the program's own ALSA
// configuration defines a PCM of type "file" over a "null" slave that keeps
// every frame written, and the driver list file names it. Both are in place
// before the first ALSA call of the process.

namespace {

using testsupport::TempDir;

class FileDevice : public ::testing::Environment {
public:
    static inline TempDir* s_dir = nullptr;

    void SetUp() override
    {
        s_dir = new TempDir();
        const std::string config = testsupport::AlsaFilePcm("zv_engine_file", *s_dir / "out.raw");
        const std::string drivers = "[ZV engine file]\ndescription = engine into a file\npcm = zv_engine_file\n";
        s_dir->Write("asound.conf", {config.begin(), config.end()});
        s_dir->Write("drivers.ini", {drivers.begin(), drivers.end()});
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

[[maybe_unused]] const auto* const kFileDevice = ::testing::AddGlobalTestEnvironment(new FileDevice);

class EngineOnAlsa : public ::testing::Test {
protected:
    void SetUp() override { SetAsioWrapper(std::make_unique<CAsioWrapperImpl>()); }
    void TearDown() override
    {
        SetAsioWrapper(nullptr);
        g_nDecodeMode = DECODE_MODE_DOP;
    }

    // Plays one stream of frames words per channel (given as one block of
    // interleaved words) and answers the file's frames: the device's
    // channels, interleaved.
    std::vector<uint8_t> Play(const std::vector<uint8_t>& block, int isDSD, double rate, int* deviceChannels)
    {
        std::filesystem::remove(*FileDevice::s_dir / "out.raw");
        FakeEngineHost host;
        testsupport::MessageRecorder window;
        {
            CAsioOutputEngine engine(host, &window, u"ZV engine file");
            engine.SetStreamFormat(2, 8, rate, isDSD, 1, 0);
            host.QueueBlock(0, block);
            host.QueueEnd(0);
            EXPECT_EQ(engine.StartPlayback(0, rate), 0);
            EXPECT_TRUE(host.WaitForPost(WM_APP_TRACK_END));
            *deviceChannels = engine.DeviceInfo().outputBuffers;
            // The half that ended the stream is still on its way to the
            // device: let a few more halves through before stopping.
            const auto& device = engine.DeviceInfo();
            const uint64_t halfBytes = uint64_t(isDSD && g_nDecodeMode == DECODE_MODE_NATIVE
                                                    ? device.preferredSize / 8
                                                    : device.preferredSize * 4) *
                                       static_cast<uint64_t>(device.outputBuffers);
            const auto out = *FileDevice::s_dir / "out.raw";
            std::error_code ec;
            const uint64_t atEnd = std::filesystem::file_size(out, ec);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::filesystem::file_size(out, ec) < atEnd + 8 * halfBytes &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            engine.StopPlayback(false);
        }
        EXPECT_TRUE(host.Errors().empty());
        return testsupport::ReadFileBytes(*FileDevice::s_dir / "out.raw");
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

TEST_F(EngineOnAlsa, PcmWordsReachTheDeviceInOrder)
{
    const uint32_t frames = 20000;
    std::vector<uint8_t> block;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t word = 0x01000000u + (c << 20) + f;
            for (int k = 0; k < 4; ++k)
                block.push_back(static_cast<uint8_t>(word >> (8 * k)));
        }
    int channels = 0;
    const auto file = Play(block, 0, 48000, &channels);
    ASSERT_GT(channels, 1);
    for (uint32_t c = 0; c < 2; ++c) {
        const auto got = Channel(file, channels, static_cast<int>(c), 4);
        // Silence first (the device's lead-in and the primed halves), then
        // every word once and in order, then silence.
        size_t start = 0;
        while (start + 4 <= got.size() && got[start] == 0 && got[start + 1] == 0 && got[start + 2] == 0 &&
               got[start + 3] == 0)
            start += 4;
        ASSERT_GE(got.size(), start + frames * 4);
        for (uint32_t f = 0; f < frames; ++f) {
            const uint32_t word = 0x01000000u + (c << 20) + f;
            const uint32_t seen = got[start + f * 4] | (got[start + f * 4 + 1] << 8) |
                                  (got[start + f * 4 + 2] << 16) | (uint32_t{got[start + f * 4 + 3]} << 24);
            ASSERT_EQ(seen, word) << "channel " << c << " frame " << f;
        }
        for (size_t i = start + frames * 4; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0) << i;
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
    int channels = 0;
    const auto file = Play(block, 1, 88200, &channels);
    ASSERT_GT(channels, 1);
    // The device takes DSD_U32_LE: per channel a 32-bit word whose top byte
    // is the earliest, so the four bytes stand reversed in memory.
    for (uint32_t c = 0; c < 2; ++c) {
        const auto words = Channel(file, channels, static_cast<int>(c), 4);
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

}  // namespace
