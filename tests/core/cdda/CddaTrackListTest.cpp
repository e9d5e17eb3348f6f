/*
 * Checks how the table of contents read by Init becomes a track list. Each test gives the fake
 * drive a disc or raw table bytes, calls Init, and compares what GetTrackCount and GetTrackInfo
 * report. Good layouts must give the right bounds, lengths and titles for the audio tracks. A
 * drive that fails to open, a failed READ TOC or a table that makes no sense must give an open
 * error, a closed drive and an empty list. The disc has to be changed before Init, because that is
 * when the table is read.
 */
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/cdda/CdCommands.h"
#include "platform/bytes/ByteOrder.h"
#include "tests/core/cdda/CddaFixture.h"

using namespace cddatest;

namespace {

// The part of a TrackInfo that differs from track to track. end is the last sector of the track
// itself, so length is end - start + 1.
struct Described {
    int32_t start;
    int32_t end;
    uint32_t length;
    std::u16string title;

    bool operator==(const Described&) const = default;
};

// Prints the size of the title instead of its text, because a char stream has no output operator
// for UTF-16 strings.
void PrintTo(const Described& d, std::ostream* os)
{
    *os << "{" << d.start << ".." << d.end << ", length " << d.length << ", title of " << d.title.size()
        << " units}";
}

// Describes the tracks in list order and checks along the way that the byte size of each is its
// length times 2352. count starts at -1, so if GetTrackCount fails without writing it, the loop
// does not run.
std::vector<Described> DescribeAll(CMusicData& source)
{
    int32_t count = -1;
    EXPECT_EQ(source.GetTrackCount(&count), MUSICDATA_OK);
    std::vector<Described> tracks;
    for (int32_t i = 0; i < count; ++i) {
        TrackInfo info;
        EXPECT_EQ(source.GetTrackInfo(i, &info), MUSICDATA_OK);
        EXPECT_EQ(info.nDataSize, info.nLength * 2352u);
        tracks.push_back({info.nStart, info.nEnd, info.nLength, info.strTitle});
    }
    return tracks;
}

// Asks for track 0 as well as the count, so that a list which reports 0 but still hands out an old
// entry is caught.
void ExpectNoTracks(CMusicData& source)
{
    int32_t count = -1;
    EXPECT_EQ(source.GetTrackCount(&count), MUSICDATA_OK);
    EXPECT_EQ(count, 0);
    TrackInfo info;
    EXPECT_EQ(source.GetTrackInfo(0, &info), MUSICDATA_ERR_PARAM);
}

}  // namespace

