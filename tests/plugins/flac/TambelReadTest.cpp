// Decoding: whole files in the player's order, blocks from any start,
// streams whose frames do not match their STREAMINFO, damaged streams, and
// files replaced while they are open.
#include <FLAC++/metadata.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/plugins/flac/PlayerCalls.h"
#include "tests/plugins/flac/TambelTestBase.h"

namespace flactest {
namespace {

using TambelReadTest = TambelTestBase;

uint32_t BlockAlign(const FlacParams& params)
{
    return params.channels * (params.bitsPerSample / 8);
}

// One ReadData from a start frame: its status, the byte count it handed out
// and, on success, a copy of the block.
struct Block {
    int32_t status = 0;
    int32_t size = -1;
    std::vector<uint8_t> bytes;
};

Block ReadBlock(CPlayerPluginIF& plugin, int32_t first, int32_t last)
{
    Block result;
    plugin.SetReadRange(first, last);
    void* block = nullptr;
    result.status = plugin.ReadData(&block, &result.size);
    if (result.status == PPI_OK && block != nullptr && result.size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(block);
        result.bytes.assign(bytes, bytes + result.size);
    }
    return result;
}

struct FormatCase {
    const char* name;
    FlacParams params;
};

// The PCM is the stretch of expected that starts at byte from.
bool IsPrefixAt(const std::vector<uint8_t>& pcm, const std::vector<uint8_t>& expected, size_t from)
{
    return from <= expected.size() && pcm.size() <= expected.size() - from &&
           std::equal(pcm.begin(), pcm.end(), expected.begin() + static_cast<std::ptrdiff_t>(from));
}

std::vector<uint8_t> Tail(const std::vector<uint8_t>& bytes, size_t from)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()};
}

FlacParams Params(uint32_t channels, uint32_t bits, uint32_t blockSize)
{
    FlacParams params;
    params.channels = channels;
    params.bitsPerSample = bits;
    params.blockSize = blockSize;
    params.sampleRate = 8000;
    params.frames = 20000;  // 2.5 seconds: more than one block of about two seconds
    return params;
}

TEST_F(TambelReadTest, ReadsWholeFilesBitForBitInThePlayersOrder)
{
    const FormatCase cases[] = {
        {"16-bit stereo", Params(2, 16, 1024)},
        {"24-bit stereo", Params(2, 24, 1152)},
        {"32-bit stereo", Params(2, 32, 512)},
        {"8-bit stereo", Params(2, 8, 1024)},
        {"16-bit mono", Params(1, 16, 2048)},
        {"24-bit six channels", Params(6, 24, 576)},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto plugin = Make();
        // A name that is not ASCII reaches the file system as UTF-8.
        const OpenResult open = PlayerOpen(*plugin, Flac(std::string("Str\xC3\xB6m \xE2\x99\xAA ") + c.name + ".flac", c.params));
        ASSERT_EQ(open.status, PPI_OK);
        EXPECT_EQ(open.tagsStatus, PPI_OK);
        EXPECT_EQ(open.title, "");
        EXPECT_EQ(open.titleEncoding, TAG_ENCODING_UTF8);
        EXPECT_EQ(open.format.nChannels, c.params.channels);
        EXPECT_EQ(open.format.wBitsPerSample, c.params.bitsPerSample);
        EXPECT_EQ(open.format.nBlockAlign, BlockAlign(c.params));
        ASSERT_EQ(open.totalSamples, static_cast<int32_t>(c.params.frames));
        EXPECT_EQ(open.totalBytes, static_cast<int32_t>(c.params.frames * BlockAlign(c.params)));

        const ReadResult read = PlayerReadAll(*plugin, 0, open.totalSamples, BlockAlign(c.params));
        EXPECT_EQ(read.status, PPI_OK);
        EXPECT_EQ(read.freeStatus, PPI_OK);
        EXPECT_GE(read.frames.size(), 2u);
        EXPECT_TRUE(read.pcm == ExpectedPcm(c.params, 0, c.params.frames)) << "decoded PCM differs";
    }
}

