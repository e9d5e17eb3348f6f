#include <algorithm>

#include "core/mp3/SilenceTrim.h"
#include "platform/bytes/ByteOrder.h"
#include "tests/core/mp3/Mp3Fixture.h"

using namespace mp3test;

namespace {

constexpr uint32_t kStereoFrameBytes = 1152 * 4;  // PCM of one MPEG-1 Layer III frame

// A Layer I frame (MPEG-1, 32 kbit/s, 44.1 kHz, stereo) of silence: 8 slots
// of 4 bytes, 9 when padded.
Bytes SilentLayer1Frame(bool padded)
{
    Bytes frame = {0xFF, 0xFF, static_cast<uint8_t>(0x10 | (padded ? 2 : 0)), 0x00};
    frame.resize(padded ? 36 : 32, 0);
    return frame;
}

bool SilentUnitAt(const Bytes& pcm, size_t offset)
{
    auto sample = [&](size_t at) { return static_cast<int16_t>(platform::LoadLE16(pcm.data() + at)); };
    return std::abs(sample(offset)) < mp3::kSilenceLevel && std::abs(sample(offset + 2)) < mp3::kSilenceLevel;
}

// Where needle lies in hay, or npos.
size_t Find(const Bytes& hay, const Bytes& needle)
{
    const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

}  // namespace

// The range is counted in PCM bytes, 2352 per 1/75 s at 44.1 kHz stereo, and
// honoured per block of one second: the last block may run past its end.
TEST_F(Mp3Test, RangesDeliverOneSecondBlocksUpToTheEndOfTheirLastPosition)
{
    const GaplessSetting gapless(false);
    CMusicDataMP3 source;
    ASSERT_EQ(Open(source, SilentFrames({}, 100, 3)), MUSICDATA_OK);  // 460,800 bytes of PCM
    const TrackInfo info = InfoOf(source);
    ASSERT_EQ(info.nLength, 195u);

    struct Case {
        uint32_t start;
        uint32_t end;
        std::vector<uint32_t> sizes;
    };
    const std::vector<Case> cases = {
        {0, 195, {176400, 176400, 108000}},
        // A range ends after the whole 1/75 s of its last position.
        {0, 75, {176400, 2352}},
        {0, 76, {176400, 4704}},
        {0, 1000000, {176400, 176400, 108000}},
        // More than 4 GiB of PCM: in 32 bits the range would wrap to 1088 bytes.
        {0, 1826092, {176400, 176400, 108000}},
        // 1 s in: 38 frames are skipped and 324 samples of the 39th, to
        // sample 44100; the rest of 62 frames is left.
        {75, 1000, {176400, 62 * kStereoFrameBytes - 324 * 4 - 176400}},
        // A range of one position reads its 1/75 s, also the first one.
        {100, 100, {2352}},
        {0, 0, {2352}},
        // A start past the last frame leaves nothing.
        {5000, 6000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end);
        ASSERT_EQ(source.SetRange(c.start, c.end), MUSICDATA_OK);
        const Drained d = Drain(source);
        EXPECT_EQ(d.status, MUSICDATA_END_OF_DATA);
        EXPECT_EQ(d.sizes, c.sizes);
        EXPECT_TRUE(std::all_of(d.bytes.begin(), d.bytes.end(), [](uint8_t b) { return b == 0; }));
    }
}

// Seeking walks whole frames: start / 75 s x rate / samples per frame of
// them, and drops the samples of the next frame before the start's time.
TEST_F(Mp3Test, SeekingSkipsWholeFramesByWalkingTheirHeaders)
{
    const GaplessSetting gapless(false);
    struct Case {
        const char* what;
        Bytes file;
        uint32_t start;
        uint64_t skipped;
        uint64_t frames;
        uint32_t pcmPerFrame;
        uint32_t rate;
    };
    Bytes layer1;
    for (int i = 1; i <= 400; ++i)
        Append(layer1, SilentLayer1Frame(i % 3 == 0));
    const FrameLayout mpeg2{2, 64, 22050, 0, 1, 0};
    const std::vector<Case> cases = {
        {"100 s of MPEG-1 at 44.1 kHz", SilentFrames({}, 3900, 3), 7500, 3828, 3900, kStereoFrameBytes, 44100},
        {"100 s of MPEG-2 at 22.05 kHz", SilentFrames(mpeg2, 3900, 3), 7500, 3828, 3900, 576 * 4, 22050},
        // Layer I lengths count 4-byte slots; padding adds one slot.
        {"1 s of Layer I", layer1, 75, 114, 400, 384 * 4, 44100},
        {"a Xing frame is a frame of the walk", XingFrame({}, 50, {}) + SilentFrames({}, 60, 2), 40, 20, 61,
         kStereoFrameBytes, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMusicDataMP3 source;
        ASSERT_EQ(Open(source, c.file), MUSICDATA_OK);
        ASSERT_EQ(source.SetRange(c.start, c.start + 1000000), MUSICDATA_OK);
        const Drained d = Drain(source);
        EXPECT_EQ(d.status, MUSICDATA_END_OF_DATA);
        const uint64_t within = uint64_t{c.start} * c.rate / 75 - c.skipped * (c.pcmPerFrame / 4);
        EXPECT_EQ(d.bytes.size(), (c.frames - std::min(c.skipped, c.frames)) * c.pcmPerFrame - within * 4);
    }
}

TEST_F(Mp3Test, ASkipThroughAFrameCutShortFailsTheRange)
{
    Bytes file = SilentFrames({}, 10);
    file.resize(file.size() - 100);  // the last frame lacks its end
    CMusicDataMP3 source;
    ASSERT_EQ(Open(source, file), MUSICDATA_OK);
    EXPECT_EQ(source.SetRange(0, 100), MUSICDATA_OK);
    // 9 frames skipped, the walk stands inside the data; 10 land past its end.
    EXPECT_EQ(source.SetRange(9 * 1152 * 75 / 44100 + 1, 1000), MUSICDATA_OK);
    EXPECT_EQ(source.SetRange(10 * 1152 * 75 / 44100 + 1, 1000), MUSICDATA_ERR_OPEN);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(source.Read(&block, &size), MUSICDATA_END_OF_DATA);
    EXPECT_EQ(block, nullptr);
}

// Every sample the decoder makes of the file arrives once and in order, in
// blocks of one second and from any seek point: a seek decodes a pre-roll
// of the frames before it, so that even the first frames after it are the
// samples a straight decode gives (at low bit rates the bit reservoir
// reaches back over many frames).
TEST_F(Mp3Test, ALameToneArrivesSampleForSampleAcrossBlocksAndSeeks)
{
    const GaplessSetting gapless(false);
    struct Case {
        const char* options;
        uint32_t rate;
        uint16_t channels;
        uint32_t samplesPerFrame;
    };
    const std::vector<Case> cases = {
        {"-b 128", 44100, 2, 1152},
        {"-V 2", 44100, 2, 1152},
        {"-b 32", 16000, 2, 576},
        {"-b 8", 8000, 1, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.options << " at " << c.rate);
        const Tone tone = MakeTone(m_dir, "tone", c.options, c.rate, c.channels, 2.5);
        const uint32_t second = c.rate * 2 * c.channels;
        const uint64_t framePcm = uint64_t{c.samplesPerFrame} * 2 * c.channels;
        const Bytes reference = ReferenceDecode(testsupport::ReadFileBytes(tone.mp3), c.rate, c.channels);
        ASSERT_EQ(reference.size() % framePcm, 0u);
        ASSERT_GT(reference.size(), tone.samples * 2 * c.channels);

        CMusicDataMP3 source;
        ASSERT_EQ(source.Init(tone.mp3.u16string()), MUSICDATA_OK);
        const uint32_t end = static_cast<uint32_t>(InfoOf(source).nEnd) + 75;
        ASSERT_EQ(source.SetRange(0, end), MUSICDATA_OK);
        const Drained whole = Drain(source);
        EXPECT_EQ(whole.status, MUSICDATA_END_OF_DATA);
        EXPECT_TRUE(whole.bytes == reference);
        for (size_t i = 0; i + 1 < whole.sizes.size(); ++i)
            EXPECT_EQ(whole.sizes[i], second);

        for (const uint32_t start : {1u, 40u, 75u, 101u}) {
            SCOPED_TRACE(start);
            // Whole frames walked, then the samples before the start's time.
            const uint64_t from = uint64_t{start} * c.rate / 75 * 2 * c.channels;
            ASSERT_EQ(source.SetRange(start, end), MUSICDATA_OK);
            const Drained d = Drain(source);
            ASSERT_EQ(d.bytes.size(), reference.size() - from);
            EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), reference.begin() + static_cast<ptrdiff_t>(from)));
        }
    }
}

