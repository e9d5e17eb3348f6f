#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdio>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/messages/AppMessages.h"
#include "core/output/AsioWrapper.h"
#include "core/output/OutputEngine.h"
#include "platform/asio/AsioTypes.h"
#include "platform/asio/RendererExports.h"
#include "platform/module/SharedLibrary.h"
#include "platform/text/TextConvert.h"
#include "platform/util/ScopeExit.h"
#include "renderer/dispatch/Dispatcher.h"
#include "renderer/driver/DriverState.h"
#include "tests/core/output/FakeEngineHost.h"
#include "tests/renderer/support/FakeAsioHost.h"
#include "tests/renderer/support/FakePcmBackend.h"
#include "tests/renderer/support/FakeSystemTree.h"
#include "tests/support/CaptureDriver.h"
#include "tests/support/GenerousWait.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

// The library's exports, called as the host calls them.
extern "C" {
void getDriverName(char* name);
int32_t getDriverVersion();
void getErrorMessage(char* text);
ASIOError Init(ASIODriverInfo* info);
ASIOError Exit();
ASIOError Start();
ASIOError Stop();
ASIOError GetChannels(int32_t* inputs, int32_t* outputs);
ASIOError GetLatencies(int32_t* input, int32_t* output);
ASIOError GetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity);
ASIOError CanSampleRate(ASIOSampleRate rate);
ASIOError GetSampleRate(ASIOSampleRate* rate);
ASIOError SetSampleRate(ASIOSampleRate rate);
ASIOError GetClockSources(ASIOClockSource* clocks, int32_t* count);
ASIOError SetClockSource(int32_t index);
ASIOError GetSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp);
ASIOError GetChannelInfo(ASIOChannelInfo* info);
ASIOError CreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize, ASIOCallbacks* callbacks);
ASIOError DisposeBuffers();
ASIOError ControlPanel();
ASIOError Future(int32_t selector, void* opt);
ASIOError OutputReady();
int EnumrateWASAPIDeviceName(DeviceNameList** out);
int SelectWASAPIDevice(const char16_t* name);
}

namespace {

using dravel::CDispatcher;
using dravel::Driver;
using dravel::PcmFormat;
using streamtest::Eventually;
using streamtest::FakeAsioHost;
using streamtest::FakePcmBackend;

constexpr uint32_t kEndpointFrames = 16;
constexpr int32_t kQueueBlocks = 6;
constexpr int32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

const std::string kDefaults = "[Dravel]\nSampleRate=44100\nBits=16\nChannels=2\nBufferSize=20\n";
constexpr char16_t kFirstName[] = u"WASAPI: Zarn DAC 7";
const std::string kFirstId = "hw:CARD=ZvDac,DEV=0";
const std::string kSecondId = "hw:CARD=Second,DEV=0";

// A device that takes one sample layout at every rate of kRates, with 2 and
// with 12 channels.
std::vector<PcmFormat> FormatsOf(uint16_t containerBits, uint16_t validBits)
{
    std::vector<PcmFormat> formats;
    for (const uint16_t channels : {2, 12})
        for (const int32_t rate : kRates)
            formats.push_back({channels, static_cast<uint32_t>(rate), containerBits, validBits});
    return formats;
}

ASIOBufferInfo Output(int32_t channel)
{
    return ASIOBufferInfo{ASIOFalse, channel, {nullptr, nullptr}};
}

struct FileIdentity {
    ino_t inode;
    timespec modified;
    std::string bytes;
};

// The library loaded with a fake device behind it: three accepted USB cards,
// settings in a fresh folder, a host on the callbacks.
class DriverExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tree.Write("cards",
                     " 0 [ZvDac          ]: USB-Audio - Zarn DAC 7\n"
                     "                      Zarn Zarn DAC 7 at usb-0000:00:14.0-1, high speed\n"
                     " 1 [Second         ]: USB-Audio - Zarn Second\n"
                     "                      Zarn Zarn Second at usb-0000:00:14.0-2, high speed\n"
                     " 2 [Old            ]: USB-Audio - Older Zarn\n"
                     "                      Zarn Older Zarn at usb-0000:00:14.0-3, high speed\n");
        m_tree.Card(0, "ZvDac", "7e3a:2a11", {0});
        m_tree.Card(1, "Second", "7e3a:2a11", {0});
        m_tree.Card(2, "Old", "7e3a:2a11", {0});
        Exit();
        {
            std::lock_guard lock(Driver().lock);
            m_libraryBackend = Driver().backend;
        }
        UseBackend(FormatsOf(32, 32));
    }
    void TearDown() override
    {
        Exit();
        std::lock_guard lock(Driver().lock);
        Driver().backend = m_libraryBackend;
    }

    // A new device behind the driver; called while no stream runs.
    void UseBackend(std::vector<PcmFormat> formats, uint32_t bufferFrames = kEndpointFrames, bool playsByItself = true)
    {
        m_backend = std::make_shared<FakePcmBackend>(std::move(formats), bufferFrames);
        // The device plays whatever it holds, so that a stream's end needs no wait.
        if (playsByItself)
            m_backend->Endpoint().PlayAtEveryAvail(bufferFrames);
        std::lock_guard lock(Driver().lock);
        Driver().backend = m_backend;
    }

    static bool SelectAndInit() { return SelectWASAPIDevice(kFirstName) == 1 && Init(nullptr) == ASE_OK; }

    static int32_t BufferSize()
    {
        int32_t size = -1;
        GetBufferSize(nullptr, nullptr, &size, nullptr);
        return size;
    }

    // Buffers for channels 0 to count - 1, as the player makes them.
    ASIOError CreateOutputs(int32_t count, std::vector<ASIOBufferInfo>* made = nullptr)
    {
        std::vector<ASIOBufferInfo> infos;
        for (int32_t channel = 0; channel < count; ++channel)
            infos.push_back(Output(channel));
        const ASIOError result = CreateBuffers(infos.data(), count, BufferSize(), m_host.Callbacks());
        if (made != nullptr)
            *made = infos;
        return result;
    }

    static bool HasBuffers()
    {
        int32_t input = 0;
        int32_t output = 0;
        return GetLatencies(&input, &output) == ASE_OK;
    }
    static bool Initialised()
    {
        int32_t inputs = 0;
        int32_t outputs = 0;
        return GetChannels(&inputs, &outputs) == ASE_OK;
    }
    static double CurrentRate()
    {
        ASIOSampleRate rate = 0;
        return GetSampleRate(&rate) == ASE_OK ? rate : -1;
    }
    static bool RenderThreadExists()
    {
        std::lock_guard lock(Driver().lock);
        return Driver().renderThread.joinable();
    }
    // CreateOutputs, then waits until the new stream has started its
    // device: its generation, or nothing when it did not.
    std::optional<uint64_t> OpenStream(int32_t count, std::vector<ASIOBufferInfo>* made = nullptr)
    {
        const auto starts = [&] {
            const auto operations = m_backend->Endpoint().Operations();
            return std::count(operations.begin(), operations.end(), std::string("start"));
        };
        const auto startsBefore = starts();
        if (CreateOutputs(count, made) != ASE_OK || !Eventually([&] { return starts() > startsBefore; }))
            return std::nullopt;
        return Driver().streamGeneration.load();
    }

    std::filesystem::path SettingsFile() const { return m_config.Path() / "Zarn" / "Dravel" / "settings.ini"; }
    std::string Settings() const
    {
        std::ifstream in(SettingsFile(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void StoreSettings(const std::string& text) const
    {
        std::filesystem::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << text;
    }
    FileIdentity SettingsIdentity() const
    {
        struct stat info {};
        stat(SettingsFile().c_str(), &info);
        return {info.st_ino, info.st_mtim, Settings()};
    }
    // A folder where the settings file belongs: nothing can be stored.
    void MakeSettingsUnwritable() const
    {
        std::filesystem::remove(SettingsFile());
        std::filesystem::create_directories(SettingsFile());
    }

    testsupport::TempDir m_config;
    testsupport::ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.Path().string()};
    dravel::test::FakeSystemTree m_tree;
    FakeAsioHost m_host{Driver()};
    std::shared_ptr<FakePcmBackend> m_backend;
    std::shared_ptr<dravel::IPcmBackend> m_libraryBackend;
};

void ExpectSameFile(const FileIdentity& before, const FileIdentity& after)
{
    EXPECT_EQ(after.inode, before.inode) << "the settings file was replaced";
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST_F(DriverExportsTest, InitOpensTheChosenEndpointAndReadsTheSettingsOnce)
{
    ASIODriverInfo info{};
    EXPECT_EQ(Init(&info), ASE_NotPresent) << "no endpoint chosen yet";
    EXPECT_EQ(Settings(), kDefaults) << "the first use makes the settings";
    EXPECT_FALSE(Initialised());

    DeviceNameList* list = nullptr;
    ASSERT_EQ(EnumrateWASAPIDeviceName(&list), 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->last - list->first, 3);
    EXPECT_EQ(std::u16string(list->first[0]), u"Zarn DAC 7");
    EXPECT_EQ(std::u16string(list->first[1]), u"Zarn Second");
    EXPECT_EQ(std::u16string(list->first[2]), u"Older Zarn");
    ASSERT_EQ(SelectWASAPIDevice((u"WASAPI: " + std::u16string(list->first[0])).c_str()), 1);
    EXPECT_EQ(Settings(), kDefaults + "DeviceId=" + kFirstId + "\n");

    std::memset(&info, 'x', sizeof info);
    ASSERT_EQ(Init(&info), ASE_OK);
    EXPECT_EQ(info.asioVersion, 2);
    EXPECT_EQ(info.driverVersion, 1);
    EXPECT_STREQ(info.name, "Dravel");
    EXPECT_EQ(CurrentRate(), 44100.0);
    const size_t negotiations = m_backend->Asked().size();

    // Settings changed behind the driver's back are not read by a second Init.
    StoreSettings("[Dravel]\nSampleRate=96000\nBits=16\nChannels=12\nBufferSize=20\nDeviceId=" + kSecondId + "\n");
    ASIODriverInfo again{};
    EXPECT_EQ(Init(&again), ASE_OK);
    EXPECT_EQ(again.asioVersion, 2);
    EXPECT_EQ(again.driverVersion, 1);
    EXPECT_STREQ(again.name, "Dravel");
    EXPECT_EQ(CurrentRate(), 44100.0);
    int32_t inputs = -1;
    int32_t outputs = -1;
    EXPECT_EQ(GetChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(BufferSize(), 2205);
    EXPECT_EQ(m_backend->Asked().size(), negotiations);
    std::lock_guard lock(Driver().lock);
    EXPECT_EQ(Driver().device, kFirstId);
}

TEST_F(DriverExportsTest, BufferSizeAndLatenciesFollowTheRate)
{
    ASSERT_TRUE(SelectAndInit());
    const std::pair<int32_t, int32_t> sizes[] = {{44100, 2205}, {48000, 2400},  {88200, 4410},
                                                 {96000, 4800}, {176400, 8820}, {192000, 9600}};
    for (const auto& [rate, size] : sizes) {
        SCOPED_TRACE(rate);
        // Without buffers the driver starts again at the stored rate.
        ASSERT_EQ(SetSampleRate(rate), ASE_OK);
        EXPECT_EQ(CurrentRate(), rate);
        EXPECT_NE(Settings().find("SampleRate=" + std::to_string(rate) + "\n"), std::string::npos);
        int32_t least = -1, most = -1, preferred = -1, granularity = -1;
        ASSERT_EQ(GetBufferSize(&least, &most, &preferred, &granularity), ASE_OK);
        EXPECT_EQ(least, size);
        EXPECT_EQ(most, size);
        EXPECT_EQ(preferred, size);
        EXPECT_EQ(granularity, 0);

        ASSERT_EQ(CreateOutputs(2), ASE_OK);
        ASSERT_TRUE(Eventually([] { return Driver().endpointBufferFrames.load() == kEndpointFrames; }));
        int32_t input = -1;
        int32_t output = -1;
        ASSERT_EQ(GetLatencies(&input, &output), ASE_OK);
        EXPECT_EQ(input, size);
        // Everything the host's last half passes through: the block queue
        // and the device buffer.
        EXPECT_EQ(output, kQueueBlocks * size + static_cast<int32_t>(kEndpointFrames));
        EXPECT_GE(output, 2 * size);
        ASSERT_EQ(DisposeBuffers(), ASE_OK);
    }

    // A stream that could not open has told no length: the device buffer
    // counts as 200 ms. The host is told why the stream ended.
    ASSERT_EQ(SetSampleRate(44100), ASE_OK);
    m_backend->FailWith(-EBUSY);
    ASSERT_EQ(CreateOutputs(2), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return m_backend->Opens().size() == std::size(sizes) + 1; }));
    int32_t output = -1;
    ASSERT_EQ(GetLatencies(nullptr, &output), ASE_OK);
    EXPECT_EQ(output, (kQueueBlocks + 4) * 2205);
    ASSERT_TRUE(Eventually([&] { return !m_host.Messages().empty(); }));
    const auto messages = m_host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].selector, kSelectorDeviceRemoved);
    EXPECT_EQ(messages[0].text, "Cannot open " + kFirstId + ": Device or resource busy");
}