TEST_F(CddaTest, ThreeAudioTracksAreDescribedInSectorsWithTheDevicePath)
{
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    EXPECT_EQ(drive.OpenedPaths(), std::vector<std::string>{"/dev/sr0"});
    EXPECT_TRUE(drive.IsOpen());  // stays open for reading

    EXPECT_EQ(DescribeAll(source), (std::vector<Described>{{0, 14999, 15000, u"CD Track 01"},
                                                            {15000, 29999, 15000, u"CD Track 02"},
                                                            {30000, 30999, 1000, u"CD Track 03"}}));

    // The record is filled beforehand to show which fields GetTrackInfo overwrites: the artist is
    // cleared, while bFailed keeps the caller's value.
    TrackInfo info;
    info.strArtist = u"left from before";
    info.bFailed = 1;
    ASSERT_EQ(source.GetTrackInfo(0, &info), MUSICDATA_OK);
    EXPECT_EQ(info.strPath, u"/dev/sr0");
    EXPECT_EQ(info.strDisplayName, u"/dev/sr0");
    EXPECT_EQ(info.nSourceType, SOURCE_CDDA);
    EXPECT_EQ(info.strFormatName, u"CD-DA");
    // 15000 sectors of 2352 bytes. The average rate further down follows in the same way from
    // 44100 frames of 4 bytes.
    EXPECT_EQ(info.nDataSize, 35280000u);
    EXPECT_EQ(info.strArtist, u"");
    EXPECT_EQ(info.bFailed, 1);
    EXPECT_EQ(info.wfx.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(info.wfx.nChannels, 2);
    EXPECT_EQ(info.wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(info.wfx.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(info.wfx.nBlockAlign, 4);
    EXPECT_EQ(info.wfx.wBitsPerSample, 16);
    EXPECT_EQ(info.wfx.cbSize, 0);
}

TEST_F(CddaTest, ArgumentsOutsideTheListAreRefusedAndLeaveTheRecordAlone)
{
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    // The disc has three tracks, so 3 is the first index past the end.
    for (int32_t index : {-1, 3, 100}) {
        TrackInfo info;
        info.strTitle = u"untouched";
        EXPECT_EQ(source.GetTrackInfo(index, &info), MUSICDATA_ERR_PARAM) << index;
        EXPECT_EQ(info.strTitle, u"untouched");
    }
    EXPECT_EQ(source.GetTrackInfo(0, nullptr), MUSICDATA_ERR_PARAM);
    EXPECT_EQ(source.GetTrackCount(nullptr), MUSICDATA_ERR_PARAM);
    EXPECT_EQ(source.GetTypeInfo(), nullptr);
}

// A disc and the audio tracks expected from it. Data tracks do not appear in expected, yet they
// still use up a number in the titles.
struct LayoutCase {
    const char* name;
    std::vector<FakeTrack> tracks;
    uint32_t leadOut;
    std::vector<Described> expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CddaLayoutTest : public CddaTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CddaLayoutTest, DataTracksAreLeftOutAndTheAudioSessionEndsBeforeAFollowingDataSession)
{
    // Replaces the three-track disc that the fixture inserted, which works because Init has not
    // run yet.
    drive.InsertDisc(GetParam().tracks, GetParam().leadOut);
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    EXPECT_EQ(DescribeAll(source), GetParam().expected);
}

namespace {

// Builds count tracks with track n at (n - 1) * spacing. dataTracks holds track numbers counted
// from 1, and only those tracks are moved by dataShift. Tracks(11, 20000, {11}, 11400) puts track
// 11 at 211400, so 11400 sectors lie between it and the nominal end of track 10 at 200000.
std::vector<FakeTrack> Tracks(uint32_t count, uint32_t spacing, std::vector<uint32_t> dataTracks, uint32_t dataShift = 0)
{
    std::vector<FakeTrack> tracks;
    for (uint32_t n = 1; n <= count; ++n) {
        const bool data = std::find(dataTracks.begin(), dataTracks.end(), n) != dataTracks.end();
        tracks.push_back({(n - 1) * spacing + (data ? dataShift : 0), data});
    }
    return tracks;
}

// The descriptions matching Tracks for an unbroken run of audio tracks, each ending one sector
// before the next multiple of spacing. Track 10 at spacing 20000 is 180000..199999.
std::vector<Described> Expected(uint32_t firstNumber, uint32_t lastNumber, uint32_t spacing)
{
    std::vector<Described> v;
    for (uint32_t n = firstNumber; n <= lastNumber; ++n) {
        // Two digits with a leading zero, 7 becoming "07". This holds up to 99, the highest track
        // number used here.
        const std::u16string digits{static_cast<char16_t>(u'0' + n / 10), static_cast<char16_t>(u'0' + n % 10)};
        v.push_back({static_cast<int32_t>((n - 1) * spacing), static_cast<int32_t>(n * spacing - 1), spacing,
                     u"CD Track " + digits});
    }
    return v;
}

}  // namespace

// The cases differ in when the 11400 sectors are taken off. Distance alone does not decide: in
// DataBetweenAudio the first track is 30000 sectors long, more than enough for a gap, but it keeps
// its full length because audio follows the data track.
INSTANTIATE_TEST_SUITE_P(
    Discs, CddaLayoutTest,
    ::testing::Values(
        // Audio 1..10 and a data session: track 10 ends 11400 sectors before
        // the data track (lead-out, lead-in and pregap of the second session).
        LayoutCase{"EnhancedCd", Tracks(11, 20000, {11}, 11400), 250000, Expected(1, 10, 20000)},
        // Data track 1, audio 2..10: titles keep their positions, the last
        // audio track runs to the lead-out.
        LayoutCase{"DataFirst", Tracks(10, 20000, {1}), 200000, Expected(2, 10, 20000)},
        LayoutCase{"DataOnly", Tracks(1, 0, {1}), 300000, {}},
        // Audio before a data track too close for a second session: one
        // session, the audio track keeps its whole length.
        LayoutCase{"DataRightAfterAudio", {{0}, {5000, true}}, 9000, {{0, 4999, 5000, u"CD Track 01"}}},
        // A data track between audio tracks is no second session either.
        LayoutCase{"DataBetweenAudio", {{0}, {30000, true}, {60000}}, 70000,
                   {{0, 29999, 30000, u"CD Track 01"}, {60000, 69999, 10000, u"CD Track 03"}}},
        // 99 tracks fill the whole 804-byte answer.
        LayoutCase{"NinetyNineTracks", Tracks(99, 300, {}), 99 * 300, Expected(1, 99, 300)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CddaTest, LastAudioTrackOfAnEnhancedCdReadsToItsEndAcrossNoGap)
{
    const uint32_t dataStart = 40000 + 11400;
    drive.InsertDisc({{0}, {20000}, {dataStart, true}}, 60000);
    // Makes 40000..51399 unreadable, so a track end that is too high shows up as a read error and
    // not just as a wrong number.
    drive.AddUnreadable(dataStart - 11400, dataStart);  // between the sessions
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);

    TrackInfo last;
    ASSERT_EQ(source.GetTrackInfo(1, &last), MUSICDATA_OK);
    EXPECT_EQ(last.nStart, 20000);
    EXPECT_EQ(last.nEnd, 39999);
    // Reads the last 101 sectors of the track, 39899..39999, right up to the edge of the gap.
    ASSERT_EQ(source.SetRange(static_cast<uint32_t>(last.nEnd) - 100, static_cast<uint32_t>(last.nEnd)), MUSICDATA_OK);
    const ReadRun run = ReadUntilNotOk(source);
    EXPECT_EQ(run.status, MUSICDATA_END_OF_DATA);
    EXPECT_EQ(run.sectors, Addresses(39899, 39999));

    // One sector further lies in the gap, which the drive cannot read.
    source.SetRange(39999, 40000);
    // Sector 39999 can be read, but it shares a request with 40000, so the whole block fails.
    EXPECT_EQ(ReadUntilNotOk(source).status, MUSICDATA_ERR_READ);
}

// Answers that are cut short, contradict themselves or whose addresses do not
// increase are refused: the drive is closed and no track is listed.
struct BrokenTocCase {
    const char* name;
    std::vector<uint8_t> answer;
};

void PrintTo(const BrokenTocCase& c, std::ostream* os)
{
    *os << c.name;
}

class CddaBrokenTocTest : public CddaTest, public ::testing::WithParamInterface<BrokenTocCase> {};

TEST_P(CddaBrokenTocTest, IsRefusedAsAnUnreadableDisc)
{
    // Only the READ TOC answer changes. The disc from the fixture stays in the drive, so the
    // refusal can only come from the table.
    drive.SetTocAnswer(GetParam().answer);
    EXPECT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_ERR_OPEN);
    EXPECT_FALSE(drive.IsOpen());
    ExpectNoTracks(source);
}

namespace {

// Changes the length field alone and leaves the bytes as they are, so the two disagree. The field
// does not count its own two bytes: a correct three-track answer has 36 bytes and says 34.
std::vector<uint8_t> WithLengthField(std::vector<uint8_t> answer, uint16_t length)
{
    platform::StoreBE16(answer.data(), length);
    return answer;
}

// Changes the first and last track numbers in the header without touching the descriptors.
std::vector<uint8_t> WithHeader(std::vector<uint8_t> answer, uint8_t first, uint8_t last)
{
    answer[2] = first;
    answer[3] = last;
    return answer;
}

std::vector<uint8_t> ThreeTrackToc()
{
    return MakeTocAnswer(kThreeTracks, kThreeTracksLeadOut);
}

}  // namespace

// Most cases break one rule of an otherwise good table. DescriptorsBeyondTheLength claims four
// tracks, which with the lead-out needs five descriptors where four exist. TrackZero and
// TrackHundred keep a count that matches the descriptors, so only the number itself is out of
// range. 0x80000000 is one more than an int32_t position can hold, and 1826092 sectors take
// 4294968384 bytes, 1088 more than 2^32.
INSTANTIATE_TEST_SUITE_P(
    Answers, CddaBrokenTocTest,
    ::testing::Values(
        BrokenTocCase{"LengthBeyondTheAnswer", WithLengthField(ThreeTrackToc(), 2 + 8 * 5)},
        BrokenTocCase{"DescriptorsBeyondTheLength", WithHeader(ThreeTrackToc(), 1, 4)},
        BrokenTocCase{"LengthCutsTheLeadOut", WithLengthField(ThreeTrackToc(), 2 + 8 * 3)},
        BrokenTocCase{"HeaderOnly", {0x00, 0x02, 0x01, 0x01}},
        BrokenTocCase{"ShorterThanAHeader", {0x00, 0x0A, 0x01}},
        BrokenTocCase{"Empty", {}},
        BrokenTocCase{"AddressGoesBack", MakeTocAnswer({{0}, {15000}, {14000}}, 31000)},
        BrokenTocCase{"AddressRepeats", MakeTocAnswer({{0}, {15000}, {15000}}, 31000)},
        BrokenTocCase{"LeadOutBeforeLastTrack", MakeTocAnswer({{0}, {15000}}, 10000)},
        BrokenTocCase{"LeadOutOnLastTrack", MakeTocAnswer({{0}, {15000}}, 15000)},
        BrokenTocCase{"AddressBeyondAPosition", MakeTocAnswer({{0}, {0x80000000u}}, 0x80001000u)},
        BrokenTocCase{"AudioTrackOf4GiB", MakeTocAnswer({{0}}, 1826092)},
        BrokenTocCase{"FirstAfterLast", WithHeader(ThreeTrackToc(), 3, 2)},
        BrokenTocCase{"TrackZero", WithHeader(ThreeTrackToc(), 0, 2)},
        BrokenTocCase{"TrackHundred", WithHeader(MakeTocAnswer(Tracks(99, 10, {}), 990), 2, 100)}),
    [](const auto& info) { return std::string(info.param.name); });

// A track of 1826091 sectors is the longest whose bytes a 32-bit size holds.
TEST_F(CddaTest, LongestTrackWhoseSizeFitsIsListed)
{
    drive.InsertDisc({{0}}, 1826091);
    ASSERT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_OK);
    TrackInfo info;
    ASSERT_EQ(source.GetTrackInfo(0, &info), MUSICDATA_OK);
    // The product is 4294966032, which is 1264 below 2^32, so one more sector of 2352 bytes would
    // not fit.
    EXPECT_EQ(info.nDataSize, 1826091u * 2352u);
}

TEST_F(CddaTest, DriveThatCannotBeOpenedOrHoldsNoDiscListsNothing)
{
    struct Case {
        const char* name;
        std::u16string path;
        bool failOpen;
        bool disc;
    };
    // Without a disc the open succeeds and READ TOC fails; in the other three cases the open
    // itself is refused. All must look the same to the caller.
    for (const Case& c : {Case{"no disc", u"/dev/sr0", false, false}, Case{"open refused", u"/dev/sr0", true, true},
                          Case{"other device", u"/dev/sr1", false, true}, Case{"empty path", u"", false, true}}) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<FakeCdDrive>("/dev/sr0");
        // Taken before the move, since owned is null afterwards. cd keeps the drive alive until
        // the end of the pass.
        FakeCdDrive& fake = *owned;
        if (c.disc)
            fake.InsertDisc(kThreeTracks, kThreeTracksLeadOut);
        fake.FailOpen(c.failOpen);
        CMusicDataCDDA cd(std::move(owned));
        EXPECT_EQ(cd.Init(c.path), MUSICDATA_ERR_OPEN);
        EXPECT_FALSE(fake.IsOpen());
        // The speed is set only for a disc whose table was accepted.
        EXPECT_TRUE(fake.CommandsWithOpcode(cdda::kOpSetCdSpeed).empty());
        ExpectNoTracks(cd);
    }
}

class CddaTocFaultTest : public CddaTest, public ::testing::WithParamInterface<CdFault> {};

TEST_P(CddaTocFaultTest, ReadTocThatDoesNotCompleteRefusesTheDisc)
{
    drive.FailCommand(cdda::kOpReadToc, GetParam());
    EXPECT_EQ(source.Init(u"/dev/sr0"), MUSICDATA_ERR_OPEN);
    EXPECT_FALSE(drive.IsOpen());
    ExpectNoTracks(source);
}

// With CheckCondition and TransportError the complete table is in the buffer, so only the status
// gives the failure away. ShortTransfer reports 18 of the 36 bytes.
INSTANTIATE_TEST_SUITE_P(Faults, CddaTocFaultTest,
                         ::testing::Values(CdFault::IoctlFailure, CdFault::CheckCondition, CdFault::TransportError,
                                           CdFault::ShortTransfer),
                         [](const auto& info) { return FaultName(info.param); });
