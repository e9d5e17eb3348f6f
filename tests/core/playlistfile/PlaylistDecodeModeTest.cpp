// DSD entries of play-list files across the two decode modes: an entry's end
// counts frames of the mode that was set when it was listed, DoP frames
// carrying 16 DSD bits of a channel and native frames 32. Whichever mode
// listed it, the entry loads in the other and plays the file's whole audio.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals/CoreSettings.h"
#include "core/play/MusicDataSlot.h"
#include "core/play/PlaylistEntries.h"
#include "core/playlist/PlaylistStore.h"
#include "core/playlistfile/PlaylistFile.h"
#include "core/plugin/PluginRegistry.h"
#include "core/source/MusicDataStatus.h"
#include "platform/text/TextConvert.h"
#include "plugins/common/PlayerPluginIF.h"
#include "tests/support/DffWriter.h"
#include "tests/support/DsdPattern.h"
#include "tests/support/DsfWriter.h"
#include "tests/support/PluginModule.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::DsdPatternByte;
using testsupport::ReverseBits;

constexpr uint32_t kChannels = 2;

enum class Format { Dsf, Dff };

// A DSD64 stereo file of the pattern; bytesPerChannel need not fill whole
// frames of either mode.
struct DsdFile {
    std::filesystem::path path;
    Format format;
    uint64_t bytesPerChannel;

    // The DSD byte of a channel at an index, earliest bit in bit 7 (DSF
    // stores the earliest bit in bit 0).
    uint8_t Byte(uint32_t channel, uint64_t index) const
    {
        const uint8_t stored = DsdPatternByte(channel, index);
        return format == Format::Dsf ? ReverseBits(stored) : stored;
    }

    // Frames of the whole file in a decode mode: 2 bytes of each channel
    // (DoP) or 4 (native).
    int32_t Frames(int32_t mode) const
    {
        return static_cast<int32_t>(bytesPerChannel / (mode == DECODE_MODE_NATIVE ? 4 : 2));
    }
};

DsdFile WriteDsd(const testsupport::TempDir& dir, Format format, uint64_t bytesPerChannel)
{
    std::vector<uint8_t> bytes;
    if (format == Format::Dsf) {
        testsupport::DsfLayout layout;
        layout.channels = kChannels;
        layout.bytesPerChannel = bytesPerChannel;
        bytes = testsupport::MakeDsf(layout);
    } else {
        testsupport::DffLayout layout;
        layout.channels = kChannels;
        layout.bytesPerChannel = bytesPerChannel;
        bytes = testsupport::MakeDff(layout);
    }
    return {dir.Write(format == Format::Dsf ? "nocturne.dsf" : "nocturne.dff", bytes), format, bytesPerChannel};
}

std::string ModeName(int32_t mode)
{
    return mode == DECODE_MODE_NATIVE ? "native" : "DoP";
}

// The DSD bytes of each channel, earliest first, that the audio of an entry
// carries, read as the play thread reads an entry: a slot opened for its
// source type and path, given its start and end, drained by the loader's
// reads. DoP words hold the later byte in byte 1 and the earlier in byte 2
// under the marker; native words four bytes, the earliest in byte 0.
std::vector<std::vector<uint8_t>> PlayedDsd(const TrackInfo& entry)
{
    std::vector<std::vector<uint8_t>> channels(kChannels);
    MusicDataSlot slot;
    EXPECT_EQ(slot.Open(entry.strPath, entry.nSourceType, CreateMusicDataSource), MUSICDATA_OK);
    slot.SetRange(static_cast<uint32_t>(entry.nStart), static_cast<uint32_t>(entry.nEnd));
    const bool native = g_nDecodeMode.load() == DECODE_MODE_NATIVE;
    EXPECT_EQ(slot.Format().nBlockAlign, kChannels * 4);
    for (;;) {
        MusicDataSlot::ReadResult read = slot.Read();
        if (read.block.data != nullptr) {
            const uint8_t* bytes = read.block.data.get();
            for (uint32_t at = 0; at + kChannels * 4 <= read.block.size; at += kChannels * 4) {
                for (uint32_t c = 0; c < kChannels; ++c) {
                    const uint8_t* word = bytes + at + c * 4;
                    if (native) {
                        channels[c].insert(channels[c].end(), word, word + 4);
                    } else {
                        EXPECT_EQ(word[0], 0);
                        channels[c].push_back(word[2]);
                        channels[c].push_back(word[1]);
                    }
                }
            }
        }
        if (read.status != MUSICDATA_OK) {
            EXPECT_EQ(read.status, MUSICDATA_END_OF_DATA);
            break;
        }
    }
    return channels;
}