// The silence level: decoding a lame tone adds the silent Info frame, the
// encoder delay and the padding. With gapless on they go, and what is left is
// the tone within a frame of the length sox made, unchanged inside.
TEST_F(Mp3Test, GaplessTrimLeavesTheToneWithinAFrameOfItsLength)
{
    struct Case {
        const char* options;
        uint16_t channels;
    };
    for (const auto& c : std::vector<Case>{{"-b 128", 2}, {"-V 2", 2}, {"-b 320", 2}, {"-b 128", 1}}) {
        SCOPED_TRACE(::testing::Message() << c.options << " channels " << c.channels);
        const Tone tone = MakeTone(m_dir, "tone", c.options, 44100, c.channels);
        const uint32_t frameBytes = 2u * c.channels;
        CMusicDataMP3 source;
        ASSERT_EQ(source.Init(tone.mp3.u16string()), MUSICDATA_OK);
        const uint32_t end = static_cast<uint32_t>(InfoOf(source).nEnd) + 75;

        Drained plain;
        {
            const GaplessSetting gapless(false);
            ASSERT_EQ(source.SetRange(0, end), MUSICDATA_OK);
            plain = Drain(source);
        }
        const GaplessSetting gapless(true);
        ASSERT_EQ(source.SetRange(0, end), MUSICDATA_OK);
        const Drained trimmed = Drain(source);
        ASSERT_EQ(trimmed.status, MUSICDATA_END_OF_DATA);

        const int64_t untrimmedFrames = static_cast<int64_t>(plain.bytes.size() / frameBytes);
        const int64_t trimmedFrames = static_cast<int64_t>(trimmed.bytes.size() / frameBytes);
        const int64_t toneFrames = static_cast<int64_t>(tone.samples);
        EXPECT_GT(untrimmedFrames - toneFrames, 1152 * 2);  // Info frame, delay and padding
        EXPECT_LE(std::abs(trimmedFrames - toneFrames), 1152);

        // Only the edges went, in whole 4-byte units, down to a unit that is heard.
        const size_t at = Find(plain.bytes, trimmed.bytes);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(at % 4, 0u);
        EXPECT_GE(at, 1152u * frameBytes);  // at least the Info frame
        EXPECT_FALSE(SilentUnitAt(trimmed.bytes, 0));
        EXPECT_FALSE(SilentUnitAt(trimmed.bytes, trimmed.bytes.size() - 4));
        for (size_t i = 0; i < at; i += 4)
            ASSERT_TRUE(SilentUnitAt(plain.bytes, i)) << i;
        for (size_t i = at + trimmed.bytes.size(); i < plain.bytes.size(); i += 4)
            ASSERT_TRUE(SilentUnitAt(plain.bytes, i)) << i;
    }
}

