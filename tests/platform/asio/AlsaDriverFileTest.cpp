#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/asio/AlsaDriver.h"
#include "platform/asio/AsioDriverList.h"
#include "tests/platform/asio/CountingHost.h"
#include "tests/support/AlsaFileDevice.h"
#include "tests/support/TempDir.h"

// The ALSA driver end to end. The program's own ALSA configuration defines
// PCMs of type "file" over a "null" slave, which store every frame written,
// unchanged, in a file: two that take every format, and two behind a "plug"
// whose slave format is fixed, which (opened without automatic format
// conversion, as the driver opens every device) take that format alone, like
// a DAC of only S24_3LE or only S16_LE. The driver list file lists them. Both
// are in place (through ALSA_CONFIG_PATH and ASIO_DRIVER_LIST) before the
// first ALSA call of the process.

namespace {

using asiotest::CountingHost;
using platform::asio::AlsaDriver;
using platform::alsa::AlsaSampleFormat;
using platform::asio::AsioDriverList;
using platform::asio::IAsioDriver;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

class FileDevices : public ::testing::Environment {
public:
    static inline TempDir* s_dir = nullptr;

    void SetUp() override
    {
        s_dir = new TempDir();
        std::string config;
        for (const char* name : {"pcm", "dsd"}) {
            config += testsupport::AlsaFilePcm(std::string("zv_") + name + "_file", *s_dir / (std::string(name) + ".raw"));
        }
        for (const char* format : {"S24_3LE", "S16_LE"}) {
            config += std::string("pcm.zv_") + format + "_file {\n  type plug\n  slave {\n    pcm {\n" +
                      testsupport::AlsaFilePcmBody(*s_dir / (std::string(format) + ".raw")) + "    }\n    format " +
                      format + "\n  }\n}\n";
        }
        Write("asound.conf", config);
        Write("drivers.ini",
              "[ZV file PCM]\ndescription = PCM into a file\npcm = zv_pcm_file\n"
              "[ZV file DSD]\ndescription = DSD into a file\npcm = zv_dsd_file\n"
              "[ZV file S24_3LE]\ndescription = 24-bit PCM into a file\npcm = zv_S24_3LE_file\n"
              "[ZV file S16_LE]\ndescription = 16-bit PCM into a file\npcm = zv_S16_LE_file\n");
        setenv("ALSA_CONFIG_PATH", (*s_dir / "asound.conf").c_str(), 1);
        setenv("ASIO_DRIVER_LIST", (*s_dir / "drivers.ini").c_str(), 1);
        testsupport::LimitWrittenFileSize();
    }
    void TearDown() override
    {
        delete s_dir;
        s_dir = nullptr;
    }

private:
    static void Write(const std::string& name, const std::string& text)
    {
        s_dir->Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

[[maybe_unused]] const auto* const kFileDevices = ::testing::AddGlobalTestEnvironment(new FileDevices);

class AlsaFileDriver : public ::testing::Test {
protected:
    IAsioDriver& Open(const std::string& name)
    {
        m_list = std::make_unique<AsioDriverList>();
        EXPECT_TRUE(m_list->LoadDriver(name));
        ASIODriverInfo info{};
        info.asioVersion = 2;
        EXPECT_EQ(m_list->InitCurrent(&info), ASE_OK) << info.errorMessage;
        EXPECT_STREQ(info.name, name.c_str());
        return *m_list->Current();
    }
    ASIOError Future(int32_t selector, ASIOIoFormatType type)
    {
        ASIOIoFormat format{};
        format.FormatType = type;
        return m_list->Current()->future(selector, &format);
    }
    // Plays until the host has filled `filled` halves and a few silent ones
    // after them, then stops and closes the device.
    void Play(IAsioDriver& driver, CountingHost& host, uint64_t filled)
    {
        host.SetFillLimit(filled);
        ASIOSamples position{};
        ASIOTimeStamp stamp{};
        EXPECT_EQ(driver.getSamplePosition(&position, &stamp), ASE_SPNotAdvancing);
        ASSERT_EQ(driver.start(), ASE_OK);
        ASSERT_TRUE(host.WaitForSwitches(filled + 4));
        EXPECT_EQ(driver.getSamplePosition(&position, &stamp), ASE_OK);
        ASSERT_EQ(driver.stop(), ASE_OK);
        ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
        m_list->RemoveCurrentDriver();  // closes the PCM: the file is complete
        const auto positions = host.Positions();
        ASSERT_EQ(positions.size(), host.Switches());  // the host takes time info
        for (std::size_t i = 1; i < positions.size(); ++i)
            EXPECT_GE(positions[i], positions[i - 1]);
    }

    std::unique_ptr<AsioDriverList> m_list;
};

// Each device gets PCM in the widest of S32_LE, S24_3LE and S16_LE it takes,
// and the host's channels have that width: the file holds the silent
// lead-in, then exactly the host's samples as interleaved frames of the
// device's format, then silence. A 16-bit device cannot carry DSD over PCM;
// its channel type says so, and its rates are those of 16-bit PCM.
TEST_F(AlsaFileDriver, PlaysPcmAsInterleavedFramesOfTheDevicesWidth)
{
    const struct Case {
        const char* driver;
        const char* file;
        AlsaSampleFormat format;
        ASIOSampleType type;
        bool offersDsd;
    } cases[] = {
        {"ZV file PCM", "pcm.raw", AlsaSampleFormat::S32LE, ASIOSTInt32LSB, true},  // takes every format
        {"ZV file S24_3LE", "S24_3LE.raw", AlsaSampleFormat::S24_3LE, ASIOSTInt24LSB, false},
        {"ZV file S16_LE", "S16_LE.raw", AlsaSampleFormat::S16LE, ASIOSTInt16LSB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        IAsioDriver& driver = Open(c.driver);
        const auto* alsa = dynamic_cast<AlsaDriver*>(&driver);
        ASSERT_NE(alsa, nullptr);
        EXPECT_EQ(alsa->PcmFormat(), c.format);
        int32_t inputs = -1, outputs = -1;
        ASSERT_EQ(driver.getChannels(&inputs, &outputs), ASE_OK);
        EXPECT_EQ(inputs, 0);
        EXPECT_EQ(outputs, AlsaDriver::kMaxOutputs);  // the null device takes any count
        EXPECT_EQ(Future(kAsioCanDoIoFormat, kASIOPCMFormat), ASE_SUCCESS);
        EXPECT_EQ(Future(kAsioCanDoIoFormat, kASIODSDFormat), c.offersDsd ? ASE_SUCCESS : ASE_NotPresent);
        EXPECT_EQ(Future(kAsioSetIoFormat, kASIOPCMFormat), ASE_SUCCESS);
        EXPECT_EQ(driver.canSampleRate(44100.0), ASE_OK);
        EXPECT_EQ(driver.canSampleRate(176400.0), ASE_OK);
        EXPECT_EQ(driver.canSampleRate(44100.5), ASE_NoClock);
        ASIOChannelInfo info{};
        ASSERT_EQ(driver.getChannelInfo(&info), ASE_OK);
        EXPECT_EQ(info.type, c.type);  // before the buffers: what the host should make them
        EXPECT_EQ(info.isActive, ASIOFalse);
        ASSERT_EQ(driver.setSampleRate(48000.0), ASE_OK);
        ASIOSampleRate rate = 0;
        ASSERT_EQ(driver.getSampleRate(&rate), ASE_OK);
        EXPECT_EQ(rate, 48000.0);
        int32_t minSize, maxSize, preferred, granularity;
        ASSERT_EQ(driver.getBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
        EXPECT_EQ(preferred, 2048);
        EXPECT_EQ(driver.outputReady(), ASE_OK);

        CountingHost host;
        ASSERT_EQ(host.CreateBuffers(driver, 2, preferred), ASE_OK);
        info = ASIOChannelInfo{};
        info.channel = 1;
        ASSERT_EQ(driver.getChannelInfo(&info), ASE_OK);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.isActive, ASIOTrue);
        int32_t inputLatency = -1, outputLatency = -1;
        ASSERT_EQ(driver.getLatencies(&inputLatency, &outputLatency), ASE_OK);
        EXPECT_GE(outputLatency, preferred);

        constexpr uint64_t kFilled = 6;
        ASSERT_NO_FATAL_FAILURE(Play(driver, host, kFilled));

        const std::size_t width = AsioSampleBytes(c.type);
        const std::size_t frameBytes = 2 * width;
        const std::vector<uint8_t> file = ReadFileBytes(*FileDevices::s_dir / c.file);
        ASSERT_EQ(file.size() % frameBytes, 0u);
        std::size_t at = 0;
        while (at < file.size() &&
               std::all_of(file.begin() + at, file.begin() + at + frameBytes, [](uint8_t b) { return b == 0; }))
            at += frameBytes;
        const auto left = CountingHost::Expected(0, c.type, kFilled * static_cast<uint64_t>(preferred));
        const auto right = CountingHost::Expected(1, c.type, kFilled * static_cast<uint64_t>(preferred));
        ASSERT_GE(file.size() - at, 2 * left.size());
        for (std::size_t frame = 0; frame < kFilled * static_cast<uint64_t>(preferred); ++frame) {
            const auto got = file.begin() + at + frameBytes * frame;
            std::vector<uint8_t> expected(left.begin() + width * frame, left.begin() + width * (frame + 1));
            expected.insert(expected.end(), right.begin() + width * frame, right.begin() + width * (frame + 1));
            ASSERT_EQ(std::vector<uint8_t>(got, got + frameBytes), expected) << "frame " << frame;
        }
        at += 2 * left.size();
        EXPECT_TRUE(std::all_of(file.begin() + at, file.end(), [](uint8_t b) { return b == 0; }));
    }
}

// Native DSD: the null device offers every DSD format, so the driver takes
// its first choice, DSD_U32_LE: each channel's four bytes in reverse order
// (the earliest byte is the word's top byte, stored last). The other formats'
// packing is checked by the interleaver's tests.
TEST_F(AlsaFileDriver, PlaysNativeDsdAsDsdU32LittleEndianWords)
{
    IAsioDriver& driver = Open("ZV file DSD");
    auto* alsa = dynamic_cast<AlsaDriver*>(&driver);
    ASSERT_NE(alsa, nullptr);
    ASSERT_EQ(alsa->DsdFormat(), AlsaSampleFormat::DsdU32LE);
    EXPECT_EQ(Future(kAsioCanDoIoFormat, kASIODSDFormat), ASE_SUCCESS);
    ASSERT_EQ(Future(kAsioSetIoFormat, kASIODSDFormat), ASE_SUCCESS);
    ASIOIoFormat current{};
    ASSERT_EQ(driver.future(kAsioGetIoFormat, &current), ASE_SUCCESS);
    EXPECT_EQ(current.FormatType, kASIODSDFormat);
    EXPECT_EQ(driver.canSampleRate(2822400.0), ASE_OK);
    EXPECT_EQ(driver.canSampleRate(2822400.0 + 16), ASE_NoClock);  // not whole 32-bit words a second
    ASSERT_EQ(driver.setSampleRate(2822400.0), ASE_OK);
    int32_t minSize, maxSize, preferred, granularity;
    ASSERT_EQ(driver.getBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(preferred, 131072);

    CountingHost host;
    ASSERT_EQ(host.CreateBuffers(driver, 2, preferred), ASE_OK);
    ASIOChannelInfo info{};
    ASSERT_EQ(driver.getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.type, ASIOSTDSDInt8MSB1);

    constexpr uint64_t kFilled = 5;
    ASSERT_NO_FATAL_FAILURE(Play(driver, host, kFilled));

    const std::vector<uint8_t> file = ReadFileBytes(*FileDevices::s_dir / "dsd.raw");
    ASSERT_EQ(file.size() % 8, 0u);
    std::size_t at = 0;
    while (at < file.size() &&
           std::all_of(file.begin() + at, file.begin() + at + 8, [](uint8_t b) { return b == 0x69; }))
        at += 8;
    const uint64_t bytesPerChannel = kFilled * static_cast<uint64_t>(preferred) / 8;
    ASSERT_GE(file.size() - at, 2 * bytesPerChannel);
    for (uint64_t frame = 0; frame < bytesPerChannel / 4; ++frame) {
        for (int32_t channel = 0; channel < 2; ++channel) {
            for (uint64_t k = 0; k < 4; ++k) {
                ASSERT_EQ(file[at + 8 * frame + 4 * static_cast<uint64_t>(channel) + k],
                          CountingHost::Byte(channel, 4 * frame + 3 - k))
                    << "frame " << frame << " channel " << channel << " byte " << k;
            }
        }
    }
    at += 2 * bytesPerChannel;
    EXPECT_TRUE(std::all_of(file.begin() + at, file.end(), [](uint8_t b) { return b == 0x69; }));
}

TEST_F(AlsaFileDriver, RefusesWhatItCannotDo)
{
    IAsioDriver& driver = Open("ZV file PCM");
    CountingHost host;
    EXPECT_NE(driver.start(), ASE_OK);  // no buffers
    const struct {
        const char* what;
        ASIOBufferInfo info;
        int32_t size;
    } refused[] = {
        {"an input", {ASIOTrue, 0, {}}, 512},
        {"a channel beyond the outputs", {ASIOFalse, AlsaDriver::kMaxOutputs, {}}, 512},
        {"a negative channel", {ASIOFalse, -1, {}}, 512},
        {"a size not offered", {ASIOFalse, 0, {}}, 500},
        {"a size too small", {ASIOFalse, 0, {}}, 16},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        ASIOBufferInfo info = r.info;
        EXPECT_EQ(driver.createBuffers(&info, 1, r.size, host.Callbacks()), ASE_InvalidParameter);
    }
    ASIOBufferInfo twice[2] = {{ASIOFalse, 1, {}}, {ASIOFalse, 1, {}}};
    EXPECT_EQ(driver.createBuffers(twice, 2, 512, host.Callbacks()), ASE_InvalidParameter);
    EXPECT_EQ(driver.createBuffers(twice, 1, 512, nullptr), ASE_InvalidParameter);
    EXPECT_EQ(driver.disposeBuffers(), ASE_InvalidMode);

    ASSERT_EQ(host.CreateBuffers(driver, 2, 512), ASE_OK);
    EXPECT_EQ(host.CreateBuffers(driver, 2, 512), ASE_InvalidMode);  // already there
    EXPECT_EQ(Future(kAsioSetIoFormat, kASIODSDFormat), ASE_InvalidMode);  // not with PCM buffers
    EXPECT_EQ(driver.future(kAsioCanTimeCode, nullptr), ASE_NotPresent);
}

// A new rate with the buffers in place sets the device up again; they stay.
TEST_F(AlsaFileDriver, ChangesTheRateWithBuffersInPlace)
{
    IAsioDriver& driver = Open("ZV file PCM");
    CountingHost host;
    ASSERT_EQ(host.CreateBuffers(driver, 2, 1024), ASE_OK);
    ASSERT_EQ(driver.setSampleRate(96000.0), ASE_OK);
    ASIOSampleRate rate = 0;
    ASSERT_EQ(driver.getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 96000.0);
    ASSERT_EQ(driver.start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(4));
    EXPECT_EQ(driver.setSampleRate(48000.0), ASE_InvalidMode);  // not while running
    EXPECT_EQ(driver.canSampleRate(96000.0), ASE_OK);
    ASSERT_EQ(driver.stop(), ASE_OK);
    EXPECT_EQ(driver.setSampleRate(48000.0), ASE_OK);
}

// A stop from inside the buffer switch ends the driver's thread after that
// switch without waiting for itself; the next stop joins it, and the driver
// starts again.
TEST_F(AlsaFileDriver, StopFromInsideTheBufferSwitch)
{
    IAsioDriver& driver = Open("ZV file PCM");
    CountingHost host(false);  // plain bufferSwitch
    ASSERT_EQ(host.CreateBuffers(driver, 2, 512), ASE_OK);
    host.SetOnSwitch([&](uint64_t number) {
        if (number == 3) {
            EXPECT_EQ(driver.stop(), ASE_OK);
            EXPECT_EQ(driver.disposeBuffers(), ASE_InvalidMode);  // not from inside
        }
    });
    ASSERT_EQ(driver.start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(3));
    ASSERT_EQ(driver.stop(), ASE_OK);
    EXPECT_EQ(host.Switches(), 3u);
    EXPECT_TRUE(host.Positions().empty());

    host.SetOnSwitch(nullptr);
    ASSERT_EQ(driver.start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(8));
    m_list->RemoveCurrentDriver();  // stops, frees and closes while running
}

}  // namespace