// Each export before Init and after Init without buffers.
TEST_F(DriverExportsTest, AnswersBeforeInitAndBeforeBuffers)
{
    EXPECT_EQ(Exit(), ASE_OK);
    EXPECT_EQ(Exit(), ASE_OK);

    ASIOSampleRate rate = 0;
    int32_t a = 0, b = 0, c = 0, d = 0;
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    ASIOChannelInfo channel{};
    ASIOBufferInfo entry = Output(0);
    struct Row {
        std::string call;
        std::function<ASIOError()> run;
        ASIOError beforeInit;
        ASIOError beforeBuffers;
    };
    std::vector<Row> rows = {
        {"GetSampleRate(null)", [] { return GetSampleRate(nullptr); }, ASE_InvalidParameter, ASE_InvalidParameter},
        {"GetSampleRate", [&] { return GetSampleRate(&rate); }, ASE_NotPresent, ASE_OK},
        {"GetChannels", [&] { return GetChannels(&a, &b); }, ASE_NotPresent, ASE_OK},
        {"GetChannels(null, null)", [] { return GetChannels(nullptr, nullptr); }, ASE_NotPresent, ASE_OK},
        {"GetBufferSize", [&] { return GetBufferSize(&a, &b, &c, &d); }, ASE_NotPresent, ASE_OK},
        {"GetBufferSize(null…)", [] { return GetBufferSize(nullptr, nullptr, nullptr, nullptr); }, ASE_NotPresent,
         ASE_OK},
        {"GetLatencies", [&] { return GetLatencies(&a, &b); }, ASE_NotPresent, ASE_NotPresent},
        {"GetSamplePosition", [&] { return GetSamplePosition(&position, &stamp); }, ASE_NotPresent, ASE_NotPresent},
        {"GetChannelInfo(null)", [] { return GetChannelInfo(nullptr); }, ASE_InvalidParameter, ASE_InvalidParameter},
        {"GetChannelInfo", [&] { return GetChannelInfo(&channel); }, ASE_NotPresent, ASE_OK},
        {"CanSampleRate", [] { return CanSampleRate(44100); }, ASE_NotPresent, ASE_OK},
        {"SetSampleRate(current)", [] { return SetSampleRate(44100); }, ASE_NotPresent, ASE_OK},
        {"CreateBuffers(null entries)", [&] { return CreateBuffers(nullptr, 1, 2205, m_host.Callbacks()); },
         ASE_NotPresent, ASE_InvalidParameter},
        {"CreateBuffers(null callbacks)", [&] { return CreateBuffers(&entry, 1, 2205, nullptr); }, ASE_NotPresent,
         ASE_InvalidParameter},
        {"Start", [] { return Start(); }, ASE_NotPresent, ASE_NotPresent},
        {"Stop", [] { return Stop(); }, ASE_NotPresent, ASE_OK},
        {"DisposeBuffers", [] { return DisposeBuffers(); }, ASE_NotPresent, ASE_OK},
        {"OutputReady", [] { return OutputReady(); }, ASE_OK, ASE_OK},
        {"SetClockSource(0)", [] { return SetClockSource(0); }, ASE_OK, ASE_OK},
        {"SetClockSource(1)", [] { return SetClockSource(1); }, ASE_NotPresent, ASE_NotPresent},
        {"ControlPanel", [] { return ControlPanel(); }, ASE_NotPresent, ASE_NotPresent},
    };
    ASIOIoFormat ioFormat{};
    ioFormat.FormatType = kASIODSDFormat;
    for (const int32_t selector : {0, kAsioEnableTimeCodeRead, kAsioCanTimeInfo, kAsioCanOutputGain, kAsioOptionalOne,
                                   kAsioSetIoFormat, kAsioGetIoFormat, kAsioCanDoIoFormat, -1}) {
        rows.push_back({"Future(" + std::to_string(selector) + ")",
                        [selector, &ioFormat] { return Future(selector, &ioFormat); }, ASE_NotPresent,
                        ASE_NotPresent});
        rows.push_back({"Future(" + std::to_string(selector) + ", null)",
                        [selector] { return Future(selector, nullptr); }, ASE_NotPresent, ASE_NotPresent});
    }

    for (const Row& row : rows)
        EXPECT_EQ(row.run(), row.beforeInit) << row.call << " before Init";
    ASSERT_TRUE(SelectAndInit());
    for (const Row& row : rows)
        EXPECT_EQ(row.run(), row.beforeBuffers) << row.call << " before CreateBuffers";
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(ioFormat.FormatType, kASIODSDFormat);
    EXPECT_TRUE(Initialised()) << "nothing of the above ends the driver";
    EXPECT_FALSE(RenderThreadExists());
}

