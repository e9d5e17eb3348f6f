/*
 * Drives a CMusicDataCDDA over a fake drive and checks both ends of each read: the sectors handed
 * out and the READ CD commands that fetched them. A test sets a range, lets ReadUntilNotOk pull
 * blocks until the status changes, then compares the sector addresses and the recorded requests
 * with what the range should give. The fault tests queue a failure in the drive between Init and
 * Read, and expect the position to stay at the start of the block that was lost. Init has to come
 * before SetRange, and the drive's command log is cleared where only later commands matter.
 */
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/cdda/CdAudio.h"
#include "core/cdda/CdCommands.h"
#include "platform/bytes/ByteOrder.h"
#include "tests/core/cdda/CddaFixture.h"

using namespace cddatest;

namespace {

struct Request {
    uint32_t lba;
    uint32_t count;
    bool operator==(const Request&) const = default;
};

void PrintTo(const Request& r, std::ostream* os)
{
    *os << "{" << r.lba << ", " << r.count << "}";
}

// The READ CD requests the drive received: start address and sector count.
std::vector<Request> ReadCdRequests(const FakeCdDrive& drive)
{
    // Byte 8 is just the low byte of the three-byte sector count. The length check makes up for
    // that: a request for more than 255 sectors would have a buffer larger than b[8] * 2352 and
    // fail here.
    std::vector<Request> requests;
    for (const auto& c : drive.CommandsWithOpcode(cdda::kOpReadCd)) {
        const auto& b = c.block;
        requests.push_back({platform::LoadBE32(&b[2]), b[8]});
        EXPECT_EQ(c.dataLength, b[8] * 2352u);
    }
    return requests;
}

// Requests of up to 15 sectors covering first..last, block by block.
std::vector<Request> RequestsFor(const std::vector<uint32_t>& blockSectors, uint32_t first)
{
    // The split into 15s starts afresh with every block, so a short request appears only at the
    // end of a block. A block of 17 sectors at 15000 gives {15000, 15} and {15015, 2}.
    std::vector<Request> requests;
    uint32_t lba = first;
    for (uint32_t sectors : blockSectors) {
        for (uint32_t done = 0; done < sectors;) {
            const uint32_t count = std::min(sectors - done, 15u);
            requests.push_back({lba, count});
            lba += count;
            done += count;
        }
    }
    return requests;
}

}  // namespace

TEST_F(CddaTest, TrackIsReadInSecondsOfFiveRequestsThenEndOfData)
{
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    ASSERT_EQ(source.SetRange(0, 14999), MUSICDATA_OK);
    const ReadRun run = ReadUntilNotOk(source);

    EXPECT_EQ(run.status, MUSICDATA_END_OF_DATA);
    // 15000 sectors make 200 blocks of 75, and one more call is needed to get the end-of-data
    // answer. Five requests of 15 per block give the 1000 commands below.
    EXPECT_EQ(run.reads, 201u);
    EXPECT_EQ(run.blockSectors, std::vector<uint32_t>(200, 75));
    EXPECT_EQ(run.sectors, Addresses(0, 14999));
    EXPECT_EQ(ReadCdRequests(drive), RequestsFor(run.blockSectors, 0));
    EXPECT_EQ(ReadCdRequests(drive).size(), 1000u);
}

