#include <filesystem>
#include <fstream>
#include <limits>

#include "tests/core/wave/WaveFixture.h"

using namespace wavetest;

namespace {

using Sizes = std::vector<uint32_t>;

Sizes Repeat(uint32_t size, size_t times, Sizes tail = {})
{
    Sizes sizes(times, size);
    sizes.insert(sizes.end(), tail.begin(), tail.end());
    return sizes;
}

}  // namespace

// Every byte of the data chunk once, in order, in blocks of one second; the
// last block ends exactly where the data chunk ends.
TEST_F(WaveTest, WholeRangeDeliversTheDataChunkInOneSecondBlocks)
{
    const Chunk after = List("INFO", {{"ICMT", Text("after the data"), {}}});
    struct Case {
        const char* name;
        Format format;
        uint32_t dataBytes;
        std::vector<Chunk> trailing;
        Sizes sizes;
    };
    const Case cases[] = {
        {"exactly three seconds", {}, 529200, {}, Repeat(176400, 3)},
        {"1,000,000 bytes and a list after them", {}, 1000000, {after}, Repeat(176400, 5, {118000})},
        {"odd size, pad byte and a chunk after", Pcm(1, 8000, 8), 8001, {after}, {8000, 1}},
        {"less than a second", {}, 1000, {}, {1000}},
        {"no data", {}, 0, {after}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> chunks{Fmt(c.format), Data(c.dataBytes)};
        chunks.insert(chunks.end(), c.trailing.begin(), c.trailing.end());
        CMusicDataWave source;
        ASSERT_EQ(Open(source, Riff(chunks)), MUSICDATA_OK);
        const TrackInfo info = InfoOf(source);
        ASSERT_EQ(source.SetRange(static_cast<uint32_t>(info.nStart), static_cast<uint32_t>(info.nEnd)),
                  MUSICDATA_OK);
        const Drained d = Drain(source);
        EXPECT_EQ(d.status, MUSICDATA_END_OF_DATA);
        EXPECT_EQ(d.sizes, c.sizes);
        EXPECT_EQ(d.bytes, Pattern(c.dataBytes));
        // And it stays at the end.
        EXPECT_EQ(Drain(source).status, MUSICDATA_END_OF_DATA);
    }
}

// A range ends after the whole 1/75 s of its last position, so that cue
// tracks meet without a frame twice or missing; one that reaches the file's
// last position runs to the end of the data.
TEST_F(WaveTest, RangesEndAfterTheirLastPosition)
{
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    const Format cd;                  // 2352 bytes per 1/75 s
    const Format slow = Pcm(1, 1000, 8);  // 13.33 bytes per 1/75 s
    const Format hires = Pcm(2, 192000, 32);
    struct Case {
        const char* name;
        Format format;
        uint32_t dataBytes;
        uint32_t start;
        uint32_t end;
        uint64_t firstByte;
        Sizes sizes;
    };
    const Case cases[] = {
        {"0 to 100", cd, 529200, 0, 100, 0, {176400, 61152}},
        {"one second from 75", cd, 529200, 75, 149, 176400, {176400}},
        {"from 150 to the end", cd, 529200, 150, 226, 352800, {176400}},
        {"100 to 100 reads 1/75 s", cd, 529200, 100, 100, 235200, {2352}},
        {"150 to 100 reads the end's 1/75 s", cd, 529200, 150, 100, 235200, {2352}},
        {"0 to 0 reads the first 1/75 s", cd, 529200, 0, 0, 0, {2352}},
        {"50 to 0 reads the first 1/75 s", cd, 529200, 50, 0, 0, {2352}},
        {"start past the data", cd, 529200, 300, 400, 0, {}},
        {"start past the data by 2^32 bytes", hires, 3072000, 209716, 209800, 0, {}},
        {"the largest start", hires, 3072000, kMax - 1, kMax, 0, {}},
        // 152/75 s of 1000 bytes a second: 2026 bytes, not whole 1/75 s of
        // 13 bytes each.
        {"a rate that is no multiple of 75", slow, 5000, 0, 151, 0, {1000, 1000, 26}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMusicDataWave source;
        ASSERT_EQ(Open(source, Riff({Fmt(c.format), Data(c.dataBytes)})), MUSICDATA_OK);
        ASSERT_EQ(source.SetRange(c.start, c.end), MUSICDATA_OK);
        const Drained d = Drain(source);
        EXPECT_EQ(d.status, MUSICDATA_END_OF_DATA);
        EXPECT_EQ(d.sizes, c.sizes);
        uint64_t total = 0;
        for (const uint32_t s : d.sizes)
            total += s;
        EXPECT_EQ(d.bytes, Pattern(total, c.firstByte));
    }
}

// A start in 1/75 s lands on the frame its time falls in, worked out in
// 64 bits from the exact average rate: cue-sheet starts and seeks far into a
// file do not drift where the bytes per 1/75 s are not whole.
TEST_F(WaveTest, StartsLandOnTheFrameOfTheirTime)
{
    struct Case {
        const char* name;
        Format format;
        uint32_t start;
        uint64_t offset;
    };
    const Case cases[] = {
        {"44.1 kHz 16-bit stereo", {}, 4501, 10586352},
        {"8 kHz 16-bit stereo", Pcm(2, 8000, 16), 4501, 1920424},
        {"8 kHz 24-bit mono, rounded down to a frame", Pcm(1, 8000, 24), 4501, 1440318},
        {"11.025 kHz 24-bit stereo", Pcm(2, 11025, 24), 4501, 3969882},
        {"192 kHz 32-bit stereo", Pcm(2, 192000, 32), 4501, 92180480},
        {"one 1/75 s at 22.05 kHz 8-bit mono", Pcm(1, 22050, 8), 1, 294},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sparse data chunk; only the bytes around the start carry the
        // pattern.
        const uint32_t avg = c.format.Avg();
        const uint16_t align = c.format.Align();
        const uint64_t dataBytes = c.offset + 2ull * avg;
        constexpr uint64_t kDataOffset = 12 + 26 + 8;
        const auto path = m_dir / "sparse.wav";
        Write(Riff({Fmt(c.format), {"data", {}, static_cast<uint32_t>(dataBytes)}},
                   static_cast<uint32_t>(kDataOffset - 8 + dataBytes)),
              "sparse.wav");
        std::filesystem::resize_file(path, kDataOffset + dataBytes);
        {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            const Bytes window = Pattern(avg + 2ull * align, c.offset - align);
            file.seekp(static_cast<std::streamoff>(kDataOffset + c.offset - align));
            file.write(reinterpret_cast<const char*>(window.data()), static_cast<std::streamsize>(window.size()));
            ASSERT_TRUE(file.good());
        }

        CMusicDataWave source;
        ASSERT_EQ(source.Init(path.u16string()), MUSICDATA_OK);
        source.SetRange(c.start, c.start + 150);
        uint8_t* block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(source.Read(&block, &size), MUSICDATA_OK);
        EXPECT_EQ(size, avg);
        EXPECT_EQ(Bytes(block, block + size), Pattern(avg, c.offset));
        source.FreeBuffer(block);
    }
}

TEST_F(WaveTest, ANewRangeRestartsInTheSameFile)
{
    CMusicDataWave source;
    ASSERT_EQ(Open(source, Riff({Fmt({}), Data(529200)})), MUSICDATA_OK);
    source.SetRange(0, 226);
    EXPECT_EQ(Drain(source).bytes, Pattern(529200));
    source.SetRange(75, 149);
    const Drained again = Drain(source);
    EXPECT_EQ(again.sizes, (Sizes{176400}));
    EXPECT_EQ(again.bytes, Pattern(176400, 176400));
}

TEST_F(WaveTest, ReadAllHandsOutTheRestOfTheRangeAsOneBlock)
{
    CMusicDataWave source;
    ASSERT_EQ(Open(source, Riff({Fmt({}), Data(529204), List("INFO", {{"ICMT", Text("x"), {}}})})), MUSICDATA_OK);
    struct Case {
        uint32_t start;
        uint32_t end;
        uint64_t from;
        uint64_t to;
    };
    for (const Case& c : {Case{0, 226, 0, 529204}, Case{150, 226, 352800, 529204}, Case{75, 149, 176400, 352800}}) {
        SCOPED_TRACE(c.start);
        source.SetRange(c.start, c.end);
        uint8_t* block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(source.ReadAll(&block, &size), MUSICDATA_OK);
        EXPECT_EQ(Bytes(block, block + size), Pattern(c.to - c.from, c.from));
        source.FreeBuffer(block);
        EXPECT_EQ(source.ReadAll(&block, &size), MUSICDATA_END_OF_DATA);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0u);
    }
    source.SetRange(300, 400);  // past the data
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(source.ReadAll(&block, &size), MUSICDATA_END_OF_DATA);
}