TEST_F(DriverExportsTest, ClockSourcesAndNamesWithPointersOrWithout)
{
    ASIOClockSource clock;
    std::memset(&clock, 0x5a, sizeof clock);
    ASIOClockSource untouched = clock;
    int32_t count = 0;
    EXPECT_EQ(GetClockSources(&clock, &count), ASE_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(std::memcmp(&clock, &untouched, sizeof clock), 0);
    EXPECT_EQ(GetClockSources(nullptr, &count), ASE_OK);
    EXPECT_EQ(GetClockSources(&clock, nullptr), ASE_OK);
    EXPECT_EQ(std::memcmp(&clock, &untouched, sizeof clock), 0);
    count = 4;
    EXPECT_EQ(GetClockSources(&clock, &count), ASE_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(clock.index, 0);
    EXPECT_EQ(clock.associatedChannel, -1);
    EXPECT_EQ(clock.associatedGroup, -1);
    EXPECT_EQ(clock.isCurrentSource, ASIOTrue);
    EXPECT_STREQ(clock.name, "Internal clock");

    char name[32];
    std::memset(name, 'x', sizeof name);
    getDriverName(name);
    EXPECT_STREQ(name, "Dravel");
    EXPECT_EQ(getDriverVersion(), 1);
    char text[124] = "left over";
    getErrorMessage(text);
    EXPECT_STREQ(text, "");
    getDriverName(nullptr);
    getErrorMessage(nullptr);

    EXPECT_EQ(EnumrateWASAPIDeviceName(nullptr), 1);
    EXPECT_EQ(Init(nullptr), ASE_NotPresent);
    EXPECT_EQ(SelectWASAPIDevice(nullptr), 0);
    EXPECT_EQ(SelectWASAPIDevice(u""), 0);
    EXPECT_EQ(Settings().find("DeviceId"), std::string::npos);
}

TEST_F(DriverExportsTest, CreateBuffersRefusesBadRequestsAndChangesNothing)
{
    ASSERT_TRUE(SelectAndInit());
    const int32_t size = BufferSize();
    int sentinel = 0;
    struct Case {
        const char* what;
        std::vector<ASIOBufferInfo> infos;
        int32_t count;
        int32_t bufferSize;
        bool callbacks;
        ASIOError expected;
    };
    const Case cases[] = {
        {"one frame more", {Output(0), Output(1)}, 2, size + 1, true, ASE_InvalidMode},
        {"one frame less", {Output(0), Output(1)}, 2, size - 1, true, ASE_InvalidMode},
        {"an input", {Output(0), ASIOBufferInfo{ASIOTrue, 1, {}}}, 2, size, true, ASE_InvalidMode},
        {"channel = channel count", {Output(0), Output(2)}, 2, size, true, ASE_InvalidMode},
        {"negative channel", {Output(-1)}, 1, size, true, ASE_InvalidMode},
        {"no callbacks", {Output(0)}, 1, size, false, ASE_InvalidParameter},
        {"more entries than channels", {Output(0), Output(1), Output(1)}, 3, size, true, ASE_InvalidParameter},
        {"negative count", {Output(0)}, -1, size, true, ASE_InvalidParameter},
        {"no entries", {}, 1, size, true, ASE_InvalidParameter},
    };
    auto tryAll = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<ASIOBufferInfo> infos = c.infos;
            for (ASIOBufferInfo& info : infos)
                info.buffers[0] = info.buffers[1] = &sentinel;
            EXPECT_EQ(CreateBuffers(infos.empty() ? nullptr : infos.data(), c.count, c.bufferSize,
                                    c.callbacks ? m_host.Callbacks() : nullptr),
                      c.expected);
            for (const ASIOBufferInfo& info : infos) {
                EXPECT_EQ(info.buffers[0], &sentinel);
                EXPECT_EQ(info.buffers[1], &sentinel);
            }
        }
    };

    tryAll();
    EXPECT_FALSE(HasBuffers());
    EXPECT_FALSE(RenderThreadExists());
    EXPECT_TRUE(m_backend->Opens().empty());

    // With buffers: the stream and the host's buffers stay as they were.
    std::vector<ASIOBufferInfo> made;
    ASSERT_TRUE(OpenStream(2, &made).has_value());
    tryAll();
    EXPECT_TRUE(HasBuffers());
    EXPECT_TRUE(RenderThreadExists());
    EXPECT_EQ(m_backend->Opens().size(), 1u);
    EXPECT_FALSE(m_backend->Endpoint().HasOperation("close"));
    std::lock_guard lock(Driver().lock);
    for (int32_t channel = 0; channel < 2; ++channel)
        for (int half = 0; half < 2; ++half)
            EXPECT_EQ(made[channel].buffers[half], Driver().halves[half][channel].data());
}

TEST_F(DriverExportsTest, EachChannelGetsOnePairOfBuffersAndIsReportedActive)
{
    ASSERT_TRUE(SelectAndInit());
    const char* const names[] = {"Front left", "Front right"};
    auto expectChannels = [&](ASIOBool active) {
        for (int32_t number = 0; number < 2; ++number) {
            SCOPED_TRACE(number);
            ASIOChannelInfo info{};
            info.channel = number;
            info.channelGroup = 7;
            ASSERT_EQ(GetChannelInfo(&info), ASE_OK);
            EXPECT_EQ(info.isActive, active);
            EXPECT_EQ(info.channelGroup, 0);
            EXPECT_EQ(info.type, ASIOSTInt32LSB);
            EXPECT_STREQ(info.name, names[number]);
        }
    };
    expectChannels(ASIOFalse);
    for (const auto& [number, input] : {std::pair{-1, 0}, {2, 0}, {0, 1}}) {
        ASIOChannelInfo info{};
        info.channel = number;
        info.isInput = input;
        EXPECT_EQ(GetChannelInfo(&info), ASE_InvalidParameter) << number << " " << input;
    }

    std::vector<ASIOBufferInfo> infos = {Output(1), Output(1)};
    ASSERT_EQ(CreateBuffers(infos.data(), 2, BufferSize(), m_host.Callbacks()), ASE_OK);
    ASSERT_NE(infos[0].buffers[0], nullptr);
    ASSERT_NE(infos[0].buffers[1], nullptr);
    EXPECT_NE(infos[0].buffers[0], infos[0].buffers[1]);
    EXPECT_EQ(infos[1].buffers[0], infos[0].buffers[0]);
    EXPECT_EQ(infos[1].buffers[1], infos[0].buffers[1]);
    {
        std::lock_guard lock(Driver().lock);
        EXPECT_TRUE(Driver().halves[0][0].empty()) << "channel 0 was not asked for";
        EXPECT_TRUE(Driver().halves[1][0].empty());
    }
    // Each buffer holds one half of 32-bit samples (the sanitizers see any overrun).
    for (void* half : infos[0].buffers)
        std::memset(half, 0x11, static_cast<size_t>(BufferSize()) * 4);
    expectChannels(ASIOTrue);
}