// start and end go to SetRange as they are. first and last are kept apart from them because a
// range that is empty or reversed is adjusted and delivers other sectors than those asked for.
struct RangeCase {
    const char* name;
    uint32_t start;
    uint32_t end;
    uint32_t first;  // sectors delivered: first..last
    uint32_t last;
    std::vector<uint32_t> blockSectors;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CddaRangeTest : public CddaTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(CddaRangeTest, DeliversExactlyTheRangeInOrder)
{
    const RangeCase& c = GetParam();
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    ASSERT_EQ(source.SetRange(c.start, c.end), MUSICDATA_OK);
    const ReadRun run = ReadUntilNotOk(source);

    EXPECT_EQ(run.status, MUSICDATA_END_OF_DATA);
    EXPECT_EQ(run.sectors, Addresses(c.first, c.last));
    EXPECT_EQ(run.blockSectors, c.blockSectors);
    EXPECT_EQ(ReadCdRequests(drive), RequestsFor(c.blockSectors, c.first));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CddaRangeTest,
    ::testing::Values(
        RangeCase{"OneSecondInTheMiddle", 100, 174, 100, 174, {75}},
        RangeCase{"NotAMultipleOf15", 15000, 15016, 15000, 15016, {17}},
        RangeCase{"NotAMultipleOf75", 20, 170, 20, 170, {75, 75, 1}},
        RangeCase{"AcrossATrackBoundary", 29990, 30010, 29990, 30010, {21}},
        RangeCase{"LastSectorsOfTheDisc", 30998, 30999, 30998, 30999, {2}},
        RangeCase{"StartEqualsEnd", 7, 7, 6, 7, {2}},
        RangeCase{"StartAfterEnd", 50, 10, 9, 10, {2}},
        RangeCase{"EndZero", 5, 0, 0, 0, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// One block is read first so that the position stands at 85. ReadAll must still begin at 10, and
// must leave the position at the end, so that the following Read finds nothing more.
TEST_F(CddaTest, ReadAllDeliversTheWholeRangeFromItsFirstSector)
{
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    source.SetRange(10, 200);
    ASSERT_EQ(ReadUntilNotOk(source, 1).sectors, Addresses(10, 84));

    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(source.ReadAll(&data, &size), MUSICDATA_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(SectorAddresses(data, size), Addresses(10, 200));
    source.FreeBuffer(data);
    EXPECT_EQ(ReadUntilNotOk(source).status, MUSICDATA_END_OF_DATA);

    // A range whose bytes a 32-bit size cannot hold is never read.
    drive.ClearCommands();
    // The sector count of this range, 2^32, would itself wrap to 0 in 32 bits. data still holds
    // the old pointer from the first ReadAll, so the null check below proves that a refused call
    // resets it.
    source.SetRange(0, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(source.ReadAll(&data, &size), MUSICDATA_ERR_MEMORY);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(drive.Commands().empty());
}

// Init is not called, so the parameter error has to come from the argument check and not from the
// state of the disc.
TEST_F(CddaTest, NullArgumentsAreRefused)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(source.Read(nullptr, &size), MUSICDATA_ERR_PARAM);
    EXPECT_EQ(source.Read(&data, nullptr), MUSICDATA_ERR_PARAM);
    EXPECT_EQ(source.ReadAll(nullptr, &size), MUSICDATA_ERR_PARAM);
    EXPECT_EQ(source.ReadAll(&data, nullptr), MUSICDATA_ERR_PARAM);
}

class CddaReadFaultTest : public CddaTest, public ::testing::WithParamInterface<CdFault> {};

// The third request of the second block fails. The block goes, the drive is
// closed; the next Read reopens it, sets the speed again and delivers that
// block whole, so no sector is lost or doubled.
TEST_P(CddaReadFaultTest, FailedRequestFailsTheBlockAndTheNextReadDeliversItAgain)
{
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    source.SetRange(0, 299);
    // Seven READ CD commands pass, five for the first block and two for the second, and the eighth
    // fails.
    drive.FailCommand(cdda::kOpReadCd, GetParam(), 7);

    ReadRun first = ReadUntilNotOk(source, 1);
    EXPECT_EQ(first.status, MUSICDATA_OK);
    EXPECT_EQ(first.sectors, Addresses(0, 74));

    // Values other than null and 0 show that the failing Read really writes both outputs.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 1;
    EXPECT_EQ(source.Read(&data, &size), MUSICDATA_ERR_READ);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(drive.IsOpen());
    EXPECT_EQ(ReadCdRequests(drive).size(), 8u);  // no retry

    // With the log empty, the first command in it is the first one sent after the reopen, which is
    // what the speed check at the end relies on.
    drive.ClearCommands();
    const ReadRun rest = ReadUntilNotOk(source);
    EXPECT_EQ(rest.status, MUSICDATA_END_OF_DATA);
    EXPECT_EQ(rest.sectors, Addresses(75, 299));
    EXPECT_EQ(drive.Opens(), 2);
    ASSERT_FALSE(drive.Commands().empty());
    EXPECT_EQ(drive.Commands().front().block[0], cdda::kOpSetCdSpeed);
}

INSTANTIATE_TEST_SUITE_P(Faults, CddaReadFaultTest,
                         ::testing::Values(CdFault::IoctlFailure, CdFault::CheckCondition, CdFault::TransportError,
                                           CdFault::ShortTransfer),
                         [](const auto& info) { return FaultName(info.param); });

// The first request covers 990..1004: ten audio sectors and five data sectors, 23520 + 10240 =
// 33760 bytes instead of 35280. The missing bytes are the only sign of trouble, since the status
// is good.
TEST_F(CddaTest, DataSectorsAreNotDeliveredAsAudio)
{
    // READ CD on a data track gives 2048 bytes per sector with GOOD status.
    drive.InsertDisc({{0}, {1000, true}}, 2000);
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    source.SetRange(990, 1009);
    EXPECT_EQ(ReadUntilNotOk(source).status, MUSICDATA_ERR_READ);
}

TEST_F(CddaTest, DriveThatCannotBeReopenedAnswersOpenErrorUntilItCanBe)
{
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    source.SetRange(0, 149);
    // The very first request fails, so nothing is delivered before the error and the final run
    // must return the range from sector 0.
    drive.FailCommand(cdda::kOpReadCd, CdFault::IoctlFailure);
    EXPECT_EQ(ReadUntilNotOk(source).status, MUSICDATA_ERR_READ);

    drive.FailOpen(true);
    EXPECT_EQ(ReadUntilNotOk(source).status, MUSICDATA_ERR_OPEN);
    drive.FailOpen(false);
    const ReadRun run = ReadUntilNotOk(source);
    EXPECT_EQ(run.status, MUSICDATA_END_OF_DATA);
    EXPECT_EQ(run.sectors, Addresses(0, 149));
}

TEST(CddaMemoryTest, BlockWithoutMemoryLeavesThePositionWhereItWas)
{
    // Refuses one buffer and then behaves like its base class: std::exchange returns the old true
    // once and leaves false behind.
    class OneFailedAllocation : public CMusicDataCDDA {
    public:
        using CMusicDataCDDA::CMusicDataCDDA;
        uint8_t* AllocBuffer(uint32_t size) override
        {
            return std::exchange(m_fail, false) ? nullptr : CMusicDataCDDA::AllocBuffer(size);
        }

    private:
        bool m_fail = true;
    };

    auto owned = std::make_unique<FakeCdDrive>("/dev/sr0");
    owned->InsertDisc(kThreeTracks, kThreeTracksLeadOut);
    OneFailedAllocation cd(std::move(owned));
    ASSERT_EQ(cd.Init(u"/dev/sr0"), MUSICDATA_OK);
    cd.SetRange(300, 400);

    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 1;
    EXPECT_EQ(cd.Read(&data, &size), MUSICDATA_ERR_MEMORY);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // The same object goes on without a new SetRange, so sector 300 coming first proves that the
    // failed Read did not move the position.
    const ReadRun run = ReadUntilNotOk(cd);
    EXPECT_EQ(run.status, MUSICDATA_END_OF_DATA);
    EXPECT_EQ(run.sectors, Addresses(300, 400));
}
