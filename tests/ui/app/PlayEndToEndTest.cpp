// The program in this process, end to end: files opened through the Open
// command, the Play button, the play thread and the output engine, an ALSA
// "file" device that writes what it is given; then the list saved and loaded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QtTest>


#include "core/play/ThrAudioPlay.h"
#include "core/playlist/PlaylistStore.h"
#include "tests/bench/AlsaFileStream.h"
#include "tests/bench/BenchFiles.h"
#include "tests/bench/ExpectedStream.h"
#include "tests/bench/StreamMatch.h"
#include "tests/support/AlsaFileDevice.h"
#include "tests/ui/app/PlayerFixture.h"
#include "ui/commands/CommandIds.h"
#include "ui/controls/CustomButton.h"
#include "ui/frame/MainFrame.h"
#include "ui/playlist/ExListCtrl.h"
#include "ui/view/OrvaneView.h"

namespace {

constexpr int kWait = 60000;
constexpr char kDevice[] = "Zarn File";

// What the device file of one rate holds: the list's entries in order.
void ExpectPlayed(const std::filesystem::path& raw, const benchtest::ExpectedList& expected, uint32_t channels)
{
    ASSERT_TRUE(std::filesystem::exists(raw)) << raw;
    std::vector<uint8_t> stream;
    ASSERT_TRUE(benchtest::CaptureLayoutOfAlsaFile(testsupport::ReadFileBytes(raw), channels, expected.layout, stream));
    // The file device takes frames faster than they come: silence may stand
    // between any two, and the stop after a stream may cut its last half.
    EXPECT_TRUE(benchtest::HoldsEntriesInOrder(stream, expected, benchtest::Joins::Anywhere,
                                               expected.layout.AlsaHalfFrames()));
    if (expected.layout.mode == benchtest::DeviceMode::Dop) {
        EXPECT_TRUE(benchtest::DopMarkersAlternate(stream, expected.layout));
    }
}

struct EntryText {
    std::u16string path, title, artist, format;
    uint32_t length;
    int32_t start, end, type;
    bool operator==(const EntryText&) const = default;
};

std::vector<EntryText> StoreEntries()
{
    std::vector<EntryText> entries;
    for (int i = 0; i < PlaylistSize(); ++i) {
        TrackInfo t;
        GetPlaylistEntry(i, t);
        entries.push_back({t.strPath, t.strTitle, t.strArtist, t.strFormatName, t.nLength, t.nStart, t.nEnd,
                           t.nSourceType});
    }
    return entries;
}

TEST(PlayEndToEnd, OpenedFilesPlayBitExactOnTheFileDeviceAndTheListSurvivesSaveAndLoad)
{
    testsupport::LimitWrittenFileSize();
    benchtest::BenchFiles files;
    benchtest::MakeBenchFiles(files);
    ASSERT_FALSE(HasFailure());
    testsupport::TempDir device;

    apptest::PlayerSetup setup;
    setup.captureDrivers = {};
    setup.driverList = std::string("[") + kDevice + "]\ndescription = a file\npcm = zv_player_file\n";
    setup.alsaConfig = testsupport::AlsaFilePcm("zv_player_file", device / "out-%r.raw");
    apptest::Player player(setup);
    ASSERT_TRUE(player.Start());
    COrvaneView& view = player.View();
    CMainFrame& frame = player.Frame();
    ASSERT_EQ(player.App().GetConfig()->m_Device.value, u"Zarn File");

    const std::filesystem::path list = device / "list.ppl";
    CFileChooser chooser;
    chooser.openFiles = [&](QWidget*, const QString&, const QString&) {
        return QStringList{QString::fromStdString(files.dsf.string()), QString::fromStdString(files.flac.string())};
    };
    chooser.savePlaylist = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(list); };
    chooser.openPlaylist = [&](QWidget*, const QString&) { return QString::fromStdString(list); };
    view.SetFileChooser(chooser);

    view.OnCommand(ID_FILE_OPEN);
    ASSERT_EQ(view.Playlist().GetItemCount(), 2);
    ASSERT_EQ(PlaylistSize(), 2);

    QTest::mouseClick(&view.Button(1), Qt::LeftButton);
    // The second entry (the only one at 44.1 kHz) started, and the list has
    // played to its end.
    const std::filesystem::path pcm = device / "out-44100.raw";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::filesystem::exists(pcm) && std::filesystem::file_size(pcm) > 0 && !frame.m_bPlaying &&
                   view.PlayThread()->PlayState() == PLAY_STOPPED;
        },
        kWait));

    const uint32_t channels = benchtest::FileDeviceChannels(kDevice);
    ASSERT_GE(channels, 2u);
    ExpectPlayed(device / "out-176400.raw", benchtest::ExpectedEntries({files.dsf}, false), channels);
    ExpectPlayed(pcm, benchtest::ExpectedEntries({files.flac}, false), channels);

    // Saved, then loaded again: the same entries, with their formats.
    const std::vector<EntryText> before = StoreEntries();
    view.OnCommand(ID_FILE_SAVEPLAYLIST);
    ASSERT_TRUE(std::filesystem::exists(list));
    EXPECT_EQ(g_bPlaylistModified.load(), 0);
    EXPECT_EQ(player.App().GetConfig()->m_File.value, list.u16string());
    view.OnCommand(ID_FILE_LOADPLAYLIST);
    EXPECT_EQ(StoreEntries(), before);
    EXPECT_EQ(view.Playlist().GetItemCount(), 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