// The setting is read at every block, and the leading trim applies to the
// first block of each range.
TEST_F(Mp3Test, GaplessSettingCountsPerBlockAndPerRange)
{
    const Tone tone = MakeTone(m_dir, "tone", "-b 128", 44100, 2, 2.5);
    CMusicDataMP3 source;
    ASSERT_EQ(source.Init(tone.mp3.u16string()), MUSICDATA_OK);
    const uint32_t end = static_cast<uint32_t>(InfoOf(source).nEnd) + 75;
    Bytes plain;
    {
        const GaplessSetting off(false);
        ASSERT_EQ(source.SetRange(0, end), MUSICDATA_OK);
        plain = Drain(source).bytes;
    }

    // Off for the first block, on for the rest: only the end is trimmed.
    ASSERT_EQ(source.SetRange(0, end), MUSICDATA_OK);
    Drained d;
    {
        const GaplessSetting off(false);
        d = Drain(source, 0);
        ASSERT_EQ(d.status, MUSICDATA_OK);
    }
    {
        const GaplessSetting on(true);
        const Drained rest = Drain(source);
        Append(d.bytes, rest.bytes);
    }
    ASSERT_LT(d.bytes.size(), plain.size());
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), plain.begin()));

    // A new range trims its first block again.
    const GaplessSetting on(true);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(source.SetRange(0, end), MUSICDATA_OK);
        const Drained again = Drain(source, 0);
        ASSERT_FALSE(again.bytes.empty());
        EXPECT_FALSE(SilentUnitAt(again.bytes, 0));
    }
}