class TambelBlockTest : public TambelReadTest {
protected:
    // 44100 Hz stereo 16-bit in blocks of 4096: a buffer of 2 x 11 + 1 blocks.
    static FlacParams CdParams()
    {
        FlacParams params;
        params.sampleRate = 44100;
        params.blockSize = 4096;
        params.frames = 100000;
        return params;
    }
    static constexpr int32_t kBudgetFrames = 23 * 4096;
};

TEST_F(TambelBlockTest, BlockFromTheStartHoldsTwoSecondsInWholeFrames)
{
    const FlacParams params = CdParams();
    auto plugin = Make();
    ASSERT_EQ(PlayerOpen(*plugin, Flac("cd.flac", params)).status, PPI_OK);

    // The range's end does not limit the block.
    const Block block = ReadBlock(*plugin, 0, 10239);
    ASSERT_EQ(block.status, PPI_OK);
    EXPECT_EQ(block.bytes.size(), static_cast<size_t>(kBudgetFrames) * 4);
    EXPECT_TRUE(block.bytes == ExpectedPcm(params, 0, kBudgetFrames));

    EXPECT_EQ(plugin->FreeData(), PPI_OK);
    EXPECT_EQ(plugin->FreeData(), PPI_ERR_STATE);
}

TEST_F(TambelBlockTest, BlockStartsAtAnyFrame)
{
    const FlacParams params = CdParams();
    auto plugin = Make();
    ASSERT_EQ(PlayerOpen(*plugin, Flac("cd.flac", params)).status, PPI_OK);

    for (int32_t first : {1, 4095, 4096, 50001, 99999}) {
        SCOPED_TRACE(first);
        const Block block = ReadBlock(*plugin, first, first);
        ASSERT_EQ(block.status, PPI_OK);
        const auto frames = static_cast<int32_t>(block.bytes.size() / 4);
        EXPECT_GT(frames, 0);
        EXPECT_LE(frames, kBudgetFrames);
        EXPECT_LE(first + frames, static_cast<int32_t>(params.frames));
        EXPECT_TRUE(block.bytes == ExpectedPcm(params, first, frames)) << "decoded PCM differs";
    }
    EXPECT_EQ(ReadBlock(*plugin, 99999, 99999).bytes.size(), 4u);

    // A start at or past the end cannot be sought; a negative start is a bad
    // argument.
    EXPECT_EQ(ReadBlock(*plugin, 100000, 100000).status, PPI_ERR_FILE);
    EXPECT_EQ(ReadBlock(*plugin, -1, 10).status, PPI_ERR_PARAM);
    EXPECT_EQ(ReadBlock(*plugin, INT32_MIN, 10).status, PPI_ERR_PARAM);
}

TEST_F(TambelBlockTest, ReadsFromAMidFileStartToTheEnd)
{
    const FlacParams params = CdParams();
    auto plugin = Make();
    ASSERT_EQ(PlayerOpen(*plugin, Flac("cd.flac", params)).status, PPI_OK);

    const ReadResult read = PlayerReadAll(*plugin, 5001, 100000, 4);
    EXPECT_EQ(read.status, PPI_OK);
    EXPECT_EQ(read.freeStatus, PPI_OK);
    EXPECT_TRUE(read.pcm == ExpectedPcm(params, 5001, 100000 - 5001)) << "decoded PCM differs";
}

