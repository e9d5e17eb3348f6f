/*
 * Watches how the CD source reaches its drive, with a fake drive that records commands, fails on
 * request and calls a hook on access. The tests check the exact command bytes, the fallback when
 * the speed command is refused, and that the global drive lock is held during accesses and free
 * again after calls. They prepare the drive, call Init, then set a range and read. The last test
 * runs two sources on two threads to show that one lock covers both drives.
 */
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "core/cdda/CdCommands.h"
#include "core/cdda/CdDriveLock.h"
#include "platform/text/TextConvert.h"
#include "tests/core/cdda/CddaFixture.h"

using namespace cddatest;

namespace {

using Bytes = std::vector<uint8_t>;

// Whether another thread finds g_CDDriveLock taken.
bool DriveLockTakenForOthers()
{
    // The try is made on a second thread because the caller may hold the lock itself: a recursive
    // lock would let its owner in again, and a plain mutex must not be tried by its owner. The
    // join comes before taken is read, so a plain bool will do.
    bool taken = true;
    std::thread([&] {
        if (g_CDDriveLock.try_lock()) {
            taken = false;
            g_CDDriveLock.unlock();
        }
    }).join();
    return taken;
}

}  // namespace

TEST_F(CddaTest, CommandBlocksAreTheMultimediaCommands)
{
    drive.InsertDisc({{0}}, 0x020000);
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    ASSERT_EQ(drive.Commands().size(), 2u);
    // Bytes 7 and 8 hold the length high byte first: 0x0324 is 804, the same as dataLength.
    EXPECT_EQ(drive.Commands()[0].block, (Bytes{0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x24, 0x00}));
    EXPECT_EQ(drive.Commands()[0].dataLength, 804u);
    EXPECT_EQ(drive.Commands()[1].block,
              (Bytes{0xBB, 0x00, 0x04, 0xB0, 0x04, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(drive.Commands()[1].dataLength, 0u);

    drive.ClearCommands();
    // Both ends of the range count, so this is 17 sectors, read as 15 and then 2. The second
    // command starts at 0x012345 + 15 = 0x012354.
    source.SetRange(0x012345, 0x012345 + 16);
    ASSERT_EQ(ReadUntilNotOk(source).status, MUSICDATA_END_OF_DATA);
    ASSERT_EQ(drive.Commands().size(), 2u);
    EXPECT_EQ(drive.Commands()[0].block, (Bytes{0xBE, 0x00, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x0F, 0x10, 0x00, 0x00}));
    EXPECT_EQ(drive.Commands()[0].dataLength, 15u * 2352u);
    EXPECT_EQ(drive.Commands()[1].block, (Bytes{0xBE, 0x00, 0x00, 0x01, 0x23, 0x54, 0x00, 0x00, 0x02, 0x10, 0x00, 0x00}));
    EXPECT_EQ(drive.Commands()[1].dataLength, 2u * 2352u);
}

struct SpeedCase {
    const char* name;
    bool refuseRawCommand;
    std::optional<CdFault> fault;
    // The speed factors expected through the driver's own request; empty when the raw command is
    // taken and no fallback happens.
    std::vector<int> fallbackRequests;
};

void PrintTo(const SpeedCase& c, std::ostream* os)
{
    *os << c.name;
}

class CddaSpeedTest : public CddaTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(CddaSpeedTest, RefusedSpeedCommandFallsBackToTheDriverRequestAndNeverFails)
{
    drive.RefuseSetCdSpeed(GetParam().refuseRawCommand);
    if (GetParam().fault)
        drive.FailCommand(cdda::kOpSetCdSpeed, *GetParam().fault);
    EXPECT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    EXPECT_EQ(drive.SpeedFactors(), GetParam().fallbackRequests);
    // The track count shows that the disc's contents are still there after the speed command was
    // refused.
    int32_t count = 0;
    source.GetTrackCount(&count);
    EXPECT_EQ(count, 3);
}

INSTANTIATE_TEST_SUITE_P(Drives, CddaSpeedTest,
                         ::testing::Values(SpeedCase{"Taken", false, {}, {}},
                                           SpeedCase{"ReadOnlyOpen", true, {}, {7}},
                                           SpeedCase{"CheckCondition", false, CdFault::CheckCondition, {7}},
                                           SpeedCase{"TransportError", false, CdFault::TransportError, {7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CddaTest, EveryDriveAccessHoldsTheDriveLockAndEveryCallReleasesIt)
{
    int accesses = 0;
    int unlocked = 0;
    drive.SetAccessHook([&] {
        ++accesses;
        if (!DriveLockTakenForOthers())
            ++unlocked;
    });
    auto released = [] {
        const bool free = g_CDDriveLock.try_lock();
        if (free)
            g_CDDriveLock.unlock();
        return free;
    };

    drive.RefuseSetCdSpeed(true);
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);  // open, READ TOC, SET CD SPEED, fallback
    EXPECT_TRUE(released());
    source.SetRange(0, 100);
    drive.FailCommand(cdda::kOpReadCd, CdFault::CheckCondition, 5);  // the second block's first
    EXPECT_EQ(ReadUntilNotOk(source, 1).status, MUSICDATA_OK);
    EXPECT_EQ(ReadUntilNotOk(source, 1).status, MUSICDATA_ERR_READ);
    EXPECT_TRUE(released());
    // A read error makes the next read open the drive again, so a refused open comes back as that
    // read's status.
    drive.FailOpen(true);
    EXPECT_EQ(ReadUntilNotOk(source, 1).status, MUSICDATA_ERR_OPEN);
    EXPECT_TRUE(released());
    drive.FailOpen(false);
    EXPECT_EQ(ReadUntilNotOk(source).status, MUSICDATA_END_OF_DATA);  // reopen, speed, reads
    EXPECT_TRUE(released());
    drive.EjectDisc();
    EXPECT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_ERR_OPEN);
    EXPECT_TRUE(released());

    // Makes sure that the hook ran often enough; with no accesses, the zero below would prove
    // nothing.
    EXPECT_GT(accesses, 15);
    EXPECT_EQ(unlocked, 0);
}

TEST(CddaConcurrencyTest, SourcesOnTwoDrivesNeverReachTheirDrivesAtTheSameTime)
{
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    auto hook = [&] {
        // exchange returns true when the other thread is between its entry and its reset, which is
        // an overlap. The yield invites the other thread in during that time.
        if (inside.exchange(true))
            ++overlaps;
        std::this_thread::yield();
        inside = false;
    };

    // Each thread has its own drive and source, so only a lock shared by both can keep the hooks
    // apart.
    auto readWholeDisc = [&](const char* path) {
        auto owned = std::make_unique<FakeCdDrive>(path);
        owned->InsertDisc({{0}, {400}}, 900);
        owned->SetAccessHook(hook);
        CMusicDataCDDA cd(std::move(owned));
        EXPECT_EQ(cd.Init(platform::Utf8ToUtf16(path)), MUSICDATA_OK);
        cd.SetRange(0, 899);
        const ReadRun run = ReadUntilNotOk(cd);
        EXPECT_EQ(run.sectors, Addresses(0, 899));
    };
    std::thread a(readWholeDisc, "/dev/sr0");
    std::thread b(readWholeDisc, "/dev/sr1");
    a.join();
    b.join();
    EXPECT_EQ(overlaps, 0);
}
