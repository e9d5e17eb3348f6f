/*
 * Plays the ASIO host against CaptureDriver, a test driver that records the calls it gets and the
 * samples written to its buffers. The fixture registers the driver, then loads and initialises it
 * through AsioDriverList, and the tests call it through the IAsioDriver interface. CountingHost
 * creates the buffers and fills each half with a running counter, so the captured bytes can be
 * compared with CountingHost::Expected. Buffers must exist and start must succeed before switches
 * happen; they are then driven by Step, by a gate, or by the driver itself. The tests keep their
 * own handle on the capture, which stays readable after the driver object is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/asio/AsioDriverList.h"
#include "tests/platform/asio/CountingHost.h"
#include "tests/support/CaptureDriver.h"

namespace {

using asiotest::CountingHost;
using platform::asio::AsioDriverList;
using platform::asio::IAsioDriver;
using testsupport::CaptureCall;
using testsupport::CaptureDriver;
using testsupport::CaptureDriverConfig;
using testsupport::CaptureMode;
using testsupport::ExtraDriversScope;

// A capture driver loaded and initialised through the host kit.
class CaptureFixture : public ::testing::Test {
protected:
    // Can be called again within a test: the old list goes first and the old scope second, the
    // same order as at destruction.
    void Load(CaptureDriverConfig config)
    {
        m_list.reset();
        m_extras.reset();
        m_capture = std::make_shared<CaptureDriver>(std::move(config));
        m_extras = std::make_unique<ExtraDriversScope>(
            std::vector{CaptureDriver::MakeEntry("Capture", m_capture)});
        // Made once the scope has added the "Capture" entry, which LoadDriver then looks up by
        // name.
        m_list = std::make_unique<AsioDriverList>();
        ASSERT_TRUE(m_list->LoadDriver("Capture"));
        ASIODriverInfo info{};
        ASSERT_EQ(m_list->InitCurrent(&info), ASE_OK);
    }
    IAsioDriver& Driver() { return *m_list->Current(); }

    // The zeroed info leaves isInput at ASIOFalse, so this asks about an output channel.
    ASIOSampleType TypeOf(int32_t channel)
    {
        ASIOChannelInfo info{};
        info.channel = channel;
        EXPECT_EQ(Driver().getChannelInfo(&info), ASE_OK);
        return info.type;
    }
    // Hands back the driver's answer unchecked, since several tests expect a refusal.
    ASIOError Future(int32_t selector, ASIOIoFormatType type)
    {
        ASIOIoFormat format{};
        format.FormatType = type;
        return Driver().future(selector, &format);
    }
    ASIOIoFormatType CurrentFormat()
    {
        ASIOIoFormat format{};
        // Starting from the invalid value shows a driver that reports success without writing a
        // format.
        format.FormatType = kASIOFormatInvalid;
        EXPECT_EQ(Driver().future(kAsioGetIoFormat, &format), ASE_SUCCESS);
        return format.FormatType;
    }

    // Members are destroyed in reverse order of declaration, so these three must keep their order:
    // the list, then the scope, then this handle.
    std::shared_ptr<CaptureDriver> m_capture;
    std::unique_ptr<ExtraDriversScope> m_extras;
    std::unique_ptr<AsioDriverList> m_list;  // released before the scope ends
};

// Step(n) runs the switches before it returns and reports how many took place, which is 0 until
// buffers exist and the driver is started, and 0 again after stop. No waiting is needed in this
// mode.
TEST_F(CaptureFixture, StepModeSwitchesOnTheCallersThreadAndRecordsEverything)
{
    Load({.outputChannels = 3, .preferredSize = 64});
    CountingHost host;
    EXPECT_EQ(m_capture->Step(1), 0);  // no buffers
    ASSERT_EQ(host.CreateBuffers(Driver(), 3, 64), ASE_OK);
    EXPECT_EQ(m_capture->Step(1), 0);  // not started
    ASSERT_EQ(Driver().start(), ASE_OK);
    EXPECT_TRUE(m_capture->Running());
    EXPECT_EQ(m_capture->Step(3), 3);

    // The halves alternate from 0, and each position is 64 samples after the one before.
    EXPECT_EQ(host.Indices(), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(host.Positions(), (std::vector<uint64_t>{0, 64, 128}));  // the host takes time info
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(m_capture->Halves(c).size(), 3u);
        // The counter runs on across halves, so a lost, repeated or swapped half would break the
        // comparison.
        EXPECT_EQ(m_capture->Captured(c), CountingHost::Expected(c, ASIOSTInt32LSB, 3 * 64)) << "channel " << c;
    }
    EXPECT_EQ(m_capture->Switches(), 3u);

    ASSERT_EQ(Driver().stop(), ASE_OK);
    EXPECT_EQ(m_capture->Step(1), 0);
    m_list->RemoveCurrentDriver();
    // The three getChannelInfo calls come from CountingHost::CreateBuffers, which asks for each
    // channel's type before it calls createBuffers.
    EXPECT_EQ(m_capture->CallNames(),
              (std::vector<std::string>{"make", "init", "getErrorMessage", "getDriverName", "getDriverVersion",
                                        "getChannelInfo", "getChannelInfo", "getChannelInfo", "createBuffers", "start",
                                        "stop", "release"}));
    const auto calls = m_capture->Calls();
    EXPECT_EQ(calls[5], (CaptureCall{"getChannelInfo", "0,out"}));
    EXPECT_EQ(calls[8], (CaptureCall{"createBuffers", "3,64"}));
    // What was captured outlives the driver object.
    EXPECT_EQ(m_capture->Captured(2).size(), 3u * 64 * 4);
}

// Each switch waits for the gate; the test drives the driver switch by switch.
TEST_F(CaptureFixture, LockstepSwitchesOnlyWhileTheGateHolds)
{
    Load({.preferredSize = 32, .mode = CaptureMode::Lockstep});
    CountingHost host;
    ASSERT_EQ(host.CreateBuffers(Driver(), 2, 32), ASE_OK);
    // Atomic because the test raises the limit while the gate may be reading it on another thread.
    std::atomic<uint64_t> allowed{2};
    // With a limit of 2 the gate lets switches 1 and 2 through and holds back the third.
    m_capture->SetGate([&] { return host.Switches() < allowed; });
    ASSERT_EQ(Driver().start(), ASE_OK);
    ASSERT_TRUE(m_capture->WaitForSwitches(2));
    allowed = 5;
    // Storing the new limit wakes nobody, so the driver has to be told to look at the gate again.
    m_capture->Poke();
    ASSERT_TRUE(m_capture->WaitForSwitches(5));
    ASSERT_EQ(Driver().stop(), ASE_OK);
    // The count is exact because the gate closes again at 5, however long the stop takes.
    EXPECT_EQ(m_capture->Switches(), 5u);
    EXPECT_EQ(m_capture->Captured(1), CountingHost::Expected(1, ASIOSTInt32LSB, 5 * 32));
    EXPECT_TRUE(m_capture->WaitUntil([&] { return host.Switches() == 5; }));
}

// Free-running switches go on by themselves; a stop from inside a switch
// ends them after that switch without waiting for itself, and the driver
// starts again.
TEST_F(CaptureFixture, FreeRunningAndStoppedFromInsideASwitch)
{
    Load({.preferredSize = 16, .mode = CaptureMode::FreeRunning});
    CountingHost host;
    ASSERT_EQ(host.CreateBuffers(Driver(), 2, 16), ASE_OK);
    ASSERT_EQ(Driver().start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(10));
    ASSERT_EQ(Driver().stop(), ASE_OK);
    // Read only after stop, when the count no longer moves; at least ten switches have run, but
    // how many more depends on timing.
    const uint64_t first = m_capture->Switches();
    EXPECT_EQ(m_capture->Captured(0), CountingHost::Expected(0, ASIOSTInt32LSB, first * 16));

    IAsioDriver* driver = &Driver();
    // The host calls this without holding its own lock, so the driver can be stopped from here.
    host.SetOnSwitch([&](uint64_t number) {
        // The host's count goes on across restarts: if the first run made 12 switches, this stops
        // the driver in switch 15, the third of the second run.
        if (number == first + 3) {
            EXPECT_EQ(driver->stop(), ASE_OK);
        }
    });
    ASSERT_EQ(Driver().start(), ASE_OK);
    // Waits for the inner stop to take effect first; calling stop from here straight away could
    // end the run before the third switch.
    ASSERT_TRUE(m_capture->WaitUntil([&] { return !m_capture->Running(); }));
    ASSERT_EQ(Driver().stop(), ASE_OK);  // joins the thread
    EXPECT_EQ(m_capture->Switches(), first + 3);

    host.SetOnSwitch(nullptr);
    ASSERT_EQ(Driver().start(), ASE_OK);
    // Three more switches than at the last stop, so they can only come from the third run.
    ASSERT_TRUE(host.WaitForSwitches(first + 6));
    ASSERT_EQ(Driver().disposeBuffers(), ASE_OK);  // stops first
    EXPECT_FALSE(m_capture->Running());
    EXPECT_EQ(host.Indices().front(), 0);
}

TEST_F(CaptureFixture, SampleTypesFollowTheIoFormat)
{
    // The DSD list names a type for channel 0 only; channel 1 falls back to ASIOSTDSDInt8MSB1, as
    // checked below.
    Load({.pcmTypes = {ASIOSTInt32LSB, ASIOSTInt16LSB}, .dsdTypes = {ASIOSTDSDInt8LSB1}, .preferredSize = 64,
          .rates = {44100.0, 2822400.0}});
    EXPECT_EQ(Future(kAsioCanDoIoFormat, kASIOPCMFormat), ASE_SUCCESS);
    EXPECT_EQ(Future(kAsioCanDoIoFormat, kASIODSDFormat), ASE_SUCCESS);
    // Asking whether a format can be done does not select it, so the driver is still in PCM after
    // both questions.
    EXPECT_EQ(CurrentFormat(), kASIOPCMFormat);
    EXPECT_EQ(TypeOf(0), ASIOSTInt32LSB);
    EXPECT_EQ(TypeOf(1), ASIOSTInt16LSB);

    EXPECT_EQ(Future(kAsioSetIoFormat, kASIODSDFormat), ASE_SUCCESS);
    EXPECT_EQ(CurrentFormat(), kASIODSDFormat);
    EXPECT_EQ(m_capture->IoFormat(), kASIODSDFormat);
    EXPECT_EQ(TypeOf(0), ASIOSTDSDInt8LSB1);
    EXPECT_EQ(TypeOf(1), ASIOSTDSDInt8MSB1);
    EXPECT_EQ(Driver().canSampleRate(2822400.0), ASE_OK);
    // 48000 is not among the configured rates, so both the question and the attempt to set it are
    // refused.
    EXPECT_EQ(Driver().canSampleRate(48000.0), ASE_NoClock);
    EXPECT_EQ(Driver().setSampleRate(48000.0), ASE_NoClock);
    EXPECT_EQ(Driver().setSampleRate(2822400.0), ASE_OK);
    EXPECT_EQ(m_capture->SampleRate(), 2822400.0);

    // DSD halves hold a byte per 8 samples.
    CountingHost host;
    // Has to follow the format change, because the host notes each channel's sample type here and
    // fills by it.
    ASSERT_EQ(host.CreateBuffers(Driver(), 2, 64), ASE_OK);
    ASSERT_EQ(Driver().start(), ASE_OK);
    EXPECT_EQ(m_capture->Step(2), 2);
    // Two halves of 64 samples are 16 bytes a channel: 0x01 to 0x10 on channel 0 and 0x41 to 0x50
    // on channel 1.
    EXPECT_EQ(m_capture->Captured(0), CountingHost::Expected(0, ASIOSTDSDInt8LSB1, 128));
    EXPECT_EQ(m_capture->Captured(1), CountingHost::Expected(1, ASIOSTDSDInt8MSB1, 128));
    EXPECT_EQ(Driver().future(kAsioCanTimeCode, nullptr), ASE_NotPresent);
}

TEST_F(CaptureFixture, IoFormatSelectorsCanBeUnknownIgnoredOrWithoutDsd)
{
    struct Case {
        const char* name;
        CaptureDriverConfig config;
        ASIOError canDoPcm, canDoDsd, setDsd;
        ASIOSampleType typeAfterSet;
    };
    // The "ignored" row is the subtle one: setting DSD reports success, yet the channel type stays
    // PCM, so only getChannelInfo tells what the driver really does.
    const Case cases[] = {
        {"unknown", {.understandsIoFormat = false}, ASE_NotPresent, ASE_NotPresent, ASE_NotPresent, ASIOSTInt32LSB},
        {"ignored", {.ignoresSetIoFormat = true}, ASE_SUCCESS, ASE_SUCCESS, ASE_SUCCESS, ASIOSTInt32LSB},
        {"no DSD", {.offersDsd = false}, ASE_SUCCESS, ASE_NotPresent, ASE_NotPresent, ASIOSTInt32LSB},
        {"DSD", {}, ASE_SUCCESS, ASE_SUCCESS, ASE_SUCCESS, ASIOSTDSDInt8MSB1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a freshly loaded driver, so a format set in one row cannot carry over to
        // the next.
        Load(c.config);
        EXPECT_EQ(Future(kAsioCanDoIoFormat, kASIOPCMFormat), c.canDoPcm);
        EXPECT_EQ(Future(kAsioCanDoIoFormat, kASIODSDFormat), c.canDoDsd);
        EXPECT_EQ(Future(kAsioSetIoFormat, kASIODSDFormat), c.setDsd);
        EXPECT_EQ(TypeOf(0), c.typeAfterSet);
        m_list.reset();
    }
}

TEST_F(CaptureFixture, FailuresAndDeviceRemoval)
{
    // Each configured error is the answer of the matching call, so one driver can fail in several
    // places at once.
    Load({.startError = ASE_HWMalfunction, .createBuffersError = ASE_NoMemory, .canSampleRateError = ASE_InvalidMode,
          .outputReadyOk = false});
    CountingHost host;
    EXPECT_EQ(host.CreateBuffers(Driver(), 2, 512), ASE_NoMemory);
    EXPECT_EQ(Driver().canSampleRate(44100.0), ASE_InvalidMode);
    EXPECT_EQ(Driver().outputReady(), ASE_NotPresent);

    // Changes the loaded driver in place. startError is left set, so that buffers can now be
    // created while start still fails.
    m_capture->Configure([](CaptureDriverConfig& c) {
        c.createBuffersError = ASE_OK;
        c.canSampleRateError = ASE_OK;
        c.outputReadyOk = true;
    });
    ASSERT_EQ(host.CreateBuffers(Driver(), 2, 512), ASE_OK);
    EXPECT_EQ(Driver().start(), ASE_HWMalfunction);
    // A failed start leaves the driver stopped but keeps its buffers: the next start works without
    // creating them again.
    EXPECT_FALSE(m_capture->Running());
    EXPECT_EQ(Driver().canSampleRate(44100.0), ASE_OK);
    EXPECT_EQ(Driver().outputReady(), ASE_OK);

    m_capture->Configure([](CaptureDriverConfig& c) { c.startError = ASE_OK; });
    ASSERT_EQ(Driver().start(), ASE_OK);
    EXPECT_EQ(m_capture->Step(1), 1);
    // CountingHost answers 1 to the device-removed message, and RemoveDevice passes that on.
    EXPECT_EQ(m_capture->RemoveDevice(), 1);  // the host's answer
    EXPECT_EQ(host.DeviceRemovedMessages(), 1);
    EXPECT_EQ(m_capture->Step(1), 0);
    // With the device gone, stop still succeeds, while start is refused until Reconnect.
    EXPECT_EQ(Driver().stop(), ASE_OK);
    EXPECT_EQ(Driver().start(), ASE_NotPresent);
    m_capture->Reconnect();
    EXPECT_EQ(Driver().start(), ASE_OK);
    // The buffers created before the removal are still in use here, so reconnecting needs only a
    // new start.
    EXPECT_EQ(m_capture->Step(1), 1);
}

}  // namespace