TEST_F(DriverExportsTest, NoEntriesStartsTheStreamWithoutHostBuffers)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_EQ(CreateBuffers(nullptr, 0, BufferSize(), m_host.Callbacks()), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return m_backend->Endpoint().HasOperation("start"); }));
    EXPECT_TRUE(HasBuffers());
    ASSERT_EQ(Start(), ASE_OK);
    EXPECT_TRUE(Eventually([&] { return m_host.Switches().size() >= 3; }));
}

TEST_F(DriverExportsTest, TwelveChannelsAreNamedByPosition)
{
    ASSERT_EQ(SelectWASAPIDevice(kFirstName), 1);
    StoreSettings("[Dravel]\nSampleRate=44100\nBits=16\nChannels=12\nBufferSize=20\nDeviceId=" + kFirstId + "\n");
    ASSERT_EQ(Init(nullptr), ASE_OK);
    int32_t outputs = 0;
    ASSERT_EQ(GetChannels(nullptr, &outputs), ASE_OK);
    EXPECT_EQ(outputs, 12);
    const std::pair<int32_t, const char*> names[] = {
        {0, "Front left"}, {3, "Low frequency"}, {8, "Back center"}, {10, "Side right"}, {11, "Unknown"}};
    for (const auto& [number, name] : names) {
        ASIOChannelInfo info{};
        info.channel = number;
        ASSERT_EQ(GetChannelInfo(&info), ASE_OK) << number;
        EXPECT_STREQ(info.name, name);
    }
    ASIOChannelInfo beyond{};
    beyond.channel = 12;
    EXPECT_EQ(GetChannelInfo(&beyond), ASE_InvalidParameter);
    EXPECT_EQ(CreateOutputs(12), ASE_OK);
}

TEST_F(DriverExportsTest, SampleTypeFollowsTheNegotiatedFormat)
{
    struct Case {
        uint16_t containerBits;
        uint16_t validBits;
        ASIOSampleType type;
    };
    const Case cases[] = {{32, 32, ASIOSTInt32LSB}, {32, 24, ASIOSTInt32LSB}, {24, 24, ASIOSTInt24LSB},
                          {16, 16, ASIOSTInt16LSB}};
    ASSERT_EQ(SelectWASAPIDevice(kFirstName), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.containerBits * 100 + c.validBits);
        ASSERT_EQ(Exit(), ASE_OK);
        UseBackend(FormatsOf(c.containerBits, c.validBits));
        ASSERT_EQ(Init(nullptr), ASE_OK);
        ASIOChannelInfo info{};
        ASSERT_EQ(GetChannelInfo(&info), ASE_OK);
        EXPECT_EQ(info.type, c.type);
        ASSERT_EQ(CreateOutputs(2), ASE_OK);
        std::lock_guard lock(Driver().lock);
        EXPECT_EQ(Driver().halves[0][0].size(), size_t{2205} * c.containerBits / 8);
    }
}

TEST_F(DriverExportsTest, SetSampleRateStoresOnlyRatesTheDevicePlays)
{
    struct Case {
        const char* what;
        ASIOSampleRate rate;
        ASIOError expected;
        int32_t stored;  // 0: nothing stored
    };
    const Case cases[] = {
        {"the current rate", 44100.0, ASE_OK, 0},
        {"96000", 96000.0, ASE_OK, 96000},
        {"a fraction", 88200.7, ASE_OK, 88200},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), ASE_NoClock, 0},
        {"infinity", std::numeric_limits<double>::infinity(), ASE_NoClock, 0},
        {"minus infinity", -std::numeric_limits<double>::infinity(), ASE_NoClock, 0},
        {"zero", 0.0, ASE_NoClock, 0},
        {"negative", -1.0, ASE_NoClock, 0},
        {"absurd", 1e12, ASE_NoClock, 0},
        {"beyond 32 bits", 4294967296.0 + 44100.0, ASE_NoClock, 0},
        {"refused by the device", 32000.0, ASE_NoClock, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Exit(), ASE_OK);
        StoreSettings(kDefaults + "DeviceId=" + kFirstId + "\n");
        ASSERT_EQ(Init(nullptr), ASE_OK);
        const FileIdentity before = SettingsIdentity();

        EXPECT_EQ(SetSampleRate(c.rate), c.expected);
        EXPECT_TRUE(Initialised());
        if (c.stored == 0) {
            EXPECT_EQ(CurrentRate(), 44100.0);
            ExpectSameFile(before, SettingsIdentity());
        } else {
            EXPECT_EQ(CurrentRate(), c.stored);
            EXPECT_EQ(BufferSize(), c.stored / 20);
            EXPECT_EQ(Settings(), "[Dravel]\nSampleRate=" + std::to_string(c.stored) +
                                      "\nBits=16\nChannels=2\nBufferSize=20\nDeviceId=" + kFirstId + "\n");
        }
        if (c.expected != ASE_OK) {
            EXPECT_EQ(CanSampleRate(c.rate), c.expected);
        }
    }
}

TEST_F(DriverExportsTest, SetSampleRateWithBuffersAsksTheHostToStartAgain)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_EQ(CreateOutputs(2), ASE_OK);
    ASSERT_EQ(SetSampleRate(96000), ASE_OK);
    EXPECT_EQ(m_host.MessageSelectors(), std::vector<int32_t>{kAsioResetRequest});
    EXPECT_EQ(CurrentRate(), 44100.0) << "the old rate holds until the host starts again";
    EXPECT_TRUE(HasBuffers());
    EXPECT_NE(Settings().find("SampleRate=96000\n"), std::string::npos);

    // What the host does on the request.
    ASSERT_EQ(DisposeBuffers(), ASE_OK);
    ASSERT_EQ(Exit(), ASE_OK);
    ASSERT_EQ(Init(nullptr), ASE_OK);
    EXPECT_EQ(CurrentRate(), 96000.0);
    EXPECT_EQ(BufferSize(), 4800);
}

TEST_F(DriverExportsTest, SettingsThatCannotBeStoredAreReportedAsFailures)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_EQ(CreateOutputs(2), ASE_OK);
    MakeSettingsUnwritable();

    EXPECT_NE(SetSampleRate(96000), ASE_OK) << "with buffers";
    EXPECT_TRUE(m_host.MessageSelectors().empty()) << "no reset for a rate that was not stored";
    EXPECT_EQ(CurrentRate(), 44100.0);
    ASSERT_EQ(DisposeBuffers(), ASE_OK);
    EXPECT_NE(SetSampleRate(96000), ASE_OK) << "without buffers";
    EXPECT_EQ(CurrentRate(), 44100.0);

    EXPECT_EQ(SelectWASAPIDevice(kFirstName), 0);
}

TEST_F(DriverExportsTest, SamplePositionAsTwoHalves)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_EQ(CreateOutputs(2), ASE_OK);
    constexpr double kTwoTo32 = 4294967296.0;
    struct Case {
        double frames;
        uint32_t hi;
        uint32_t lo;
    };
    const Case cases[] = {
        {0.0, 0, 0}, {12345.75, 0, 12345}, {kTwoTo32 - 1, 0, 0xFFFFFFFFu}, {kTwoTo32 + 5, 1, 5},
        {3 * kTwoTo32 + 2147483648.0, 3, 0x80000000u}};
    constexpr uint64_t kStamp = (uint64_t{7} << 32) | 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Driver().samplePosition.store(c.frames);
        Driver().timeStampNanos.store(kStamp);
        ASIOSamples position{99, 99};
        ASIOTimeStamp stamp{};
        ASSERT_EQ(GetSamplePosition(&position, &stamp), ASE_OK);
        EXPECT_EQ(position.hi, c.hi);
        EXPECT_EQ(position.lo, c.lo);
        EXPECT_EQ(stamp.hi, 7u);
        EXPECT_EQ(stamp.lo, 9u);
    }
    EXPECT_EQ(GetSamplePosition(nullptr, nullptr), ASE_OK);
}