// The played bytes are the file's, from its first byte to the last whole
// frame of the current mode.
void ExpectWholeAudio(const std::vector<std::vector<uint8_t>>& played, const DsdFile& file)
{
    const uint64_t expected = static_cast<uint64_t>(file.Frames(g_nDecodeMode.load())) *
                              (g_nDecodeMode.load() == DECODE_MODE_NATIVE ? 4 : 2);
    for (uint32_t c = 0; c < kChannels; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        ASSERT_EQ(played[c].size(), expected);
        for (uint64_t i = 0; i < expected; ++i)
            if (played[c][i] != file.Byte(c, i)) {
                ADD_FAILURE() << "byte " << i << " differs";
                return;
            }
    }
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PlaylistDecodeMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadPlugins(testsupport::PluginModule::PluginFolder());
        ClearPlaylist();
    }
    void TearDown() override
    {
        ClearPlaylist();
        UnloadPlugins();
        g_nDecodeMode = DECODE_MODE_DOP;
    }

    // Lists the file in the mode and saves the list; the saved line.
    std::string ListAndSave(const DsdFile& file, int32_t mode, const std::filesystem::path& list)
    {
        g_nDecodeMode = mode;
        ClearPlaylist();
        for (const TrackInfo& entry : PlaylistEntriesFor(platform::Utf8ToUtf16(file.path.string())))
            AddPlaylistEntry(entry);
        EXPECT_EQ(PlaylistSize(), 1);
        EXPECT_TRUE(WritePlaylistFile(list));
        return ReadBytes(list);
    }

    testsupport::TempDir m_dir;
};

// Saved in one mode, loaded in the other (and in the same, for contrast):
// the entry is kept, nothing is reported, it ends where the stream ends in
// the current mode and plays the file's whole audio. A DSDIFF file whose
// channels hold a length in bytes that is no multiple of 4 has one DoP frame
// more than twice its native frames.
TEST_F(PlaylistDecodeMode, DsdEntryLoadsAndPlaysWholeWhicheverModeListedIt)
{
    struct Case {
        Format format;
        uint64_t bytesPerChannel;
        int32_t savedIn;
        int32_t loadedIn;
    };
    constexpr uint64_t kThreeSeconds = 2822400ull / 8 * 3;
    const Case cases[] = {
        {Format::Dsf, kThreeSeconds, DECODE_MODE_DOP, DECODE_MODE_NATIVE},
        {Format::Dsf, kThreeSeconds, DECODE_MODE_NATIVE, DECODE_MODE_DOP},
        {Format::Dsf, kThreeSeconds, DECODE_MODE_DOP, DECODE_MODE_DOP},
        {Format::Dsf, kThreeSeconds, DECODE_MODE_NATIVE, DECODE_MODE_NATIVE},
        {Format::Dff, kThreeSeconds + 2, DECODE_MODE_DOP, DECODE_MODE_NATIVE},
        {Format::Dff, kThreeSeconds + 3, DECODE_MODE_NATIVE, DECODE_MODE_DOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.format == Format::Dsf ? "DSF" : "DSDIFF") + std::string(", saved in ") + ModeName(c.savedIn) +
                     ", loaded in " + ModeName(c.loadedIn));
        testsupport::TempDir dir;
        const DsdFile file = WriteDsd(dir, c.format, c.bytesPerChannel);
        const std::filesystem::path list = dir / "list.ppl";
        const std::string saved = ListAndSave(file, c.savedIn, list);
        // The file holds the end in frames of the mode that listed the entry.
        const std::string end = ",0," + std::to_string(file.Frames(c.savedIn)) + "\r\n";
        EXPECT_TRUE(saved.ends_with(end)) << saved;

        g_nDecodeMode = c.loadedIn;
        ClearPlaylist();
        PlaylistReadResult result;
        ASSERT_TRUE(ReadPlaylistFile(list, {}, &result));
        EXPECT_TRUE(result.dropped.empty());
        EXPECT_EQ(result.skippedLines, 0);
        ASSERT_EQ(PlaylistSize(), 1);
        TrackInfo entry;
        GetPlaylistEntry(0, entry);
        EXPECT_EQ(entry.nStart, 0);
        EXPECT_EQ(entry.nEnd, file.Frames(c.loadedIn));
        EXPECT_EQ(entry.wfx.nSamplesPerSec, c.loadedIn == DECODE_MODE_NATIVE ? 88200u : 176400u);
        EXPECT_EQ(entry.nLength, 225u);
        ExpectWholeAudio(PlayedDsd(entry), file);
    }
}