TEST_F(TambelReadTest, StreamsThatMisstateTheirBlockSizePlayAsTheFlacToolDecodesThem)
{
    // Frames of 4096 samples under a STREAMINFO that states other block
    // sizes. libFLAC decodes frames larger than the stated maximum. Where the
    // frame numbers, counted in the stated size, jump ahead of the frames, it
    // makes up silence for the gap; the flac tool then fails on the MD5
    // signature, and so must the read.
    struct Case {
        const char* name;
        uint16_t minBlock;
        uint16_t maxBlock;
        bool decodable;
    };
    const Case cases[] = {
        {"maximum 1024", 4096, 1024, true},
        {"maximum 16", 4096, 16, true},
        {"fixed 1024", 1024, 1024, true},
        {"fixed 16", 16, 16, true},
        {"fixed 8192", 8192, 8192, false},
    };
    FlacParams params = Params(2, 16, 4096);
    params.frames = 65536;  // 16 frames, several blocks
    const std::vector<uint8_t> original = FlacBytes(params);
    const std::vector<uint8_t> expected = ExpectedPcm(params, 0, params.frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = original;
        PatchMinBlockSize(bytes, c.minBlock);
        PatchMaxBlockSize(bytes, c.maxBlock);
        const auto path = m_dir.Write("misstated.flac", bytes);
        const auto tool = FlacToolDecode(path, m_dir / "tool.raw");
        ASSERT_EQ(tool.has_value(), c.decodable);
        if (tool) {
            ASSERT_TRUE(*tool == expected) << "the flac tool decodes other audio";
        }

        auto plugin = Make();
        const OpenResult open = PlayerOpen(*plugin, path);
        ASSERT_EQ(open.status, PPI_OK);
        ASSERT_EQ(open.totalSamples, 65536);
        // From the start to the end, then again from a sample inside a frame.
        for (const int32_t first : {0, 30001}) {
            SCOPED_TRACE(first);
            const ReadResult read = PlayerReadAll(*plugin, first, open.totalSamples, 4);
            const size_t from = static_cast<size_t>(first) * 4;
            if (c.decodable) {
                EXPECT_EQ(read.status, PPI_OK);
                EXPECT_TRUE(read.pcm == Tail(expected, from)) << "decoded PCM differs";
            } else {
                EXPECT_EQ(read.status, PPI_ERR_FILE);
                EXPECT_LT(read.pcm.size(), expected.size() - from);
                EXPECT_TRUE(IsPrefixAt(read.pcm, expected, from)) << "audio that is not in the file";
            }
        }
    }
}

TEST_F(TambelReadTest, DamagedStreamsEndInAnErrorAfterTheirLastIntactFrame)
{
    // libFLAC hands a frame that fails its check on as silence of its length,
    // and a stream cut short just ends; neither passes for the stream. A
    // start past a damaged frame plays again.
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        bool endIntact;
    };
    const Case cases[] = {
        {"a byte changed in a frame", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x55; }, true},
        {"cut inside a frame", [](std::vector<uint8_t>& b) { b.resize(b.size() * 3 / 5); }, false},
    };
    const FlacParams params = Params(2, 16, 1024);
    const std::vector<uint8_t> expected = ExpectedPcm(params, 0, params.frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = FlacBytes(params);
        c.damage(bytes);
        auto plugin = Make();
        const OpenResult open = PlayerOpen(*plugin, m_dir.Write("damaged.flac", bytes));
        ASSERT_EQ(open.status, PPI_OK);

        const ReadResult read = PlayerReadAll(*plugin, 0, open.totalSamples, 4);
        EXPECT_EQ(read.status, PPI_ERR_FILE);
        EXPECT_GT(read.pcm.size(), 0u);
        EXPECT_LT(read.pcm.size(), expected.size() / 5 * 4);
        EXPECT_TRUE(IsPrefixAt(read.pcm, expected, 0)) << "audio that is not in the file";

        const Block tail = ReadBlock(*plugin, 19000, 19999);
        if (c.endIntact) {
            EXPECT_EQ(tail.status, PPI_OK);
            EXPECT_TRUE(tail.bytes == Tail(expected, 19000 * 4)) << "decoded PCM differs";
        } else {
            EXPECT_EQ(tail.status, PPI_ERR_FILE);
            EXPECT_EQ(tail.size, 0);
        }
    }
}