TEST_F(DriverExportsTest, StartTwiceRunsOneThreadAndStopWaitsForIt)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_EQ(CreateOutputs(2), ASE_OK);
    m_host.HoldInsideSwitch(3);
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return m_host.IsInsideSwitch(); }));

    auto stopping = std::async(std::launch::async, [] { return Stop(); });
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "Stop returned while the host was inside bufferSwitch";
    m_host.Release();
    EXPECT_EQ(stopping.get(), ASE_OK);

    const auto switches = m_host.Switches();
    ASSERT_EQ(switches.size(), 3u) << "no switch after the one Stop waited for";
    for (const auto& done : switches) {
        EXPECT_EQ(done.thread, switches[0].thread);
        EXPECT_NE(done.thread, std::this_thread::get_id());
    }
    {
        std::lock_guard lock(Driver().lock);
        EXPECT_FALSE(Driver().bufferSwitchThread.joinable());
    }
    EXPECT_TRUE(HasBuffers()) << "Stop keeps the buffers";
    ASSERT_EQ(Exit(), ASE_OK);
    EXPECT_EQ(m_host.Switches().size(), 3u);
}

TEST_F(DriverExportsTest, RemovedDeviceIsToldToTheHostAndEndsTheDriver)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_EQ(CreateOutputs(2), ASE_OK);
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return m_backend->Endpoint().HasOperation("start") && !m_host.Switches().empty(); }));

    m_backend->Endpoint().Remove();
    ASSERT_TRUE(Eventually([] { return !Initialised(); }));
    const auto messages = m_host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].selector, kSelectorDeviceRemoved);
    EXPECT_TRUE(messages[0].switchesRunning) << "the host is told before its switches stop";
    EXPECT_EQ(messages[0].text, "") << "a removal, in the host's own words";
    EXPECT_FALSE(RenderThreadExists());
    int32_t size = 0;
    ASIOSampleRate rate = 0;
    EXPECT_EQ(GetBufferSize(nullptr, nullptr, &size, nullptr), ASE_NotPresent);
    EXPECT_EQ(GetSampleRate(&rate), ASE_NotPresent);
    EXPECT_EQ(Start(), ASE_NotPresent);
    EXPECT_FALSE(HasBuffers());

    ASSERT_EQ(SelectWASAPIDevice(kFirstName), 1);
    EXPECT_EQ(Init(nullptr), ASE_OK);
    EXPECT_TRUE(Initialised());
}

// A stream whose writes fail for good ends: the driver has no position from
// then on, and the host is told once, as of a removed device, with ALSA's
// words for the failure. The driver stays set up for the host to stop and
// open again; a new stream has its position again.
TEST_F(DriverExportsTest, StreamWhoseWritesFailHasNoPositionAndTellsTheHostWhyOnce)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_TRUE(OpenStream(2).has_value());
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    EXPECT_EQ(GetSamplePosition(&position, &stamp), ASE_OK) << "before the start";
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return m_host.Switches().size() >= 2; }));
    EXPECT_EQ(GetSamplePosition(&position, &stamp), ASE_OK) << "while it plays";

    m_backend->Endpoint().FailWrites(-EIO);
    ASSERT_TRUE(Eventually([&] { return !m_host.Messages().empty(); }));
    EXPECT_EQ(GetSamplePosition(&position, &stamp), ASE_SPNotAdvancing);
    EXPECT_EQ(GetSamplePosition(nullptr, nullptr), ASE_SPNotAdvancing);
    ASSERT_EQ(Stop(), ASE_OK);
    EXPECT_EQ(GetSamplePosition(&position, &stamp), ASE_SPNotAdvancing) << "stopped, the stream is still gone";
    EXPECT_TRUE(Initialised());
    EXPECT_TRUE(HasBuffers());
    const auto messages = m_host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].selector, kSelectorDeviceRemoved);
    EXPECT_EQ(messages[0].text, "Cannot write to " + kFirstId + ": Input/output error");

    m_backend->Endpoint().FailWrites(0);
    ASSERT_TRUE(OpenStream(2).has_value());
    EXPECT_EQ(GetSamplePosition(&position, &stamp), ASE_OK);
    ASSERT_EQ(Exit(), ASE_OK);
    EXPECT_EQ(m_host.Messages().size(), 1u);
}

// The host is told of a lost stream from the library's own thread, while it
// may be letting go of the driver: an export that lets go of the host's
// callbacks returns only once the host has been told, so that the host may
// go away then.
TEST_F(DriverExportsTest, ExportsThatLetGoOfTheHostReturnOnlyOnceItWasTold)
{
    const std::function<int()> lettingGo[] = {
        [] { return static_cast<int>(DisposeBuffers()); },
        [] { return static_cast<int>(Exit()); },
        [] { return SelectWASAPIDevice(kFirstName); },
    };
    for (size_t i = 0; i < std::size(lettingGo); ++i) {
        SCOPED_TRACE(i);
        UseBackend(FormatsOf(32, 32));
        ASSERT_TRUE(SelectAndInit());
        ASSERT_TRUE(OpenStream(2).has_value());
        ASSERT_EQ(Start(), ASE_OK);
        const size_t answered = m_host.MessagesAnswered();
        m_host.HoldInsideMessage();
        // A failed check ends the test without holding the host, whose held
        // message would otherwise keep the driver's teardown waiting.
        const platform::ScopeExit releaseHost([&] { m_host.Release(); });
        m_backend->Endpoint().Remove();
        ASSERT_TRUE(Eventually([&] { return m_host.IsInsideMessage(); }));
        ASSERT_TRUE(HasBuffers()) << "nothing but the export lets go of them";

        auto lettingGoNow = std::async(std::launch::async, [&] {
            lettingGo[i]();
            return m_host.MessagesAnswered();
        });
        // The buffers gone, seen under the driver lock that the export holds
        // until it has let go of them: all it has left is to wait for the
        // message. One that did not wait would return well within the bound.
        const bool letGo = Eventually([] { return !HasBuffers(); });
        const bool returnedWhileTelling =
            lettingGoNow.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
        const size_t answeredMeanwhile = m_host.MessagesAnswered();
        m_host.Release();
        EXPECT_TRUE(letGo) << "the export did not let go of the buffers";
        EXPECT_FALSE(returnedWhileTelling) << "the export returned while the host was being told";
        EXPECT_EQ(answeredMeanwhile, answered) << "the host answered before it was released";
        EXPECT_EQ(lettingGoNow.get(), answered + 1);
        ASSERT_EQ(Exit(), ASE_OK);
    }
}

// A host may let go of the driver from inside a callback that another
// export made (a reset request inside SetSampleRate), while the library's
// own thread tells it of a lost stream and the host ends playback through
// the exports from inside that message. The outer export waits for the
// message only once it has let go of the driver lock: both go through.
TEST_F(DriverExportsTest, AHostThatLetsGoInsideAnotherExportEndsPlaybackFromAMessageAsWell)
{
    ASSERT_TRUE(SelectAndInit());
    ASSERT_TRUE(OpenStream(2).has_value());
    ASSERT_EQ(Start(), ASE_OK);
    std::promise<void> resetAsked;
    std::shared_future<void> resetSeen = resetAsked.get_future().share();
    std::atomic<bool> stopped{false};
    m_host.OnMessage([&](int32_t selector) {
        if (selector == kAsioResetRequest) {
            resetAsked.set_value();
            DisposeBuffers();
        } else if (selector == kSelectorDeviceRemoved) {
            resetSeen.wait_for(testsupport::kGenerousWait);
            Stop();
            stopped = true;
        }
    });
    m_backend->Endpoint().Remove();
    ASSERT_TRUE(Eventually([&] { return !m_host.Messages().empty(); }));

    auto changed = std::async(std::launch::async, [] { return SetSampleRate(96000); });
    if (changed.wait_for(testsupport::kGenerousWait) != std::future_status::ready) {
        // Both threads wait for each other: nothing ends this process now.
        ADD_FAILURE() << "SetSampleRate and the host's Stop inside the message wait for each other";
        std::fflush(stdout);
        std::_Exit(1);
    }
    EXPECT_EQ(changed.get(), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return stopped.load(); }));
    EXPECT_FALSE(HasBuffers());
    m_host.OnMessage({});
}