// ReadAll hands out one block with both edges trimmed; Read trims the end
// only of the file's last block.
TEST_F(Mp3Test, ReadAllTrimsBothEdgesOfItsBlock)
{
    // 1 s of tone, then 1.5 s of silence: the second second ends silent.
    const std::string wav = (m_dir / "gap.wav").string();
    const std::string mp3 = (m_dir / "gap.mp3").string();
    const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1 sine 440 vol 0.5 pad 0 1.5 && " +
                                "lame --quiet -b 128 '" + wav + "' '" + mp3 + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const GaplessSetting gapless(true);
    CMusicDataMP3 source;
    ASSERT_EQ(source.Init(std::filesystem::path(mp3).u16string()), MUSICDATA_OK);

    // From 1 s on: the block starts inside the tone and ends in silence,
    // which Read keeps (more follows) and ReadAll trims.
    ASSERT_EQ(source.SetRange(75, 1000), MUSICDATA_OK);
    const Drained read = Drain(source, 0);
    ASSERT_EQ(read.sizes.size(), 1u);
    EXPECT_TRUE(SilentUnitAt(read.bytes, read.bytes.size() - 4));

    ASSERT_EQ(source.SetRange(75, 1000), MUSICDATA_OK);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(source.ReadAll(&block, &size), MUSICDATA_OK);
    ASSERT_NE(block, nullptr);
    const Bytes all(block, block + size);
    EXPECT_NE(source.FreeBuffer(block), 0);
    EXPECT_LT(all.size(), read.bytes.size() / 4);
    EXPECT_FALSE(SilentUnitAt(all, 0));
    EXPECT_FALSE(SilentUnitAt(all, all.size() - 4));
    EXPECT_NE(Find(read.bytes, all), std::string::npos);
}

// Blocks belong to the caller: nothing the source does later frees them.
TEST_F(Mp3Test, BlocksHandedOutOutliveRangesInitsAndTheSource)
{
    const GaplessSetting gapless(true);  // leading trims copy blocks
    const Tone tone = MakeTone(m_dir, "tone", "-b 128");
    std::vector<uint8_t*> held;
    std::vector<Bytes> contents;
    {
        CMusicDataMP3 source;
        ASSERT_EQ(source.Init(tone.mp3.u16string()), MUSICDATA_OK);
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(source.SetRange(0, 1000), MUSICDATA_OK);
            for (;;) {
                uint8_t* block = nullptr;
                uint32_t size = 0;
                const int32_t status = source.Read(&block, &size);
                if (block != nullptr) {
                    held.push_back(block);
                    contents.emplace_back(block, block + size);
                }
                if (status != MUSICDATA_OK)
                    break;
            }
        }
        ASSERT_EQ(source.Init(tone.mp3.u16string()), MUSICDATA_OK);
        ASSERT_GE(held.size(), 6u);
    }
    CMusicDataMP3 other;
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(std::equal(contents[i].begin(), contents[i].end(), held[i]));
        EXPECT_NE(other.FreeBuffer(held[i]), 0);
    }
}
