#include <sys/resource.h>

#include <filesystem>
#include <random>

#include "tests/core/mp3/Mp3Fixture.h"

using namespace mp3test;

// Damaged files never crash the source or make it read outside its data:
// whatever opens reads to its end from any start, in blocks of at most one
// second. Run under the sanitizer build, any stray read shows.
TEST_F(Mp3Test, DamagedFilesOpenSafelyOrAreRefused)
{
    const GaplessSetting gapless(true);
    const Bytes tag = Id3v2Tag({TextFrame("TIT2", 1, {0xFF, 0xFE, 'T', 0}), TextFrame("TPE1", 0, Text("Artist"))}, 8);
    const Bytes xing = XingFrame({}, 40, 40 * 417, "Info");
    const Bytes frames = SilentFrames({}, 40, 3);
    const Bytes base = tag + xing + frames + Id3v1Tag("Title", "Artist");
    const size_t headerBytes = tag.size() + 64;
    std::mt19937 random(20240612);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = base;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < changes; ++k) {
            const size_t at = (random() % 4 != 0) ? random() % headerBytes : random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random());
        }
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());

        CMusicDataMP3 source;
        const int32_t status = Open(source, bytes);
        if (status != MUSICDATA_OK) {
            EXPECT_EQ(status, MUSICDATA_ERR_BROKEN) << "round " << round;
            continue;
        }
        ++opened;
        const TrackInfo info = InfoOf(source);
        ASSERT_LE(source.MpegDataSize(), bytes.size());
        const uint32_t second = info.wfx.nAvgBytesPerSec;
        ASSERT_GT(second, 0u);
        for (const uint32_t start : {0u, static_cast<uint32_t>(random() % 100)}) {
            if (source.SetRange(start, 100000) != MUSICDATA_OK)
                continue;
            const Drained d = Drain(source);
            ASSERT_EQ(d.status, MUSICDATA_END_OF_DATA) << "round " << round;
            for (const uint32_t size : d.sizes)
                ASSERT_LE(size, second) << "round " << round;
            // No more than the data's frames could make, each at most 1152 samples.
            ASSERT_LE(d.bytes.size(), (source.MpegDataSize() / 21 + 1) * 1152 * 4) << "round " << round;
        }
    }
    EXPECT_GT(opened, 100);
}

namespace {

// The most memory the process has held at once, in KiB.
long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// A file just under the size limit, sparse so that it costs no disk, is
// judged by its head: one that is no MP3 is refused and one that is opens
// and plays, and neither is read into memory.
TEST_F(Mp3Test, LargeFilesAreJudgedByTheirHeadWithoutBeingRead)
{
    const GaplessSetting gapless(false);
    constexpr uint64_t kSize = 0xFFFFFFFEull;
    struct Case {
        const char* what;
        Bytes head;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"nothing but zero bytes", Bytes(16, 0), MUSICDATA_ERR_BROKEN},
        {"an ID3v2 tag before zero bytes", Id3v2Tag({TextFrame("TIT2", 0, Text("Big"))}, 64), MUSICDATA_ERR_BROKEN},
        {"frames before zero bytes", SilentFrames({}, 100), MUSICDATA_OK},
    };
    const long before = PeakMemoryKiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = Write(c.head, "large.mp3");
        std::filesystem::resize_file(std::filesystem::path(path), kSize);
        CMusicDataMP3 source;
        ASSERT_EQ(source.Init(path), c.status);
        if (c.status != MUSICDATA_OK)
            continue;
        EXPECT_EQ(source.MpegDataSize(), kSize);
        ASSERT_EQ(source.SetRange(0, 75), MUSICDATA_OK);
        uint8_t* block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(source.Read(&block, &size), MUSICDATA_OK);
        EXPECT_EQ(size, 176400u);
        source.FreeBuffer(block);
    }
    EXPECT_LT(PeakMemoryKiB() - before, 256 * 1024) << "a large file was read into memory";
}

// A file cut short while the source has it open plays what is left of it
// and ends; reading past its new end never faults.
TEST_F(Mp3Test, AFileCutShortWhileOpenPlaysWhatIsLeft)
{
    const GaplessSetting gapless(false);
    const FrameLayout layout;
    const Bytes frames = SilentFrames(layout, 400);
    const uint64_t wholePcm = 400ull * 1152 * 4;
    struct Case {
        const char* what;
        uint64_t cutTo;
        bool whilePlaying;  // after the first block, else before the range is set
        uint32_t start;
    };
    const std::vector<Case> cases = {
        {"to nothing, before the range", 0, false, 0},
        {"to nothing, before a seek", 0, false, 300},
        {"inside a frame, before a seek past the cut", 100ull * FrameBytes(layout) + 10, false, 600},
        {"to nothing, while playing", 0, true, 0},
        {"inside a frame, while playing", 100ull * FrameBytes(layout) + 10, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMusicDataMP3 source;
        const std::u16string path = Write(frames);
        ASSERT_EQ(source.Init(path), MUSICDATA_OK);
        uint64_t played = 0;
        if (c.whilePlaying) {
            ASSERT_EQ(source.SetRange(c.start, 100000), MUSICDATA_OK);
            uint8_t* block = nullptr;
            uint32_t size = 0;
            ASSERT_EQ(source.Read(&block, &size), MUSICDATA_OK);
            played = size;
            source.FreeBuffer(block);
        }
        std::filesystem::resize_file(std::filesystem::path(path), c.cutTo);
        if (!c.whilePlaying) {
            ASSERT_EQ(source.SetRange(c.start, 100000), MUSICDATA_OK);
        }
        const Drained d = Drain(source);
        EXPECT_EQ(d.status, MUSICDATA_END_OF_DATA);
        if (!c.whilePlaying) {
            EXPECT_TRUE(d.bytes.empty());
        }
        EXPECT_LT(played + d.bytes.size(), wholePcm);
    }
}