TEST_F(DriverExportsTest, SessionEventsOfAReplacedStreamAreIgnored)
{
    ASSERT_TRUE(SelectAndInit());
    const auto old = OpenStream(2);
    ASSERT_TRUE(old.has_value());
    const auto current = OpenStream(2);
    ASSERT_TRUE(current.has_value());
    ASSERT_EQ(Start(), ASE_OK);
    CDispatcher& dispatcher = *Driver().dispatcher;

    // The old stream's stop and exit, then a removal of the current one,
    // which is handled after them.
    ASSERT_TRUE(dispatcher.Post(CDispatcher::WM_RENDERER_STOP, *old));
    ASSERT_TRUE(dispatcher.Post(CDispatcher::WM_RENDERER_EXIT, *old));
    ASSERT_TRUE(dispatcher.Post(CDispatcher::WM_RENDERER_DEVICE_REMOVED, *current));
    ASSERT_TRUE(Eventually([&] { return !m_host.Messages().empty(); }));
    EXPECT_TRUE(Initialised());
    EXPECT_TRUE(HasBuffers());
    EXPECT_EQ(Driver().bufferSwitchRunning.load(), 1);

    // The old stream's removal, then a stop of the current one.
    ASSERT_TRUE(dispatcher.Post(CDispatcher::WM_RENDERER_DEVICE_REMOVED, *old));
    ASSERT_TRUE(dispatcher.Post(CDispatcher::WM_RENDERER_STOP, *current));
    ASSERT_TRUE(Eventually([] { return Driver().bufferSwitchRunning.load() == 0; }));
    EXPECT_EQ(m_host.MessageSelectors(), std::vector<int32_t>{kSelectorDeviceRemoved});
    EXPECT_TRUE(Initialised());
    EXPECT_TRUE(HasBuffers());
    EXPECT_EQ(Driver().renderRunning.load(), 1);
}

// Buffers made again replace the stream at once, before the new one has
// opened its device (here it never does: the device is busy). An event the
// old stream left in the dispatcher's queue concerns nothing that runs now,
// whether it is handled before the new stream opens or after.
TEST_F(DriverExportsTest, SessionEventOfTheOldStreamIsIgnoredBeforeTheNewOneOpens)
{
    ASSERT_TRUE(SelectAndInit());
    const auto old = OpenStream(2);
    ASSERT_TRUE(old.has_value());
    m_backend->FailWith(-EBUSY);
    ASSERT_EQ(CreateOutputs(2), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return m_backend->Opens().size() == 2; }));

    // A dispatcher of the test's own over the same driver, so that its end
    // tells when the message was handled.
    CDispatcher dispatcher(Driver());
    ASSERT_TRUE(dispatcher.Post(CDispatcher::WM_RENDERER_EXIT, *old));
    dispatcher.Shutdown();
    EXPECT_TRUE(Initialised());
    EXPECT_TRUE(HasBuffers());
    // The new stream's own failure reaches the host.
    ASSERT_TRUE(Eventually([&] { return !m_host.Messages().empty(); }));
    EXPECT_EQ(m_host.Messages()[0].text, "Cannot open " + kFirstId + ": Device or resource busy");
}

TEST_F(DriverExportsTest, SelectionStoresTheFirstEndpointWhoseNameBeginsWithTheText)
{
    const std::string oldId = "hw:CARD=Old,DEV=0";
    struct Case {
        const char16_t* name;
        int result;
        std::string stored;
        bool tornDown;
    };
    const Case cases[] = {
        {u"WASAPI: Zarn Second", 1, kSecondId, true},
        {u"Zarn Second", 1, kSecondId, true},
        {u"WASAPI: Zarn", 1, kFirstId, true},
        {u"WASAPI: ", 1, kFirstId, true},
        {u"wasapi: Zarn Second", 0, oldId, true},
        {u"WASAPI: Nothing", 0, oldId, true},
        {u"WASAPI: Zarn Second and more", 0, oldId, true},
        {u"", 0, oldId, false},
        {nullptr, 0, oldId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? std::string("null") : platform::Utf16ToUtf8(c.name));
        ASSERT_EQ(Exit(), ASE_OK);
        StoreSettings(kDefaults + "DeviceId=" + oldId + "\n");
        ASSERT_EQ(Init(nullptr), ASE_OK);
        ASSERT_EQ(CreateOutputs(2), ASE_OK);

        EXPECT_EQ(SelectWASAPIDevice(c.name), c.result);
        EXPECT_EQ(Settings(), kDefaults + "DeviceId=" + c.stored + "\n");
        EXPECT_EQ(Initialised(), !c.tornDown);
        EXPECT_EQ(HasBuffers(), !c.tornDown);
        EXPECT_EQ(RenderThreadExists(), !c.tornDown);
    }
}

}  // namespace

namespace {

// Init opens only a listed endpoint, and a rate stored for another device
// does not lock this one out.
TEST_F(DriverExportsTest, InitOpensOnlyListedEndpointsAtARateTheyTake)
{
    for (const char* id : {"plughw:CARD=ZvDac,DEV=0", "hw:CARD=Gone,DEV=0", "default"}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(Exit(), ASE_OK);
        StoreSettings(kDefaults + "DeviceId=" + std::string(id) + "\n");
        EXPECT_EQ(Init(nullptr), ASE_NotPresent);
        EXPECT_TRUE(m_backend->Opens().empty());
    }

    // A device that takes 44.1 and 48 kHz only, with 352.8 kHz stored.
    UseBackend({{2, 44100, 32, 32}, {2, 48000, 32, 32}});
    ASSERT_EQ(Exit(), ASE_OK);
    StoreSettings("[Dravel]\nSampleRate=352800\nBits=16\nChannels=2\nBufferSize=20\nDeviceId=" + kFirstId + "\n");
    ASSERT_EQ(Init(nullptr), ASE_OK);
    ASIOSampleRate rate = 0;
    ASSERT_EQ(GetSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(SetSampleRate(48000.0), ASE_OK);
    ASSERT_EQ(GetSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 48000.0);
}

}  // namespace

// ---- What the device gets around start, stop and pause

constexpr uint32_t kLongBuffer = 4096;

std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The switch that wrote a word of the host in PCM mode; 0 for silence.
uint32_t SwitchOf(uint32_t word)
{
    return word >> 16;
}

class DriverPlaybackTest : public DriverExportsTest {
protected:
    // A device with a long buffer that plays only when the test says so.
    void StartHeldDevice()
    {
        UseBackend(FormatsOf(32, 32), kLongBuffer, false);
        ASSERT_TRUE(SelectAndInit());
        ASSERT_TRUE(OpenStream(2).has_value());
        ASSERT_EQ(Start(), ASE_OK);
        ASSERT_TRUE(QueueFullAndWaiting());
    }
    // Channel 0 of every frame the host wrote, as played, in order: each
    // word follows the one before it, within a half or into the next.
    // *last: the last of them.
    void ExpectHostFramesInOrder(uint32_t* last)
    {
        *last = 0;
        const auto played = PlayedWords();
        for (size_t i = 0; i < played.size(); i += 2) {
            const uint32_t word = played[i];
            if (word == 0)
                continue;
            if (*last != 0) {
                const bool nextFrame = word == *last + 1;
                const bool nextHalf = SwitchOf(word) == SwitchOf(*last) + 1 && (word & 0xFFF) == 0 &&
                                      (*last & 0xFFF) == static_cast<uint32_t>(BufferSize() - 1);
                ASSERT_TRUE(nextFrame || nextHalf)
                    << std::hex << *last << " then " << word << " at frame " << std::dec << i / 2;
            }
            *last = word;
        }
    }
    // The queue is full and the buffer-switch thread waits for room.
    static bool QueueFullAndWaiting()
    {
        return Eventually(
            [] { return Driver().queue.Count() == 6 && Driver().outputReady.WaitingThreads() == 1; });
    }
    // Plays the whole buffer and waits until the render thread has filled it again.
    void PlayBuffer()
    {
        auto& endpoint = m_backend->Endpoint();
        endpoint.Play(kLongBuffer);
        ASSERT_TRUE(Eventually([&] { return endpoint.HeldFrames() == kLongBuffer; }));
    }
    std::vector<uint32_t> PlayedWords() const { return WordsOf(m_backend->Endpoint().Played()); }
};

TEST_F(DriverPlaybackTest, StopThrowsAwayWhatTheDeviceHoldsSoNothingOldPlaysAfterTheNextStart)
{
    StartHeldDevice();
    PlayBuffer();  // the device now holds the lead-in's end and the first half
    ASSERT_GT(SwitchOf(WordsOf(m_backend->Endpoint().Written()).back()), 0u);

    ASSERT_EQ(Stop(), ASE_OK);  // a seek: stop, refill, start
    const size_t switchesBeforeStop = m_host.Switches().size();
    const size_t playedBeforeStop = PlayedWords().size();
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] {
        m_backend->Endpoint().Play(kLongBuffer);
        const auto played = PlayedWords();
        return std::any_of(played.begin() + static_cast<std::ptrdiff_t>(playedBeforeStop), played.end(),
                           [&](uint32_t word) { return SwitchOf(word) > switchesBeforeStop; });
    }));

    const auto played = PlayedWords();
    for (size_t i = playedBeforeStop; i < played.size(); ++i)
        ASSERT_TRUE(SwitchOf(played[i]) == 0 || SwitchOf(played[i]) > switchesBeforeStop)
            << "word " << i << " of switch " << SwitchOf(played[i]) << " played after the stop";
}

