// Decoding: whole files in the player's order, blocks from any start, and
// streams whose frames do not match their STREAMINFO.
#include <FLAC++/metadata.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "PlayerCalls.h"
#include "TambelTestBase.h"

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

TEST_F(TambelReadTest, FramesLargerThanAnnouncedAreDeliveredWhole)
{
    // A STREAMINFO that announces blocks of 16 frames at most, before frames
    // of 4096 or 16384: the buffer is sized for 2 x 500 + 1 blocks of 16
    // frames (16016 frames), and the frame that does not fit is kept whole.
    // The decoder cannot seek past the start of such a stream, so only the
    // first block is read.
    for (uint32_t blockSize : {4096u, 16384u}) {
        SCOPED_TRACE(blockSize);
        const FlacParams params = Params(2, 16, blockSize);
        std::vector<uint8_t> bytes = FlacBytes(params);
        PatchMinBlockSize(bytes, 16);
        PatchMaxBlockSize(bytes, 16);

        auto plugin = Make();
        ASSERT_EQ(PlayerOpen(*plugin, m_dir.Write("oversized.flac", bytes)).status, PPI_OK);
        const Block block = ReadBlock(*plugin, 0, 10239);
        ASSERT_EQ(block.status, PPI_OK);
        EXPECT_EQ(block.bytes.size(), 16384u * 4);
        EXPECT_TRUE(block.bytes == ExpectedPcm(params, 0, 16384)) << "decoded PCM differs";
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
        const auto raw = m_dir / "reference.raw";
        const std::string decode = "flac --silent -f -d --force-raw-format --endian=little --sign=signed -o '" +
                                   raw.string() + "' '" + unknown.string() + "'";
        ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
        const std::vector<uint8_t> reference = testsupport::ReadFileBytes(raw);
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

TEST_F(TambelReadTest, FileGoneAfterOpenCannotBeRead)
{
    auto plugin = Make();
    const auto path = Flac("gone.flac", Params(2, 16, 1024));
    ASSERT_EQ(PlayerOpen(*plugin, path).status, PPI_OK);
    std::filesystem::remove(path);
    EXPECT_EQ(ReadBlock(*plugin, 0, 10239).status, PPI_ERR_PARAM);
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
