/*
 * Runs CMusicDataPlugin against the built plug-ins and fake ones, and checks the track
 * description, the ranges and the blocks it delivers. The fixture fills the global registry before
 * each test and empties it afterwards. Tests make a source from a path or a registry index; those
 * that read call Init, then SetRange, then Read, giving each block back with FreeBuffer before the
 * next. DSF files with a computable byte pattern let delivered data be compared with words worked
 * out separately.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals/CoreSettings.h"
#include "core/plugin/MusicDataPlugin.h"
#include "core/plugin/PluginRegistry.h"
#include "platform/text/TextConvert.h"
#include "tests/support/DsdPattern.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/Id3Writer.h"
#include "tests/support/PluginModule.h"
#include "tests/support/TempDir.h"

namespace {

const std::filesystem::path kFakes = ZV_FAKE_PLUGINS;

std::u16string Wide(const std::filesystem::path& p)
{
    return platform::Utf8ToUtf16(p.string());
}

class PluginSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The decode mode is a global, so it is set for each test and put back in TearDown;
        // InitDescribesTheTrack leaves it at another value.
        g_nDecodeMode = DECODE_MODE_DOP;
        LoadPlugins(testsupport::PluginModule::PluginFolder());
        LoadPlugins(kFakes / "behaviour");
    }
    void TearDown() override
    {
        // The sources are locals of the test bodies, so they are gone before the plug-ins they use
        // are unloaded.
        UnloadPlugins();
        g_nDecodeMode = DECODE_MODE_DOP;
    }

    // A stereo DSD64 file of the given DoP frames with a UTF-16 title.
    std::filesystem::path MakeDsf(uint64_t dopFrames)
    {
        testsupport::DsfLayout layout;
        // A DoP frame carries 16 DSD bits per channel, which is two bytes: 1000 frames take 2000
        // bytes per channel.
        layout.bytesPerChannel = dopFrames * 2;
        // The title starts with the byte-order mark FF FE, then E9 00 and 61 00 in little-endian
        // order, an accented e and an a. The artist uses encoding 0, so one file covers two kinds
        // of text.
        layout.metadata = testsupport::MakeId3(
            3, {{"TIT2", testsupport::Id3Text(1, {0xFF, 0xFE, 0xE9, 0x00, 'a', 0x00})},
                {"TPE1", testsupport::Id3Text(0, testsupport::Bytes("Ann"))}});
        return dir.Write("track.dsf", testsupport::MakeDsf(layout));
    }

    // The DoP word of channel 0 at a frame of a pattern file, as four bytes.
    static std::array<uint8_t, 4> DopWord(uint64_t frame, uint8_t marker)
    {
        using testsupport::DsdPatternByte;
        using testsupport::ReverseBits;
        // The lowest byte is padding, the earlier DSD byte sits above the later one, and the
        // marker is on top. Frame 5 uses pattern bytes 11 and then 10. DSF stores the first bit
        // lowest while DoP wants it highest, hence ReverseBits.
        return {0x00, ReverseBits(DsdPatternByte(0, frame * 2 + 1)), ReverseBits(DsdPatternByte(0, frame * 2)),
                marker};
    }

    testsupport::TempDir dir;
};

TEST_F(PluginSource, InitDescribesTheTrack)
{
    const auto path = MakeDsf(176400 * 2 + 1000);
    for (const int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
        g_nDecodeMode = mode;
        CMusicDataPlugin source(Wide(path));
        ASSERT_EQ(source.Init(Wide(path)), MUSICDATA_OK);
        TrackInfo info;
        // The path and the failure flag belong to the caller, so values set here must survive
        // GetTrackInfo.
        info.strPath = u"kept";
        info.bFailed = 1;
        ASSERT_EQ(source.GetTrackInfo(0, &info), MUSICDATA_OK);
        const bool dop = mode == DECODE_MODE_DOP;
        // A native frame holds 32 DSD bits per channel instead of 16, so 353800 frames become
        // 176900 at half the rate. The duration, and with it nLength, is the same in both modes.
        const int32_t frames = dop ? 176400 * 2 + 1000 : (176400 * 2 + 1000) / 2;
        EXPECT_EQ(info.strPath, u"kept");
        EXPECT_EQ(info.bFailed, 1);
        EXPECT_EQ(info.nSourceType, SOURCE_PLUGIN);
        EXPECT_EQ(info.strFormatName, u"DSF");
        EXPECT_EQ(info.strTitle, u"\u00e9a");
        EXPECT_EQ(info.strArtist, u"Ann");
        EXPECT_EQ(info.wfx.nSamplesPerSec, dop ? 176400u : 88200u);
        EXPECT_EQ(info.nEnd, frames);
        EXPECT_EQ(info.nStart, 0);
        EXPECT_EQ(info.nLength, 150u);  // 2.0056 s, truncated to 1/75 s
        EXPECT_EQ(info.nDataSize, static_cast<uint32_t>(frames) * 8);
        int32_t flag = 0;
        EXPECT_EQ(source.IsDSD(&flag), PPI_OK);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(source.IsStreamable(&flag), PPI_OK);
        EXPECT_EQ(flag, 1);

        TrackInfo untouched;
        untouched.nLength = 7;
        EXPECT_EQ(source.GetTrackInfo(1, &untouched), MUSICDATA_ERR_PARAM);
        EXPECT_EQ(untouched.nLength, 7u);
    }
}

// A start of 149/75 s is one whole second, rounded down to the sample unit;
// blocks are at most 10240 frames and end at the stream's end.
TEST_F(PluginSource, RangesAndBlocks)
{
    const auto path = MakeDsf(176400 + 15000 + 128);
    CMusicDataPlugin source(Wide(path));
    ASSERT_EQ(source.Init(Wide(path)), MUSICDATA_OK);
    TrackInfo info;
    source.GetTrackInfo(0, &info);
    // The start counts 1/75 s, the end counts frames. One second is frame 176400, which is rounded
    // down to 176128 = 86 x 2048; a DSF block of 4096 bytes per channel holds 2048 DoP frames. The
    // end given is one past the last frame, and reading still has to stop at the stream's end.
    ASSERT_EQ(source.SetRange(149, static_cast<uint32_t>(info.nEnd)), PPI_OK);

    std::vector<uint32_t> sizes;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(source.Read(&block, &size), MUSICDATA_OK);
    const auto first = DopWord(176128, DOP_MARKER_A);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), block));
    sizes.push_back(size);
    source.FreeBuffer(block);
    int32_t status;
    while ((status = source.Read(&block, &size)) == MUSICDATA_OK) {
        sizes.push_back(size);
        source.FreeBuffer(block);
    }
    EXPECT_EQ(status, MUSICDATA_END_OF_DATA);
    EXPECT_EQ(block, nullptr);
    // 176400 + 15128 - 176128 = 15400 frames from 176128: 10240, then 5160.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{10240 * 8, 5160 * 8}));
}

TEST_F(PluginSource, StreamsThatCannotPlay)
{
    // No plug-in for the extension.
    CMusicDataPlugin none(u"/m/a.xyz");
    // Null already before Init, since the constructor is what looks for the plug-in.
    EXPECT_EQ(none.GetTypeInfo(), nullptr);
    EXPECT_EQ(none.Init(u"/m/a.xyz"), MUSICDATA_ERR_SEQUENCE);

    // Rate or block alignment 0 is refused at Init.
    for (const char16_t* path : {u"/m/a.norate", u"/m/a.noalign"}) {
        CMusicDataPlugin source(path);
        EXPECT_EQ(source.Init(path), MUSICDATA_ERR_BROKEN);
    }

    // A byte length the plug-in cannot give in 31 bits does not keep a
    // stream of known frames from playing; its size is frames x block.
    CMusicDataPlugin longBytes(u"/m/a.long");
    ASSERT_EQ(longBytes.Init(u"/m/a.long"), MUSICDATA_OK);
    TrackInfo info;
    ASSERT_EQ(longBytes.GetTrackInfo(0, &info), MUSICDATA_OK);
    EXPECT_EQ(info.nDataSize, 2500u * 4);
    EXPECT_EQ(info.nEnd, 2500);

    // A successful read of 0 bytes ends the data.
    CMusicDataPlugin zero(u"/m/a.zero");
    ASSERT_EQ(zero.Init(u"/m/a.zero"), MUSICDATA_OK);
    ASSERT_EQ(zero.SetRange(0, 2499), PPI_OK);
    uint8_t* block = nullptr;
    // Starts at 1 so that the last check proves Read itself set the size to 0.
    uint32_t size = 1;
    EXPECT_EQ(zero.Read(&block, &size), MUSICDATA_END_OF_DATA);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
}

// Every frame of a stream once and in order, in blocks of 10240 frames.
TEST_F(PluginSource, EveryFrameOnceAndInOrder)
{
    CMusicDataPlugin source(u"/m/a.frm");
    const MusicDataTypeInfo* type = source.GetTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->description, u"Frames");
    EXPECT_EQ(type->extension, u"FRM");
    ASSERT_EQ(source.Init(u"/m/a.frm"), MUSICDATA_OK);
    // 25000 frames take three reads of 10240, 10240 and 4520 frames, so the test crosses two block
    // boundaries.
    ASSERT_EQ(source.SetRange(0, 24999), PPI_OK);
    uint32_t frame = 0;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    while (source.Read(&block, &size) == MUSICDATA_OK) {
        // The counter runs on from block to block, so a single frame lost or doubled at a boundary
        // makes the next comparison fail. One byte out of the four in a frame is compared.
        for (uint32_t i = 0; i < size; i += 4, ++frame)
            ASSERT_EQ(block[i], frame & 0xFF) << frame;
        source.FreeBuffer(block);
    }
    EXPECT_EQ(frame, 25000u);
}

TEST_F(PluginSource, RegistryIndexGivesTheTypeTexts)
{
    for (size_t i = 0; i < g_Plugins.size(); ++i) {
        CMusicDataPlugin source(i);
        ASSERT_NE(source.GetTypeInfo(), nullptr);
        EXPECT_EQ(source.GetTypeInfo()->description, g_Plugins[i].strName);
        EXPECT_EQ(source.GetTypeInfo()->extension, g_Plugins[i].strFileType);
    }
    // One past the last valid index, which must give a source without a type.
    CMusicDataPlugin outside(g_Plugins.size());
    EXPECT_EQ(outside.GetTypeInfo(), nullptr);
}

}  // namespace