TEST_F(TambelReadTest, ReadsInsideAStreamThatLostOneOfItsFirstFramesDeliverTheirOwnSamplesOrFail)
{
    // Frames of 576 samples, the first or the second one's sync code or CRC
    // footer broken: libFLAC passes over that frame, so the first frames do
    // not show how the frame numbers step. STREAMINFO block sizes that differ
    // are allowed; libFLAC then reads the frame numbers as sample numbers,
    // and its seek lands elsewhere. A read from anywhere delivers that place's
    // samples, up to the lost frame, or fails; a stream whose fixed block size
    // an intact frame bears out is still sought past the damage, one whose
    // frames have another size is not. The verdict does not depend on the
    // stream's length: the short streams end inside what libFLAC reads ahead
    // of the frame it decodes, or just past it, in a last frame of another
    // size. Only a short last frame right after the damage (576 + 424
    // samples) bears no size out: nothing past the damage plays then.
    struct Case {
        uint16_t minBlock;
        uint16_t maxBlock;
        bool seeksPastDamage;
    };
    const Case cases[] = {
        {576, 576, true},
        {576, 65535, false},
        {16, 65535, false},
        {576, 4608, false},
        {16, 576, false},
        {1152, 1152, false},  // a fixed size the frames do not have
        {288, 288, false},
    };
    constexpr int32_t kBlock = 576;
    for (const int32_t length : {4800, 2600, 1800, 1000}) {
        FlacParams params = Params(2, 16, kBlock);
        params.sampleRate = 44100;
        params.frames = static_cast<uint32_t>(length);
        const auto encoded = Flac("intact.flac", params);
        const std::vector<size_t> offsets = FrameOffsets(encoded);
        ASSERT_EQ(offsets.size(), (params.frames + kBlock - 1) / kBlock);
        const std::vector<uint8_t> original = testsupport::ReadFileBytes(encoded);
        const std::vector<uint8_t> expected = ExpectedPcm(params, 0, params.frames);

        for (const bool crcBroken : {false, true}) {
            for (const int32_t lost : {1, 0}) {
                const int32_t damageBegin = lost * kBlock;
                const int32_t damageEnd = damageBegin + kBlock;
                const bool wholeFrameAfterDamage = damageEnd + kBlock <= length;
                for (const Case& c : cases) {
                    SCOPED_TRACE(testing::Message()
                                 << length << " samples in " << original.size() << " bytes, frame " << lost
                                 << " lost by its " << (crcBroken ? "CRC footer" : "sync code") << ", block sizes "
                                 << c.minBlock << " to " << c.maxBlock);
                    std::vector<uint8_t> bytes = original;
                    const auto next = static_cast<size_t>(lost) + 1;
                    if (crcBroken)
                        BreakFrameCrc(bytes, next < offsets.size() ? offsets[next] : bytes.size());
                    else
                        BreakFrameSync(bytes, offsets[static_cast<size_t>(lost)]);
                    PatchMinBlockSize(bytes, c.minBlock);
                    PatchMaxBlockSize(bytes, c.maxBlock);
                    const auto path = m_dir.Write("lost-frame.flac", bytes);

                    // Before the lost frame, in it, at and past its end, in
                    // the last frame: first as the start of a play-list entry,
                    // right after the open, then once more as a seek after
                    // that read.
                    for (const int32_t first : {0, 439, 575, 576, 700, 1151, 1152, 1589, 3000, length - 1}) {
                        if (first >= length)
                            continue;
                        auto plugin = Make();
                        const OpenResult open = PlayerOpen(*plugin, path);
                        ASSERT_EQ(open.status, PPI_OK);
                        ASSERT_EQ(open.totalSamples, length);
                        for (const char* pass : {"after the open", "as a seek"}) {
                            SCOPED_TRACE(testing::Message() << "from " << first << " " << pass);
                            const ReadResult read = PlayerReadAll(*plugin, first, open.totalSamples, 4);
                            EXPECT_TRUE(IsPrefixAt(read.pcm, expected, static_cast<size_t>(first) * 4))
                                << "audio that is not the stream's at that place";
                            if (first < damageBegin) {
                                EXPECT_EQ(read.status, PPI_ERR_FILE);
                                EXPECT_EQ(read.pcm.size(), static_cast<size_t>(damageBegin - first) * 4);
                            } else if (first < damageEnd || !c.seeksPastDamage || !wholeFrameAfterDamage) {
                                EXPECT_EQ(read.status, PPI_ERR_FILE);
                                EXPECT_TRUE(read.pcm.empty());
                            } else {
                                EXPECT_EQ(read.status, PPI_OK);
                                EXPECT_TRUE(read.pcm == Tail(expected, static_cast<size_t>(first) * 4))
                                    << "decoded PCM differs";
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST_F(TambelReadTest, ReadsInsideAStreamWithFramesMissingRepeatedOrAfterJunkDeliverEachPlacesOwnSamplesOrFail)
{
    // Frames of 576 samples that agree with STREAMINFO, taken apart after
    // their first two frames, or with junk bytes between frames. A frame's
    // number is its place: a read delivers the samples of that place or ends
    // in an error, and a place gives the same audio whether a read starts
    // there after the open, after a read elsewhere, or walks to it. Right
    // after a seek that leaves fewer than 16 samples of a frame, libFLAC makes
    // up no silence for the frames missing after it.
    struct Layout {
        const char* name;
        void (*damage)(std::vector<uint8_t>&, const std::vector<size_t>&);
        int32_t lostBegin;  // samples lostBegin to lostEnd - 1 are not in the file
        int32_t lostEnd;
    };
    constexpr int32_t kLength = 4800;
    const Layout layouts[] = {
        {"frames 2 to 4 cut out", [](std::vector<uint8_t>& b, const std::vector<size_t>& o) { CutFrames(b, o, 2, 3); },
         1152, 2880},
        {"frame 1 twice", [](std::vector<uint8_t>& b, const std::vector<size_t>& o) { RepeatFrame(b, o, 1); }, kLength,
         kLength},
        {"frame 0 twice", [](std::vector<uint8_t>& b, const std::vector<size_t>& o) { RepeatFrame(b, o, 0); }, kLength,
         kLength},
        {"10 junk bytes before the first frame",
         [](std::vector<uint8_t>& b, const std::vector<size_t>& o) { InsertJunk(b, o[0], 10); }, kLength, kLength},
        {"10 junk bytes after frame 5",
         [](std::vector<uint8_t>& b, const std::vector<size_t>& o) { InsertJunk(b, o[6], 10); }, kLength, kLength},
    };
    FlacParams params = Params(2, 16, 576);
    params.sampleRate = 44100;
    params.frames = kLength;
    const auto encoded = Flac("intact.flac", params);
    const std::vector<size_t> offsets = FrameOffsets(encoded);
    ASSERT_EQ(offsets.size(), 9u);
    const std::vector<uint8_t> original = testsupport::ReadFileBytes(encoded);
    const std::vector<uint8_t> expected = ExpectedPcm(params, 0, params.frames);

    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<uint8_t> bytes = original;
        layout.damage(bytes, offsets);
        const auto path = m_dir.Write("frames.flac", bytes);

        for (const int32_t first :
             {0, 439, 1130, 1136, 1137, 1140, 1151, 1152, 1153, 1160, 1700, 2879, 2880, 3000, kLength - 1}) {
            auto plugin = Make();
            const OpenResult open = PlayerOpen(*plugin, path);
            ASSERT_EQ(open.status, PPI_OK);
            ASSERT_EQ(open.totalSamples, kLength);
            const int32_t elsewhere = first < 2400 ? 4000 : 0;
            for (const bool afterReadElsewhere : {false, true}) {
                SCOPED_TRACE(testing::Message() << "from " << first
                                                << (afterReadElsewhere ? " after a read from " : " after the open")
                                                << (afterReadElsewhere ? std::to_string(elsewhere) : ""));
                if (afterReadElsewhere)
                    PlayerReadAll(*plugin, elsewhere, open.totalSamples, 4);
                const ReadResult read = PlayerReadAll(*plugin, first, open.totalSamples, 4);
                const auto from = static_cast<size_t>(first) * 4;
                if (first < layout.lostBegin) {
                    const auto to = static_cast<size_t>(std::min(layout.lostBegin, kLength)) * 4;
                    EXPECT_EQ(read.status, layout.lostBegin < kLength ? PPI_ERR_FILE : PPI_OK);
                    EXPECT_TRUE(read.pcm == std::vector<uint8_t>(expected.begin() + static_cast<std::ptrdiff_t>(from),
                                                                 expected.begin() + static_cast<std::ptrdiff_t>(to)))
                        << "audio that is not the stream's at that place";
                } else if (first < layout.lostEnd) {
                    EXPECT_EQ(read.status, PPI_ERR_FILE);
                    EXPECT_TRUE(read.pcm.empty());
                } else {
                    EXPECT_EQ(read.status, PPI_OK);
                    EXPECT_TRUE(read.pcm == Tail(expected, from)) << "audio that is not the stream's at that place";
                }
            }
        }
    }
}

TEST_F(TambelReadTest, FramesOfAnotherLayoutThanAnnouncedAreRefused)
{
    // The decoder hands out frames as their own headers describe them; a
    // frame that does not match STREAMINFO cannot be packed as announced.
    struct Case {
        const char* name;
        uint32_t channels;
        void (*patch)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"mono frames in a stereo stream", 1, [](std::vector<uint8_t>& b) { PatchChannels(b, 2); }},
        {"stereo frames in a mono stream", 2, [](std::vector<uint8_t>& b) { PatchChannels(b, 1); }},
        {"16-bit frames in a 24-bit stream", 2, [](std::vector<uint8_t>& b) { PatchBitsPerSample(b, 24); }},
        {"16-bit frames in an 8-bit stream", 2, [](std::vector<uint8_t>& b) { PatchBitsPerSample(b, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = FlacBytes(Params(c.channels, 16, 1024));
        c.patch(bytes);
        auto plugin = Make();
        ASSERT_EQ(PlayerOpen(*plugin, m_dir.Write("mismatch.flac", bytes)).status, PPI_OK);
        const Block block = ReadBlock(*plugin, 0, 10239);
        EXPECT_EQ(block.status, PPI_ERR_FILE);
        EXPECT_EQ(block.size, 0);
    }
}

TEST_F(TambelReadTest, StreamsOfUnknownLengthAreMeasuredAndPlayedWhole)
{
    // Noise encoded by the flac tool, then the STREAMINFO total set to 0 as a
    // streaming encoder leaves it. The lengths end in a short last frame.
    struct Case {
        const char* name;
        uint32_t rate;
        uint32_t channels;
        uint32_t bits;
        uint32_t frames;
        const char* encoderOptions;
    };
    const Case cases[] = {
        {"16-bit stereo with a seek table", 44100, 2, 16, 100003, "-b 4096"},
        {"24-bit mono without a seek table", 96000, 1, 24, 250001, "-b 1152 --no-seektable"},
        {"16-bit six channels of one frame", 8000, 6, 16, 700, "-b 1024 --no-seektable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wave = m_dir / "source.wav";
        const auto encoded = m_dir / "encoded.flac";
        const std::string make = "sox -q -R -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                 " -n -b " + std::to_string(c.bits) + " '" + wave.string() + "' synth " +
                                 std::to_string(c.frames) + "s whitenoise vol 0.5 && flac --silent -f " +
                                 c.encoderOptions + " -o '" + encoded.string() + "' '" + wave.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;

        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(encoded);
        PatchTotalSamples(bytes, 0);
        const auto unknown = m_dir.Write("unknown.flac", bytes);
        FLAC::Metadata::StreamInfo info;
        ASSERT_TRUE(FLAC::Metadata::get_streaminfo(unknown.string().c_str(), info));
        ASSERT_EQ(info.get_total_samples(), 0u);

        // The file stays valid: the flac tool decodes it, MD5 and all.
        const auto decoded = FlacToolDecode(unknown, m_dir / "reference.raw");
        ASSERT_TRUE(decoded.has_value());
        const std::vector<uint8_t>& reference = *decoded;
        const uint32_t align = c.channels * (c.bits / 8);
        ASSERT_EQ(reference.size(), static_cast<size_t>(c.frames) * align);

        auto plugin = Make();
        const OpenResult open = PlayerOpen(*plugin, unknown);
        ASSERT_EQ(open.status, PPI_OK);
        EXPECT_EQ(open.format.nSamplesPerSec, c.rate);
        EXPECT_EQ(open.format.nChannels, c.channels);
        EXPECT_EQ(open.format.wBitsPerSample, c.bits);
        ASSERT_EQ(open.totalSamples, static_cast<int32_t>(c.frames));
        EXPECT_EQ(open.totalBytes, static_cast<int32_t>(reference.size()));

        const ReadResult read = PlayerReadAll(*plugin, 0, open.totalSamples, align);
        EXPECT_EQ(read.status, PPI_OK);
        EXPECT_EQ(read.freeStatus, PPI_OK);
        EXPECT_TRUE(read.pcm == reference) << "decoded PCM differs";

        // The range ends exactly at the counted length.
        const auto lastFrame = static_cast<int32_t>(c.frames - 1);
        const Block last = ReadBlock(*plugin, lastFrame, lastFrame);
        ASSERT_EQ(last.status, PPI_OK);
        EXPECT_TRUE(last.bytes == std::vector<uint8_t>(reference.end() - align, reference.end()));
        EXPECT_EQ(ReadBlock(*plugin, lastFrame + 1, lastFrame + 1).status, PPI_ERR_FILE);
    }
}

class TambelReplacedFileTest : public TambelReadTest {
protected:
    // A stereo 16-bit stream of several blocks and its path, opened by the
    // plug-in, whose first block has been read.
    struct OpenTrack {
        testsupport::PluginModule::Instance plugin;
        std::filesystem::path path;
        int32_t total = 0;
        int32_t firstBlockFrames = 0;
    };

    OpenTrack OpenAndReadFirstBlock(uint16_t statedMaxBlock)
    {
        std::vector<uint8_t> bytes = FlacBytes(kParams);
        if (statedMaxBlock != 0)
            PatchMaxBlockSize(bytes, statedMaxBlock);
        OpenTrack track{Make(), m_dir.Write("track.flac", bytes)};
        const OpenResult open = PlayerOpen(*track.plugin, track.path);
        EXPECT_EQ(open.status, PPI_OK);
        track.total = open.totalSamples;
        const Block first = ReadBlock(*track.plugin, 0, 10239);
        EXPECT_EQ(first.status, PPI_OK);
        EXPECT_TRUE(first.bytes == ExpectedPcm(kParams, 0, first.bytes.size() / 4));
        track.firstBlockFrames = static_cast<int32_t>(first.bytes.size() / 4);
        EXPECT_LT(track.firstBlockFrames, track.total);
        return track;
    }

    // Six channels of 8 bits at another rate: read as the track's format it
    // would be noise at full scale.
    std::vector<uint8_t> OtherFormatBytes()
    {
        FlacParams other;
        other.channels = 6;
        other.bitsPerSample = 8;
        other.sampleRate = 44100;
        other.blockSize = 1152;
        other.frames = 3000;
        return FlacBytes(other);
    }

    const FlacParams kParams = Params(2, 16, 1024);
};

TEST_F(TambelReplacedFileTest, TheOpenFilePlaysOnAfterItsNameIsTakenOver)
{
    // A tag editor writes a new file and renames it over the old one. The
    // file that was opened plays on, to its end and from any new start, also
    // when its frames are found by walking them.
    struct Case {
        const char* name;
        bool replaced;
        uint16_t statedMaxBlock;  // 0: as encoded
    };
    const Case cases[] = {
        {"removed", false, 0},
        {"another format renamed over it", true, 0},
        {"another format renamed over a stream that misstates its blocks", true, 16},
    };
    const std::vector<uint8_t> expected = ExpectedPcm(kParams, 0, kParams.frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenTrack track = OpenAndReadFirstBlock(c.statedMaxBlock);
        if (c.replaced)
            std::filesystem::rename(m_dir.Write("saved.flac", OtherFormatBytes()), track.path);
        else
            std::filesystem::remove(track.path);

        const ReadResult rest = PlayerReadAll(*track.plugin, track.firstBlockFrames, track.total, 4);
        EXPECT_EQ(rest.status, PPI_OK);
        EXPECT_TRUE(rest.pcm == Tail(expected, static_cast<size_t>(track.firstBlockFrames) * 4))
            << "decoded PCM differs";
        for (const int32_t first : {0, 12345}) {
            SCOPED_TRACE(first);
            const ReadResult again = PlayerReadAll(*track.plugin, first, track.total, 4);
            EXPECT_EQ(again.status, PPI_OK);
            EXPECT_TRUE(again.pcm == Tail(expected, static_cast<size_t>(first) * 4)) << "decoded PCM differs";
        }
    }
}

TEST_F(TambelReplacedFileTest, AFileRewrittenInPlaceWithAnotherFormatEndsInAnError)
{
    // The open file itself now holds a shorter stream of another format:
    // what the plug-in still delivers is the old stream's, then it fails,
    // also from a new start.
    for (const uint16_t statedMaxBlock : {uint16_t{0}, uint16_t{16}}) {
        SCOPED_TRACE(statedMaxBlock);
        const OpenTrack track = OpenAndReadFirstBlock(statedMaxBlock);
        const std::vector<uint8_t> other = OtherFormatBytes();
        {
            std::ofstream file(track.path, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
            ASSERT_TRUE(file.good());
        }

        const ReadResult rest = PlayerReadAll(*track.plugin, track.firstBlockFrames, track.total, 4);
        EXPECT_EQ(rest.status, PPI_ERR_FILE);
        EXPECT_TRUE(IsPrefixAt(rest.pcm, ExpectedPcm(kParams, 0, kParams.frames),
                               static_cast<size_t>(track.firstBlockFrames) * 4))
            << "audio that is not the stream's";
        const Block again = ReadBlock(*track.plugin, 0, 10239);
        EXPECT_EQ(again.status, PPI_ERR_FILE);
        EXPECT_EQ(again.size, 0);
    }
}

TEST_F(TambelReadTest, ObjectsOnTwoThreadsDecodeTheirOwnFiles)
{
    const FlacParams paramSets[] = {Params(2, 16, 1024), Params(1, 24, 2048)};
    const std::filesystem::path paths[] = {Flac("a.flac", paramSets[0]), Flac("b.flac", paramSets[1])};
    auto first = Make();
    auto second = Make();
    CPlayerPluginIF* plugins[] = {first.get(), second.get()};

    ReadResult results[2];
    int32_t opened[2] = {-1, -1};
    {
        std::jthread threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::jthread([&, i] {
                // Only plug-in calls here: no test assertions off the main thread.
                const OpenResult open = PlayerOpen(*plugins[i], paths[i]);
                opened[i] = open.status;
                if (open.status == PPI_OK)
                    results[i] = PlayerReadAll(*plugins[i], 0, open.totalSamples, BlockAlign(paramSets[i]));
            });
        }
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(opened[i], PPI_OK);
        EXPECT_EQ(results[i].status, PPI_OK);
        EXPECT_TRUE(results[i].pcm == ExpectedPcm(paramSets[i], 0, paramSets[i].frames)) << "decoded PCM differs";
    }
}

}  // namespace
}  // namespace flactest