// Entries listed in one mode stay in the list when the mode changes; each
// then plays the file's whole audio in the new mode.
TEST_F(PlaylistDecodeMode, ListedEntryPlaysWholeAfterTheModeChanges)
{
    const DsdFile file = WriteDsd(m_dir, Format::Dsf, 2822400ull / 8 * 2);
    for (const int32_t listedIn : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
        SCOPED_TRACE("listed in " + ModeName(listedIn));
        g_nDecodeMode = listedIn;
        ClearPlaylist();
        for (const TrackInfo& entry : PlaylistEntriesFor(platform::Utf8ToUtf16(file.path.string())))
            AddPlaylistEntry(entry);
        ASSERT_EQ(PlaylistSize(), 1);

        g_nDecodeMode = listedIn == DECODE_MODE_DOP ? DECODE_MODE_NATIVE : DECODE_MODE_DOP;
        TrackInfo entry;
        GetPlaylistEntry(0, entry);
        EXPECT_EQ(entry.nEnd, file.Frames(listedIn));
        ExpectWholeAudio(PlayedDsd(entry), file);
    }
}

// An end past the stream in both modes, or a start past its length, is
// outside what the file holds; the entry is left out and named.
TEST_F(PlaylistDecodeMode, DsdEntryBeyondTheFileInEitherModeIsLeftOut)
{
    const DsdFile file = WriteDsd(m_dir, Format::Dsf, 2822400ull / 8 * 2);
    const std::string path = file.path.string();
    const int32_t dop = file.Frames(DECODE_MODE_DOP);
    const auto line = [&](const std::string& title, int32_t start, int32_t end) {
        return "\"" + path + "\",4,\"" + title + "\",\"\",150," + std::to_string(start) + "," + std::to_string(end) +
               "\r\n";
    };
    const std::string text = line("whole", 0, dop) + line("past both", 0, dop + 1) + line("late start", 151, dop) +
                             line("negative end", 0, -1) + line("negative start", -1, dop);
    std::ofstream(m_dir / "list.ppl", std::ios::binary) << text;
    for (const int32_t mode : {DECODE_MODE_DOP, DECODE_MODE_NATIVE}) {
        SCOPED_TRACE(ModeName(mode));
        g_nDecodeMode = mode;
        ClearPlaylist();
        PlaylistReadResult result;
        ASSERT_TRUE(ReadPlaylistFile(m_dir / "list.ppl", {}, &result));
        ASSERT_EQ(PlaylistSize(), 1);
        TrackInfo entry;
        GetPlaylistEntry(0, entry);
        EXPECT_EQ(entry.strTitle, u"whole");
        const DroppedPlaylistEntry outside{platform::Utf8ToUtf16(path), {ListingFailure::Kind::OutsideRange}};
        EXPECT_EQ(result.dropped, std::vector<DroppedPlaylistEntry>(4, outside));
    }
}

}  // namespace