TEST_F(DriverPlaybackTest, PauseKeepsTheQueueAndTheResumePlaysOnWithNothingLostOrTwice)
{
    UseBackend(FormatsOf(32, 32), kLongBuffer, false);
    ASSERT_TRUE(SelectAndInit());
    ASSERT_TRUE(OpenStream(2).has_value());
    EXPECT_EQ(Future(kSelectorPauseOutput, nullptr), ASE_InvalidMode) << "nothing plays yet";
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(QueueFullAndWaiting());
    PlayBuffer();
    ASSERT_TRUE(QueueFullAndWaiting());

    ASSERT_EQ(Future(kSelectorPauseOutput, nullptr), ASE_SUCCESS);
    EXPECT_EQ(Future(kSelectorPauseOutput, nullptr), ASE_SUCCESS) << "paused already";
    const size_t switchesAtPause = m_host.Switches().size();
    // The device plays out what it held, then only silence: the queue waits.
    PlayBuffer();
    const size_t playedBeforeSilence = PlayedWords().size();
    PlayBuffer();
    const auto silent = PlayedWords();
    EXPECT_TRUE(std::all_of(silent.begin() + static_cast<std::ptrdiff_t>(playedBeforeSilence), silent.end(),
                            [](uint32_t word) { return word == 0; }));
    EXPECT_EQ(Driver().queue.Count(), 6u);
    EXPECT_EQ(m_host.Switches().size(), switchesAtPause);

    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] {
        m_backend->Endpoint().Play(kLongBuffer);
        const auto played = PlayedWords();
        return !played.empty() && SwitchOf(played.back()) > switchesAtPause + 1;
    }));

    uint32_t last = 0;
    ExpectHostFramesInOrder(&last);
    EXPECT_GT(SwitchOf(last), switchesAtPause + 1);
}

// A pause ends the switches on purpose while the stream plays on (silence
// once the device has played what it held): the driver has not stopped, and
// its position stays where the last switch left it until the resume.
TEST_F(DriverPlaybackTest, PausedStreamKeepsItsPosition)
{
    StartHeldDevice();
    PlayBuffer();
    ASSERT_TRUE(QueueFullAndWaiting());
    ASSERT_EQ(Future(kSelectorPauseOutput, nullptr), ASE_SUCCESS);
    const auto switches = m_host.Switches();
    ASSERT_FALSE(switches.empty());
    PlayBuffer();
    PlayBuffer();  // the device plays silence now
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    ASSERT_EQ(GetSamplePosition(&position, &stamp), ASE_OK);
    EXPECT_EQ(position.hi, 0u);
    EXPECT_EQ(position.lo, static_cast<uint32_t>(switches.back().position));
    EXPECT_EQ((uint64_t{stamp.hi} << 32) | stamp.lo, switches.back().stampNanos);
    EXPECT_TRUE(m_host.Messages().empty());

    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] {
        m_backend->Endpoint().Play(kLongBuffer);
        return m_host.Switches().size() > switches.size();
    }));
    EXPECT_EQ(GetSamplePosition(&position, &stamp), ASE_OK);
    EXPECT_GT(position.lo, static_cast<uint32_t>(switches.back().position));
}

// A pause that comes while the host fills a half (it answers after the
// pause was asked for) keeps that half: the resume plays it, and the host is
// asked for the next one, not the same one again.
TEST_F(DriverPlaybackTest, APauseDuringTheHostsSwitchKeepsTheHalfItFilled)
{
    UseBackend(FormatsOf(32, 32), kLongBuffer, false);
    ASSERT_TRUE(SelectAndInit());
    ASSERT_TRUE(OpenStream(2).has_value());
    m_host.HoldInsideSwitch(3);
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return m_host.IsInsideSwitch(); }));

    auto pausing = std::async(std::launch::async, [] { return Future(kSelectorPauseOutput, nullptr); });
    ASSERT_TRUE(Eventually([] { return Driver().bufferSwitchRunning.load() == 0; }));
    m_host.Release();
    ASSERT_EQ(pausing.get(), ASE_SUCCESS);
    // The silent block and the halves of switches 1 to 3.
    EXPECT_EQ(Driver().queue.Count(), 4u);

    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] {
        m_backend->Endpoint().Play(kLongBuffer);
        const auto played = PlayedWords();
        return !played.empty() && SwitchOf(played.back()) >= 5;
    }));
    uint32_t last = 0;
    ExpectHostFramesInOrder(&last);
}

