/*
 * Checks where the AsioHost functions send a call, which depends on the installed wrapper record:
 * nowhere without a record, to the current ASIO driver, or to the exports of a loaded renderer
 * library. The return code shows which side answered, since the driver here answers with a code of
 * its own. The fixture registers that driver before each test; a test then installs a record,
 * opens a device by name and makes its calls. Record and driver list are global to the process, so
 * each test ends by taking them down again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/output/AsioWrapper.h"
#include "platform/asio/AsioDriverList.h"
#include "platform/module/SharedLibrary.h"

namespace {

// A driver that answers every operation with a code of its own, so a test
// can tell that a call reached it.
class TaggedDriver : public platform::asio::IAsioDriver {
public:
    // Differs from ASE_OK, ASE_NotPresent and ASE_InvalidMode, so a result of 1234 can't be an
    // answer the host functions made up themselves.
    static constexpr ASIOError kTag = 1234;
    // Answers with a boolean, so it can't carry the tag; a true here goes with the ASE_OK that the
    // opened-driver test expects of AsioHostInit.
    ASIOBool init(void*) override { return ASIOTrue; }
    void getDriverName(char* name) override { std::strcpy(name, "Tagged"); }
    int32_t getDriverVersion() override { return 7; }
    void getErrorMessage(char* text) override { text[0] = 0; }
    ASIOError start() override { return kTag; }
    ASIOError stop() override { return kTag; }
    ASIOError getChannels(int32_t* in, int32_t* out) override
    {
        *in = 0;
        *out = 4;
        // The outputs are filled although the code isn't ASE_OK, so a test can see both the code
        // and the caller's pointers pass through.
        return kTag;
    }
    ASIOError getLatencies(int32_t*, int32_t*) override { return kTag; }
    ASIOError getBufferSize(int32_t*, int32_t*, int32_t*, int32_t*) override { return kTag; }
    ASIOError canSampleRate(ASIOSampleRate) override { return kTag; }
    ASIOError getSampleRate(ASIOSampleRate*) override { return kTag; }
    ASIOError setSampleRate(ASIOSampleRate) override { return kTag; }
    ASIOError getClockSources(ASIOClockSource*, int32_t*) override { return kTag; }
    ASIOError setClockSource(int32_t) override { return kTag; }
    ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return kTag; }
    ASIOError getChannelInfo(ASIOChannelInfo*) override { return kTag; }
    ASIOError createBuffers(ASIOBufferInfo*, int32_t, int32_t, ASIOCallbacks*) override { return kTag; }
    ASIOError disposeBuffers() override { return kTag; }
    ASIOError controlPanel() override { return kTag; }
    ASIOError future(int32_t, void*) override { return kTag; }
    ASIOError outputReady() override { return kTag; }
};

class AsioWrapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers a function that builds the entries, and each entry holds a factory in turn, so
        // no driver instance is shared between tests.
        platform::asio::AsioDriverList::SetExtraDrivers([] {
            return std::vector<platform::asio::AsioDriverEntry>{
                {"Tagged Zarn Driver", "test", [] { return std::make_unique<TaggedDriver>(); }}};
        });
    }
    void TearDown() override
    {
        // Exit has to come while the record is still installed: without one it only answers
        // ASE_InvalidMode. The extra drivers go last, after everything that may have been created
        // from them.
        AsioHostExit();
        AsioHostDestroyDriverList();
        SetAsioWrapper(nullptr);
        platform::asio::AsioDriverList::SetExtraDrivers({});
    }

    // The ASSERT in here returns from this helper only, before SetAsioWrapper: if the library
    // fails to load, the calling test runs on without a record.
    static void InstallWrapper(bool withRenderer)
    {
        auto wrapper = std::make_unique<CAsioWrapperImpl>();
        if (withRenderer) {
            wrapper->hModule = platform::SharedLibrary::Load(ZV_FAKE_RENDERER);
            ASSERT_NE(wrapper->hModule, nullptr);
            // Gets nothing but the record, so hModule must be set before this call.
            LoadRendererExports(*wrapper);
        }
        // The record now belongs to the host side; tests look at it through g_pAsioWrapper.
        SetAsioWrapper(std::move(wrapper));
    }
};

TEST_F(AsioWrapper, WithoutARecordEveryOperationIsInvalidMode)
{
    int32_t a = 0, b = 0, c = 0, d = 0;
    ASIOChannelInfo info{};
    ASIODriverInfo driver{};
    // Exit is refused here too, whereas with a record but no driver it succeeds, as the next test
    // shows.
    const ASIOError results[] = {AsioHostInit(&driver), AsioHostExit(), AsioHostStart(), AsioHostStop(),
                                 AsioHostGetChannels(&a, &b), AsioHostGetLatencies(&a, &b),
                                 AsioHostGetBufferSize(&a, &b, &c, &d), AsioHostCanSampleRate(44100),
                                 AsioHostSetSampleRate(44100), AsioHostGetSamplePosition(nullptr, nullptr),
                                 AsioHostGetChannelInfo(&info), AsioHostCreateBuffers(nullptr, 0, 0),
                                 AsioHostDisposeBuffers(), AsioHostFuture(0, nullptr), AsioHostOutputReady()};
    for (const ASIOError r : results)
        EXPECT_EQ(r, ASE_InvalidMode);
    EXPECT_FALSE(AsioHostOpenDevice(u"Tagged Zarn Driver"));
    DeviceNameList* list = nullptr;
    EXPECT_EQ(AsioHostEnumerateRendererDevices(&list), 0);
}

TEST_F(AsioWrapper, NoDriverCurrentWritesTheDefaults)
{
    InstallWrapper(false);
    // Starts at 9 so that the zeros below prove the call wrote them in spite of its error code.
    int32_t sizes[4] = {9, 9, 9, 9};
    EXPECT_EQ(AsioHostGetBufferSize(&sizes[0], &sizes[1], &sizes[2], &sizes[3]), ASE_NotPresent);
    EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 4), std::vector<int32_t>(4, 0));
    ASIOChannelInfo info{};
    info.type = 99;
    EXPECT_EQ(AsioHostGetChannelInfo(&info), ASE_NotPresent);
    EXPECT_STREQ(info.name, "None");
    EXPECT_EQ(info.channelGroup, -1);
    EXPECT_EQ(info.type, 0);
    int dummy = 0;
    // Both buffer pointers start non-null, so finding null afterwards shows that a failed creation
    // clears them for each of the two channels.
    ASIOBufferInfo buffers[2] = {{0, 0, {&dummy, &dummy}}, {0, 1, {&dummy, &dummy}}};
    EXPECT_EQ(AsioHostCreateBuffers(buffers, 2, 64), ASE_NotPresent);
    for (const auto& b : buffers)
        EXPECT_TRUE(b.buffers[0] == nullptr && b.buffers[1] == nullptr);
    EXPECT_EQ(AsioHostExit(), ASE_OK);
    DeviceNameList* list = nullptr;
    EXPECT_EQ(AsioHostEnumerateRendererDevices(&list), 0);
}

TEST_F(AsioWrapper, OpenedAsioDriverGetsEveryOperation)
{
    InstallWrapper(false);
    ASSERT_TRUE(AsioHostOpenDevice(u"Tagged Zarn Driver"));
    EXPECT_EQ(g_pAsioWrapper->bRendererMode, 0);
    ASIODriverInfo driver{};
    EXPECT_EQ(AsioHostInit(&driver), ASE_OK);
    EXPECT_STREQ(driver.name, "Tagged");
    int32_t in = -1, out = -1;
    EXPECT_EQ(AsioHostGetChannels(&in, &out), TaggedDriver::kTag);
    // The 4 was written by the driver; the variable started at -1.
    EXPECT_EQ(out, 4);
    EXPECT_EQ(AsioHostStart(), TaggedDriver::kTag);
    EXPECT_EQ(AsioHostOutputReady(), TaggedDriver::kTag);
    EXPECT_EQ(AsioHostFuture(kAsioCanDoIoFormat, nullptr), TaggedDriver::kTag);
    EXPECT_EQ(AsioHostExit(), ASE_OK);
    EXPECT_EQ(AsioHostStart(), ASE_NotPresent);  // no driver current any more
    EXPECT_FALSE(AsioHostOpenDevice(u"No Such Device"));
}

TEST_F(AsioWrapper, RendererSideNeverFallsBackToTheAsioSide)
{
    InstallWrapper(true);
    // The fake library accepts only names that begin with "WASAPI: Fake". A refused open leaves
    // the mode at 0.
    EXPECT_FALSE(AsioHostOpenDevice(u"WASAPI: Other"));
    EXPECT_EQ(g_pAsioWrapper->bRendererMode, 0);
    ASSERT_TRUE(AsioHostOpenDevice(u"WASAPI: Fake Endpoint A"));
    EXPECT_EQ(g_pAsioWrapper->bRendererMode, 1);
    int32_t in = -1, out = -1;
    EXPECT_EQ(AsioHostGetChannels(&in, &out), ASE_OK);
    // The fake library reports 2 outputs where the tagged driver would report 4.
    EXPECT_EQ(out, 2);
    EXPECT_EQ(AsioHostCanSampleRate(44100), ASE_NotPresent);  // not exported
    EXPECT_EQ(AsioHostStart(), ASE_OK);
    DeviceNameList* list = nullptr;
    ASSERT_EQ(AsioHostEnumerateRendererDevices(&list), 1);
    ASSERT_EQ(list->last - list->first, 2);
    EXPECT_EQ(std::u16string(list->first[1]), u"Fake Endpoint B");

    // A later open of an ASIO driver switches the mode back.
    ASSERT_TRUE(AsioHostOpenDevice(u"Tagged Zarn Driver"));
    EXPECT_EQ(g_pAsioWrapper->bRendererMode, 0);
    EXPECT_EQ(AsioHostStart(), TaggedDriver::kTag);

    // Dropping the record cuts off even a driver that is open: the answer turns from the tag into
    // ASE_InvalidMode.
    SetAsioWrapper(nullptr);
    EXPECT_EQ(AsioHostStart(), ASE_InvalidMode);
}

}  // namespace