TEST_F(DriverPlaybackTest, DopStreamGetsDopIdleOfTheDriverWithTheMarkersAlternatingThroughout)
{
    UseBackend(FormatsOf(32, 32), kLongBuffer, true);
    ASSERT_TRUE(SelectAndInit());
    ASSERT_TRUE(OpenStream(2).has_value());
    ASIOBool carriesDop = ASIOTrue;
    EXPECT_EQ(Future(kSelectorSetDopStream, nullptr), ASE_InvalidParameter);
    ASSERT_EQ(Future(kSelectorSetDopStream, &carriesDop), ASE_SUCCESS);
    m_host.SetDopWords(true);
    auto& endpoint = m_backend->Endpoint();
    const auto writtenBytes = [&] { return endpoint.Written().size(); };
    const auto hostWordsAfter = [&](size_t from) {
        const auto words = WordsOf(endpoint.Written());
        return std::any_of(words.begin() + static_cast<std::ptrdiff_t>(from / 4), words.end(),
                           [](uint32_t word) { return ((word >> 8) & 0xFF) != 0x96; });
    };

    // Start as the engine does: prime both halves, start.
    m_host.Prime();
    ASSERT_EQ(Start(), ASE_OK);
    ASSERT_TRUE(Eventually([&] { return hostWordsAfter(0); }));
    // An underrun: the device starts again on silence, then the stream goes on.
    size_t from = writtenBytes();
    endpoint.FailNextAvail(-EPIPE);
    ASSERT_TRUE(Eventually([&] { return endpoint.HasOperation("prepare", 2); }));
    from = writtenBytes();
    ASSERT_TRUE(Eventually([&] { return hostWordsAfter(from); }));
    // A seek: stop (the queue runs dry, silence fills in), prime, start.
    ASSERT_EQ(Stop(), ASE_OK);
    from = writtenBytes();
    ASSERT_TRUE(Eventually([&] { return writtenBytes() > from + 4 * kLongBuffer * 8; }));
    m_host.Prime();
    ASSERT_EQ(Start(), ASE_OK);
    from = writtenBytes();
    ASSERT_TRUE(Eventually([&] { return hostWordsAfter(from); }));
    ASSERT_EQ(Stop(), ASE_OK);

    // From the first word that carries a marker (before the host said DoP the
    // device played zeros), every word of each channel carries the marker
    // after the one before it.
    const auto words = WordsOf(endpoint.Written());
    size_t first = 0;
    while (first < words.size() && (words[first] >> 24) != 0x05 && (words[first] >> 24) != 0xFA)
        ++first;
    first -= first % 2;
    ASSERT_LT(first, words.size());
    size_t idle = 0;
    for (size_t i = first; i < words.size(); ++i) {
        const uint32_t marker = words[i] >> 24;
        ASSERT_TRUE(marker == 0x05 || marker == 0xFA) << "word " << i << ": " << std::hex << words[i];
        if (i >= first + 2) {
            ASSERT_NE(marker, words[i - 2] >> 24) << "word " << i << " repeats the marker of its channel";
        }
        if ((words[i] & 0x00FFFF00u) == 0x00969600u)
            ++idle;
    }
    EXPECT_GT(idle, 4u * kLongBuffer) << "the driver's silence is DoP idle";
}

// ---- The output engine on the library

namespace {

const std::u16string kEngineDeviceName = u"WASAPI: Zarn DAC 7";

// The player's output engine with the library's exports as its renderer, on
// the fake device. The output layer calls a renderer only once one is
// loaded: a module stands for it, and every entry is this program's own.
class EngineOnDriverTest : public DriverExportsTest {
protected:
    void SetUp() override
    {
        DriverExportsTest::SetUp();
        auto wrapper = std::make_unique<CAsioWrapperImpl>();
        wrapper->hModule = platform::SharedLibrary::Load(ZV_FAKE_RENDERER);
        ASSERT_NE(wrapper->hModule, nullptr);
        wrapper->Init = &Init;
        wrapper->Exit = &Exit;
        wrapper->Start = &Start;
        wrapper->Stop = &Stop;
        wrapper->GetChannels = &GetChannels;
        wrapper->GetLatencies = &GetLatencies;
        wrapper->GetBufferSize = &GetBufferSize;
        wrapper->CanSampleRate = &CanSampleRate;
        wrapper->GetSampleRate = &GetSampleRate;
        wrapper->SetSampleRate = &SetSampleRate;
        wrapper->GetClockSources = &GetClockSources;
        wrapper->SetClockSource = &SetClockSource;
        wrapper->GetSamplePosition = &GetSamplePosition;
        wrapper->GetChannelInfo = &GetChannelInfo;
        wrapper->CreateBuffers = &CreateBuffers;
        wrapper->DisposeBuffers = &DisposeBuffers;
        wrapper->ControlPanel = &ControlPanel;
        wrapper->Future = &Future;
        wrapper->OutputReady = &OutputReady;
        wrapper->EnumrateWASAPIDeviceName = &EnumrateWASAPIDeviceName;
        wrapper->SelectWASAPIDevice = &SelectWASAPIDevice;
        SetAsioWrapper(std::move(wrapper));
    }
    void TearDown() override
    {
        SetAsioWrapper(nullptr);
        g_nStalledOutputLimitMs = m_stallLimit;
        DriverExportsTest::TearDown();
    }

    // What became of output that ended without the host asking.
    struct Ended {
        std::vector<std::u16string> errors;
        int stops = 0;
        int ticks = 0;  // the engine's timer ticks without a switch when it ended
    };
    // Plays a long stream on the device named name; end makes its driver
    // stop once it plays. Waits for the engine's stop.
    static Ended PlayUntilOutputEnds(const std::u16string& name, const std::function<void()>& end)
    {
        FakeEngineHost host;
        testsupport::MessageRecorder window;
        Ended ended;
        {
            CAsioOutputEngine engine(host, &window, name);
            engine.SetStreamFormat(2, 4, 44100, 0, 1, 0);
            host.QueueBlock(0, std::vector<uint8_t>(size_t{44100} * 4 * 60, 0x11));
            EXPECT_EQ(engine.StartPlayback(0, 44100), StartResult::Started);
            end();
            EXPECT_TRUE(host.WaitForPost(WM_APP_STOP));
            ended.ticks = engine.TicksWithoutSwitch();
            engine.StopPlayback(false);
        }
        ended.errors = host.Errors();
        ended.stops = host.Count(WM_APP_STOP);
        return ended;
    }

    // The ticks the engine takes to end output of a driver whose thread has
    // ended without a word (a driver that stops behind its back, as the ALSA
    // driver's thread ends).
    static int TicksToEndOutputOfAStoppedDriver()
    {
        auto driver = std::make_shared<testsupport::CaptureDriver>();
        testsupport::ExtraDriversScope scope({testsupport::CaptureDriver::MakeEntry("Capture Zarn", driver)});
        const Ended ended = PlayUntilOutputEnds(u"Capture Zarn", [&] { driver->stop(); });
        EXPECT_EQ(ended.errors,
                  std::vector<std::u16string>{u"The output device stopped responding (device = Capture Zarn)"});
        return ended.ticks;
    }

    testsupport::ScopedEnv m_noDriverList{"ASIO_DRIVER_LIST", (m_config.Path() / "no-drivers.ini").string()};
    const int m_stallLimit = g_nStalledOutputLimitMs.load();
};

// A stream that ends of itself while it plays ends output no later than a
// driver whose thread has ended does, not at the stall limit, with one stop
// and one line: ALSA's words when the stream gave them, else that the device
// stopped responding. The stall limit (counted in the engine's ticks) lies
// far beyond, so that only a driver without a position, or its own word,
// ends output within those ticks.
TEST_F(EngineOnDriverTest, StreamThatEndsOfItselfEndsOutputAsADriverWhoseThreadEndedDoes)
{
    g_nStalledOutputLimitMs = 5000;
    const int ticksOfAStoppedDriver = TicksToEndOutputOfAStoppedDriver();
    struct Case {
        const char* name;
        uint32_t deviceFrames;  // the device buffer's length
        int writeError;         // every write fails with it once the stream plays (0: none)
        std::u16string said;
    };
    const Case cases[] = {
        {"WritesFailForGood", kLongBuffer, -EIO,
         u"Cannot write to " + platform::Utf8ToUtf16(kFirstId) + u": Input/output error (device = " +
             kEngineDeviceName + u")"},
        // A device whose buffer has no length: the stream ends before it
        // starts, and says nothing.
        {"EndsWithoutAWord", 0, 0, u"The output device stopped responding (device = " + kEngineDeviceName + u")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBackend(FormatsOf(32, 32), c.deviceFrames);
        auto& endpoint = m_backend->Endpoint();
        const Ended ended = PlayUntilOutputEnds(kEngineDeviceName, [&] {
            if (c.writeError == 0)
                return;
            // The host's words reach the device before its writes fail.
            ASSERT_TRUE(Eventually([&] {
                const auto words = WordsOf(endpoint.Written());
                return std::any_of(words.begin(), words.end(), [](uint32_t word) { return word != 0; });
            }));
            endpoint.FailWrites(c.writeError);
        });
        EXPECT_EQ(ended.errors, std::vector<std::u16string>{c.said});
        EXPECT_EQ(ended.stops, 1);
        EXPECT_LE(ended.ticks, ticksOfAStoppedDriver);
    }
}

}  // namespace
